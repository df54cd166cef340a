/*
 * Builds a dialog frame of three parts (a word-wrapped title, a frameless scroll area holding the
 * content, and a right-aligned row of actions) and the route that shows it over a dimmed,
 * optionally blurred window. sizeForView measures these parts for a view, stores the content box
 * size in m_box, resizes the dialog and calls place(), which sets every child's geometry from
 * m_box. DialogRoute gets its content's rectangle by calling sizeForView with the route's own size
 * and centring the result. When the blur option is on, prepare() grabs the blurred backdrop before
 * the route is painted. paintBarrier and paintTransition then draw the backdrop, the dimming and
 * the dialog, all scaled by the animation value.
 */
#include "widgets/dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "l10n/l10n.h"
#include "l10n/spoken.h"
#include "theme/theme.h"
#include "widgets/motion.h"
#include "widgets/paint.h"
#include "widgets/retranslate.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

namespace {
// Space under the title; it is left out together with the title when the title text is empty.
constexpr int kTitleGap = 16;
constexpr int kActionsGap = 24;
// Applied on each side, so a view loses 2 × 20 = 40 pixels in each direction before the dialog may
// grow into it.
constexpr int kViewInset = 20;  // least room between the dialog and the view's edges
}  // namespace

// The default padding has no top or bottom part and 24 at each side, so the content box lines up
// with the title and the actions.
CommonDialog::CommonDialog(const QString& title, QWidget* child, const QList<QWidget*>& actions,
                           std::optional<QMargins> padding, QWidget* parent)
    : QWidget(parent),
      m_child(child),
      m_actions(actions),
      m_padding(padding.value_or(QMargins(kPadding, 0, kPadding, 0))) {
  m_title = new QLabel(title, this);
  m_title->setTextFormat(Qt::PlainText);
  m_title->setWordWrap(true);
  // A title of two texts joined without a blank is read as two words.
  if (const QString spoken = l10n::spokenForm(title); spoken != title) m_title->setAccessibleName(spoken);
  // The font comes from the current theme's headline role, so it is set again whenever that theme
  // changes; with no current theme at construction, no update is connected.
  m_title->setFont(textFont(theme::TextRole::headlineSmall));
  if (auto* theme = theme::Theme::current())
    connect(theme, &theme::Theme::changed, this,
            [this] { m_title->setFont(textFont(theme::TextRole::headlineSmall)); });
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport and the scroll area are made transparent so that the rounded surface drawn in
  // paintEvent shows behind the content.
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  if (child) {
    m_scroll->setWidget(child);
    child->setAutoFillBackground(false);  // setWidget turns it on
  }
  m_actionRow = new QWidget(this);
  auto* row = new QHBoxLayout(m_actionRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The stretch comes first, so the actions sit against the right edge.
  row->addStretch(1);
  for (QWidget* a : actions) row->addWidget(a);
  // With no actions, the row is hidden, and both sizeForView and place leave out its height and
  // gap.
  m_actionRow->setVisible(!actions.isEmpty());
}

// Example: a 400 × 700 view gives min(360, 300) = 300 by min(660, 500) = 500; a 30 × 30 view gives
// 0 × 0 because both results are clamped at zero.
QSize CommonDialog::contentBoxLimit(const QSize& view) {
  const int w = std::min(std::max(view.width() - 40, 0), 300);
  const int h = std::max(0, std::min(view.height() - 40, 500));
  return QSize(w, h);
}

QSize CommonDialog::sizeForView(const QSize& view) {
  const QSize limit = contentBoxLimit(view);
  const int padH = m_padding.left() + m_padding.right();
  // The box must also leave kViewInset on each side plus the horizontal padding. Example: a
  // 400-wide view with the default padding (48 in all) gives min(300, 400 − 40 − 48) = 300, so
  // width = 348.
  const int boxW = std::max(0, std::min(limit.width(), view.width() - 2 * kViewInset - padH));
  const int width = boxW + padH;
  const int innerW = width - 2 * kPadding;
  // The title wraps within the dialog width less kPadding on each side; the minimum of 1 keeps
  // heightForWidth away from a zero or negative width.
  const int titleH = m_title->text().isEmpty() ? 0 : m_title->heightForWidth(std::max(1, innerW));
  const int actionsH = m_actions.isEmpty() ? 0 : m_actionRow->sizeHint().height() + kActionsGap;
  // fixedH is every height that does not scroll: the outer padding, the title and its gap, the
  // padding above and below the box, and the action row with its gap.
  const int fixedH = kPadding + (titleH > 0 ? titleH + kTitleGap : 0) + m_padding.top() + m_padding.bottom() +
                     actionsH + kPadding;
  int childH = 0;
  if (m_child) {
    const int vw = boxW;
    // Content that supports heightForWidth is measured at the box width, because the scroll area
    // resizes it to that width and hides the horizontal bar.
    childH = m_child->hasHeightForWidth() ? m_child->heightForWidth(vw) : m_child->sizeHint().height();
    childH = std::max(childH, m_child->minimumHeight());
  }
  // room is the height the view still has for the box once the insets and the fixed parts are
  // taken away; if the fixed parts alone overflow, the box gets 0.
  const int room = std::max(0, view.height() - 2 * kViewInset - fixedH);
  // The box is as tall as the content wants, but no more than the 500-or-less limit and the room
  // left; past that, the content scrolls.
  const int boxH = std::max(0, std::min({childH, limit.height(), room}));
  m_box = QSize(boxW, boxH);
  const QSize size(width, fixedH + boxH);
  // place() is called directly because resize() sends no resize event when the size is unchanged,
  // yet m_box may still have changed.
  resize(size);
  place();
  return size;
}

QSize CommonDialog::viewSize() const {
  // A dialog shown in a route is measured against the route's area, which excludes the window's
  // title bar. Otherwise it uses its top-level window, and finally its own size.
  if (const Route* route = Route::of(this)) return route->size();
  return window() ? window()->size() : size();
}

QRect CommonDialog::contentBox() const {
  return m_scroll->geometry();
}

void CommonDialog::place() {
  int y = kPadding;
  const int innerW = width() - 2 * kPadding;
  // An empty title is hidden and takes no height, matching the titleH of 0 in sizeForView.
  if (!m_title->text().isEmpty()) {
    const int titleH = m_title->heightForWidth(std::max(1, innerW));
    m_title->setGeometry(kPadding, y, innerW, titleH);
    y += titleH + kTitleGap;
  } else {
    m_title->hide();
  }
  y += m_padding.top();
  // The scroll area sits at the left padding rather than kPadding, so custom padding moves the
  // content box but not the title or the actions.
  m_scroll->setGeometry(m_padding.left(), y, m_box.width(), m_box.height());
  y += m_box.height() + m_padding.bottom();
  if (!m_actions.isEmpty()) {
    y += kActionsGap;
    m_actionRow->setGeometry(kPadding, y, innerW, m_actionRow->sizeHint().height());
  }
}

void CommonDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::colorScheme(this).surfaceContainerHigh);
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void CommonDialog::resizeEvent(QResizeEvent*) {
  place();
}

