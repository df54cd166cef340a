// The hot-key page and its recorder, and the theme page.

#include "tools_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QShortcut>
#include <QTextEdit>
#include <QWheelEvent>

#include "manager/hot_key_manager.h"
#include "manager/theme_manager.h"
#include "platform/global_hot_keys.h"
#include "theme/theme.h"
#include "tools_tests.h"
#include "views/tools/hot_key_recorder.h"
#include "views/tools/hot_key_view.h"
#include "views/tools/key_capture.h"
#include "views/tools/palette_dialog.h"
#include "views/tools/primary_color_item.h"
#include "views/tools/scale_slider.h"
#include "views/tools/theme_view.h"
#include "widgets/card.h"
#include "widgets/color_picker.h"
#include "widgets/color_scheme_box.h"
#include "widgets/dialog.h"
#include "widgets/disabled_mask.h"
#include "widgets/fade_box.h"
#include "widgets/list_item.h"
#include "widgets/list_tile.h"
#include "widgets/options_dialog.h"
#include "widgets/pop_scope.h"
#include "widgets/scaffold.h"
#include "widgets/setting_card.h"
#include "widgets/switch.h"
#include "widgets/tooltip_text.h"

using namespace std::chrono_literals;
using toolstest::Rig;
using velmora::views::HotKeyRecorder;
using velmora::views::HotKeyView;

namespace {

// Stored key code that the hot-key subtitles label "A"; the tests store and expect it back as the
// key of combinations such as CTRL SHIFT+A.
constexpr std::int64_t kA = 0x00070004;
// The colour the theme page has selected at default settings: themeDefaults finds its swatch
// selected and addColor expects it as the primary colour afterwards; the removal rows use it as
// the colour chosen again.
constexpr std::int64_t kSeed = 0xFFD8C0C3;

// Clicks the centre, then settles, so that routes, dialogs and store writes started by the click
// are in place before the caller checks them.
void click(QWidget* widget) {
  QVERIFY(widget);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  testing::settle();
}

// Modifiers are inserted in vector order; the subtitle rows show that this order is the one the
// label is written in, e.g. {shift, control} gives "SHIFT CTRL+A".
HotKeyAction binding(HotAction action, std::optional<std::int64_t> key,
                     std::vector<KeyboardModifier> modifiers) {
  HotKeyAction b;
  b.action = action;
  b.key = key;
  for (auto m : modifiers) b.modifiers.insert(m);
  return b;
}

// Subtitles in row order; the page has five rows, Start/Stop, Show/Hide, Switch mode, System proxy
// and TUN, so row indexes 0 to 4 name those actions in the tests below.
QStringList rowSubtitles(HotKeyView* view) {
  QStringList out;
  for (auto* row : view->rows()) out << row->tile()->subtitle();
  return out;
}

// The texts of the message dialogs open in the window.
QStringList messages(QWidget* window) {
  // Matched by object name, so each open message dialog gives one entry and an empty list means
  // none is open.
  QStringList out;
  for (auto* body : window->findChildren<QTextEdit*>(QStringLiteral("messageBody")))
    out << body->toPlainText();
  return out;
}

// Pops each message's route without pressing any of its actions; the tests use this as the
// dismissed or cancelled answer, e.g. the removal question whose mode must survive it.
void closeMessages(QWidget* window) {
  for (auto* body : window->findChildren<QTextEdit*>(QStringLiteral("messageBody")))
    velmora::ui::Route::popOf(body);
  testing::settle();
}

// Back to the light test theme with every other setting at its default (a ThemeManager may
// have written pure black, a seed or a text scale into it).
void resetTheme() {
  // Default ThemeSettings drop the pure black, seed or text scale a ThemeManager wrote; the second
  // useTheme(false) applies the light test theme again on top of those defaults.
  testing::useTheme(false).setSettings(velmora::theme::ThemeSettings{});
  testing::useTheme(false);
}

// Row indexes follow the page order (0 Start/Stop … 4 TUN); the result is null when the click
// opened no recorder in the window.
HotKeyRecorder* openRecorder(Rig& rig, HotKeyView* view, int row) {
  click(view->rows()[row]);
  auto* recorder = rig.window.window->findChild<HotKeyRecorder*>();
  return recorder;
}

// Key events as a sequence: "+Control" press, "-Control" release, "*B" a repeated press; the
// modifiers held go with each event as a keyboard would report them.
void play(QWidget* target, const QStringList& steps) {
  // Modifier flags currently down, attached to every event the way a keyboard reports them.
  Qt::KeyboardModifiers held;
  // Maps a step name to its key and the modifier flag it sets; any other name is read by its first
  // character only, as an offset from Key_A, e.g. "B" gives Key_A + 1, that is Key_B, with no
  // flag.
  const auto keyOf = [](const QString& name) -> std::pair<Qt::Key, Qt::KeyboardModifier> {
    if (name == "Control") return {Qt::Key_Control, Qt::ControlModifier};
    if (name == "Shift") return {Qt::Key_Shift, Qt::ShiftModifier};
    if (name == "Alt") return {Qt::Key_Alt, Qt::AltModifier};
    if (name == "F5") return {Qt::Key_F5, Qt::NoModifier};
    return {Qt::Key(Qt::Key_A + (name[0].unicode() - 'A')), Qt::NoModifier};
  };
  for (const QString& step : steps) {
    // mid(1) drops the one-character prefix, so "+Control" looks up "Control".
    const auto [key, modifier] = keyOf(step.mid(1));
    // A press goes out with the modifiers held before it and adds its own flag afterwards:
    // "+Control" carries no ControlModifier, and a following "+A" carries it.
    if (step[0] == '+') {
      QTest::keyPress(target, key, held);
      held |= modifier;
    } else if (step[0] == '-') {
      // A release clears its flag first, so the Control release reports Control already up.
      held &= ~Qt::KeyboardModifiers(modifier);
      QTest::keyRelease(target, key, held);
    } else {
      // Any other prefix ("*") sends a single press with the auto-repeat flag set and no release,
      // e.g. "*B" after "+Control" is B with Control held.
      QKeyEvent repeat(QEvent::KeyPress, key, held, QString(), true);
      QApplication::sendEvent(target, &repeat);
    }
  }
  // Lets the recorder's updates run before the caller reads its shown keys.
  testing::settle();
}

}  // namespace

// QtTest runs each slot once per row that its _data slot of the same name adds, handing over the
// columns through QFETCH.
class TestToolsSettings : public QObject {
  Q_OBJECT

