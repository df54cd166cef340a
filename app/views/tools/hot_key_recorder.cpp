/*
 * Records a hot-key binding in a modal dialog. When HotKeyRecorder is first shown, it installs
 * itself as an application-wide event filter and suspends the HotKeyManager if that is not
 * suspended yet. It then feeds key events to m_held, whose results go through setValue to redraw
 * the key boxes. Confirm checks that there is a key, at least one modifier, a key that is not
 * itself a modifier and no clash with a stored binding, then hands the binding to the app
 * controller; Remove stores a binding that has only the action. close removes the filter and pops
 * the route or deletes the dialog, while the destructor removes the filter again and resumes the
 * manager only if this recorder suspended it. HotKeyRecorderPage centres the dialog in
 * RecorderBody, where a press outside it pops a dismissible route.
 */
#include "views/tools/hot_key_recorder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "manager/hot_key_manager.h"
#include "platform/keyboard_key.h"
#include "providers/global_state.h"
#include "widgets/buttons.h"
#include "widgets/overlay.h"
#include "widgets/paint.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

namespace {

QString actionMessage(HotAction action) {
  // The title's localization key is "action_" followed by the action's enum name.
  return appLocalizations().byName(QStringLiteral("action_") + QString::fromUtf8(enumName(action).data()));
}

QCoro::Task<void> tell(QString text) {
  MessageOptions options;
  options.message = plainText(text);
  auto telling = globalState().showMessage(std::move(options));
  // Awaiting the message keeps the detached task alive until it is dismissed.
  co_await std::move(telling);
}

QList<QWidget*> dialogActions() {
  const auto& l = appLocalizations();
  // The buttons are returned in the order remove, then confirm.
  auto* remove = new ui::TextButton(l.remove());
  remove->setAccessibleName(l.remove());
  auto* confirm = new ui::TextButton(l.confirm());
  confirm->setAccessibleName(l.confirm());
  return {remove, confirm};
}

}  // namespace

namespace {
QLabel* keyText(const QString& label) {
  auto* text = new QLabel(label);
  text->setTextFormat(Qt::PlainText);
  QFont font = ui::textFont(theme::TextRole::titleMedium);
  font.setPixelSize(16);
  text->setFont(font);
  text->setAlignment(Qt::AlignCenter);
  text->setContentsMargins(12, 8, 12, 8);
  return text;
}
}  // namespace

KeyboardKeyBox::KeyboardKeyBox(const QString& label, QWidget* parent)
    : ui::CommonCard(keyText(label), parent), m_label(label) {
  setType(CommonCardType::filled);
  setAccessibleName(label);
  // Key boxes never take keyboard focus.
  setFocusPolicy(Qt::NoFocus);
}

HotKeyRecorder::HotKeyRecorder(HotKeyAction binding, QWidget* parent)
    : HotKeyRecorder(binding, new QWidget, parent) {}

HotKeyRecorder::HotKeyRecorder(HotKeyAction binding, QWidget* content, QWidget* parent)
    : ui::CommonDialog(actionMessage(binding.action), content, dialogActions(), std::nullopt, parent),
      m_value(std::move(binding)),
      m_content(content) {
  setObjectName(QStringLiteral("hotKeyRecorder"));
  content->setFixedWidth(300);
  // The dialog keeps its size: the content is always as tall as a row of key boxes.
  content->setMinimumHeight(KeyboardKeyBox(QStringLiteral("A")).sizeHint().height());
  m_keys = new QHBoxLayout(content);
  m_keys->setContentsMargins(0, 0, 0, 0);
  m_keys->setSpacing(8);
  // Both handlers run through runGuarded under their own names.
  connect(static_cast<QAbstractButton*>(removeButton()), &QAbstractButton::clicked, this,
          [this] { runGuarded(QStringLiteral("hot key remove"), [this] { handleRemove(); }); });
  connect(static_cast<QAbstractButton*>(confirmButton()), &QAbstractButton::clicked, this,
          [this] { runGuarded(QStringLiteral("hot key confirm"), [this] { handleConfirm(); }); });
  refreshKeys();
  setFocusPolicy(Qt::StrongFocus);
}

HotKeyRecorder::~HotKeyRecorder() {
  // Removing the filter again is needed when the dialog is destroyed without close. The manager is
  // resumed only if this recorder suspended it.
  qApp->removeEventFilter(this);
  if (m_suspended) {
    if (auto* manager = manager::HotKeyManager::current()) manager->resume();
  }
}

void HotKeyRecorder::showEvent(QShowEvent* event) {
  ui::CommonDialog::showEvent(event);
  // Recording starts when the dialog is first on screen: from then on every key event of the
  // program comes here first, and the system-wide hot keys are let go until it closes.
  if (!m_recording) {
    m_recording = true;
    qApp->installEventFilter(this);
    // A manager that is already suspended is left alone, so m_suspended records only this
    // recorder's own suspension.
    if (auto* manager = manager::HotKeyManager::current(); manager && !manager->suspended()) {
      manager->suspend();
      m_suspended = true;
    }
  }
  // The dialog takes focus on every show, not only the first.
  setFocus(Qt::OtherFocusReason);
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Taken here, so no shortcut of the program runs; the key press follows.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // A widget receives a key once; its parents see it again only when it was ignored.
      if (!watched->isWidgetType()) return false;
      // m_held turns the stream of presses and releases into a binding for the current action, or
      // into nothing when the event changes nothing shown.
      if (auto next = m_held.onEvent(static_cast<QKeyEvent&>(*event), m_value.action)) setValue(*next);
      // Accepting the event and returning true stops its delivery, so the focused widget never
      // gets the key.
      event->accept();
      return true;
    }
    default:
      return false;
  }
}

