#include "widgets/control_conventions.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/list_item.h"
#include "widgets/navigation_destination.h"
#include "widgets/popup.h"
#include "widgets/setting_card.h"

namespace velmora::ui {

namespace {

// Our own controls: the ones of the program's namespace, and buttons declared without a meta
// object of their own (QAbstractButton is abstract, so such an object is always ours). Stock
// controls keep Qt's handling.
bool isOurs(const QObject* object) {
  const QLatin1String name(object->metaObject()->className());
  return name.startsWith(QLatin1String("velmora::")) || name == QLatin1String("QAbstractButton");
}

class ButtonAccessible : public QAccessibleWidget {
 public:
  explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }
  ListItem* row() const { return qobject_cast<ListItem*>(object()); }

  QAccessible::Role role() const override {
    if (ListItem* item = row()) return item->accessibleRole();
    if (qobject_cast<NavigationDestination*>(button())) return QAccessible::PageTab;
    // A menu's entries are menu items: a screen reader reads them as a menu, and an entry's
    // "Sync" is not taken for the page's own Sync button.
    if (qobject_cast<PopupMenuItem*>(button())) return QAccessible::MenuItem;
    // The cards of a display-settings sheet are the options of one choice each.
    if (qobject_cast<SettingInfoCard*>(button()) || qobject_cast<SettingTextCard*>(button()))
      return QAccessible::RadioButton;
    if (qobject_cast<CommonRadio*>(button())) return QAccessible::RadioButton;
    if (button()->isCheckable()) return QAccessible::CheckBox;
    return QAccessible::Button;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    std::optional<bool> checked;
    if (ListItem* item = row())
      checked = item->accessibleChecked();
    else if (button()->isCheckable())
      checked = button()->isChecked();
    if (checked) {
      s.checkable = true;
      s.checked = *checked;
    }
    if (button()->isDown()) s.pressed = true;
    // A screen reader (and a walk of the tree) passes over what is out of sight: a list of
    // thousands of cards is read by the few in view, not all of them.
    if (!s.invisible && scrolledAway(button())) s.offscreen = true;
    if (auto* card = qobject_cast<CommonCard*>(button())) {
      // A chosen card (the current profile, a sheet's chosen option) says so.
      s.selectable = true;
      s.selected = card->isSelected();
      if (role() == QAccessible::RadioButton) {
        s.checkable = true;
        s.checked = card->isSelected();
      }
    }
    if (auto* destination = qobject_cast<NavigationDestination*>(button())) {
      s.selectable = true;
      s.selected = destination->isSelected();
    }
    return s;
  }

  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = button()->text();
    return text;
  }

  // A row that is itself the switch or the choice hides its drawn mark: one control, one node.
  int childCount() const override {
    if (ListItem* item = row(); item && item->accessibleChecked()) return 0;
    return QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    if (ListItem* item = row(); item && item->accessibleChecked()) return nullptr;
    return QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (ListItem* item = row(); item && item->accessibleChecked()) return -1;
    return QAccessibleWidget::indexOfChild(child);
  }

  QStringList actionNames() const override {
    QStringList names{pressAction()};
    if (state().checkable) names << toggleAction();
    for (const QString& name : QAccessibleWidget::actionNames())
      if (!names.contains(name)) names << name;
    return names;
  }

  void doAction(const QString& name) override {
    if (!button()->isEnabled()) return;
    // A toggle is a press: the owner hears clicked() and changes what the control stands for.
    if (name == pressAction() || name == toggleAction()) {
      button()->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

const char* const kListEntry = "velmoraListEntry";

// A plain entry of a long list: as Qt's own, and offscreen while scrolled away.
class ListEntryAccessible : public QAccessibleWidget {
 public:
  explicit ListEntryAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (!s.invisible && scrolledAway(widget())) s.offscreen = true;
    return s;
  }
};

QAccessibleInterface* buttonFactory(const QString& className, QObject* object) {
  // Asked with the most derived class name first: ours are the ones of our own namespace.
  if (!object || !object->isWidgetType() || !isOurs(object)) return nullptr;
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;
  if (qobject_cast<PopupMenuItems*>(object))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PopupMenu);
  auto* button = qobject_cast<QAbstractButton*>(object);
  if (button) return new ButtonAccessible(button);
  if (object->property(kListEntry).toBool()) return new ListEntryAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

bool g_lastInputKeyboard = false;
const char* const kKeyboardFocus = "velmoraKeyboardFocus";

// Notes how each widget got its focus, and whether the last input came from the keyboard.
class FocusOrigin final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        g_lastInputKeyboard = true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
        g_lastInputKeyboard = false;
        break;
      case QEvent::FocusIn:
        if (watched->isWidgetType())
          watched->setProperty(kKeyboardFocus, isKeyboardFocus(static_cast<QFocusEvent*>(event)->reason()));
        break;
      default:
        break;
    }
    return false;
  }
};

// Enter and Return on a focused button of the program press it, as Space does; stock push
// buttons handle the keys themselves.
class EnterPresses final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !isOurs(button) || !button->hasFocus() || !button->isEnabled()) return false;
    if (key->isAutoRepeat()) return true;
    button->click();
    return true;
  }
};

}  // namespace

bool scrolledAway(const QWidget* widget) {
  if (!widget->isVisible() || widget->isWindow()) return false;
  const QWidget* window = widget->window();
  QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* p = widget->parentWidget(); p && p != window && !shown.isEmpty(); p = p->parentWidget())
    shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
  return (shown & window->rect()).isEmpty();
}

void markAsListEntry(QWidget* widget) {
  installControlConventions();
  widget->setProperty(kListEntry, true);
}

void installControlConventions() {
  static const bool installed = [] {
    QAccessible::installFactory(buttonFactory);
    if (QCoreApplication* app = QCoreApplication::instance()) {
      app->installEventFilter(new EnterPresses(app));
      app->installEventFilter(new FocusOrigin(app));
    }
    return true;
  }();
  Q_UNUSED(installed);
}

bool isKeyboardFocus(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    case Qt::OtherFocusReason:
    case Qt::ActiveWindowFocusReason:
      return g_lastInputKeyboard;
    default:
      return false;
  }
}

bool showsFocusRing(const QWidget* widget) {
  return widget->hasFocus() && widget->property(kKeyboardFocus).toBool();
}

}  // namespace velmora::ui