 private slots:
  void subtitles_data();
  void subtitles();
  void recorder_data();
  void recorder();
  void conflict_data();
  void conflict();
  void removeAndOutside();
  void recorderInPageFrame();
  void keysConsumed();
  void recorderNeverShown();
  void realGrab();
  void columns_data();
  void columns();
  void percent_data();
  void percent();
  void themeDefaults();
  void themeWrites();
  void repaintsInPlace_data();
  void repaintsInPlace();
  void removal_data();
  void removal();
  void addColor_data();
  void addColor();
  void textScale();
};

// Only the Show/Hide action is bound; each row pairs a stored binding with the subtitle that row
// must show.
void TestToolsSettings::subtitles_data() {
  QTest::addColumn<HotKeyAction>("stored");
  QTest::addColumn<QString>("text");
  using M = KeyboardModifier;
  QTest::newRow("nothing") << binding(HotAction::view, std::nullopt, {}) << "No HotKey";
  // Shown as CTRL SHIFT+A: modifiers are joined by spaces, and the key follows a plus sign.
  QTest::newRow("control shift A") << binding(HotAction::view, kA, {M::control, M::shift}) << "CTRL SHIFT+A";
  // Same set inserted the other way round: the label keeps the insertion order, SHIFT CTRL+A, and
  // does not sort.
  QTest::newRow("stored order kept") << binding(HotAction::view, kA, {M::shift, M::control})
                                     << "SHIFT CTRL+A";
  // A key code with no modifiers gives its label alone, with no plus sign.
  QTest::newRow("right control key") << binding(HotAction::view, 0x000700E4, {}) << "CTRL";
  QTest::newRow("meta alt F12") << binding(HotAction::view, 0x00070045, {M::meta, M::alt}) << "WIN ALT+F12";
  QTest::newRow("bare usage id") << binding(HotAction::view, 0x28, {M::fn}) << "FN+ENTER";
  QTest::newRow("unlabelled key") << binding(HotAction::view, 0x00070046, {M::control}) << "CTRL+Unknown";
  // Codes that name no key still keep their modifiers: -7 with control gives "CTRL+Unknown".
  QTest::newRow("negative") << binding(HotAction::view, -7, {M::control}) << "CTRL+Unknown";
  // With no modifiers, a code beyond any key (1 << 40) gives "Unknown" alone.
  QTest::newRow("too large") << binding(HotAction::view, std::int64_t(1) << 40, {}) << "Unknown";
  QTest::newRow("another page") << binding(HotAction::view, 0x000C00E2, {M::alt}) << "ALT+Unknown";
}

// Rows read their action's binding; any stored code labels, "Unknown" when it names no key.
void TestToolsSettings::subtitles() {
  QFETCH(HotKeyAction, stored);
  QFETCH(QString, text);
  Config config;
  // A single stored binding; the other four actions have none, so their rows must fall back to "No
  // HotKey".
  config.hotKeyActions = {stored};
  Rig rig(config);
  auto* view = new HotKeyView;
  rig.show(view);
  QStringList titles;
  for (auto* row : view->rows()) titles << row->tile()->title();
  QCOMPARE(titles, (QStringList{"Start/Stop", "Show/Hide", "Switch mode", "System proxy", "TUN"}));
  // Only row 1 reads the stored binding, because it is bound to the view action; a row never shows
  // another action's keys.
  QCOMPARE(rowSubtitles(view), (QStringList{"No HotKey", text, "No HotKey", "No HotKey", "No HotKey"}));
  // Every subtitle, bound or not, in the scheme's primary colour.
  const QColor primary = velmora::theme::colorScheme(view).primary;
  // value_or(QColor()) turns a subtitle with no colour into an invalid colour, which fails against
  // primary instead of being skipped.
  for (auto* row : view->rows()) QCOMPARE(row->tile()->subtitleText()->color().value_or(QColor()), primary);
}

// Every row opens the recorder on Show/Hide (row 1). "row" is that row's subtitle after Confirm,
// and "shown" is the key boxes before Confirm.
void TestToolsSettings::recorder_data() {
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QString>("message");  // after Confirm; "" when stored
  QTest::addColumn<QString>("row");
  // A key with no modifier is shown but refused on Confirm, and nothing is stored.
  QTest::newRow("A alone") << QStringList{"+A"} << QStringList{"A"} << "Please enter the correct hotkey"
                           << "No HotKey";
  QTest::newRow("control shift A") << QStringList{"+Control", "+Shift", "+A"}
                                   << QStringList{"CTRL", "SHIFT", "A"} << ""
                                   << "CTRL SHIFT+A";
  // With a key present, the boxes and the stored label put CTRL before SHIFT whatever the press
  // order.
  QTest::newRow("shift control A: the order of the set")
      << QStringList{"+Shift", "+Control", "+A"} << QStringList{"CTRL", "SHIFT", "A"} << ""
      << "CTRL SHIFT+A";
  QTest::newRow("control alone") << QStringList{"+Control"} << QStringList{"CTRL"}
                                 << "Please enter the correct hotkey"
                                 << "No HotKey";
  QTest::newRow("control alt: modifiers only")
      << QStringList{"+Control", "+Alt"} << QStringList{"CTRL", "ALT"} << "Please enter the correct hotkey"
      << "No HotKey";
  // With modifiers only, the boxes keep press order (SHIFT, CTRL), unlike the row above that has a
  // key, and Confirm refuses.
  QTest::newRow("shift control: modifiers only")
      << QStringList{"+Shift", "+Control"} << QStringList{"SHIFT", "CTRL"}
      << "Please enter the correct hotkey"
      << "No HotKey";
  // Releases leave the boxes as they were, so letting go before Confirm still stores the
  // combination.
  QTest::newRow("key-up ignored") << QStringList{"+Control", "+Shift", "+A", "-A", "-Shift", "-Control"}
                                  << QStringList{"CTRL", "SHIFT", "A"} << ""
                                  << "CTRL SHIFT+A";
  // Each non-modifier press replaces the earlier key: B, then F5 with Alt still held, leaves ALT
  // and F5.
  QTest::newRow("each press replaces")
      << QStringList{"+Alt", "+B", "-B", "+F5"} << QStringList{"ALT", "F5"} << ""
      << "ALT+F5";
  // An auto-repeated press counts like a fresh one: B replaces the released A while Control stays.
  QTest::newRow("repeat recorded") << QStringList{"+Control", "+A", "-A", "*B"} << QStringList{"CTRL", "B"}
                                   << ""
                                   << "CTRL+B";
  // Confirm with no keys at all is refused like an incomplete combination.
  QTest::newRow("nothing pressed") << QStringList{} << QStringList{} << "Please enter the correct hotkey"
                                   << "No HotKey";
}

