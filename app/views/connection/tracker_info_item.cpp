/*
 * Paints the rows of a connection list and answers the list's questions about their parts. Each
 * row is a title, a subtitle and a sideways-scrolling strip of chain chips, with a close button at
 * the strip's end when a close callback was given. Painting, hit-testing, naming parts and
 * scrolling all go through layout(), which places everything from the row rectangle, the fonts and
 * the entry's remembered strip offset, so they agree. beginPaint() takes the time, colours and
 * fonts once for the rows of a paint, and endPaint() drops them. Shaped lines and chip widths are
 * cached and start over when their font changes or they grow past 512 entries.
 */
#include "views/connection/tracker_info_item.h"

#include <QFontMetrics>
#include <QPainter>

#include "base/clock.h"
#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "views/connection/tracker_info_text.h"
#include "views/connection/tracker_infos_model.h"
#include "widgets/chip.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views {

namespace {
// Horizontal inset on each side of the row; these vertical sizes are summed by both rowHeight()
// and layout(), which must stay in step.
constexpr int kInfoSide = 16;
constexpr int kInfoTop = 8;
constexpr int kInfoGap = 2;
constexpr int kChipGap = 8;
constexpr int kCloseSize = 28;  // a 20 px icon with 4 px around it
}  // namespace

TrackerInfoItem::TrackerInfoItem(const TrackerInfosModel* model,
                                 std::function<void(const QString&)> onClickKeyword,
                                 std::function<void(const std::string&)> onClose, QObject* parent)
    : RowDelegate(parent),
      m_model(model),
      m_onClickKeyword(std::move(onClickKeyword)),
      m_onClose(std::move(onClose)) {}

// Line heights come from QFontMetrics::height(), so a row's height follows the theme's text sizes.
TrackerInfoItem::Fonts TrackerInfoItem::Fonts::current() {
  Fonts f;
  f.title = ui::textFont(theme::TextRole::bodyLarge);
  f.subtitle = ui::textFont(theme::TextRole::bodyMedium);
  f.chip = ui::textFont(theme::TextRole::bodySmall);
  f.titleLine = QFontMetrics(f.title).height();
  f.subtitleLine = QFontMetrics(f.subtitle).height();
  f.chipLine = QFontMetrics(f.chip).height();
  return f;
}

int TrackerInfoItem::rowHeight() const {
  const Fonts f = Fonts::current();
  // The same sum layout() walks: padding, three lines with two gaps, a strip 20 px taller than a
  // chip line, padding. With line heights 24, 20 and 16 this is 8+24+2+20+2+36+8 = 100; changing
  // one side alone lets the strip spill out of the row.
  return kInfoTop + f.titleLine + kInfoGap + f.subtitleLine + kInfoGap + f.chipLine + 20 + kInfoTop;
}

TrackerInfoItem::Layout TrackerInfoItem::layout(const QRect& rect, const TrackerInfo& info) const {
  return layout(rect, info, Fonts::current());
}

TrackerInfoItem::Layout TrackerInfoItem::layout(const QRect& rect, const TrackerInfo& info,
                                                const Fonts& fonts) const {
  Layout l;
  const int left = rect.left() + kInfoSide;
  const int width = std::max(0, rect.width() - 2 * kInfoSide);
  int y = rect.top() + kInfoTop;
  l.title = QRect(left, y, width, fonts.titleLine);
  // QRect::bottom() is top + height - 1, hence the +1 before the gap.
  y = l.title.bottom() + 1 + kInfoGap;
  l.subtitle = QRect(left, y, width, fonts.subtitleLine);
  y = l.subtitle.bottom() + 1 + kInfoGap;
  const int stripHeight = fonts.chipLine + 20;
  l.strip = QRect(left, y, width, stripHeight);
  int right = l.strip.right() + 1;
  if (m_onClose) {
    // The close button sits at the strip's right end, centred vertically, and the chip view stops
    // kChipGap before it: a strip over x 16..315 puts the button at 288..315 and the view at
    // 16..279, 264 px wide.
    l.close = QRect(right - kCloseSize, y + (stripHeight - kCloseSize) / 2, kCloseSize, kCloseSize);
    right = l.close.left() - kChipGap;
  }
  l.chipView = QRect(left, y, std::max(0, right - left), stripHeight);
  // The chips in one line that scrolls sideways; a chip wider than the whole view is cut to it.
  const int chipHeight = stripHeight - 8;
  std::vector<int> widths;
  widths.reserve(info.chains.size());
  for (const auto& chain : info.chains) {
    // Each width is capped at the view so one long chain is still shown; a gap is added only
    // before the second and later chips, so widths 100 and 120 give 228.
    widths.push_back(std::min(chipWidth(QString::fromStdString(chain), fonts.chip), l.chipView.width()));
    l.chipsWidth += widths.back() + (widths.size() > 1 ? kChipGap : 0);
  }
  // The remembered offset is clamped again because the row may have widened or lost chips since it
  // was scrolled: 228 px of chips in a 200 px view keep it within 0..28.
  const int offset = std::clamp(stripOffset(info.id), 0, std::max(0, l.chipsWidth - l.chipView.width()));
  int x = left - offset;
  for (const int w : widths) {
    // Chips are 8 px shorter than the strip and centred in it, shifted left by the offset, so some
    // fall outside chipView.
    l.chips.emplace_back(x, y + (stripHeight - chipHeight) / 2, w, chipHeight);
    x += w + kChipGap;
  }
  return l;
}

