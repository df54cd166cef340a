/*
 * Builds the body of the add sheet: a scroll area that holds a grid of inactive tile previews,
 * each wrapped in a container. Each container's add button is created on the container's parent,
 * so it can stick out past the cell. The container watches its own parent, show, hide, move and
 * resize events and makes the button follow it. The modal rebuilds the whole grid whenever its
 * list of kinds changes, and a press on any button calls the modal's callback with that
 * container's kind.
 */
#include "views/dashboard/add_tiles_sheet.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "views/dashboard/dashboard_layout.h"
#include "views/dashboard/dashboard_tile.h"
#include "widgets/activate_box.h"
#include "widgets/control_conventions.h"
#include "widgets/grid.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views::dashboard {

AddTileButton::AddTileButton(QWidget* parent) : QAbstractButton(parent) {
  // StrongFocus lets the button be reached with Tab as well as by clicking, so the focus ring
  // drawn in paintEvent can appear.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(kSize, kSize);
}

void AddTileButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  // The half-pixel inset keeps the antialiased edge of the circle inside the widget's rect instead
  // of cut off at its border.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  // m_hovered and isDown() choose the state layer laid over the primary fill.
  p.setBrush(ui::stateLayer(s.primary, s.onPrimary, m_hovered, isDown()));
  p.drawEllipse(r);
  if (ui::showsFocusRing(this)) {
    p.setPen(QPen(ui::ringColorOn(s.primary, s.secondary, s.onPrimary), 2));
    p.setBrush(Qt::NoBrush);
    // The ring is 2 px wide and inset one more pixel, so it lies inside the 24 px circle rather
    // than beyond the widget.
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
  }
  theme::drawIcon(p, r, "add", s.onPrimary, 20);
}

void AddTileButton::enterEvent(QEnterEvent* event) {
  // Hover is tracked only for painting; the base handler still runs afterwards.
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void AddTileButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

AddedContainer::AddedContainer(DashboardWidget kind, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent), m_kind(kind) {
  // The preview shows the tile as it is but takes no input.
  m_preview = new ui::ActivateBox(buildTile(kind), false, this);
  // The button is not a child of this container, because a child would be clipped to the
  // container's rect. It starts hidden and is shown on ShowToParent. With a null parent it has no
  // parent until a later ParentChange gives it one.
  m_button = new AddTileButton(parent);
  m_button->setAccessibleName(appLocalizations().add() + QStringLiteral(": ") + tileTitle(kind));
  connect(m_button, &QAbstractButton::clicked, this, [onAdd = std::move(onAdd)] {
    // An empty onAdd makes a press do nothing instead of throwing std::bad_function_call.
    if (onAdd) onAdd();
  });
  m_button->hide();
}

AddedContainer::~AddedContainer() {
  // The button belongs to the parent, so without this it would outlive the container. QPointer
  // becomes null if the parent already deleted it, and deleting null does nothing.
  delete m_button.data();
}

QSize AddedContainer::sizeHint() const {
  // 40 px per grid column and the tile's rounded height: for example, a 4-column tile asks for 160
  // px of width. This is the same formula as DashboardTile::sizeHint.
  return {tileColumns(m_kind) * 40, int(std::lround(tileHeight(m_kind)))};
}

QSize AddedContainer::minimumSizeHint() const {
  // A zero minimum width lets the grid narrow the cell, while the height stays fixed.
  return {0, sizeHint().height()};
}

bool AddedContainer::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      if (m_button) {
        // setParent hides a widget, so the visibility is set again afterwards. The button is shown
        // only if the container would itself be visible within the new parent.
        m_button->setParent(parentWidget());
        m_button->setVisible(parentWidget() && isVisibleTo(parentWidget()));
        placeButton();
      }
      break;
    case QEvent::ShowToParent:
      // As a sibling, the button would not follow the container's visibility on its own, so show
      // and hide are mirrored here.
      if (m_button && parentWidget()) {
        m_button->show();
        placeButton();
      }
      break;
    case QEvent::HideToParent:
      if (m_button) m_button->hide();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void AddedContainer::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeButton();
}

void AddedContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The container has no layout, so the preview is sized by hand to fill it.
  m_preview->setGeometry(rect());
  placeButton();
}

void AddedContainer::placeButton() {
  // geometry() is in the parent's coordinates. It is only valid for the button if both share that
  // parent.
  if (!m_button || m_button->parentWidget() != parentWidget()) return;
  const QRect cell = geometry();
  // For a cell at (0, 8) that is 160 wide: x = 0 + 160 + 8 − 24 = 144 and y = 0. The button's
  // right edge then lies 8 px past the cell, and its top 8 px above it.
  m_button->move(cell.x() + cell.width() + kOverhang - AddTileButton::kSize, cell.y() - kOverhang);
  // raise keeps the button above sibling containers that were added later and would otherwise
  // cover it.
  m_button->raise();
}

AddDashboardWidgetModal::AddDashboardWidgetModal(std::vector<DashboardWidget> kinds,
                                                 std::function<void(DashboardWidget)> onAdd, QWidget* parent)
    : QScrollArea(parent), m_kinds(std::move(kinds)), m_onAdd(std::move(onAdd)) {
  setObjectName(QStringLiteral("addDashboardWidgetModal"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  m_content = new QWidget;
  m_content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(m_content);
  // The top and right margins are reduced by the overhang, which the grid's own margins give back.
  // The cells therefore sit 16 px from the sheet's edges, while the buttons have 8 px of room.
  column->setContentsMargins(16, 16 - AddedContainer::kOverhang, 16 - AddedContainer::kOverhang, 16);
  auto* host = new QWidget;
  m_grid = new ui::Grid(8, 16, 16, host);
  // Room for the add buttons that stick out above and right of the previews.
  m_grid->setContentsMargins(0, AddedContainer::kOverhang, AddedContainer::kOverhang, 0);
  column->addWidget(host);
  // The stretch keeps the grid at the top when it is shorter than the viewport.
  column->addStretch(1);
  setWidget(m_content);
  rebuild();
}

void AddDashboardWidgetModal::setKinds(std::vector<DashboardWidget> kinds) {
  // An equal list keeps the existing previews instead of building them again.
  if (kinds == m_kinds) return;
  m_kinds = std::move(kinds);
  rebuild();
}

QList<AddedContainer*> AddDashboardWidgetModal::containers() const {
  QList<AddedContainer*> out;
  for (int i = 0; i < m_grid->count(); ++i)
    if (auto* c = qobject_cast<AddedContainer*>(m_grid->itemAt(i)->widget())) out << c;
  return out;
}

void AddDashboardWidgetModal::rebuild() {
  // takeAt(0) empties the grid until it returns null. Widgets are deleted later, so one whose
  // handler is still running, such as a pressed add button, survives until control returns to the
  // event loop.
  while (QLayoutItem* item = m_grid->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (DashboardWidget kind : m_kinds) {
    // kind is captured by value, so each container reports its own kind. m_onAdd is checked in
    // case it is empty.
    auto* container = new AddedContainer(kind, [this, kind] {
      if (m_onAdd) m_onAdd(kind);
    });
    m_grid->addWidget(container, tileColumns(kind));
  }
  // invalidate makes the grid lay out the new set of containers.
  m_grid->invalidate();
}

}  // namespace velmora::views::dashboard