// Recording through the page: the keys pressed show as key boxes; Confirm stores a complete
// combination and refuses an incomplete one.
void TestToolsSettings::recorder() {
  QFETCH(QStringList, keys);
  QFETCH(QStringList, shown);
  QFETCH(QString, message);
  QFETCH(QString, row);
  Rig rig;
  auto* view = new HotKeyView;
  rig.show(view, QSize(900, 700), true);
  // Row 1 is Show/Hide, which the recorder's title confirms.
  HotKeyRecorder* recorder = openRecorder(rig, view, 1);
  QVERIFY(recorder);
  QCOMPARE(recorder->titleLabel()->text(), QString("Show/Hide"));
  play(recorder, keys);
  QCOMPARE(recorder->shownKeys(), shown);
  // Screenshots are taken for one row only, the stored CTRL SHIFT+A case.
  if (QTest::currentDataTag() == QString("control shift A"))
    toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_hotkey_recorder"));
  click(recorder->confirmButton());
  // QTRY waits for the route to close, which may happen after the click has settled.
  QTRY_VERIFY(!rig.window.window->findChild<HotKeyRecorder*>());
  if (message.isEmpty()) {
    QVERIFY(messages(rig.window.window.get()).isEmpty());
  } else {
    // A refusal shows exactly one message; closing it keeps later rows from finding an old dialog.
    QTRY_COMPARE(messages(rig.window.window.get()), QStringList{message});
    closeMessages(rig.window.window.get());
  }
  QTRY_COMPARE(view->rows()[1]->tile()->subtitle(), row);
  if (message.isEmpty()) {
    // On success exactly one binding is stored, and its own label matches the row, so the store
    // and the page agree.
    QCOMPARE(rig.store().config().hotKeyActions.size(), std::size_t(1));
    QCOMPARE(velmora::views::hotKeySubtitle(rig.store().config().hotKeyActions[0]), row);
  } else {
    QVERIFY(rig.store().config().hotKeyActions.empty());
  }
  // Whatever the press order, the stored key is kA and the set holds exactly control and shift.
  if (QTest::currentDataTag() == QString("control shift A")) {
    const HotKeyAction stored = rig.store().config().hotKeyActions[0];
    QCOMPARE(stored.key, std::optional<std::int64_t>(kA));
    QCOMPARE(stored.modifiers.size(), std::size_t(2));
    QVERIFY(stored.modifiers.contains(KeyboardModifier::control) &&
            stored.modifiers.contains(KeyboardModifier::shift));
    toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_hotkeys"));
  }
  // No nested event loop is left running once the recorder and message dialogs are gone.
  QCOMPARE(testing::nestedLoops(), 0);
}

// Start/Stop is bound to CTRL SHIFT+A in every row; each row confirms that same set, on another
// action or on its own.
void TestToolsSettings::conflict_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QStringList>("keys");
  // Shift before Control still makes the same set as the stored binding, so it conflicts.
  QTest::newRow("same keys for view") << 1 << QStringList{"+Shift", "+Control", "+A"};
  // Confirming without pressing anything still conflicts: the recorder opens holding the action's
  // stored combination (removeAndOutside sees this), which matches itself.
  QTest::newRow("start unchanged, nothing pressed") << 0 << QStringList{};
  QTest::newRow("start pressed again") << 0 << QStringList{"+Control", "+Shift", "+A"};
}

// A combination another binding has (the action's own included) is refused and nothing changes.
void TestToolsSettings::conflict() {
  QFETCH(int, row);
  QFETCH(QStringList, keys);
  Config config;
  config.hotKeyActions = {
      binding(HotAction::start, kA, {KeyboardModifier::control, KeyboardModifier::shift})};
  Rig rig(config);
  auto* view = new HotKeyView;
  rig.show(view, QSize(900, 700), true);
  auto* recorder = openRecorder(rig, view, row);
  QVERIFY(recorder);
  play(recorder, keys);
  click(recorder->confirmButton());
  // The conflict message replaces the incomplete-combination one, even for the row with nothing
  // pressed.
  QTRY_COMPARE(messages(rig.window.window.get()), QStringList{"Hotkey conflict"});
  // The store is left exactly as configured, with no empty or duplicate binding added.
  QCOMPARE(rig.store().config().hotKeyActions, config.hotKeyActions);
  QCOMPARE(rowSubtitles(view),
           (QStringList{"CTRL SHIFT+A", "No HotKey", "No HotKey", "No HotKey", "No HotKey"}));
}

// Remove stores an empty binding (also for an unbound action); a tap beside the dialog stores
// nothing.
void TestToolsSettings::removeAndOutside() {
  // Switch mode (row 2) starts bound to ALT+A.
  Config config;
  config.hotKeyActions = {binding(HotAction::mode, kA, {KeyboardModifier::alt})};
  Rig rig(config);
  auto* view = new HotKeyView;
  rig.show(view, QSize(900, 700), true);
  auto* recorder = openRecorder(rig, view, 2);
  // The recorder opens showing the stored combination.
  QCOMPARE(recorder->shownKeys(), (QStringList{"ALT", "A"}));
  // New keys are only shown; leaving through the outside tap below must discard them.
  play(recorder, {"+Control", "+B"});
  // The recorder's frame covers the window: a press on it beside the dialog closes it.
  auto* route = velmora::ui::Route::of(recorder);
  // 20 px from the left and bottom edges is inside the route but beside the centred dialog, which
  // the next check confirms.
  QWidget* beside = route->childAt(QPoint(20, route->height() - 20));
  QVERIFY(beside);
  QVERIFY(!recorder->isAncestorOf(beside));
  // mapFrom turns the route point into the clicked widget's own coordinates.
  QTest::mouseClick(beside, Qt::LeftButton, {}, beside->mapFrom(route, QPoint(20, route->height() - 20)));
  QTRY_VERIFY(!rig.window.window->findChild<HotKeyRecorder*>());
  QCOMPARE(rig.store().config().hotKeyActions, config.hotKeyActions);

  // Remove on a bound action replaces its binding in place with an empty one, so the list keeps
  // one entry.
  recorder = openRecorder(rig, view, 2);
  click(recorder->removeButton());
  QTRY_COMPARE(view->rows()[2]->tile()->subtitle(), QString("No HotKey"));
  QCOMPARE(rig.store().config().hotKeyActions, (std::vector{binding(HotAction::mode, std::nullopt, {})}));

  // TUN (row 4) has no binding, so the recorder opens empty.
  recorder = openRecorder(rig, view, 4);
  QVERIFY(recorder->shownKeys().isEmpty());
  click(recorder->removeButton());
  // Remove on an unbound action appends an empty binding after the existing one rather than doing
  // nothing.
  QTRY_COMPARE(rig.store().config().hotKeyActions.size(), std::size_t(2));
  QVERIFY(rig.store().config().hotKeyActions[1] == binding(HotAction::tun, std::nullopt, {}));
  QCOMPARE(view->rows()[4]->tile()->subtitle(), QString("No HotKey"));
}

