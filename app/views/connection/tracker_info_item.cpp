#include "views/connection/tracker_info_item.h"

#include <QFontMetrics>
#include <QPainter>

#include "base/clock.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "views/connection/tracker_info_text.h"
#include "views/connection/tracker_infos_model.h"
#include "widgets/chip.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views {

namespace {
constexpr int kInfoSide = 16;
constexpr int kInfoTop = 8;
constexpr int kInfoGap = 2;
constexpr int kChipGap = 8;
constexpr int kCloseSize = 28;  // a 20 px icon with 4 px around it

int lineHeight(theme::TextRole role) {
  return QFontMetrics(ui::textFont(role)).height();
}
}  // namespace

TrackerInfoItem::TrackerInfoItem(const TrackerInfosModel* model,
                                 std::function<void(const QString&)> onClickKeyword,
                                 std::function<void(const std::string&)> onClose, QObject* parent)
    : RowDelegate(parent),
      m_model(model),
      m_onClickKeyword(std::move(onClickKeyword)),
      m_onClose(std::move(onClose)) {}

int TrackerInfoItem::rowHeight() const {
  return kInfoTop + lineHeight(theme::TextRole::bodyLarge) + kInfoGap +
         lineHeight(theme::TextRole::bodyMedium) + kInfoGap + lineHeight(theme::TextRole::bodySmall) + 20 +
         kInfoTop;
}

TrackerInfoItem::Layout TrackerInfoItem::layout(const QRect& rect,
                                                const std::vector<std::string>& chains) const {
  Layout l;
  const int left = rect.left() + kInfoSide;
  const int width = std::max(0, rect.width() - 2 * kInfoSide);
  int y = rect.top() + kInfoTop;
  l.title = QRect(left, y, width, lineHeight(theme::TextRole::bodyLarge));
  y = l.title.bottom() + 1 + kInfoGap;
  l.subtitle = QRect(left, y, width, lineHeight(theme::TextRole::bodyMedium));
  y = l.subtitle.bottom() + 1 + kInfoGap;
  const int stripHeight = lineHeight(theme::TextRole::bodySmall) + 20;
  l.strip = QRect(left, y, width, stripHeight);
  int right = l.strip.right() + 1;
  if (m_onClose) {
    l.close = QRect(right - kCloseSize, y + (stripHeight - kCloseSize) / 2, kCloseSize, kCloseSize);
    right = l.close.left() - kChipGap;
  }
  // The chips in one line; the strip shows those that fit (every chain is in the detail).
  const QFont font = ui::textFont(theme::TextRole::bodySmall);
  const int chipHeight = stripHeight - 8;
  int x = left;
  for (const auto& chain : chains) {
    const int w = chipWidth(QString::fromStdString(chain), font);
    if (x >= right) break;
    const int shown = std::min(w, right - x);
    if (shown < 40 && shown < w) break;
    l.chips.emplace_back(x, y + (stripHeight - chipHeight) / 2, shown, chipHeight);
    x += shown + kChipGap;
  }
  return l;
}

int TrackerInfoItem::chipWidth(const QString& label, const QFont& font) const {
  if (font != m_chipFont) {
    m_chipFont = font;
    m_chipWidths.clear();
  }
  if (auto it = m_chipWidths.constFind(label); it != m_chipWidths.constEnd()) return *it;
  if (m_chipWidths.size() > 512) m_chipWidths.clear();
  return *m_chipWidths.insert(label, ui::actionChipWidth(label, font));
}

const QStaticText& TrackerInfoItem::shaped(const QString& text, const QFont& font, int width) const {
  // One table for every font: the key names the font.
  const QString key = text + QLatin1Char('\x1f') + QString::number(width) + QLatin1Char('\x1f') + font.key();
  if (auto it = m_shaped.constFind(key); it != m_shaped.constEnd()) return *it;
  // The rows in view change slowly; a table grown past a few screens starts again.
  if (m_shaped.size() > 512) m_shaped.clear();
  QStaticText line(text);
  line.setTextFormat(Qt::PlainText);
  line.setPerformanceHint(QStaticText::AggressiveCaching);
  line.prepare(QTransform(), font);
  // Shaped once to draw is also shaped once to measure; only a line too long is shaped again.
  if (qRound(line.size().width()) > width) {
    line.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    line.prepare(QTransform(), font);
  }
  return *m_shaped.insert(key, line);
}

