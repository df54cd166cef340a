// Settings rows: what a tap does for each delegate, the dialogs' results, the section builders
// and the joined rows of entry lists.

#include <QScopeGuard>
#include <QTest>

#include <cmath>

#include "blocks_support.h"
#include "blocks_tests.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/input_dialog.h"
#include "widgets/input_list_item.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/list_tile.h"
#include "widgets/navigator.h"
#include "widgets/options_dialog.h"
#include "widgets/switch.h"

using namespace velmora::ui;
using testing::makeWindow;
using testing::settle;

// Tests what settings rows do when tapped, for each delegate kind, and the layout of sections and
// joined entry rows.
class RowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { testing::resetNestedLoops(); }
  void cleanup() { QCOMPARE(testing::nestedLoops(), 0); }

  void switchRowFlipsFromAnywhere_data() {
    QTest::addColumn<bool>("onSwitch");
    QTest::newRow("row") << false;
    QTest::newRow("switch") << true;
  }
  // A click on the row body or on the switch itself toggles the value. Two clicks report true and
  // then false, ending unchecked.
  void switchRowFlipsFromAnywhere() {
    QFETCH(bool, onSwitch);
    QList<bool> reported;
    auto* row =
        new ListItem(QStringLiteral("Allow LAN"), SwitchDelegate{false, [&](bool v) { reported << v; }});
    auto w = makeWindow(QSize(400, 300), row);
    row->setGeometry(0, 0, 400, 56);
    QWidget* target = onSwitch ? static_cast<QWidget*>(row->switchControl()) : row;
    const QPoint at = onSwitch ? row->switchControl()->rect().center() : QPoint(40, 28);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QCOMPARE(reported, (QList<bool>{true, false}));
    QVERIFY(!row->switchControl()->isChecked());
    // The switch row keeps 8 on the right for the switch.
    QCOMPARE(row->tile()->padding(), QMargins(16, 0, 8, 0));
    // The switch takes the row's title as its accessible name, so a screen reader announces what
    // it controls.
    QCOMPARE(row->switchControl()->accessibleName(), QStringLiteral("Allow LAN"));
    // A new value from the owner moves the thumb without reporting anything.
    row->setDelegate(SwitchDelegate{true, [&](bool v) { reported << v; }});
    // Replacing the delegate with value true checks the switch and puts the thumb fully at 1.0,
    // without calling the callback. `reported` still holds only the two clicks.
    QVERIFY(row->switchControl()->isChecked());
    QCOMPARE(row->switchControl()->thumbPosition(), 1.0);
    QCOMPARE(reported.size(), 2);
  }

  // `action` is "barrier" to dismiss, "row:i" to tap row i, or "mark:i" to tap row i's radio mark.
  // Tapping the current row reports its value again, while tapping the current row's mark reports
  // nothing.
  void optionsRowReportsChoiceOrNothing_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariant>("expected");  // invalid: nothing
    QTest::newRow("dismissed") << "barrier" << QVariant();
    QTest::newRow("other row") << "row:2" << QVariant(QStringLiteral("Direct"));
    QTest::newRow("current row") << "row:0" << QVariant(QStringLiteral("Rule"));
    QTest::newRow("current radio mark") << "mark:0" << QVariant();
    QTest::newRow("other radio mark") << "mark:1" << QVariant(QStringLiteral("Global"));
  }
  void optionsRowReportsChoiceOrNothing() {
    QFETCH(QString, action);
    QFETCH(QVariant, expected);
    int calls = 0;
    std::optional<QVariant> got;
    OptionsDelegate d{QStringLiteral("Mode"),
                      {QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct")},
                      QVariant(QStringLiteral("Rule")),
                      [](const QVariant& v) { return v.toString(); },
                      [&](std::optional<QVariant> v) {
                        ++calls;
                        got = v;
                      }};
    auto* row = new ListItem(QStringLiteral("Mode"), d);
    auto w = makeWindow(QSize(800, 600), row);
    row->setGeometry(0, 0, 400, 56);
    row->click();
    settle();
    auto* dialog = testing::topContent<OptionsDialog>(w.window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->rows().size(), 3);
    QVERIFY(dialog->rows()[0]->radio()->isChecked());
    // Whatever the action, the callback must run exactly once and the dialog must be gone
    // afterwards.
    if (action == QLatin1String("barrier")) {
      testing::tapBarrier(w.window.get());
    } else {
      // The index after the colon: "row:2" gives 2.
      const int i = action.section(QLatin1Char(':'), 1).toInt();
      if (action.startsWith(QLatin1String("row")))
        dialog->rows()[i]->click();
      else
        dialog->rows()[i]->radio()->click();
      settle();
    }
    QCOMPARE(calls, 1);
    QCOMPARE(got.has_value(), expected.isValid());
    if (got) QCOMPARE(*got, expected);
    QVERIFY(!testing::topRoute(w.window.get()));
  }

  // `how` chooses submit, Enter, dismissing through the barrier, or the reset button. The
  // validator accepts only text that parses as an int.
  void inputRowValidatesAndReports_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");  // submit, enter, barrier, reset
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("submit") << "8080"
                            << "submit" << true << QVariant(QStringLiteral("8080"));
    QTest::newRow("enter submits") << "9090"
                                   << "enter" << true << QVariant(QStringLiteral("9090"));
    QTest::newRow("invalid stays") << "port"
                                   << "submit" << false << QVariant();
    QTest::newRow("dismissed") << "8080"
                               << "barrier" << true << QVariant();
    // Reset closes with the reset value "7890" even though the typed text "port" fails validation.
    QTest::newRow("reset skips validation") << "port"
                                            << "reset" << true << QVariant(QStringLiteral("7890"));
  }
  void inputRowValidatesAndReports() {
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(bool, closes);
    QFETCH(QVariant, expected);
    int calls = 0;
    std::optional<QString> got;
    InputDelegate d;
    d.title = QStringLiteral("Mixed port");
    d.value = QStringLiteral("7891");
    d.resetValue = QStringLiteral("7890");
    d.validator = [](const QString& t) -> std::optional<QString> {
      bool ok = false;
      t.toInt(&ok);
      return ok ? std::nullopt : std::optional<QString>(QStringLiteral("Not a number"));
    };
    d.onChanged = [&](std::optional<QString> v) {
      ++calls;
      got = v;
    };
    auto* row = new ListItem(QStringLiteral("Mixed port"), d);
    auto w = makeWindow(QSize(800, 600), row);
    row->click();
    settle();
    auto* dialog = testing::topContent<InputDialog>(w.window.get());
    QVERIFY(dialog);
    QVERIFY(dialog->resetButton());
    // Select-all makes the typed text replace the starting "7891".
    dialog->field()->editor()->setFocus();
    dialog->field()->editor()->selectAll();
    QTest::keyClicks(dialog->field()->editor(), typed);
    if (how == QLatin1String("submit"))
      dialog->submitButton()->click();
    else if (how == QLatin1String("enter"))
      QTest::keyClick(dialog->field()->editor(), Qt::Key_Return);
    else if (how == QLatin1String("reset"))
      dialog->resetButton()->click();
    else
      testing::tapBarrier(w.window.get());
    settle();
    // The dialog counts as closed when no route is left on top.
    QCOMPARE(bool(testing::topRoute(w.window.get())) == false, closes);
    if (!closes) {
      // Validated as the user typed; the message stays under the field.
      QCOMPARE(dialog->field()->errorText(), std::optional<QString>(QStringLiteral("Not a number")));
      QCOMPARE(calls, 0);
      return;
    }
    // A closed dialog calls back once: with the text for submit, Enter or reset, and with nullopt
    // when dismissed.
    QCOMPARE(calls, 1);
    QCOMPARE(got.has_value(), expected.isValid());
    if (got) QCOMPARE(*got, expected.toString());
  }

  void selectedRowFitsOneBodyMediumLine_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("1.0") << 1.0;
    QTest::newRow("1.4") << 1.4;
  }
  // A selectable row is at least one line of body-medium text plus 32 high, at any text scale.
  void selectedRowFitsOneBodyMediumLine() {
    QFETCH(double, scale);
    auto& theme = testing::useTheme(false);
    velmora::theme::ThemeSettings settings = theme.settings();
    settings.textScaleEnabled = true;
    settings.textScale = scale;
    theme.setSettings(settings);
    // Puts text scaling back when the test ends, including when a failed check returns early, so
    // other tests get the normal scale.
    auto restore = qScopeGuard([&theme] {
      velmora::theme::ThemeSettings back = theme.settings();
      back.textScaleEnabled = false;
      back.textScale = 1.0;
      theme.setSettings(back);
    });
    auto* row = new CommonSelectedListItem(
        QStringLiteral("x"), false, [] {}, [] {});
    auto w = makeWindow(QSize(400, 300), row);
    const double line = theme.typography().style(velmora::theme::TextRole::bodyMedium).lineHeight;
    // The tile height for width 360 must be at least the line height, rounded up, plus 32. At
    // scale 1.4 the line height grows, so the row must grow with it.
    QVERIFY(row->tile()->heightForWidth(360) >= int(std::ceil(line)) + 32);
  }

  void inputDialogOffersResetOnlyWhenItDiffers_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("reset");
    QTest::addColumn<bool>("offered");
    QTest::newRow("no reset value") << "a" << QVariant() << false;
    QTest::newRow("same as the text") << "a" << QVariant(QStringLiteral("a")) << false;
    QTest::newRow("differs") << "a" << QVariant(QStringLiteral("b")) << true;
  }
  // The reset button exists only when a reset value is given and differs from the starting text.
  void inputDialogOffersResetOnlyWhenItDiffers() {
    QFETCH(QString, value);
    QFETCH(QVariant, reset);
    QFETCH(bool, offered);
    InputDialogProps props;
    props.title = QStringLiteral("Name");
    props.value = value;
    if (reset.isValid()) props.resetValue = reset.toString();
    InputDialog dialog(props);
    QCOMPARE(dialog.resetButton() != nullptr, offered);
    if (offered) {
      // Reset stands 4 px further from Submit than the actions' own 8 px spacing.
      QWidget* row = dialog.resetButton()->parentWidget();
      row->resize(row->sizeHint());
      row->layout()->activate();
      // QRect::right() is the last pixel inside the rectangle, so left − right − 1 is the empty
      // gap between the buttons, which must be 20 px.
      QCOMPARE(dialog.submitButton()->geometry().left() - dialog.resetButton()->geometry().right() - 1, 20);
    }
    // Typing does not change what was settled when the dialog opened.
    dialog.field()->setText(reset.toString());
    // Setting the text afterwards, even to the reset value, neither adds nor removes the button.
    // An invalid QVariant sets empty text.
    QCOMPARE(dialog.resetButton() != nullptr, offered);
  }

  void openRowOpensAFullPage_data() {
    QTest::addColumn<bool>("withOnChanged");
    QTest::newRow("told") << true;
    QTest::newRow("not told") << false;
  }
  // The content factory's widget must be shown as a full PageRoute. Popping it with 42 reaches
  // onChanged once when it is set. Without onChanged, the pop still completes.
  void openRowOpensAFullPage() {
    QFETCH(bool, withOnChanged);
    int calls = 0;
    RouteResult got;
    // A QPointer, so the check after the pop does not rely on the page still being alive.
    QPointer<QWidget> page;
    OpenDelegate d;
    d.content = [&] { return page = new QWidget; };
    if (withOnChanged)
      d.onChanged = [&](RouteResult r) {
        ++calls;
        got = r;
      };
    auto* row = new ListItem(QStringLiteral("Hosts"), d);
    auto w = makeWindow(QSize(1200, 800), row);
    row->setGeometry(0, 0, 400, 56);
    row->click();
    settle();
    QVERIFY(page);
    auto* route = qobject_cast<PageRoute*>(velmora::ui::Route::of(page));
    QVERIFY2(route, "a full page, not a side sheet");
    Route::popOf(page, QVariant(42));
    settle();
    QCOMPARE(calls, withOnChanged ? 1 : 0);
    if (withOnChanged) QCOMPARE(got, RouteResult(QVariant(42)));
  }

  // The radio is checked while the group's value equals the row's value. A click runs the row's
  // action once, and changing the group to 0 unchecks it.
  void radioRowTapRunsItsAction() {
    int taps = 0;
    RadioGroup group(QVariant(1));
    ListItem row(QStringLiteral("Dark"), RadioDelegate{QVariant(1), &group, [&] { ++taps; }});
    QVERIFY(row.radio()->isChecked());
    row.click();
    QCOMPARE(taps, 1);
    group.setValue(QVariant(0));
    QVERIFY(!row.radio()->isChecked());
  }

  // `headers` and `dividers` are the expected counts. No rows gives an empty output even with a
  // title. An empty title gives no header. Three separated rows get two dividers, one between each
  // pair. With `separated` false there are none.
  void generateSectionShapes_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("isFirst");
    QTest::addColumn<bool>("separated");
    QTest::addColumn<int>("headers");
    QTest::addColumn<int>("dividers");
    QTest::newRow("empty with title") << 0 << "General" << false << true << 0 << 0;
    QTest::newRow("one row") << 1 << "" << false << true << 0 << 0;
    QTest::newRow("three rows") << 3 << "General" << false << true << 1 << 2;
    QTest::newRow("not separated") << 3 << "General" << true << false << 1 << 0;
  }
  void generateSectionShapes() {
    QFETCH(int, rows);
    QFETCH(QString, title);
    QFETCH(bool, isFirst);
    QFETCH(bool, separated);
    QFETCH(int, headers);
    QFETCH(int, dividers);
    QList<QWidget*> items;
    for (int i = 0; i < rows; ++i) items << new ListItem(QStringLiteral("Row %1").arg(i));
    const QList<QWidget*> out = generateSection(items, title, isFirst, separated);
    int h = 0, d = 0;
    for (QWidget* w : out) {
      if (auto* header = qobject_cast<ListHeader*>(w)) {
        ++h;
        // Header padding is 8 on top for the first section and 24 otherwise, with 16 on the left
        // in both cases.
        QCOMPARE(header->padding().top(), isFirst ? 8 : 24);
        QCOMPARE(header->padding().left(), 16);
      }
      if (qobject_cast<Divider*>(w)) ++d;
    }
    QCOMPARE(h, headers);
    QCOMPARE(d, dividers);
    // The output holds only rows, headers and dividers. Its last element must be the last row, so
    // no divider trails the section.
    QCOMPARE(out.size(), rows + h + d);
    if (!out.isEmpty()) QCOMPARE(out.back(), items.back());
    // Every row is in `out` here, so this single delete frees everything the test created.
    qDeleteAll(out);
  }

  // The V2 section adds no header for an empty group. Three rows become three filled,
  // non-interactive cards rounded 18 at the group's outer ends and 4 where cards meet.
  void sectionV2RoundsTheGroup() {
    std::unique_ptr<QWidget> empty(generateSectionV2({}, QStringLiteral("Theme")));
    QVERIFY(empty->findChildren<ListHeader*>().isEmpty());
    std::unique_ptr<QWidget> three(
        generateSectionV2({new ListItem(QStringLiteral("a")), new ListItem(QStringLiteral("b")),
                           new ListItem(QStringLiteral("c"))},
                          QStringLiteral("Theme")));
    QCOMPARE(three->findChildren<ListHeader*>().size(), 1);
    const auto cards = three->findChildren<CommonCard*>();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(std::pair(cards[0]->topRadius(), cards[0]->bottomRadius()), std::pair(18.0, 4.0));
    QCOMPARE(std::pair(cards[1]->topRadius(), cards[1]->bottomRadius()), std::pair(4.0, 4.0));
    QCOMPARE(std::pair(cards[2]->topRadius(), cards[2]->bottomRadius()), std::pair(4.0, 18.0));
    QCOMPARE(cards[0]->type(), CommonCardType::filled);
    QVERIFY(!cards[0]->isInteractive());
  }

  // A joined entry row is rounded 24 only at the list's outer ends, and only rows other than the
  // last carry a divider. The dragged copy (decorator) has neither rounding nor divider.
  void joinedRowsRoundTheEndsOnly_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("decorator");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<bool>("divider");
    QTest::newRow("first") << 0 << false << 24.0 << 0.0 << true;
    QTest::newRow("middle") << 1 << false << 0.0 << 0.0 << true;
    QTest::newRow("last") << 2 << false << 0.0 << 24.0 << false;
    QTest::newRow("dragged copy") << 0 << true << 0.0 << 0.0 << false;
  }
  void joinedRowsRoundTheEndsOnly() {
    QFETCH(int, index);
    QFETCH(bool, decorator);
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(bool, divider);
    int pressed = 0;
    // The third and fourth fields mark the first and last rows. Index 0 is first and index 2 is
    // last of a three-row list.
    InputListItemProps p{QStringLiteral("k"), QStringLiteral("v"), index == 0, index == 2, decorator, false};
    CommonInputListItem row(p, nullptr, [&] { ++pressed; });
    QCOMPARE(row.card()->topRadius(), top);
    QCOMPARE(row.card()->bottomRadius(), bottom);
    QCOMPARE(row.divider() != nullptr, divider);
  }

  // A card press means something different in each mode. With no selection it runs the press
  // action. In selection mode it toggles the selection. On a dragged copy it does neither.
  void selectedInputRowPressTogglesInSelectionMode_data() {
    QTest::addColumn<bool>("hasSelection");
    QTest::addColumn<bool>("decorator");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("pressed");
    QTest::newRow("no selection") << false << false << 0 << 1;
    QTest::newRow("selection mode") << true << false << 1 << 0;
    QTest::newRow("dragged copy") << false << true << 0 << 0;
  }
  void selectedInputRowPressTogglesInSelectionMode() {
    QFETCH(bool, hasSelection);
    QFETCH(bool, decorator);
    QFETCH(int, selected);
    QFETCH(int, pressed);
    int s = 0, pr = 0;
    InputListItemProps p{QStringLiteral("k"), {}, true, true, decorator, false};
    CommonSelectedInputListItem row(
        p, hasSelection, [&] { ++s; }, [&] { ++pr; });
    // Gives the row a real size before the clicks, since it is never shown in a window.
    row.resize(300, 56);
    row.card()->click();
    QCOMPARE(s, selected);
    QCOMPARE(pr, pressed);
    // The checkbox always toggles the selection.
    row.checkBox()->click();
    // The checkbox adds one toggle in every mode, including the dragged copy.
    QCOMPARE(s, selected + 1);
  }
};

// Runs every slot of this class; the return value is nonzero if any fail.
int runRowTests(int argc, char** argv) {
  RowTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_blocks_rows.moc"
