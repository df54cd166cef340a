/*
 * Places popup cards beside an anchor point, animates them in, builds the menu entries, and keeps
 * an open popup attached to its anchor. CommonPopupBox pushes a PopupRoute onto the overlay host,
 * with a popup built fresh for each opening and the anchor point it measures. PopupRoute positions
 * the content with placePopup and scales it in from its top-right corner. A CommonPopupMenu card
 * holds a PopupMenuItems list, whose entries either pop the route and run their action or slide in
 * a nested list of sub-entries. A size change of the card reaches the route as a layout request,
 * and the route then places the card again.
 */
#include "widgets/popup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/cross_slide.h"
#include "widgets/motion.h"
#include "widgets/paint.h"
#include "widgets/retranslate.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

QPointF placePopup(const QPointF& point, const QSizeF& popup, const QSizeF& area) {
  // The shift puts the popup's right edge 48 px right of the point and its top 8 px above it. With
  // point (500,100), popup 200×150 and area 600×400, anchor is (548,92), so x = min(348, 384) =
  // 348 and y = min(92, 234) = 92. Moving the point to x 580 gives x = min(428, 384) = 384, a
  // right edge 16 px inside the area.
  const QPointF anchor = point + QPointF(48, -8);
  // max(lo, min(v, hi)): an empty range (popup larger than the area) gives lo, never UB.
  const double x = std::max(0.0, std::min(anchor.x() - popup.width(), area.width() - 16 - popup.width()));
  const double y = std::max(0.0, std::min(anchor.y(), area.height() - 16 - popup.height()));
  return {x, y};
}

// ---------------------------------------------------------------------------------------------

PopupRoute::PopupRoute(QWidget* popup, QPointF anchor) : Route(popup), m_anchor(anchor) {
  if (popup) popup->installEventFilter(this);
}

void PopupRoute::setAnchor(QPointF anchor) {
  if (anchor == m_anchor) return;
  m_anchor = anchor;
  relayout();
  update();
}

QRect PopupRoute::contentRect() const {
  QWidget* c = content();
  if (!c) return {};
  const QSize s = c->sizeHint();
  // The card's shadow margin lies outside the placed box.
  const int m = CommonPopupMenu::kShadowMargin;
  const bool card = qobject_cast<CommonPopupMenu*>(c) != nullptr;
  const QSizeF box = card ? QSizeF(s.width() - 2 * m, s.height() - 2 * m) : QSizeF(s);
  const QPointF at = placePopup(m_anchor, box, QSizeF(size()));
  // The rounded position is moved back up and left by the margin, so the visible card and not its
  // shadow lands on it. A hint of 248×196 places a 224×172 box at, say, (300,92) and returns the
  // rect (288,80) with size 248×196.
  return QRect(QPoint(int(std::lround(at.x())) - (card ? m : 0), int(std::lround(at.y())) - (card ? m : 0)),
               s);
}

void PopupRoute::paintTransition(QPainter& p, const QPixmap& content, double t) {
  // Opacity is clamped to 0..1, but the scale is only kept non-negative, so a curve value above 1
  // shows the card briefly larger than its size at full opacity.
  const double e = curves::easeOutBack().valueForProgress(std::clamp(t, 0.0, 1.0));
  const QRectF r = contentRect();
  p.save();
  p.setOpacity(std::clamp(e, 0.0, 1.0));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Scale about the top-right corner, then slide from 2 % of the height above.
  const QPointF pivot = r.topRight();
  p.translate(0, -0.02 * r.height() * (1.0 - e));
  p.translate(pivot);
  p.scale(std::max(0.0, e), std::max(0.0, e));
  p.translate(-pivot);
  p.drawPixmap(r, content, QRectF(QPointF(0, 0), content.size()));
  p.restore();
}