// The recorder opens inside a page frame titled "Hotkey Management" that fills the modal, the
// dialog in the middle of its body; the frame's back button closes it and stores nothing.
void TestToolsSettings::recorderInPageFrame() {
  Rig rig;
  auto* view = new HotKeyView;
  rig.show(view, QSize(900, 700), true);
  HotKeyRecorder* recorder = openRecorder(rig, view, 0);
  QVERIFY(recorder);
  // The recorder's own scaffold must differ from the page, so the frame belongs to the modal.
  auto* frame = velmora::ui::CommonScaffold::of(recorder);
  QVERIFY(frame);
  QVERIFY(frame != view);
  QCOMPARE(frame->ownAppBar()->title(), QString("Hotkey Management"));
  // The app bar holds only gap widgets, no real actions.
  for (QWidget* action : frame->ownAppBar()->actionWidgets()) QVERIFY(velmora::ui::isActionGap(action));
  auto* route = velmora::ui::Route::of(recorder);
  // The frame covers the whole route, which is why a press beside the dialog lands on the frame.
  QCOMPARE(frame->geometry(), route->rect());
  QVERIFY(frame->body()->isAncestorOf(recorder));
  const QRect dialog(recorder->mapTo(frame->body(), QPoint(0, 0)), recorder->size());
  // One pixel of slack allows for the integer halving of odd sizes when the dialog is centred.
  QVERIFY(qAbs(dialog.center().x() - frame->body()->width() / 2) <= 1);
  QVERIFY(qAbs(dialog.center().y() - frame->body()->height() / 2) <= 1);
  QCOMPARE(recorder->contentBox().width(), 300);
  QCOMPARE(recorder->titleLabel()->text(), QString("Start/Stop"));
  play(recorder, {"+Control", "+Shift", "+A"});
  toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_hotkey_recorder_frame"));
  // The leading widget is the back button; keys played before it must not be stored.
  QWidget* back = frame->ownAppBar()->leadingWidget();
  QVERIFY(back);
  click(back);
  QTRY_VERIFY(!rig.window.window->findChild<HotKeyRecorder*>());
  QVERIFY(rig.store().config().hotKeyActions.empty());
}

// While recording, no shortcut of the program reacts to the keys.
void TestToolsSettings::keysConsumed() {
  Rig rig;
  auto* view = new HotKeyView;
  rig.show(view, QSize(900, 700), true);
  // Counts activations of an application-wide Ctrl+Q shortcut hung on the window.
  int fired = 0;
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), rig.window.window.get());
  shortcut->setContext(Qt::ApplicationShortcut);
  connect(shortcut, &QShortcut::activated, this, [&] { ++fired; });
  // Shortcuts go to the active window only.
  rig.window.window->activateWindow();
  QTRY_VERIFY(rig.window.window->isActiveWindow());
  // Before recording, the shortcut fires normally, which proves the check below is meaningful.
  QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
  QCOMPARE(fired, 1);
  auto* recorder = openRecorder(rig, view, 0);
  // The recorder holds focus, so the key goes to it: the shortcut count stays at 1 and the key is
  // recorded.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  QCOMPARE(fired, 1);
  // Escape has no modifier and replaces the whole combination, leaving just ESCAPE.
  QCOMPARE(recorder->shownKeys(), (QStringList{"CTRL", "Q"}));
  // Escape is a key like any other while recording: the dialog stays.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  testing::settle();
  QVERIFY(rig.window.window->findChild<HotKeyRecorder*>());
  QCOMPARE(recorder->shownKeys(), (QStringList{"ESCAPE"}));
  // Closed through its route, since Escape does not close it.
  velmora::ui::Route::popOf(recorder);
  QTRY_VERIFY(!rig.window.window->findChild<HotKeyRecorder*>());
  // Once the recorder is gone, shortcuts work again.
  QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
  QCOMPARE(fired, 2);
}

// Without a window to show it in, the recorder takes no keys and holds nothing.
void TestToolsSettings::recorderNeverShown() {
  Rig rig;
  // The rig's scripted ready flag is cleared before the page is shown; the rest of the test checks
  // what a row click leads to in that state.
  rig.scripted.ready = false;
  // A manager with no global hot-key backend and empty shell actions, used only to check that it
  // is not left suspended.
  velmora::manager::HotKeyManager manager(globalState().selectors().hotKeyActions, nullptr, {});
  auto* view = new HotKeyView;
  rig.show(view);
  click(view->rows()[0]);
  // QTRY allows a recorder that was created and then deleted later; the window must end with none.
  QTRY_VERIFY(!rig.window.window->findChild<HotKeyRecorder*>());
  QVERIFY(!manager.suspended());
  // Scans every application widget, not just the window's children, so a recorder parented
  // elsewhere or left without a parent would also count.
  const auto recorders = [] {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets()) n += qobject_cast<HotKeyRecorder*>(w) != nullptr;
    return n;
  };
  QTRY_COMPARE(recorders(), 0);
  QVERIFY(rig.store().config().hotKeyActions.empty());
}

