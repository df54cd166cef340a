// The painted rows of a RowListView as accessible list items, each with the named parts its
// delegate draws (a connection's chain chips and its close button) as buttons inside it: a
// screen reader reads a row, opens it, and finds and presses the parts a pointer presses.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>
#include <memory>
#include <optional>

#include "views/connection/row_list_view.h"

namespace velmora::views {

namespace {

// Accessibility rects are in screen coordinates, while delegate and visualRect rects are in
// viewport coordinates.
QRect globalRect(const RowListView* view, const QRect& local) {
  return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// A part or row counts as offscreen when its rect misses the viewport entirely.
bool outOfView(const RowListView* view, const QRect& local) {
  return !local.intersects(view->viewport()->rect());
}

// One named part of a row, exposed as a button. It holds only the view, the row's persistent index
// and the part number, and asks the delegate again on every query. Its name and rect therefore
// follow the row as it moves, and it turns invalid once the part or the row is gone.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PartAccessible(RowListView* view, const QPersistentModelIndex& index, int part)
      : m_view(view), m_index(index), m_part(part) {}

  std::optional<RowDelegate::NamedPart> current() const {
    if (!m_view || !m_index.isValid() || !m_view->rowDelegate()) return std::nullopt;
    // The part is found by its number among the delegate's named parts for the row's current
    // visual rect.
    for (const auto& p : m_view->rowDelegate()->namedParts(m_index, m_view->visualRect(m_index)))
      if (p.part == m_part) return p;
    return std::nullopt;
  }

  bool isValid() const override { return current().has_value(); }
  // No QObject backs a part; the interface lives until it is deleted through the id it was
  // registered under.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    const auto p = current();
    return p && t == QAccessible::Name ? p->name : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto p = current();
    return p ? globalRect(m_view, p->rect) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const auto p = current();
    if (!p) {
      s.invalid = true;
      return s;
    }
    s.offscreen = outOfView(m_view, p->rect);
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList(); }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    // A press goes through the view's pressPart with this part number, the same path a pointer
    // press takes.
    if (name == pressAction() && isValid()) m_view->pressPart(m_index, m_part);
  }

 private:
  QPointer<RowListView> m_view;
  QPersistentModelIndex m_index;
  int m_part;
};

// One row, exposed as a list item. Its part children are made on first request and cached by part
// number, and all of them are deleted through their ids when the row's interface is deleted.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  RowAccessible(RowListView* view, const QPersistentModelIndex& index) : m_view(view), m_index(index) {}
  ~RowAccessible() override {
    for (QAccessible::Id id : std::as_const(m_parts)) QAccessible::deleteAccessibleInterface(id);
  }

  QPersistentModelIndex index() const { return m_index; }
  QList<RowDelegate::NamedPart> parts() const {
    if (!isValid() || !m_view->rowDelegate()) return {};
    return m_view->rowDelegate()->namedParts(m_index, m_view->visualRect(m_index));
  }

  // The row is valid only while its persistent index lives and belongs to the view's current
  // model, so a row from a replaced model reports itself invalid.
  bool isValid() const override { return m_view && m_index.isValid() && m_index.model() == m_view->model(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(m_view.data());
  }
  int childCount() const override { return int(parts().size()); }
  QAccessibleInterface* child(int i) const override {
    const QList<RowDelegate::NamedPart> all = parts();
    if (i < 0 || i >= all.size()) return nullptr;
    const int part = all[i].part;
    // A cached id is reused only if the interface behind it still exists; otherwise a new one is
    // registered and its id replaces the old one.
    if (auto it = m_parts.constFind(part); it != m_parts.constEnd())
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it)) return known;
    auto* made = new PartAccessible(m_view, m_index, part);
    m_parts.insert(part, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const QList<RowDelegate::NamedPart> all = parts();
    // Only parts already handed out by child can be found; the answer is their position in the
    // delegate's current list.
    for (int i = 0; i < all.size(); ++i)
      if (auto it = m_parts.constFind(all[i].part);
          it != m_parts.constEnd() && QAccessible::accessibleInterface(*it) == child)
        return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QList<RowDelegate::NamedPart> all = parts();
    for (int i = 0; i < all.size(); ++i)
      if (globalRect(m_view, all[i].rect).contains(x, y)) return child(i);
    return nullptr;
  }

  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    const QString spoken = m_index.data(Qt::AccessibleTextRole).toString();
    // The model's accessible text, such as a log's level, payload and time, is preferred; the
    // display text is used only when that is empty.
    return spoken.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : spoken;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    return isValid() ? globalRect(m_view, m_view->visualRect(m_index)) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    s.selectable = true;
    // A row reads as focused only while the view itself has focus and the row is its current
    // index.
    s.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
    s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    s.offscreen = outOfView(m_view, m_view->visualRect(m_index));
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  // Press opens the row as Enter does.
  QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList(); }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    // Passing -1 hands pressPart the row as a whole rather than one of its parts.
    if (name == pressAction() && isValid()) m_view->pressPart(m_index, -1);
  }

 private:
  QPointer<RowListView> m_view;
  QPersistentModelIndex m_index;
  mutable QHash<int, QAccessible::Id> m_parts;
};