bool PopupRoute::eventFilter(QObject* watched, QEvent* event) {
  // Only the content's layout requests count, and none while the route is popping. Filters run
  // before the content handles the event, so the relayout waits until the next event-loop turn,
  // after that handling.
  if (watched == content() && event->type() == QEvent::LayoutRequest && !isPopping())
    QTimer::singleShot(0, this, [this] { relayout(); });
  return Route::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

PopupMenuItem::PopupMenuItem(const PopupMenuItemData& data, QWidget* parent)
    : QAbstractButton(parent), m_data(data) {
  setText(QString::fromStdString(data.label));
  // An entry with neither an action nor sub-entries is disabled: it gets the arrow cursor, no
  // hover layer and a foreground at alpha 77.
  setEnabled(bool(data.onPressed) || !data.subItems.empty());
  setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

static QFont itemFont() {
  QFont f = textFont(theme::TextRole::bodyMedium);
  // Size 15 at the current text scale.
  const double scale = theme::Theme::current() ? theme::Theme::current()->textScale() : 1.0;
  // At a text scale of 1.25 this gives 18.75, which rounds to 19 px; without a current theme the
  // scale is 1.
  f.setPixelSize(int(std::lround(15 * scale)));
  return f;
}

QSize PopupMenuItem::sizeHint() const {
  const QFontMetrics fm(itemFont());
  // Width is 16 px of left padding, the text, and 64 px kept free on the right; an icon adds its
  // 19 px plus a 16 px gap. A 90 px label with an icon gives 16 + 90 + 64 + 35 = 205, while a
  // label under 120 px without an icon still gets the 200 px minimum.
  int w = 16 + fm.horizontalAdvance(text()) + 64;
  if (m_data.icon) w += 19 + 16;
  // Height is 16 px above and below the taller of the text line and the icon.
  const int h = 16 + std::max(fm.height(), m_data.icon ? 19 : 0) + 16;
  return QSize(std::max(200, w), h);
}

QColor PopupMenuItem::foreground() const {
  const theme::ColorScheme s = theme::colorScheme(this);
  const QColor c = m_data.danger ? s.onError : s.onSurface;
  return isEnabled() ? c : alpha(c, 77);
}

QColor PopupMenuItem::background() const {
  const theme::ColorScheme s = theme::colorScheme(this);
  return m_data.danger ? s.error : s.surfaceContainer;
}

void PopupMenuItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fg = foreground();
  p.fillRect(rect(), stateLayer(background(), fg, m_hovered && isEnabled(), isDown()));
  int x = 16;
  if (m_data.icon) {
    theme::drawIcon(p, QRectF(x, (height() - 19) / 2.0, 19, 19), *m_data.icon, fg, 19);
    x += 19 + 16;
  }
  p.setPen(fg);
  p.setFont(itemFont());
  // The text box ends 64 px before the right edge, the room sizeHint reserves.
  p.drawText(QRect(x, 0, width() - x - 64, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  if (m_divider) {
    p.setPen(QPen(theme::colorScheme(this).outlineVariant, 1));
    // Drawn at height − 0.5 so the antialiased 1 px line fills one pixel row instead of blending
    // over two.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  }
}

void PopupMenuItem::enterEvent(QEnterEvent* event) {
  // The hover flag only feeds paintEvent, which ignores it for disabled entries.
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void PopupMenuItem::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------

PopupMenuItems::PopupMenuItems(std::vector<PopupMenuItemData> items, QWidget* parent) : QWidget(parent) {
  m_list = new QWidget;
  auto* column = new QVBoxLayout(m_list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // SetFixedSize makes the list widget take exactly its column's size hint, so its size follows
  // its entries.
  column->setSizeConstraint(QLayout::SetFixedSize);
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* item = new PopupMenuItem(items[i], m_list);
    // Every entry but the last draws a divider along its bottom.
    item->setDivider(i + 1 < items.size());
    connect(item, &QAbstractButton::clicked, this, [this, item] { press(item); });
    column->addWidget(item);
    m_items.append(item);
  }
  // Every entry as wide as the widest.
  int widest = 0;
  for (PopupMenuItem* item : m_items) widest = std::max(widest, item->sizeHint().width());
  for (PopupMenuItem* item : m_items) item->setFixedWidth(widest);
  m_sub = new QWidget;
  auto* subColumn = new QVBoxLayout(m_sub);
  subColumn->setContentsMargins(0, 0, 0, 0);
  subColumn->setSpacing(0);
  subColumn->setSizeConstraint(QLayout::SetFixedSize);
  // The slide starts on the main list and takes 250 ms; the list moves on a linear curve and the
  // sub-menu on easeOut.
  m_slide = new AnimatedCrossSlide(m_list, m_sub, CrossSlideState::showFirst, 250, this);
  m_slide->setFirstCurve(QEasingCurve(QEasingCurve::Linear));
  m_slide->setSecondCurve(curves::easeOut());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_slide);
}

void PopupMenuItems::press(PopupMenuItem* item) {
  const PopupMenuItemData data = item->data();
  // An entry with sub-entries never closes the popup or runs an action; it replaces the list with
  // its sub-menu.
  if (!data.subItems.empty()) {
    openSubMenu(data);
    return;
  }
  // The popup closes first, then the entry's action runs.
  emit itemActivated();
  Route::popOf(this);
  if (data.onPressed) data.onPressed();
}

void PopupMenuItems::openSubMenu(const PopupMenuItemData& entry) {
  // The entries and title are kept so that buildSubMenu can build the sub-page from them.
  m_subItems = entry.subItems;
  m_subTitle = QString::fromStdString(entry.label);
  m_showSub = true;
  buildSubMenu();
  m_slide->setState(CrossSlideState::showSecond);
}

void PopupMenuItems::closeSubMenu() {
  // Only the slide changes. The sub-menu's widgets stay until the next openSubMenu rebuilds them,
  // so they remain visible while sliding out.
  m_showSub = false;
  m_slide->setState(CrossSlideState::showFirst);
}

void PopupMenuItems::buildSubMenu() {
  auto* column = static_cast<QVBoxLayout*>(m_sub->layout());
  // The previous sub-menu's items are taken out of the column and their widgets deleted later.
  // With no sub-entries the page stays empty, and subMenu() and subMenuBack() return nullptr.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  m_subList = nullptr;
  m_back = nullptr;
  if (m_subItems.empty()) return;
  const theme::ColorScheme s = theme::colorScheme(this);
  // The back arrow and the title share onSurfaceVariant at alpha 204.
  const QColor muted = alpha(s.onSurfaceVariant, 204);
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 6, 0, 2);
  row->setSpacing(4);
  m_back = new IconButton("arrow_back");
  m_back->setIconSize(18);
  m_back->setPadding(8);
  m_back->setColor(muted);
  IconButton* back = m_back;
  bindTexts(back, [back] { back->setAccessibleName(appLocalizations().back()); });
  connect(m_back, &QAbstractButton::clicked, this, &PopupMenuItems::closeSubMenu);
  row->addWidget(m_back);
  if (!m_subTitle.isEmpty()) {
    auto* title = new QLabel(m_subTitle);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(theme::TextRole::bodySmall));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, muted);
    title->setPalette(pal);
    row->addWidget(title);
  }
  row->addStretch(1);
  column->addWidget(header);
  // The nested list is a full PopupMenuItems, so its own entries may open a further sub-menu
  // inside it.
  m_subList = new PopupMenuItems(m_subItems);
  connect(m_subList, &PopupMenuItems::itemActivated, this, &PopupMenuItems::itemActivated);
  column->addWidget(m_subList);
  // The page takes its new size before the slide starts.
  m_sub->adjustSize();
}

// ---------------------------------------------------------------------------------------------

CommonPopupMenu::CommonPopupMenu(std::vector<PopupMenuItemData> items, QWidget* parent) : QWidget(parent) {
  m_list = new PopupMenuItems(std::move(items), this);
}

QSize CommonPopupMenu::sizeHint() const {
  // The card's hint is the list's hint plus the 12 px shadow margin on each side.
  return m_list->sizeHint() + QSize(2 * kShadowMargin, 2 * kShadowMargin);
}

void CommonPopupMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  const QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
  // The shadow is painted into the margin around the card.
  paintShadow(p, card, kRadius, kElevation, s.shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(s.surfaceContainer);
  p.drawRoundedRect(card, kRadius, kRadius);
}

void CommonPopupMenu::resizeEvent(QResizeEvent*) {
  const QRect card = rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
  m_list->setGeometry(card);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, card.width(), card.height()), kRadius, kRadius);
  // The mask clips the list to the card's rounded corners, in the list's own coordinates, so the
  // hover layers of the first and last entries stay inside the corners.
  m_list->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool CommonPopupMenu::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    // A change in the list's size arrives here as a layout request. The card resizes to its new
    // hint, and updateGeometry passes the change on to its parent.
    updateGeometry();
    resize(sizeHint());
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------