// Under a real X server: the bound combination runs its action, except while the recorder is
// open, when the keys (pressed through the server) are recorded instead.
void TestToolsSettings::realGrab() {
  // Keys are sent through the X server with xdotool, so the test needs the test's own display.
  if (toolstest::x11Display().isEmpty()) QSKIP("needs the test's own X server (Xvfb and xdotool)");
  Config config;
  // Start/Stop is bound with control and alt to the key that xdotool's "s" produces, as the
  // presses below require.
  config.hotKeyActions = {
      binding(HotAction::start, 0x00070016, {KeyboardModifier::control, KeyboardModifier::alt})};
  Rig rig(config);
  // Counts runs of the start action by the manager.
  int starts = 0;
  velmora::manager::ShellActions actions;
  actions.updateStart = [&] { ++starts; };
  auto manager = std::make_unique<velmora::manager::HotKeyManager>(
      globalState().selectors().hotKeyActions, velmora::platform::makeGlobalHotKeys(), actions);
  // One binding stored, one global registration.
  QCOMPARE(manager->registered(), 1);
  // Runs xdotool synchronously; a timeout or a nonzero exit fails the test.
  const auto press = [](const QString& keys) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
  };
  // Outside the recorder, the bound combination runs start.
  press("ctrl+alt+s");
  QTRY_COMPARE(starts, 1);

  auto* view = new HotKeyView;
  rig.show(view, QSize(900, 700), true);
  rig.window.window->activateWindow();
  QTRY_VERIFY(rig.window.window->isActiveWindow());
  auto* recorder = openRecorder(rig, view, 1);
  QVERIFY(recorder);
  // Opening the recorder suspends the global hot keys, so the next press reaches the window
  // instead of running the action.
  QVERIFY(manager->suspended());
  press("ctrl+alt+s");
  // Through the server the boxes read ALT, CTRL, S, alt first.
  QTRY_COMPARE(recorder->shownKeys(), (QStringList{"ALT", "CTRL", "S"}));
  // Gives a late activation time to arrive before checking that start did not run again.
  QTest::qWait(300);
  QCOMPARE(starts, 1);  // recorded, not run
  // The right control key is control all the same.
  press("Control_R+alt+d");
  QTRY_COMPARE(recorder->shownKeys(), (QStringList{"ALT", "CTRL", "D"}));
  click(recorder->confirmButton());
  QTRY_VERIFY(!rig.window.window->findChild<HotKeyRecorder*>());
  QTRY_VERIFY(!manager->suspended());
  // After Confirm the manager resumes with two registrations: start and the newly stored
  // Show/Hide.
  QCOMPARE(manager->registered(), 2);
  QCOMPARE(view->rows()[1]->tile()->subtitle(), QString("ALT CTRL+D"));
  press("ctrl+alt+s");
  // The start binding still works after the recording.
  QTRY_COMPARE(starts, 2);
}

// Boundary rows: 288 gives 3 and 289 gives 4; 384 gives 4 and 385 gives 5. The rows fit ceil(width
// / 96) with at least 3, e.g. 1000 / 96 ≈ 10.4 gives 11, and 0 still gives 3.
void TestToolsSettings::columns_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<int>("columns");
  QTest::newRow("0") << 0.0 << 3;
  QTest::newRow("100") << 100.0 << 3;
  QTest::newRow("288") << 288.0 << 3;
  QTest::newRow("289") << 289.0 << 4;
  QTest::newRow("384") << 384.0 << 4;
  QTest::newRow("385") << 385.0 << 5;
  QTest::newRow("1000") << 1000.0 << 11;
}

void TestToolsSettings::columns() {
  QFETCH(double, width);
  QFETCH(int, columns);
  QCOMPARE(velmora::views::swatchColumns(width), columns);
}

// Whole percentages rounded half up: 1.234 gives 123, and 1.3949 gives 139.49, so 139.
void TestToolsSettings::percent_data() {
  QTest::addColumn<double>("scale");
  QTest::addColumn<QString>("text");
  QTest::newRow("0.8") << 0.8 << "80%";
  QTest::newRow("1.0") << 1.0 << "100%";
  QTest::newRow("1.2") << 1.2 << "120%";
  QTest::newRow("1.4") << 1.4 << "140%";
  // 1.005 × 100 in double arithmetic falls just under 100.5, yet the row demands 101.
  QTest::newRow("1.005 up") << 1.005 << "101%";
  QTest::newRow("1.234") << 1.234 << "123%";
  QTest::newRow("0.995 up") << 0.995 << "100%";
  QTest::newRow("1.3949") << 1.3949 << "139%";
}

void TestToolsSettings::percent() {
  QFETCH(double, scale);
  QFETCH(QString, text);
  QCOMPARE(velmora::views::scalePercent(scale), text);
  Config config;
  // Scaling is off in this config, yet the page label must still show the stored factor.
  config.themeProps.textScale = TextScale{false, scale};
  Rig rig(config);
  auto* view = new velmora::views::ThemeView;
  rig.show(view);
  QCOMPARE(view->textScaleItem()->percentText(), text);
}

// At the defaults there is no reset button; a change of any theme colour field brings it, of
// the mode, pure black or the text scale not.
void TestToolsSettings::themeDefaults() {
  // At defaults the color item's header offers the variant action, labelled with the current
  // variant ("Content"), and no Reset.
  Rig rig;
  auto* view = new velmora::views::ThemeView;
  rig.show(view, QSize(600, 900));
  auto* colors = view->colorItem();
  QVERIFY(colors->headerAction("Content"));
  QVERIFY(!colors->headerAction("Reset"));
  // Swatch tiles: the system's, seven presets and the add tile.
  QCOMPARE(colors->grid()->tiles().size(), 9);  // the system's, seven presets, add
  // The seed colour is selected at defaults.
  QVERIFY(colors->swatch(kSeed)->isSelected());
  QCOMPARE(colors->swatch(std::nullopt)->card()->accessibleName(), QString("System"));
  toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_theme"));
  // These changes pile up in the store and are never undone, so the colour checks below run with a
  // non-default mode, pure black and scale; Reset must still depend on colour fields only.
  const QList<std::function<void(ThemeProps&)>> others{[](ThemeProps& p) { p.themeMode = ThemeMode::light; },
                                                       [](ThemeProps& p) { p.pureBlack = true; },
                                                       [](ThemeProps& p) {
                                                         p.textScale = TextScale{true, 1.2};
                                                       }};
  for (const auto& change : others) {
    rig.store().update<Slice::ThemeSetting>([&](ThemeProps p) {
      change(p);
      return p;
    });
    testing::settle();
    QVERIFY(!colors->headerAction("Reset"));
  }
  // Each colour change is applied alone and then undone by setting the saved props back, so Reset
  // must appear and then vanish again.
  const QList<std::function<void(ThemeProps&)>> colorChanges{
      [](ThemeProps& p) { p.primaryColor = 0xFF795548; },
      [](ThemeProps& p) { std::swap(p.primaryColors[0], p.primaryColors[1]); },
      [](ThemeProps& p) { p.schemeVariant = DynamicSchemeVariant::vibrant; }};
  for (const auto& change : colorChanges) {
    const ThemeProps before = rig.store().config().themeProps;
    rig.store().update<Slice::ThemeSetting>([&](ThemeProps p) {
      change(p);
      return p;
    });
    testing::settle();
    QVERIFY(colors->headerAction("Reset"));
    rig.store().set<Slice::ThemeSetting>(before);
    testing::settle();
    QVERIFY(!colors->headerAction("Reset"));
  }
}

