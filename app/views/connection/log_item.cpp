/*
 * Measures and paints each log row. sizeHint wraps the payload at the viewport width minus the
 * side margins and caches that height by row key. layout splits a row's rect into payload, chip
 * and time rectangles, and paint and partAt both rebuild it from the row rect, so the chip that is
 * hit is the chip that is drawn. Pressing the chip passes the level's name to the callback given
 * at construction. The height cache is cleared whenever the width changes or it holds more than
 * 4096 entries.
 */
#include "views/connection/log_item.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "theme/theme.h"
#include "views/connection/logs_model.h"
#include "widgets/chip.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views {

namespace {
// Margins in pixels. sizeHint adds them up to get a row's height, and layout takes them away
// again, so both must read the same values for the payload to fit its row.
constexpr int kSide = 16;
constexpr int kTop = 8;
constexpr int kGap = 4;
constexpr int kChipHeight = 32;
// Past this many entries the whole cache is cleared on the next lookup, not pruned.
constexpr int kMaxCachedHeights = 4096;

QTextOption payloadOption() {
  QTextOption o(Qt::AlignLeft | Qt::AlignTop);
  // Lines break at word boundaries, and inside a word only when that word alone is wider than the
  // line. paint draws with this same option, so measuring and painting wrap alike.
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return o;
}

// The height of the payload wrapped at `width` (at words, inside words only when one is wider).
int wrappedHeight(QString text, const QFont& font, int width) {
  // QTextLayout does not break lines at plain newlines, so each one becomes a Unicode line
  // separator that starts a new line.
  text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  QTextLayout layout(text, font);
  layout.setTextOption(payloadOption());
  layout.beginLayout();
  qreal height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The line width stays at least 1 even when the viewport is narrower than both side margins.
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  // Fractional heights round up, for example three lines of 17.4 px give 52.2 and so 53. The
  // result is never less than one line of the font, so even an empty payload keeps a row of normal
  // height.
  return std::max(QFontMetrics(font).height(), int(std::ceil(height)));
}

QString levelName(LogLevel level) {
  return QString::fromLatin1(enumName(level).data(), qsizetype(enumName(level).size()));
}
}  // namespace

LogItem::LogItem(const LogsModel* model, QListView* view, std::function<void(const QString&)> onClickKeyword,
                 QObject* parent)
    : RowDelegate(parent), m_model(model), m_view(view), m_onClickKeyword(std::move(onClickKeyword)) {}

int LogItem::payloadHeight(const QString& key, const QString& payload, int width) const {
  // Wrapping depends on width, so a new width drops every cached height. For example, resizing the
  // viewport from 600 to 580 px lays out each row again on its next sizeHint.
  if (width != m_heightsWidth || m_heights.size() > kMaxCachedHeights) {
    m_heights.clear();
    m_heightsWidth = width;
  }
  // The key is the row's serial-based key, not its row number, so a line keeps its cached height
  // as new lines push it down the list.
  const auto it = m_heights.constFind(key);
  if (it != m_heights.constEnd()) return *it;
  const int h = wrappedHeight(payload, ui::textFont(theme::TextRole::bodyLarge), width);
  m_heights.insert(key, h);
  return h;
}

LogItem::Layout LogItem::layout(const QRect& rect, const QString& level) const {
  Layout l;
  const int width = std::max(0, rect.width() - 2 * kSide);
  const int left = rect.left() + kSide;
  // The payload gets what is left after the top margin, gap, chip and bottom margin. For a row
  // sized by sizeHint that is the wrapped height: a 96 px row gives 96-8-4-32-8 = 44.
  const int h = std::max(0, rect.height() - kTop - kGap - kChipHeight - kTop);
  l.payload = QRect(left, rect.top() + kTop, width, h);
  // QRect::bottom is top+height-1, so the +1 moves to the first pixel below the payload.
  const int y = l.payload.bottom() + 1 + kGap;
  l.chip = QRect(left, y, ui::actionChipWidth(level, ui::textFont(theme::TextRole::labelLarge)), kChipHeight);
  // The time fills from 9 px right of the chip to the payload's right edge. Its width is clamped
  // to zero when the chip reaches past that edge.
  l.time = QRect(l.chip.right() + 9, y, std::max(0, left + width - l.chip.right() - 9), kChipHeight);
  return l;
}

QSize LogItem::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return {};
  // The width comes from the viewport, or 400 px when there is no view. paint lays out with
  // option.rect, so the two widths agree only while rows span the viewport.
  const int width = std::max(0, (m_view ? m_view->viewport()->width() : 400) - 2 * kSide);
  const Log& log = m_model->row(index.row());
  const int h = payloadHeight(QString::fromStdString(m_model->keyAt(index.row())),
                              QString::fromStdString(log.payload), width);
  // The row height is the wrapped payload plus the fixed parts, for example 44 + 8+4+32+8 = 96.
  return QSize(width + 2 * kSide, kTop + h + kGap + kChipHeight + kTop);
}

void LogItem::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return;
  const Log& log = m_model->row(index.row());
  const theme::ColorScheme s = theme::colorScheme(option.widget);
  const int hoverPart = hoveredPart(index);
  const int pressPart = pressedPart(index);
  const QString payload = QString::fromStdString(log.payload);
  const QString level = levelName(log.logLevel);
  const Layout l = layout(option.rect, level);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The selection is drawn as the secondary container colour at half opacity behind the row.
  if (option.state & QStyle::State_Selected) p->fillRect(option.rect, ui::alpha(s.secondaryContainer, 128));
  p->setFont(ui::textFont(theme::TextRole::bodyLarge));
  const auto color = logLevelColor(log.logLevel);
  // Levels that have their own colour paint the payload in it; every other level uses the scheme's
  // onSurface.
  p->setPen(color ? QColor::fromRgba(*color) : s.onSurface);
  p->drawText(QRectF(l.payload), payload, payloadOption());
  ui::paintActionChip(*p, QRectF(l.chip), level, ui::textFont(theme::TextRole::labelLarge), s,
                      hoverPart == kChipPart, pressPart == kChipPart);
  p->setFont(ui::textFont(theme::TextRole::bodySmall));
  p->setPen(ui::alpha(s.onSurface, 204));
  p->drawText(l.time, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(log.dateTime));
  // The focus ring is inset 2 px on each side so its 12 px rounded corners stay inside the row.
  if (RowListView::focusRingFor(option))
    ui::paintFocusRing(*p, QRectF(option.rect).adjusted(2, 2, -2, -2), 12, s.secondary);
  p->restore();
}

int LogItem::partAt(const QModelIndex& index, const QRect& rect, QPoint pos) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return -1;
  const Log& log = m_model->row(index.row());
  const Layout l = layout(rect, levelName(log.logLevel));
  // The chip is the only part; every other point in the row gives -1.
  return l.chip.contains(pos) ? kChipPart : -1;
}

void LogItem::pressPart(const QModelIndex& index, int part) {
  if (part != kChipPart || !index.isValid() || index.row() >= m_model->rowCount()) return;
  // Only a press on the chip reaches the callback, with the level's name as it is painted on the
  // chip.
  if (m_onClickKeyword) m_onClickKeyword(levelName(m_model->row(index.row()).logLevel));
}

}  // namespace velmora::views