CommonPopupBox::CommonPopupBox(std::function<QWidget*(Open open)> targetBuilder,
                               std::function<QWidget*()> popup, QWidget* parent)
    : QWidget(parent), m_popup(std::move(popup)) {
  // The target receives an open function; calling it opens the popup at the target, shifted by the
  // given offset.
  m_target = targetBuilder([this](QPointF offset) { open(offset); });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (m_target) layout->addWidget(m_target);
}

QPointF CommonPopupBox::measure() const {
  OverlayHost* host = OverlayHost::of(const_cast<CommonPopupBox*>(this));
  const QWidget* anchor = m_target ? m_target : this;
  // The anchor's top-left relative to the overlay host, with both positions mapped through the
  // window, plus the offset from the last open call.
  return QPointF(anchor->mapTo(host->window(), QPoint(0, 0)) - host->mapTo(host->window(), QPoint(0, 0))) +
         m_offset;
}

void CommonPopupBox::open(QPointF offset) {
  // A second open while a popup is shown does nothing. m_route is a QPointer, so it reads null
  // again once the route object is destroyed.
  if (m_route) return;
  m_offset = offset;
  OverlayHost* host = OverlayHost::of(this);
  // The popup widget is built anew for each opening; without a popup factory the route gets no
  // content.
  auto* route = new PopupRoute(m_popup ? m_popup() : nullptr, measure());
  m_route = route;
  // Resizes of the window move the popup along while it is open. The filter is removed when the
  // route finishes, and that removal is skipped if this box no longer exists.
  window()->installEventFilter(this);
  host->push(route, [self = QPointer<CommonPopupBox>(this)](RouteResult) {
    if (self) self->window()->removeEventFilter(self);
  });
}

void CommonPopupBox::remeasureLater() {
  // After the layout of this change has run, while the popup is open.
  if (!m_route || m_remeasurePending) return;
  // The pending flag folds several moves and resizes from one event into a single remeasure.
  m_remeasurePending = true;
  QTimer::singleShot(0, this, [this] {
    m_remeasurePending = false;
    if (m_route) m_route->setAnchor(measure());
  });
}

bool CommonPopupBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::Resize) remeasureLater();
  return QWidget::eventFilter(watched, event);
}

void CommonPopupBox::moveEvent(QMoveEvent*) {
  // Only moves and resizes of this box itself arrive here; resizes of the window come through
  // eventFilter.
  remeasureLater();
}

void CommonPopupBox::resizeEvent(QResizeEvent*) {
  remeasureLater();
}

}  // namespace velmora::ui
