// The painted cards and headers as accessible children of their scroll area: a screen reader
// reads each one's name, its delay or the group's pick, and whether it is selected, and can
// press it (pick the proxy, fold the group) or start its delay test.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include "l10n/l10n.h"
#include "views/proxies/proxy_items_area.h"

namespace velmora::views::proxies {

namespace {

// Named in the current language: a screen reader says an action's name as it is.
QString delayAction() {
  return appLocalizations().testDelay();
}
QString locateAction() {
  return appLocalizations().locate();
}

// Stands for one target by its index and keeps no copy: each call reads the area again. The
// guarded pointer empties when the area is destroyed, and the item then reports itself invalid.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ItemAccessible(ProxyItemsArea* area, int index) : m_area(area), m_index(index) {}

  // An index at or past the target count, as after the targets shrink, also makes it invalid.
  bool isValid() const override { return m_area && m_index < int(m_area->targets().size()); }
  // The item is no QObject; Qt knows it by the id it was registered under.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_area ? m_area->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(m_area.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return m_area->accessibleName(m_index);
    if (t == QAccessible::Description) return m_area->accessibleDescription(m_index);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = m_area->itemRect(m_index).toAlignedRect();
    // itemRect is in viewport coordinates; accessible rectangles are global, so its corner is
    // mapped to the screen.
    return QRect(m_area->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

  bool isHeader() const {
    return isValid() && m_area->targets()[std::size_t(m_index)].kind == ProxyItemsArea::Target::Kind::header;
  }

  QAccessible::Role role() const override { return isHeader() ? QAccessible::Button : QAccessible::ListItem; }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    s.focused = m_area->hasFocus() && m_area->focusedTarget() == m_index;
    const QRectF r = m_area->itemRect(m_index);
    // Offscreen only when it lies wholly above the viewport or below its height.
    s.offscreen = r.bottom() < 0 || r.top() > m_area->viewport()->height();
    if (isHeader()) {
      s.expandable = true;
      // For a header, isTargetSelected is taken as the expanded state.
      s.expanded = m_area->isTargetSelected(m_index);
      s.collapsed = !s.expanded;
    } else {
      s.selectable = true;
      s.selected = m_area->isTargetSelected(m_index);
      s.checkable = true;
      s.checked = s.selected;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid()) return {};
    if (isHeader()) {
      QStringList names{toggleAction()};
      // Locate and delay test are offered only for a header whose target reports selected.
      if (m_area->isTargetSelected(m_index)) names << locateAction() << delayAction();
      return names;
    }
    // While its test runs a card offers no second one.
    if (m_area->isTargetTesting(m_index)) return {pressAction()};
    return {pressAction(), delayAction()};
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    using Part = ProxyItemsArea::Part;
    // Press and toggle both activate the body; the delay action is checked against actionNames, so
    // it does nothing while a card's test runs.
    if (name == pressAction() || name == toggleAction())
      m_area->activate(m_index, Part::body);
    else if (name == delayAction() && actionNames().contains(name))
      m_area->activate(m_index, isHeader() ? Part::headerDelay : Part::delay);
    else if (name == locateAction())
      m_area->activate(m_index, Part::locate);
  }

 private:
  QPointer<ProxyItemsArea> m_area;
  int m_index;
};

// Announced as a list; an item interface per index is made and registered on first request, and
// the ids kept are deleted with the area's interface.
class AreaAccessible : public QAccessibleWidget {
 public:
  explicit AreaAccessible(ProxyItemsArea* area) : QAccessibleWidget(area, QAccessible::List) {}
  ~AreaAccessible() override {
    for (QAccessible::Id id : std::as_const(m_children)) QAccessible::deleteAccessibleInterface(id);
  }

  ProxyItemsArea* area() const { return static_cast<ProxyItemsArea*>(widget()); }

  int childCount() const override { return int(area()->targets().size()); }
  // An index keeps its interface across calls, so after the targets change, child 3 stands for
  // whatever target is now at index 3.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto it = m_children.constFind(index);
    if (it != m_children.constEnd()) return QAccessible::accessibleInterface(*it);
    auto* item = new ItemAccessible(area(), index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Only children already requested can be found; others give -1.
    for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The global point is mapped into the viewport; a negative target means no item there.
    const QPoint local = area()->viewport()->mapFromGlobal(QPoint(x, y));
    const int target = area()->targetAt(local);
    return target >= 0 ? child(target) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    // A negative focused target makes child return nullptr.
    return area()->hasFocus() ? child(area()->focusedTarget()) : nullptr;
  }

 private:
  mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  // Matches the class by its namespace-qualified name, so that name must follow the class if it
  // moves.
  if (className == QLatin1String("velmora::views::proxies::ProxyItemsArea") && object &&
      object->isWidgetType())
    return new AreaAccessible(static_cast<ProxyItemsArea*>(object));
  return nullptr;
}

}  // namespace

void installItemsAccessibility() {
  // The static's one-time initialisation installs the factory once, however often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(&factory);
    return true;
  }();
  (void)installed;
}

}  // namespace velmora::views::proxies