// Taps write the field at once; the variant comes from its dialog; reset asks first and keeps
// the mode, pure black and the text scale.
void TestToolsSettings::themeWrites() {
  // Mode cards by index: 1 is light and 2 is dark, as the checks below show.
  Rig rig;
  auto& theme = testing::useTheme(false);
  // Restores the light test theme even when a check fails and returns early, because the
  // ThemeManager writes into that shared theme.
  auto restore = qScopeGuard([] { resetTheme(); });
  // Carries store changes to the running theme; the store is written at once (QVERIFY), and the
  // theme follows later (QTRY).
  velmora::manager::ThemeManager manager(rig.store(), &theme, {});
  auto* view = new velmora::views::ThemeView;
  rig.show(view, QSize(600, 900), true);
  click(view->modeItem()->cards()[2]);
  QVERIFY(rig.store().config().themeProps.themeMode == ThemeMode::dark);
  click(view->modeItem()->cards()[1]);
  QVERIFY(rig.store().config().themeProps.themeMode == ThemeMode::light);
  QVERIFY(view->modeItem()->cards()[1]->isSelected() && !view->modeItem()->cards()[2]->isSelected());
  QTRY_VERIFY(!theme.isDark());  // the running window follows
  click(view->modeItem()->cards()[2]);
  QTRY_VERIFY(theme.isDark());

  // Pure black shows in the scheme as a black surface.
  click(view->pureBlackRow()->switchControl());
  QVERIFY(rig.store().config().themeProps.pureBlack);
  QTRY_COMPARE(theme.scheme().surface, QColor(Qt::black));

  click(view->colorItem()->swatch(0xFF03A9F4)->card());
  QCOMPARE(rig.store().config().themeProps.primaryColor, std::optional<std::int64_t>(0xFF03A9F4));
  QTRY_VERIFY(view->colorItem()->swatch(0xFF03A9F4)->isSelected());
  // The system swatch stores an empty primary colour, not a preset.
  click(view->colorItem()->swatch(std::nullopt)->card());
  QCOMPARE(rig.store().config().themeProps.primaryColor, std::optional<std::int64_t>());

  // The variant action opens an options dialog listing nine variants; row 8 is FruitSalad.
  click(view->colorItem()->headerAction("Content"));
  auto* options = rig.window.window->findChild<velmora::ui::OptionsDialog*>();
  QVERIFY(options);
  QStringList labels;
  for (auto* row : options->rows()) labels << row->tile()->title();
  QCOMPARE(labels, (QStringList{"TonalSpot", "Fidelity", "Monochrome", "Neutral", "Vibrant", "Expressive",
                                "Content", "Rainbow", "FruitSalad"}));
  click(options->rows()[8]);
  QTRY_VERIFY(rig.store().config().themeProps.schemeVariant == DynamicSchemeVariant::fruitSalad);
  // The header action is relabelled with the chosen variant.
  QTRY_VERIFY(view->colorItem()->headerAction("FruitSalad"));

  click(view->colorItem()->headerAction("Reset"));
  QTRY_COMPARE(messages(rig.window.window.get()), QStringList{"Make sure to reset"});
  // Walks up from the message body to its CommonDialog, whose last action confirms the reset.
  auto* dialog = rig.window.window->findChild<QTextEdit*>(QStringLiteral("messageBody"));
  auto* confirm = dialog->parentWidget();
  while (confirm && !qobject_cast<velmora::ui::CommonDialog*>(confirm)) confirm = confirm->parentWidget();
  QVERIFY(confirm);
  click(qobject_cast<velmora::ui::CommonDialog*>(confirm)->actions().last());
  // Reset restores the colour fields only; the pure black and dark mode set earlier survive.
  QTRY_VERIFY(velmora::views::themeColorsAtDefaults(rig.store().config().themeProps));
  QVERIFY(rig.store().config().themeProps.pureBlack);
  QVERIFY(rig.store().config().themeProps.themeMode == ThemeMode::dark);
}

void TestToolsSettings::repaintsInPlace_data() {
  QTest::addColumn<QString>("control");
  QTest::newRow("light mode") << "light";
  QTest::newRow("pure black") << "pureBlack";
  QTest::newRow("another seed") << "seed";
  QTest::newRow("the system's seed") << "system";
  QTest::newRow("variant") << "variant";
  QTest::newRow("text scale on") << "scale";
}

// Each control of the page changes the look of the running window at once: the same page stays
// open (nothing is rebuilt or reopened) and the window's picture changes with the theme.
void TestToolsSettings::repaintsInPlace() {
  // Starts dark with text scale 1.3 stored but off, so the "scale" row switches it on and the
  // theme's scale becomes 1.3.
  QFETCH(QString, control);
  Config config;
  config.themeProps.textScale = TextScale{false, 1.3};
  Rig rig(config);
  // The test theme is dark at the start, so the "light" row really changes mode.
  auto& theme = testing::useTheme(true);
  auto restore = qScopeGuard([] { resetTheme(); });
  velmora::manager::ThemeManager manager(rig.store(), &theme, {});
  auto* view = new velmora::views::ThemeView;
  QWidget* window = rig.show(view, QSize(600, 900), true)->window();
  QTRY_VERIFY(theme.isDark());
  const velmora::theme::ThemeSettings before = theme.settings();
  // A picture of the window and the header label's colour are saved for comparison after the
  // change.
  const QImage was = window->grab().toImage();
  auto* header = view->findChild<velmora::ui::InfoHeader*>();
  const std::optional<QColor> headerWas = header->label()->color();
  if (control == "light") {
    click(view->modeItem()->cards()[1]);
    QTRY_VERIFY(!theme.isDark());
  } else if (control == "pureBlack") {
    click(view->pureBlackRow()->switchControl());
    QTRY_COMPARE(theme.scheme().surface, QColor(Qt::black));
  } else if (control == "seed") {
    click(view->colorItem()->swatch(0xFF03A9F4)->card());
    QTRY_VERIFY(theme.settings().primaryColor == std::optional<velmora::theme::Argb>(0xFF03A9F4));
  } else if (control == "system") {
    click(view->colorItem()->swatch(std::nullopt)->card());
    QTRY_VERIFY(!theme.settings().primaryColor);
  } else if (control == "variant") {
    click(view->colorItem()->headerAction("Content"));
    auto* options = window->findChild<velmora::ui::OptionsDialog*>();
    QVERIFY(options);
    // Options row 4 is Vibrant; picking it also closes the dialog.
    click(options->rows()[4]);  // vibrant
    QTRY_VERIFY(theme.settings().schemeVariant == velmora::theme::SchemeVariant::vibrant);
    QTRY_VERIFY(!window->findChild<velmora::ui::OptionsDialog*>());
  } else {
    click(view->textScaleItem()->switchRow()->switchControl());
    QTRY_COMPARE(theme.textScale(), 1.3);
  }
  testing::settle();
  // The theme's settings really changed, not only the picture.
  QVERIFY(!(theme.settings() == before));
  // The same page object is still in the window: the change repaints the page and does not rebuild
  // it.
  QCOMPARE(window->findChild<velmora::views::ThemeView*>(), view);
  QVERIFY(view->isVisible());
  QVERIFY(window->grab().toImage() != was);
  // Only the mode change must recolour the header label; the other controls may leave that colour
  // as it was.
  if (control == "light") QVERIFY(header->label()->color() != headerWas);
  // The page's own parts took the new scheme.
  QCOMPARE(header->label()->color(), std::optional(velmora::theme::colorScheme(header).onSurfaceVariant));
}