void TrackerInfoItem::beginPaint() {
  // Ages are differences of instants: against UTC, no row converts a local time.
  m_now = Clock::nowLocal().toUtc();
}

QSize TrackerInfoItem::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), rowHeight());
}

void TrackerInfoItem::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return;
  const TrackerInfo& info = m_model->row(index.row());
  const theme::ColorScheme s = theme::colorScheme(option.widget);
  const bool hovered = option.state & QStyle::State_MouseOver;
  const int hoverPart = hoveredPart(index);
  const int pressPart = pressedPart(index);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QColor layer =
      ui::stateLayer(Qt::transparent, s.onSurface, hovered && hoverPart < 0, pressPart == -1);
  if (layer.alpha() > 0) p->fillRect(option.rect, layer);
  if (option.state & QStyle::State_Selected) p->fillRect(option.rect, ui::alpha(s.secondaryContainer, 128));
  const Layout l = layout(option.rect, info.chains);
  // A line's text box centred in its rectangle, as a single-line AlignVCenter places it.
  auto top = [](const QRect& r, const QFont& font) {
    return r.top() + (r.height() - QFontMetrics(font).height()) / 2;
  };
  const QFont title = ui::textFont(theme::TextRole::bodyLarge);
  p->setFont(title);
  p->setPen(s.onSurface);
  p->drawStaticText(QPoint(l.title.left(), top(l.title, title)),
                    shaped(trackerTitle(info), title, l.title.width()));
  // Ages are in minutes and traffic moves on few rows: most subtitles are kept too.
  const QFont sub = ui::textFont(theme::TextRole::bodyMedium);
  p->setFont(sub);
  p->setPen(s.onSurfaceVariant);
  p->drawStaticText(QPoint(l.subtitle.left(), top(l.subtitle, sub)),
                    shaped(trackerSubtitle(info, m_now), sub, l.subtitle.width()));
  const QFont chipFont = ui::textFont(theme::TextRole::bodySmall);
  for (std::size_t i = 0; i < l.chips.size(); ++i)
    ui::paintActionChip(*p, QRectF(l.chips[i]), QString::fromStdString(info.chains[i]), chipFont, s,
                        hoverPart == int(i), pressPart == int(i));
  if (!l.close.isEmpty()) {
    const QColor closeLayer =
        ui::stateLayer(Qt::transparent, s.onSurfaceVariant, hoverPart == kClosePart, pressPart == kClosePart);
    if (closeLayer.alpha() > 0) {
      p->setPen(Qt::NoPen);
      p->setBrush(closeLayer);
      p->drawEllipse(QRectF(l.close));
    }
    theme::drawIcon(*p, QRectF(l.close), "block", s.onSurfaceVariant, 20);
  }
  if (RowListView::focusRingFor(option))
    ui::paintFocusRing(*p, QRectF(option.rect).adjusted(2, 2, -2, -2), 12, s.secondary);
  p->restore();
}

int TrackerInfoItem::partAt(const QModelIndex& index, const QRect& rect, QPoint pos) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return -1;
  const Layout l = layout(rect, m_model->row(index.row()).chains);
  if (!l.close.isEmpty() && l.close.contains(pos)) return kClosePart;
  for (std::size_t i = 0; i < l.chips.size(); ++i)
    if (l.chips[i].contains(pos)) return int(i);
  return -1;
}

void TrackerInfoItem::pressPart(const QModelIndex& index, int part) {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return;
  const TrackerInfo& info = m_model->row(index.row());
  if (part == kClosePart) {
    if (m_onClose) m_onClose(info.id);
    return;
  }
  if (part >= 0 && part < int(info.chains.size()) && m_onClickKeyword)
    m_onClickKeyword(QString::fromStdString(info.chains[std::size_t(part)]));
}

}  // namespace velmora::views
