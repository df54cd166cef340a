/*
 * Turns optional subscription info into a progress fraction and a text line and draws them as a
 * rounded bar over one line of elided text. setInfo computes the display, returns early when it
 * matches the last one, and otherwise updates visibility, accessible name, geometry and paint;
 * sizeHint and paintEvent read only the stored display.
 */
#include "widgets/subscription_info_view.h"

#include "widgets/paint.h"

#include "base/date_time.h"
#include "base/num.h"
#include "l10n/l10n.h"
#include "theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora::ui {

namespace {
// Bar height, gap under it and padding below the text; sizeHint adds them to the text height.
constexpr int kBar = 6;
constexpr int kInfoGap = 8;
constexpr int kBottom = 4;
// Beyond this many seconds from the epoch a date has no calendar form here.
constexpr std::int64_t kMaxDateSeconds = 8'640'000'000'000;
}  // namespace

std::optional<SubscriptionDisplay> subscriptionDisplay(const std::optional<SubscriptionInfo>& info) {
  // A zero total gives nothing to show, and it also keeps the division below away from zero.
  if (!info || info->total == 0) return std::nullopt;
  // Each value is converted to double before adding, so the sum cannot wrap in integer arithmetic.
  const double used = double(info->upload) + double(info->download);
  const double total = double(info->total);
  SubscriptionDisplay d;
  // Capped at 1 once used reaches total: 1.5 of 6 gives 0.25, 8 of 6 gives 1.
  d.progress = used >= total ? 1.0 : std::max(0.0, used / total);
  QString expiry;
  // Expire is in seconds and becomes milliseconds for the date; zero or a magnitude past the limit
  // shows the infinite-time string.
  if (info->expire != 0 && std::abs(info->expire) <= kMaxDateSeconds)
    expiry = QString::fromStdString(DateTime::fromMSecsSinceEpochLocal(info->expire * 1000).show());
  else
    expiry = appLocalizations().infiniteTime();
  d.text = QString::fromStdString(traffic(used).show()) + QStringLiteral(" / ") +
           QString::fromStdString(traffic(total).show()) + QStringLiteral(" \u00B7 ") + expiry;
  return d;
}

SubscriptionInfoView::SubscriptionInfoView(std::optional<SubscriptionInfo> info, QWidget* parent)
    : QWidget(parent) {
  // Fixed vertically: the height is always the sizeHint height.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Going through setInfo makes the first call set m_shown.
  setInfo(std::move(info));
}

void SubscriptionInfoView::setInfo(std::optional<SubscriptionInfo> info) {
  auto display = subscriptionDisplay(info);
  // The same again changes nothing: a card told of another change of its profile would
  // otherwise make every card around it be laid out again.
  if (m_shown && display == m_display) return;
  // Without m_shown a first call with no display would equal the initial empty m_display and leave
  // the widget visible.
  m_shown = true;
  m_display = std::move(display);
  // Hidden when there is nothing to show, so layouts give it no room.
  setVisible(m_display.has_value());
  setAccessibleName(m_display ? m_display->text : QString());
  // The text width and the presence of a display both change sizeHint.
  updateGeometry();
  update();
}

QSize SubscriptionInfoView::sizeHint() const {
  if (!m_display) return QSize(0, 0);
  const QFontMetricsF fm(textFont(theme::TextRole::labelMedium));
  // Width is the full text advance; height is bar, gap, one text line and the bottom padding.
  return QSize(int(std::ceil(fm.horizontalAdvance(m_display->text))),
               kBar + kInfoGap + int(std::ceil(fm.height())) + kBottom);
}

void SubscriptionInfoView::paintEvent(QPaintEvent*) {
  if (!m_display) return;
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, width(), kBar);
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(s.primary, 38));
  p.drawRoundedRect(track, kBar / 2.0, kBar / 2.0);
  // The fill is at least kBar wide so a small fraction reads as a round dot: width 200 at 0.01
  // would be 2 px and is drawn 6.
  if (m_display->progress > 0) {
    p.setBrush(s.primary);
    p.drawRoundedRect(QRectF(0, 0, std::max(double(kBar), width() * m_display->progress), kBar), kBar / 2.0,
                      kBar / 2.0);
  }
  const QFont f = textFont(theme::TextRole::labelMedium);
  const QFontMetricsF fm(f);
  p.setFont(f);
  p.setPen(alpha(palette().color(QPalette::WindowText), 204));
  // Text longer than the widget is cut with an ellipsis on the right.
  p.drawText(QRectF(0, kBar + kInfoGap, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(m_display->text, Qt::ElideRight, width()));
}

}  // namespace velmora::ui