bool TrackerInfoItem::scrollsSideways(const QModelIndex& index, const QRect& rect, QPoint pos) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return false;
  const Layout l = layout(rect, m_model->row(index.row()));
  // Sideways scrolling is taken only under the pointer and only when the chips overflow their
  // view.
  return l.chipView.contains(pos) && l.chipsWidth > l.chipView.width();
}

void TrackerInfoItem::scrollSideways(const QModelIndex& index, const QRect& rect, int dx) {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return;
  const TrackerInfo& info = m_model->row(index.row());
  const Layout l = layout(rect, info);
  const int offset = std::clamp(stripOffset(info.id) + dx, 0, std::max(0, l.chipsWidth - l.chipView.width()));
  // Entries come and go by the thousand: a table grown past a few screens starts again.
  if (m_stripOffsets.size() > 512) m_stripOffsets.clear();
  // A zero offset is erased so the map holds only scrolled strips; the clear above runs before
  // this write, so the strip just scrolled keeps its offset.
  if (offset == 0)
    m_stripOffsets.erase(info.id);
  else
    m_stripOffsets[info.id] = offset;
}

int TrackerInfoItem::chipWidth(const QString& label, const QFont& font) const {
  // Widths measured in another font are stale, so the cache starts over.
  if (font != m_chipFont) {
    m_chipFont = font;
    m_chipWidths.clear();
  }
  if (auto it = m_chipWidths.constFind(label); it != m_chipWidths.constEnd()) return *it;
  if (m_chipWidths.size() > 512) m_chipWidths.clear();
  // QHash::insert returns an iterator to the stored value, so the width is cached and returned in
  // one step.
  return *m_chipWidths.insert(label, ui::actionChipWidth(label, font));
}

template <class Make>
const QStaticText& TrackerInfoItem::kept(Line line, const QFont& font, const QString& text, int width,
                                         Make make) const {
  // Each Line kind has its own cache and font, so a title and a chip with the same text never
  // share an entry.
  Shaped& lines = m_shaped[static_cast<int>(line)];
  if (font != lines.font) {
    lines.font = font;
    lines.lines.clear();
  }
  // Width is part of the key: the same text in a narrower row is elided differently.
  const auto key = std::make_pair(text, width);
  if (auto it = lines.lines.constFind(key); it != lines.lines.constEnd()) return *it;
  // The rows in view change slowly; a table grown past a few screens starts again.
  if (lines.lines.size() > 512) lines.lines.clear();
  // The returned reference points into this cache, which a later call may clear, so callers use it
  // before asking for another line.
  return *lines.lines.insert(key, make());
}

const QStaticText& TrackerInfoItem::shaped(Line line, const QString& text, const QFont& font,
                                           int width) const {
  return kept(line, font, text, width, [&] {
    QStaticText shaped(text);
    shaped.setTextFormat(Qt::PlainText);
    shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    shaped.prepare(QTransform(), font);
    // Shaped once to draw is also shaped once to measure; only a line too long is shaped again.
    if (qRound(shaped.size().width()) > width) {
      shaped.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
      shaped.prepare(QTransform(), font);
    }
    return shaped;
  });
}

const QStaticText& TrackerInfoItem::chipLabel(const QString& label, const QFont& font, int width) const {
  return kept(Line::chip, font, label, width, [&] { return ui::actionChipLabel(label, font, width); });
}

TrackerInfoItem::Frame TrackerInfoItem::Frame::take(const QWidget* view) {
  // Ages are differences of instants: against UTC, no row converts a local time.
  return Frame{Clock::nowLocal().toUtc(), theme::colorScheme(view), Fonts::current()};
}

void TrackerInfoItem::beginPaint(const QWidget* view) {
  // Every row painted until endPaint() shares this frame, so all ages on screen count from one
  // instant.
  m_frame = Frame::take(view);
}

QSize TrackerInfoItem::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The index is ignored, so every row has the same height.
  return QSize(option.rect.width(), rowHeight());
}