// Each row: colours offered, colour selected, colour removed, and the selection expected after the
// removal.
void TestToolsSettings::removal_data() {
  QTest::addColumn<std::vector<std::int64_t>>("offered");
  QTest::addColumn<std::optional<std::int64_t>>("selected");
  QTest::addColumn<std::int64_t>("removed");
  QTest::addColumn<std::optional<std::int64_t>>("after");
  const std::vector<std::int64_t> presets = defaultPrimaryColors();
  std::vector<std::int64_t> withoutSeed = presets;
  // The preset list without its sixth entry, which the "seed gone" row treats as the seed.
  withoutSeed.erase(withoutSeed.begin() + 5);
  // Removing the selected colour selects the seed again while the seed is still offered…
  QTest::newRow("selected, seed still offered")
      << presets << std::optional<std::int64_t>(0xFF795548) << std::int64_t(0xFF795548)
      << std::optional<std::int64_t>(kSeed);
  // …and falls back to the system's colour (empty) when it is not.
  QTest::newRow("selected, seed gone") << withoutSeed << std::optional<std::int64_t>(0xFF795548)
                                       << std::int64_t(0xFF795548) << std::optional<std::int64_t>();
  // Removing the selected seed itself leaves the system's colour.
  QTest::newRow("the seed itself") << presets << std::optional<std::int64_t>(kSeed) << kSeed
                                   << std::optional<std::int64_t>();
  // Removing a colour that is not selected keeps the selection.
  QTest::newRow("another one") << presets << std::optional<std::int64_t>(kSeed) << std::int64_t(0xFF665390)
                               << std::optional<std::int64_t>(kSeed);
}

// Removal mode: a long press marks a swatch, its delete button asks, a confirmed removal takes
// the first occurrence out and chooses again when the chosen colour went.
void TestToolsSettings::removal() {
  QFETCH(std::vector<std::int64_t>, offered);
  QFETCH(std::optional<std::int64_t>, selected);
  QFETCH(std::int64_t, removed);
  QFETCH(std::optional<std::int64_t>, after);
  Config config;
  config.themeProps.primaryColors = offered;
  config.themeProps.primaryColor = selected;
  Rig rig(config);
  // A virtual clock replaces the shared scheduler, so the long press is timed by advance() and not
  // by real time; the guard puts no scheduler back afterwards.
  VirtualScheduler clock;
  Scheduler::setInstance(&clock);
  auto restore = qScopeGuard([] { Scheduler::setInstance(nullptr); });
  auto* view = new velmora::views::ThemeView;
  rig.show(view, QSize(600, 900), true);
  auto* colors = view->colorItem();
  // A long press on the system's swatch marks nothing.
  auto* system = colors->swatch(std::nullopt)->card();
  // Held 1000 ms on the system swatch: nothing is marked and the selection stays.
  QTest::mousePress(system, Qt::LeftButton, {}, system->rect().center());
  clock.advance(1000ms);
  QTest::mouseRelease(system, Qt::LeftButton, {}, system->rect().center());
  testing::settle();
  QVERIFY(!colors->marked());
  QCOMPARE(rig.store().config().themeProps.primaryColor, selected);

  auto* card = colors->swatch(removed)->card();
  auto* detector = qobject_cast<velmora::ui::EffectGestureDetector*>(colors->swatch(removed)->parentWidget());
  QVERIFY(detector);
  QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
  clock.advance(1000ms);
  // While pressed, the swatch's gesture detector draws it at 0.95 scale; release returns it to
  // 1.0.
  QCOMPARE(detector->scale(), 0.95);  // drawn smaller while the press lasts
  QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
  QCOMPARE(detector->scale(), 1.0);
  testing::settle();
  // The long press marks the swatch for removal and does not select it.
  QCOMPARE(colors->marked(), std::optional<std::int64_t>(removed));
  QCOMPARE(rig.store().config().themeProps.primaryColor, selected);  // the long press is no tap
  QVERIFY(colors->deleteButton());
  // In removal mode the add tile and the variant action give way to a delete button and Cancel.
  QVERIFY(!colors->addTile());
  QVERIFY(colors->headerAction("Cancel"));
  QVERIFY(!colors->headerAction("Content"));
  if (QTest::currentDataTag() == QString("another one"))
    toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_theme_removal"));
  // A back request ends the mode and keeps the page.
  QVERIFY(velmora::ui::back::request(view));
  // back::request returned true above: the request was handled by ending the mode, and the page
  // stays open.
  testing::settle();
  QVERIFY(!colors->marked());
  QVERIFY(view->isVisible());
  // Marked again, the question cancelled: the mode stays.
  QApplication::postEvent(colors->swatch(removed)->card(),
                          new QContextMenuEvent(QContextMenuEvent::Keyboard, QPoint(4, 4), QPoint(4, 4)));
  // A keyboard context-menu event marks the swatch again, like the long press.
  testing::settle();
  QCOMPARE(colors->marked(), std::optional<std::int64_t>(removed));
  click(colors->deleteButton());
  QTRY_COMPARE(messages(rig.window.window.get()),
               QStringList{"Are you sure you want to delete the current Color schemes?"});
  // Dismissing the question cancels it: the mark and the list stay.
  closeMessages(rig.window.window.get());
  QCOMPARE(colors->marked(), std::optional<std::int64_t>(removed));
  QCOMPARE(rig.store().config().themeProps.primaryColors, offered);
  // Confirmed.
  click(colors->deleteButton());
  auto* body = rig.window.window->findChild<QTextEdit*>(QStringLiteral("messageBody"));
  QVERIFY(body);
  // Walks up from the message body to the dialog whose last action confirms.
  QWidget* dialog = body;
  while (dialog && !qobject_cast<velmora::ui::CommonDialog*>(dialog)) dialog = dialog->parentWidget();
  click(qobject_cast<velmora::ui::CommonDialog*>(dialog)->actions().last());
  std::vector<std::int64_t> expected = offered;
  // Only the first occurrence is expected to go; every row removes a colour that is in the list,
  // so find does not return end.
  expected.erase(std::find(expected.begin(), expected.end(), removed));
  QTRY_COMPARE(rig.store().config().themeProps.primaryColors, expected);
  // The selection chosen again after the removal, per the row.
  QCOMPARE(rig.store().config().themeProps.primaryColor, after);
  QVERIFY(!colors->marked());
  QVERIFY(colors->addTile());
}