// ---------------------------------------------------------------------------------------------

DialogRoute::DialogRoute(QWidget* dialog, DialogOptions options) : Route(dialog), m_options(options) {
  bindTexts(this, [this] { setAccessibleName(appLocalizations().dismiss()); });
}

DialogRoute::Look DialogRoute::lookAt(double t, bool leaving) {
  t = std::clamp(t, 0.0, 1.0);
  if (leaving) return {t, 1.0};
  // 1 − (1 − t)² rises fast and then slows down. Example: at t = 0.15, opacity = min(1, 0.15 /
  // 0.3) = 0.5, grow = 1 − 0.85² = 0.2775, and scale = 0.8 + 0.2 × 0.2775 ≈ 0.856.
  const double grow = 1.0 - (1.0 - t) * (1.0 - t);  // decelerate
  return {std::min(1.0, t / 0.3), 0.8 + 0.2 * grow};
}

QRect DialogRoute::contentRect() const {
  QWidget* c = content();
  if (!c) return {};
  // The route's own area: the window's title bar above it is no room for the dialog.
  const QSize view = size();
  QSize s;
  // A CommonDialog is both laid out and measured here; other content takes its size hint, cut down
  // to the route's size.
  if (auto* d = qobject_cast<CommonDialog*>(c))
    s = d->sizeForView(view);
  else
    s = c->sizeHint().boundedTo(size());
  return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void DialogRoute::prepare() {
  grabBackground();
}

void DialogRoute::grabBackground() {
  if (!m_options.filter) return;
  // The blur works on an image of what the host shows beneath this route, taken when prepare()
  // runs or the backdrop is refreshed.
  if (OverlayHost* h = host()) m_background = gaussianBlur(h->grabBelow(this).toImage(), kCommonFilter.sigma);
}

void DialogRoute::refreshBackdrop() {
  if (m_background.isNull()) return;  // not shown yet, or nothing is blurred
  grabBackground();
  update();
}

void DialogRoute::paintBarrier(QPainter& p, double t) {
  // The blurred backdrop fades in with t, so there is no sudden jump from the sharp window to the
  // blurred one.
  if (!m_background.isNull() && t > 0) {
    p.save();
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    p.drawImage(QRectF(rect()), m_background);
    p.restore();
  }
  QColor barrier = QColor::fromRgba(kBarrier);
  // The dimming colour's own alpha is scaled by t, so at t = 0.5 the dim is half as strong as when
  // fully shown.
  barrier.setAlphaF(barrier.alphaF() * std::clamp(t, 0.0, 1.0));
  p.fillRect(rect(), barrier);
}

void DialogRoute::paintTransition(QPainter& p, const QPixmap& content, double t) {
  const Look look = lookAt(t, isPopping());
  drawTransformed(p, content, contentRect(), look.opacity, look.scale);
}

DialogRoute* showCommonDialog(QWidget* context, QWidget* dialog, DialogOptions options, RouteDone done) {
  // The route is created here and handed to the overlay host of context's window; the route is
  // returned so the caller can keep a handle on it.
  auto* route = new DialogRoute(dialog, options);
  OverlayHost::of(context)->push(route, std::move(done));
  return route;
}

}  // namespace velmora::ui