void TrackerInfoItem::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return;
  // Painted outside the list's own pass (a picture of a row): what the rows share is taken here.
  std::optional<Frame> own;
  // Without a frame from beginPaint() the row takes its own, for this call only.
  if (!m_frame) own = Frame::take(option.widget);
  const Frame& frame = m_frame ? *m_frame : *own;
  const TrackerInfo& info = m_model->row(index.row());
  const theme::ColorScheme& s = frame.scheme;
  const Fonts& fonts = frame.fonts;
  const bool hovered = option.state & QStyle::State_MouseOver;
  // A part below 0 means the row itself; the row's state layer shows only then, while a hovered or
  // pressed chip or close button shows its own.
  const int hoverPart = hoveredPart(index);
  const int pressPart = pressedPart(index);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QColor layer =
      ui::stateLayer(Qt::transparent, s.onSurface, hovered && hoverPart < 0, pressPart == -1);
  if (layer.alpha() > 0) p->fillRect(option.rect, layer);
  // Selection is laid over the state layer at about half opacity (alpha 128 of 255).
  if (option.state & QStyle::State_Selected) p->fillRect(option.rect, ui::alpha(s.secondaryContainer, 128));
  const Layout l = layout(option.rect, info, fonts);
  // A line's text box centred in its rectangle, as a single-line AlignVCenter places it.
  auto top = [](const QRect& r, int lineHeight) { return r.top() + (r.height() - lineHeight) / 2; };
  p->setFont(fonts.title);
  p->setPen(s.onSurface);
  p->drawStaticText(QPoint(l.title.left(), top(l.title, fonts.titleLine)),
                    shaped(Line::title, trackerTitle(info), fonts.title, l.title.width()));
  // Ages are in minutes and traffic moves on few rows: most subtitles are kept too.
  p->setFont(fonts.subtitle);
  p->setPen(s.onSurfaceVariant);
  p->drawStaticText(
      QPoint(l.subtitle.left(), top(l.subtitle, fonts.subtitleLine)),
      shaped(Line::subtitle, trackerSubtitle(info, frame.now), fonts.subtitle, l.subtitle.width()));
  p->save();
  // The clip cuts chips partly scrolled out or cut to the view; chips wholly outside are skipped.
  p->setClipRect(l.chipView);
  for (std::size_t i = 0; i < l.chips.size(); ++i) {
    if (!l.chips[i].intersects(l.chipView)) continue;
    // Chip i is chain i, as layout() builds one rect per chain in order, so hover and press
    // indexes match partAt()'s part numbers.
    ui::paintActionChip(*p, QRectF(l.chips[i]),
                        chipLabel(QString::fromStdString(info.chains[i]), fonts.chip, l.chips[i].width()),
                        fonts.chip, s, hoverPart == int(i), pressPart == int(i));
  }
  p->restore();
  if (!l.close.isEmpty()) {
    const QColor closeLayer =
        ui::stateLayer(Qt::transparent, s.onSurfaceVariant, hoverPart == kClosePart, pressPart == kClosePart);
    if (closeLayer.alpha() > 0) {
      p->setPen(Qt::NoPen);
      p->setBrush(closeLayer);
      // The circle behind the icon shows only while the close button is hovered or pressed.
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
  const Layout l = layout(rect, m_model->row(index.row()));
  // The close button is tested first; chips answer only over their visible part, so a piece
  // scrolled out of the view never does.
  if (!l.close.isEmpty() && l.close.contains(pos)) return kClosePart;
  for (std::size_t i = 0; i < l.chips.size(); ++i)
    if (l.chips[i].intersected(l.chipView).contains(pos)) return int(i);
  return -1;
}

QList<RowDelegate::NamedPart> TrackerInfoItem::namedParts(const QModelIndex& index, const QRect& rect) const {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return {};
  const TrackerInfo& info = m_model->row(index.row());
  const Layout l = layout(rect, info);
  // Chips wholly out of view are left out and the rest are given by their visible part, matching
  // what partAt() hits.
  QList<NamedPart> out;
  // The chips in view (every chain is also in the entry's detail).
  for (std::size_t i = 0; i < l.chips.size(); ++i)
    if (const QRect shown = l.chips[i].intersected(l.chipView); !shown.isEmpty())
      out.append({int(i), QString::fromStdString(info.chains[i]), shown});
  if (!l.close.isEmpty()) out.append({kClosePart, appLocalizations().closeConnection(), l.close});
  return out;
}

void TrackerInfoItem::pressPart(const QModelIndex& index, int part) {
  if (!index.isValid() || index.row() >= m_model->rowCount()) return;
  const TrackerInfo& info = m_model->row(index.row());
  if (part == kClosePart) {
    // Close goes by entry id; without a callback layout() gives no close button, so partAt() never
    // returns this part.
    if (m_onClose) m_onClose(info.id);
    return;
  }
  // Any other part number, including -1 or one past the chains, does nothing.
  if (part >= 0 && part < int(info.chains.size()) && m_onClickKeyword)
    m_onClickKeyword(QString::fromStdString(info.chains[std::size_t(part)]));
}

}  // namespace velmora::views