void HotKeyRecorder::setValue(HotKeyAction value) {
  // An equal binding causes no rebuild of the boxes.
  if (value == m_value) return;
  m_value = std::move(value);
  refreshKeys();
}

QStringList HotKeyRecorder::shownKeys() const {
  QStringList out;
  // Only key boxes that are direct children of the content count; the hint and the "+" label are
  // not boxes. A binding of two modifiers and K gives three labels.
  for (auto* box : m_content->findChildren<KeyboardKeyBox*>(QString(), Qt::FindDirectChildrenOnly))
    out << box->label();
  return out;
}

void HotKeyRecorder::refreshKeys() {
  // Every item is taken out of the layout and its widget deleted before the new boxes are added.
  while (QLayoutItem* item = m_keys->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // With no key, only the hint is shown, even if modifiers are stored.
  if (!m_value.key) {
    auto* hint =
        new ui::TooltipText(appLocalizations().pressKeyboard(), theme::TextRole::bodyLarge, m_content);
    m_keys->addWidget(hint, 1);
    return;
  }
  // Modifier boxes come first in stored order, then a single "+" if there are any, then the key:
  // Ctrl, Shift and K show as three boxes with "+" before the last.
  for (KeyboardModifier m : m_value.modifiers)
    m_keys->addWidget(new KeyboardKeyBox(modifierKeyLabel(m), m_content));
  if (!m_value.modifiers.empty()) {
    auto* plus = new QLabel(QStringLiteral("+"), m_content);
    plus->setTextFormat(Qt::PlainText);
    m_keys->addWidget(plus);
  }
  m_keys->addWidget(new KeyboardKeyBox(keyLabelOf(*m_value.key), m_content));
  m_keys->addStretch(1);
}

void HotKeyRecorder::close() {
  qApp->removeEventFilter(this);
  // When the dialog is not in a route that popOf can close, it deletes itself later.
  if (!ui::Route::popOf(this)) deleteLater();
}

void HotKeyRecorder::handleConfirm() {
  // The binding is copied before close, and every check below uses that copy.
  const HotKeyAction recorded = m_value;
  close();
  const auto& l = appLocalizations();
  // Modifiers alone ("CTRL + ALT") are no combination: held anywhere, they would run the action.
  const auto usage = recorded.key ? platform::normalizeKeyUsage(*recorded.key) : std::nullopt;
  // K alone has no modifier and is refused, and Ctrl with Alt as the key is refused because the
  // key is a modifier.
  if (!recorded.key || recorded.modifiers.empty() || (usage && platform::isModifierKey(*usage))) {
    detach(tell(l.inputCorrectHotkey()), QStringLiteral("hotkey"));
    return;
  }
  // Every stored binding counts, the action's own included.
  for (const HotKeyAction& stored : globalState().config().hotKeyActions) {
    // A binding equal in key and modifiers to any stored one, including the action's own current
    // binding, is refused, so confirming an unchanged binding reports a clash.
    if (stored.key == recorded.key && stored.modifiers == recorded.modifiers) {
      detach(tell(l.hotkeyConflict()), QStringLiteral("hotkey"));
      return;
    }
  }
  // Without an app controller the recorded binding is not stored.
  if (auto* c = globalState().appController<controller::AppController>())
    c->updateOrAddHotKeyAction(recorded);
}

void HotKeyRecorder::handleRemove() {
  // The empty binding keeps the action and leaves key and modifiers at their defaults.
  HotKeyAction empty;
  empty.action = m_value.action;
  close();
  if (auto* c = globalState().appController<controller::AppController>()) c->updateOrAddHotKeyAction(empty);
}

namespace {

// The body of the recorder's frame: the dialog in its middle, laid out for the body's size; a
// press beside the dialog closes the modal.
class RecorderBody : public QWidget {
 public:
  explicit RecorderBody(HotKeyRecorder* dialog) : m_dialog(dialog) {
    setObjectName(QStringLiteral("hotKeyRecorderBody"));
    // The body becomes the dialog's parent, so the dialog is positioned in body coordinates.
    dialog->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The dialog is centred: a body of 800 by 600 with a dialog size of 400 by 300 puts its corner
    // at (200, 150).
    const QSize s = m_dialog->sizeForView(size());
    m_dialog->move((width() - s.width()) / 2, (height() - s.height()) / 2);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Every press is accepted; a press inside the dialog's geometry does nothing, and a press
    // outside pops the route only when that route is dismissible.
    event->accept();
    if (m_dialog->geometry().contains(event->position().toPoint())) return;
    if (ui::Route* route = ui::Route::of(this); route && route->barrierDismissible())
      route->pop(std::nullopt);
  }

 private:
  HotKeyRecorder* m_dialog;
};

}  // namespace

HotKeyRecorderPage::HotKeyRecorderPage(HotKeyAction binding, QWidget* parent)
    : ui::BaseScaffold(appLocalizations().hotkeyManagement(), {}, nullptr, parent),
      m_recorder(new HotKeyRecorder(std::move(binding))) {
  setObjectName(QStringLiteral("hotKeyRecorderPage"));
  setBody(new RecorderBody(m_recorder));
}

QSize HotKeyRecorderPage::sizeHint() const {
  // The largest size hint asks for all available space, so the body, and with it the centred
  // dialog, fills the page.
  return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

}  // namespace velmora::views