// touch: set a colour before confirming; cancel: close with Cancel, which must add nothing.
void TestToolsSettings::addColor_data() {
  QTest::addColumn<bool>("touch");
  QTest::addColumn<bool>("cancel");
  QTest::newRow("picked") << true << false;
  // Untouched, the palette starts at #000000, and Confirm adds the value 0.
  QTest::newRow("untouched: 0 added") << false << false;
  QTest::newRow("cancelled") << true << true;
}

// The palette adds its colour at the end unless it is offered already (then a notice says so).
void TestToolsSettings::addColor() {
  // picked stays 0 unless a colour is set, and it is what Confirm must append.
  QFETCH(bool, touch);
  QFETCH(bool, cancel);
  Rig rig;
  auto* view = new velmora::views::ThemeView;
  rig.show(view, QSize(600, 900), true);
  click(view->colorItem()->addTile());
  auto* dialog = rig.window.window->findChild<velmora::views::PaletteDialog*>();
  QVERIFY(dialog);
  QCOMPARE(dialog->previewText(), QString("#000000"));
  QRgb picked = 0;
  if (touch) {
    // Setting the notifier's value updates the preview text.
    dialog->notifier()->setValue(QColor::fromRgba(0xFFD8C0C3));
    testing::settle();
    QCOMPARE(dialog->previewText(), QString("#D8C0C3"));
    // Picked with the pointer: the preview follows.
    auto* palette = dialog->palette();
    // Clicking off the centre of the palette changes the value, and the preview follows it.
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->rect().center() + QPoint(30, -30));
    testing::settle();
    QVERIFY(dialog->notifier()->value().rgb() != QColor::fromRgba(0xFFD8C0C3).rgb());
    QCOMPARE(dialog->previewText(), velmora::views::colorHexText(dialog->notifier()->value().rgba()));
    if (!cancel) toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_theme_palette"));
    // A fixed colour afterwards makes the appended value known.
    dialog->notifier()->setValue(QColor::fromRgba(0xFF123456));
    testing::settle();
    picked = 0xFF123456;
  }
  click(cancel ? dialog->cancelButton() : dialog->confirmButton());
  QTRY_VERIFY(!rig.window.window->findChild<velmora::views::PaletteDialog*>());
  std::vector<std::int64_t> expected = defaultPrimaryColors();
  if (!cancel) expected.push_back(std::int64_t(picked));
  QTRY_COMPARE(rig.store().config().themeProps.primaryColors, expected);
  // Adding or cancelling never changes the selected colour, which stays the seed.
  QCOMPARE(rig.store().config().themeProps.primaryColor, std::optional<std::int64_t>(kSeed));
  if (cancel) return;
  // The same colour again, while the page is open: a notice, the list unchanged.
  click(view->colorItem()->addTile());
  // A second add of the same value, while the page is open, must be refused.
  dialog = rig.window.window->findChild<velmora::views::PaletteDialog*>();
  QVERIFY(dialog);
  // Untouched, the dialog offers 0 again, which is also a duplicate.
  if (touch) dialog->notifier()->setValue(QColor::fromRgba(picked));
  click(dialog->confirmButton());
  QTRY_VERIFY(!rig.window.window->findChild<velmora::views::PaletteDialog*>());
  // One status notice says so, and the list stays as it was.
  QTRY_COMPARE(rig.status.shown().size(), std::size_t(1));
  QCOMPARE(rig.status.shown()[0].text, std::string("Current Color schemes already exists"));
  QCOMPARE(rig.store().config().themeProps.primaryColors, expected);
}

// Turning the scaling off keeps the factor and greys the slider; on again brings it back.
void TestToolsSettings::textScale() {
  // At defaults scaling is off: the mask looks disabled, the slider is disabled and the label
  // reads 100%.
  Rig rig;
  auto* view = new velmora::views::ThemeView;
  rig.show(view, QSize(600, 900));
  auto* item = view->textScaleItem();
  QVERIFY(item->mask()->isDisabledLook());
  QVERIFY(!item->slider()->isEnabled());
  QCOMPARE(item->percentText(), QString("100%"));
  // Switching on writes enable to the store at once and lifts the mask.
  click(item->switchRow()->switchControl());
  QVERIFY(rig.store().config().themeProps.textScale.enable);
  QVERIFY(!item->mask()->isDisabledLook());
  QVERIFY(item->slider()->isEnabled());
  // Dragging to the far end writes every step at once.
  auto* slider = item->slider();
  // The press alone writes, before any move: the middle of the track gives about 1.1.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
  QVERIFY(qAbs(rig.store().config().themeProps.textScale.scale - 1.1) < 0.01);
  QTest::mouseMove(slider, QPoint(slider->width() - 1, slider->height() / 2));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
  testing::settle();
  // Dragging to the right end writes 1.4, shown as 140%.
  QCOMPARE(rig.store().config().themeProps.textScale.scale, 1.4);
  QCOMPARE(item->percentText(), QString("140%"));
  // Switching off keeps the factor at 1.4 and only clears enable.
  click(item->switchRow()->switchControl());
  QCOMPARE(rig.store().config().themeProps.textScale, (TextScale{false, 1.4}));
  QVERIFY(item->mask()->isDisabledLook());
  QCOMPARE(item->percentText(), QString("140%"));
  // A click while off changes nothing, because the slider takes no input.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
  QCOMPARE(rig.store().config().themeProps.textScale.scale, 1.4);  // off: no input
  click(item->switchRow()->switchControl());
  QCOMPARE(rig.store().config().themeProps.textScale, (TextScale{true, 1.4}));
  // The wheel over an unfocused slider scrolls the page and leaves the scale.
  auto wheel = [slider] {
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    // One notch down (angle delta -120), with no pixel delta.
    QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &event);
    testing::settle();
  };
  // Without focus the wheel must leave the scale at 1.4.
  slider->clearFocus();
  wheel();
  QCOMPARE(rig.store().config().themeProps.textScale.scale, 1.4);
}

// Runs every slot of this class with the given arguments; qExec returns 0 when all pass.
int runSettingsTests(int argc, char** argv) {
  TestToolsSettings t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_tools_settings.moc"