// The list's interface. Rows are made lazily in child and cached by row number, and the whole
// cache is deleted on any change to the rows or the model, so a cached row never stands for a
// different line.
class ListAccessible : public QAccessibleWidget {
 public:
  explicit ListAccessible(RowListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~ListAccessible() override { forget(); }

  RowListView* view() const { return static_cast<RowListView*>(widget()); }

  int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
  QAccessibleInterface* child(int row) const override {
    // The model is checked before each lookup, so after a model swap the stale rows are dropped
    // before any is reused.
    watchModel();
    if (row < 0 || row >= childCount()) return nullptr;
    if (auto it = m_rows.constFind(row); it != m_rows.constEnd())
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it)) return known;
    auto* made = new RowAccessible(view(), QPersistentModelIndex(view()->model()->index(row, 0)));
    m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child)
        return static_cast<const RowAccessible*>(child)->index().row();
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The screen point is mapped into the viewport, then to the row under it, which is made on
    // demand.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = view()->currentIndex();
    // The focus child is reported only while the view has focus and a current row exists.
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
  }

 private:
  // Rows are known by their number: a change of the rows makes them anew.
  void watchModel() const {
    QAbstractItemModel* model = view()->model();
    if (model == m_model) return;
    // Cached rows belong to the previous model, so they are dropped before the new model is
    // watched.
    forget();
    // The watch ends with this interface.
    m_watch = std::make_unique<QObject>();
    m_model = model;
    // With no model there are no rows and nothing to watch.
    if (!model) return;
    const auto reset = [this] { forget(); };
    QObject* watch = m_watch.get();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, watch, reset);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, watch, reset);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, watch, reset);
    QObject::connect(model, &QAbstractItemModel::modelReset, watch, reset);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, watch, reset);
  }
  void forget() const {
    // Deleting each row's interface by id also runs its destructor, which deletes that row's part
    // interfaces.
    for (QAccessible::Id id : std::as_const(m_rows)) QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
  }

  // The QPointer reads null once the watched model is destroyed.
  mutable QPointer<QAbstractItemModel> m_model;
  mutable std::unique_ptr<QObject> m_watch;
  mutable QHash<int, QAccessible::Id> m_rows;
};

// A part's parent is the row interface the list holds for that row, made if needed, so a part and
// its parent row stay the same objects across queries.
QAccessibleInterface* PartAccessible::parent() const {
  if (!m_view || !m_index.isValid()) return nullptr;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_view.data());
  return list ? list->child(m_index.row()) : nullptr;
}

QAccessibleInterface* rowListFactory(const QString& className, QObject* object) {
  // The match is on the full class name, namespace included. Only RowListView widgets get this
  // interface; every other class returns null and is left to other factories.
  if (className == QLatin1String("velmora::views::RowListView") && object && object->isWidgetType())
    return new ListAccessible(static_cast<RowListView*>(object));
  return nullptr;
}

}  // namespace

void installRowListAccessibility() {
  // The static's initialiser runs only once, so calling this again never installs the factory a
  // second time.
  static const bool installed = [] {
    QAccessible::installFactory(&rowListFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace velmora::views
