/*
 * A scroll area that paints proxy cards itself, and in list mode group headers, instead of using
 * child widgets. setModel swaps in a new model and relayout flattens it into m_targets, one
 * rectangle per header or card in content coordinates. Hit testing, painting, keyboard focus and
 * accessibility all address items by their index in that vector, and the binary searches expect it
 * ordered by position. Card texts are prepared step by step within time slices: a freshly shown
 * area holds its first frame until visible cards have their texts, asking timer turns for the
 * rest. Animations for scrolling, the test spinner, fold chevrons, header entrances and delay
 * swaps each repaint the viewport, and presses go out through optional callbacks, each skipped
 * while unset.
 */
#include "views/proxies/proxy_items_area.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/fade_box.h"
#include "widgets/motion.h"
#include "widgets/retranslate.h"
#include "widgets/scroll.h"
#include "widgets/target_icon.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::proxies {

void installItemsAccessibility();

namespace {
QString areaText(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

ProxyItemsArea::ProxyItemsArea(Mode mode, QWidget* parent) : QAbstractScrollArea(parent), m_mode(mode) {
  installItemsAccessibility();
  setObjectName(mode == Mode::grid ? QStringLiteral("proxyGrid") : QStringLiteral("proxyList"));
  ui::bindTexts(this, [this] {
    setAccessibleName(m_mode == Mode::grid ? appLocalizations().proxies() : appLocalizations().proxyGroup());
  });
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  ui::CommonScrollBar::attach(this, mode == Mode::list, mode == Mode::list);
  verticalScrollBar()->setSingleStep(48);
  // Each animated value is rounded to a whole pixel and set on the scroll bar, so animated
  // scrolling reaches scrollContentsBy just like a user scroll.
  m_scroll.setEasingCurve(ui::curves::easeIn());
  connect(&m_scroll, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { verticalScrollBar()->setValue(int(std::lround(v.toDouble()))); });
  // m_spin loops from 0 to 360 once a second without end; paintEvent starts and stops it, and
  // cardContent reads its current value as the angle of a running test's ring.
  m_spin.setStartValue(0.0);
  m_spin.setEndValue(360.0);
  m_spin.setDuration(1000);
  m_spin.setLoopCount(-1);
  connect(&m_spin, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });
}

ProxyItemsArea::~ProxyItemsArea() = default;

void ProxyItemsArea::replaceGroups(ShownGroups groups) {
  // Only for groups equal to the shown ones, checked by the assert in debug builds: no relayout,
  // fold turn or focus reset happens, just a repaint that reads delays and selection afresh from
  // the store.
  Q_ASSERT(groups == m_model.groups);
  m_model.groups = std::move(groups);
  viewport()->update();
}

void ProxyItemsArea::setModel(Model model) {
  // After the swap, `model` holds the old model, which turnFolds compares against.
  std::swap(m_model, model);
  turnFolds(model);
  // Hover and press are target indices, which the new layout can give to different items, so both
  // are dropped. Focus is kept by relayout when its index is still in range.
  m_hover = m_pressed = -1;
  relayout();
  // Accessible children are target indices too, so screen readers are told the whole set was
  // reordered.
  if (QAccessible::isActive()) {
    QAccessibleEvent reset(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reset);
  }
}

// The chevron of a group that stays shown turns when the group is folded or unfolded; a
// running turn reverses where it stands.
void ProxyItemsArea::turnFolds(const Model& before) {
  // Grid areas have no headers and therefore no chevrons.
  if (m_mode != Mode::list) return;
  // The views point into the strings of `before`, which outlives this loop.
  std::unordered_set<std::string_view> shown;
  for (const Group& g : before.groups) shown.insert(g.name);
  for (const Group& g : m_model.groups) {
    const bool unfolded = m_model.unfolded.contains(g.name);
    // Groups new to this model, and groups whose fold state did not change, get no turn.
    if (!shown.count(g.name) || before.unfolded.contains(g.name) == unfolded) continue;
    // One animation per group name, kept in m_foldTurns and reused for every later fold of that
    // name.
    std::unique_ptr<QVariantAnimation>& turn = m_foldTurns[g.name];
    if (!turn) {
      turn = std::make_unique<QVariantAnimation>();
      turn->setStartValue(0.0);
      turn->setEndValue(1.0);
      connect(turn.get(), &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
      connect(turn.get(), &QAbstractAnimation::finished, viewport(), qOverload<>(&QWidget::update));
    }
    // Unfolding runs towards 1 and folding towards 0; headerContent reads the value as the
    // chevron's turn.
    ui::motion::run(turn.get(), kFoldTurnMs,
                    unfolded ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
  }
}

QVariantAnimation* ProxyItemsArea::foldTurn(const std::string& group) const {
  const auto it = m_foldTurns.find(group);
  // A stopped turn counts as none, so headerContent falls back to 1 for unfolded and 0 for folded.
  if (it == m_foldTurns.end() || it->second->state() == QAbstractAnimation::Stopped) return nullptr;
  return it->second.get();
}

void ProxyItemsArea::relayout() {
  const TextHeights h = currentTextHeights();
  m_itemHeight = getItemHeight(m_model.cardType, h);
  m_headerHeight = listHeaderHeight(h);
  // Column width is (viewport width − 2·kPadding − (columns−1)·kCardGap) / columns, with the width
  // clamped at 0; a columns value below 1 counts as 1.
  const int columns = std::max(1, m_model.columns);
  const double width = std::max(0.0, double(viewport()->width()) - 2 * kPadding);
  const double cardWidth = std::max(0.0, (width - (columns - 1) * kCardGap) / columns);
  // Focus is kept by index, not by item: after a rebuild it may rest on a different card. It falls
  // back to the first target when out of range, and to -1 when there are none.
  const int keepFocus = m_focus;
  m_targets.clear();
  // -1 marks groups with no header target, or with no card targets because they are folded or
  // empty; headerTarget and cardTarget return -1 for them.
  m_headerTargets.assign(m_model.groups.size(), -1);
  m_firstCardTargets.assign(m_model.groups.size(), -1);
  auto addRow = [&](int group, int first, int count, double top) {
    // The index of a group's first card is stored; cardTarget adds the member number to it, which
    // relies on a group's cards being pushed contiguously in member order.
    if (first == 0) m_firstCardTargets[std::size_t(group)] = int(m_targets.size());
    for (int c = 0; c < count; ++c)
      m_targets.push_back({Target::Kind::card, group, first + c,
                           QRectF(kPadding + c * (cardWidth + kCardGap), top, cardWidth, m_itemHeight)});
  };
  if (m_mode == Mode::grid) {
    // Grid mode shows only the first group's members and has no list layout, so the header state
    // and pinned header stay off.
    m_layout = {};
    double y = kPadding;
    if (!m_model.groups.empty()) {
      const int members = int(m_model.groups.front().all.size());
      m_targets.reserve(std::size_t(members));
      // Members are cut into rows of `columns`: 5 members in 2 columns give rows starting at 0, 2
      // and 4, holding 2, 2 and 1 cards.
      for (int first = 0; first < members; first += columns) {
        if (first > 0) y += kCardGap;
        addRow(0, first, std::min(columns, members - first), y);
        y += m_itemHeight;
      }
    }
    // Height is padding + rows·item height + (rows−1)·gap + padding; with no group it is just the
    // two paddings.
    m_contentHeight = y + kPadding;
  } else {
    // List entry tops are relative to the content, so kPadding is added to each; headers span the
    // whole inner width.
    m_layout = buildListLayout(m_model.groups, m_model.unfolded, columns, m_headerHeight, m_itemHeight);
    for (const ListEntry& e : m_layout.entries) {
      if (e.kind == ListEntry::Kind::header) {
        m_headerTargets[std::size_t(e.group)] = int(m_targets.size());
        m_targets.push_back(
            {Target::Kind::header, e.group, 0, QRectF(kPadding, kPadding + e.top, width, e.height)});
      } else if (e.kind == ListEntry::Kind::row) {
        addRow(e.group, e.firstMember, e.count, kPadding + e.top);
      }
    }
    m_contentHeight = m_layout.height + 2 * kPadding;
  }
  m_focus = keepFocus < int(m_targets.size()) ? keepFocus : (m_targets.empty() ? -1 : 0);
  // The scroll range is settled before the header state, which reads the scroll offset that a
  // shrinking range may have just clamped.
  updateScrollRange();
  recomputeHeaderState();
  viewport()->update();
}

void ProxyItemsArea::updateScrollRange() {
  // The range ends where the content's bottom meets the viewport's bottom, rounded up, and is 0
  // when everything fits.
  const int max = std::max(0, int(std::ceil(m_contentHeight - viewport()->height())));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, max);
  // A pending jump target is applied as far as the range allows and kept until it is reachable:
  // with 900 wanted and a maximum of 600 the bar goes to 600 and waits; once the maximum reaches
  // 1000 it goes to 900 and the target is cleared.
  if (m_wanted) {
    const double wanted = *m_wanted;
    if (wanted <= max) m_wanted.reset();
    verticalScrollBar()->setValue(int(std::lround(std::min(wanted, double(max)))));
  }
}

double ProxyItemsArea::scrollOffset() const {
  return verticalScrollBar()->value();
}
double ProxyItemsArea::maxScroll() const {
  return verticalScrollBar()->maximum();
}
double ProxyItemsArea::viewportHeight() const {
  return viewport()->height();
}

void ProxyItemsArea::jumpTo(double offset) {
  // A running scroll animation would overwrite the jump on its next value, so it is stopped first.
  m_scroll.stop();
  // Before the first layout the range may still be too short: the position is taken up again
  // once the area has its size.
  m_wanted = offset > maxScroll() ? std::optional<double>(offset) : std::nullopt;
  verticalScrollBar()->setValue(int(std::lround(std::clamp(offset, 0.0, maxScroll()))));
}

void ProxyItemsArea::animateTo(double offset, int ms) {
  m_scroll.stop();
  m_scroll.setStartValue(scrollOffset());
  // The end is clamped to the range as it stands now; the animation does not follow later changes
  // of the range.
  m_scroll.setEndValue(std::clamp(offset, 0.0, maxScroll()));
  ui::motion::run(&m_scroll, ms);
}

void ProxyItemsArea::recomputeHeaderState() {
  if (m_mode != Mode::list) return;
  // proxies::headerState works out from the header offsets and the scroll offset which group's
  // header is pinned and how far it is pushed up.
  const HeaderState next = proxies::headerState(m_layout.headerOffsets, scrollOffset(), m_headerHeight);
  // m_hasHeaderState makes the first call store a state and repaint, even when the result equals
  // the default state.
  if (m_hasHeaderState && m_headerState == next) return;
  m_hasHeaderState = true;
  m_headerState.offset = next.offset;
  m_headerState.currentIndex = next.currentIndex;
  viewport()->update();
}

int ProxyItemsArea::pinnedGroup() const {
  if (m_mode != Mode::list || !m_hasHeaderState || m_model.groups.empty()) return -1;
  int index = m_headerState.currentIndex;
  // A current index past the shown groups falls back to the first group.
  if (index >= int(m_model.groups.size())) index = 0;
  return index;
}

QRectF ProxyItemsArea::pinnedHeaderRect() const {
  const int group = pinnedGroup();
  if (group < 0) return {};
  // The pinned header sits at the top padding of the viewport, moved up by the header state's
  // offset; callers test for the empty rectangle returned when no group is pinned.
  return QRectF(kPadding, kPadding - m_headerState.offset, viewport()->width() - 2 * kPadding,
                m_headerHeight);
}

QRectF ProxyItemsArea::itemRect(int target) const {
  if (target < 0 || target >= int(m_targets.size())) return {};
  // Converts content coordinates to viewport coordinates; an out-of-range index gives an empty
  // rectangle.
  return m_targets[std::size_t(target)].rect.translated(0, -scrollOffset());
}

int ProxyItemsArea::headerTarget(int group) const {
  return group >= 0 && group < int(m_headerTargets.size()) ? m_headerTargets[std::size_t(group)] : -1;
}

int ProxyItemsArea::cardTarget(int group, int member) const {
  if (group < 0 || group >= int(m_firstCardTargets.size())) return -1;
  const int first = m_firstCardTargets[std::size_t(group)];
  if (first < 0 || member < 0 || member >= int(m_model.groups[std::size_t(group)].all.size())) return -1;
  // With a group's first card at target 7, member 3 is target 10; a folded group or an
  // out-of-range member gives -1.
  return first + member;
}

int ProxyItemsArea::targetAt(QPointF pos, Part* part) const {
  auto partOf = [&](int target, const QRectF& rect) {
    if (!part) return;
    const Target& t = m_targets[std::size_t(target)];
    *part = Part::body;
    if (t.kind == Target::Kind::card) {
      // The bolt and the delay text run a test; the ring of a running one is the card itself.
      const CardContent c = cardContent(t.group, t.member);
      // The delay area accepts presses up to 4 pixels outside its rectangle, and none while that
      // card's test runs.
      if (!isTargetTesting(target) &&
          cardDelayRect(rect, c, currentTextHeights()).adjusted(-4, -4, 4, 4).contains(pos))
        *part = Part::delay;
    } else {
      const HeaderParts parts = headerParts(rect, headerContent(t.group));
      if (parts.fold.contains(pos))
        *part = Part::fold;
      else if (parts.locate.contains(pos))
        *part = Part::locate;
      else if (parts.delay.contains(pos))
        *part = Part::headerDelay;
    }
  };
  // A point that hits nothing reports Part::none.
  if (part) *part = Part::none;
  const QRectF pinned = pinnedHeaderRect();
  // The strip from the top down to the pinned header's bottom plus one gap belongs to the pinned
  // header: points there never reach the cards scrolled beneath it, and points outside the header
  // itself hit nothing.
  if (!pinned.isEmpty() && pos.y() < pinned.bottom() + kCardGap) {
    if (!pinned.contains(pos)) return -1;
    const int target = headerTarget(pinnedGroup());
    if (target >= 0) partOf(target, pinned);
    return target;
  }
  const double y = pos.y() + scrollOffset();
  // Finds the first target whose bottom is at or below the point; the scan that follows goes on
  // while tops are still above it, because every card of a row shares the same top.
  auto it = std::lower_bound(m_targets.begin(), m_targets.end(), y,
                             [](const Target& t, double v) { return t.rect.bottom() < v; });
  for (; it != m_targets.end() && it->rect.top() <= y; ++it) {
    const QRectF rect = it->rect.translated(0, -scrollOffset());
    if (rect.contains(pos)) {
      const int target = int(it - m_targets.begin());
      partOf(target, rect);
      return target;
    }
  }
  return -1;
}

CardContent ProxyItemsArea::cardContent(int group, int member) const {
  // Everything is read from the store on each call, so delays and selection shown are current at
  // paint time and nothing is cached here.
  const Store& store = globalState().store();
  const Group& g = m_model.groups[std::size_t(group)];
  const Proxy& proxy = g.all[std::size_t(member)];
  CardContent c;
  c.name = areaText(proxy.name);
  c.type = areaText(proxy.type);
  c.cardType = m_model.cardType;
  // The description is looked up only for expanded cards.
  if (c.cardType == ProxyCardType::expand) c.desc = areaText(sel::getProxyDesc(store, proxy));
  c.delay = sel::getDelay(store, proxy.name, g.testUrl);
  // `selected` marks the proxy the group uses now. `pinned` holds only for groups where
  // isComputedSelected holds and whose stored pick names this proxy, the same pick that nextPick
  // releases.
  c.selected = sel::getSelectedProxyName(store, g.name) == proxy.name;
  c.pinned = isComputedSelected(g.type) && sel::getProxyName(store, g.name) == proxy.name;
  c.spinAngle = m_spin.currentValue().toDouble();
  return c;
}

HeaderContent ProxyItemsArea::headerContent(int group) const {
  const Group& g = m_model.groups[std::size_t(group)];
  HeaderContent c;
  c.name = areaText(g.name);
  c.type = areaText(std::string(enumName(g.type)));
  c.selected = areaText(sel::getSelectedProxyName(globalState().store(), g.name).value_or(std::string()));
  c.icon = areaText(g.icon);
  if (m_model.iconStyle != ProxiesIconStyle::none) c.iconImage = groupIcon(c.icon);
  c.iconStyle = m_model.iconStyle;
  c.unfolded = m_model.unfolded.contains(g.name);
  // The chevron rests at 1 when unfolded and at 0 when folded, unless its fold turn is running.
  c.foldTurn = c.unfolded ? 1 : 0;
  if (const QVariantAnimation* turn = foldTurn(g.name)) c.foldTurn = turn->currentValue().toDouble();
  return c;
}

QImage ProxyItemsArea::groupIcon(const QString& src) const {
  // Groups without an icon source get an empty image, and no icon widget is made for them.
  if (src.isEmpty()) return {};
  ui::CommonTargetIcon* icon = m_icons.value(src);
  if (!icon) {
    // One hidden icon widget per source string, owned by the area and kept in m_icons for its
    // lifetime. const_cast is needed because this is reached from const painting code.
    icon = new ui::CommonTargetIcon(src, 48, const_cast<ProxyItemsArea*>(this));
    icon->hide();
    connect(icon, &ui::CommonTargetIcon::imageChanged, viewport(), [this] { viewport()->update(); });
    m_icons.insert(src, icon);
  }
  return icon->image();
}

ItemInteraction ProxyItemsArea::interaction(int target) const {
  ItemInteraction st;
  st.hovered = target == m_hover;
  st.pressed = target == m_pressed;
  // The focus ring shows only when focus came from the keyboard and the area holds focus; mouse
  // presses clear m_keyboardFocus.
  st.focused = target == m_focus && m_keyboardFocus && hasFocus();
  return st;
}

void ProxyItemsArea::paintTarget(QPainter& p, int target, const QRectF& rect,
                                 const theme::ColorScheme& scheme, const TextHeights& h,
                                 bool& running) const {
  const Target& t = m_targets[std::size_t(target)];
  if (t.kind == Target::Kind::card) {
    CardContent c = cardContent(t.group, t.member);
    // Cards whose texts are not ready within the slice are painted without them; textsInSlice
    // marks the slice as missing so that a turn of its own follows.
    c.withTexts = textsInSlice(c, rect, h);
    // `running` collects, over one paint, whether any painted card shows a running test;
    // paintEvent uses it to start or stop the spinner.
    running = running || delayLook(c.delay) == DelayLook::running;
    const DelaySwap swap = delaySwapFor(c, m_model.groups[std::size_t(t.group)].testUrl);
    paintCard(p, rect, c, interaction(target), scheme, h, &swap);
  } else {
    paintHeader(p, rect, headerContent(t.group), interaction(target), scheme);
  }
}

ProxyItemsArea::TextSlices& ProxyItemsArea::textSlices() {
  // One set of slice durations (hold, perTurn, otherPaint), shared by every area as a
  // function-local static.
  static TextSlices slices;
  return slices;
}

bool ProxyItemsArea::cardTextsReady(int target) const {
  if (target < 0 || target >= int(m_targets.size())) return false;
  const Target& t = m_targets[std::size_t(target)];
  return t.kind == Target::Kind::card &&
         proxies::cardTextsReady(t.rect, cardContent(t.group, t.member), currentTextHeights());
}

bool ProxyItemsArea::textsInSlice(const CardContent& c, const QRectF& rect, const TextHeights& h) const {
  // Each pass makes one preparation step. The slice must allow at least atLeast steps, and after
  // those it ends once the deadline has passed.
  while (!proxies::cardTextsReady(rect, c, h)) {
    // Loading a font for another script takes up to about 10 ms: within a slice already begun
    // that has less left, it waits for a turn of its own.
    if (m_textSlice.taken >= std::max(1, m_textSlice.atLeast) &&
        m_textSlice.until.remainingTimeAsDuration() < std::chrono::milliseconds(10) &&
        cardTextsNextStepLoadsFont(rect, c, h))
      m_textSlice.until = QDeadlineTimer(0);
    // A slice given up leaves `missing` set, so paintEvent or the held turn asks for another turn.
    if (m_textSlice.taken >= m_textSlice.atLeast && m_textSlice.until.hasExpired()) {
      m_textSlice.missing = true;
      return false;
    }
    ++m_textSlice.taken;
    // When a step reports that no more can be done, the loop stops and the card counts as ready,
    // so it is painted with what it has.
    if (!prepareCardTextsStep(rect, c, h, m_glyphs.format, m_glyphs.dpr)) break;
  }
  return true;
}

void ProxyItemsArea::paintEvent(QPaintEvent*) {
  // The paint counter stamps each delay view seen in this paint; views left with an older stamp
  // are erased at the end.
  ++m_paints;
  QPainter p(viewport());
  const theme::ColorScheme scheme = theme::colorScheme(this);
  const TextHeights h = currentTextHeights();
  // Every paint starts a fresh slice. A paint asked for by askTextTurn gets the longer perTurn
  // budget and at least one step; any other paint gets otherPaint and may take none.
  m_textSlice = TextSlice();
  // A turn of its own goes on with the texts; any other paint (the one that shows a page just
  // built, a hover) only as long as its own slice allows.
  const bool textTurn = std::exchange(m_textTurnDue, false);
  m_textSlice.until = QDeadlineTimer(textTurn ? textSlices().perTurn : textSlices().otherPaint);
  m_textSlice.atLeast = textTurn ? 1 : 0;
  m_glyphs.dpr = viewport()->devicePixelRatioF();
  // Glyphs are kept per pixel format: made in the format this paint lands in.
  if (const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
      target && target->devType() == QInternal::Image)
    m_glyphs.format = static_cast<const QImage*>(target)->format();
  // Come into view: nothing is drawn until every card in view has its texts, made within this
  // paint's slice and then by turns of their own without a frame, so that no frame shows a card
  // without its name.
  if (m_holdUntil && !cardTextsInView() && !m_holdUntil->hasExpired()) {
    m_turnAfterFrame = true;
    askTextTurn();
    return;
  }
  m_holdUntil.reset();
  const double top = scrollOffset();
  const double bottom = top + viewport()->height();
  bool running = false;
  // Only targets from the first one reaching the viewport's top down to the last one starting
  // above its bottom are painted.
  for (auto it = firstInView(); it != m_targets.end() && it->rect.top() <= bottom; ++it) {
    const QRectF rect = it->rect.translated(0, -top);
    if (m_mode == Mode::list && it->kind == Target::Kind::header) {
      // The header's entrance: faded and scaled about its centre while it runs.
      const QVariantAnimation* enter = enterHeader(it->group);
      if (enter && enter->state() != QAbstractAnimation::Stopped) {
        const auto [opacity, scale] = ui::FadeScaleEnterBox::transition(enter->currentValue().toDouble());
        p.save();
        p.setOpacity(opacity);
        p.translate(rect.center());
        p.scale(scale, scale);
        p.translate(-rect.center());
        paintTarget(p, int(it - m_targets.cbegin()), rect, scheme, h, running);
        p.restore();
        continue;
      }
    }
    paintTarget(p, int(it - m_targets.cbegin()), rect, scheme, h, running);
  }
  const QRectF pinned = pinnedHeaderRect();
  if (!pinned.isEmpty()) {
    // The pinned header is drawn last, over the cards, on a band of surface colour that covers the
    // top padding, the header and one gap below it, so cards scrolling underneath are hidden.
    p.fillRect(QRectF(0, pinned.top() - kPadding, viewport()->width(), kPadding + m_headerHeight + kCardGap),
               scheme.surface);
    paintTarget(p, headerTarget(pinnedGroup()), pinned, scheme, h, running);
  }
  // Delay views out of sight are forgotten: a card that comes back shows its delay as it is.
  for (auto it = m_delayShown.begin(); it != m_delayShown.end();)
    it = it.value()->paint == m_paints ? std::next(it) : m_delayShown.erase(it);
  if (m_textSlice.missing) askTextTurn();
  // The spinner runs only while a painted card shows a running test and motion is not scaled to
  // zero.
  const bool spin = running && ui::motion::scale() > 0;
  if (spin && m_spin.state() != QAbstractAnimation::Running)
    const_cast<QVariantAnimation&>(m_spin).start();
  else if (!spin && m_spin.state() == QAbstractAnimation::Running)
    const_cast<QVariantAnimation&>(m_spin).stop();
}

std::vector<ProxyItemsArea::Target>::const_iterator ProxyItemsArea::firstInView() const {
  // The first target whose bottom is at or below the scroll offset, i.e. the first one at least
  // partly in view.
  return std::lower_bound(m_targets.cbegin(), m_targets.cend(), scrollOffset(),
                          [](const Target& t, double v) { return t.rect.bottom() < v; });
}

bool ProxyItemsArea::cardTextsInView() const {
  const TextHeights h = currentTextHeights();
  const double top = scrollOffset();
  const double bottom = top + viewport()->height();
  bool ready = true;
  for (auto it = firstInView(); it != m_targets.end() && it->rect.top() <= bottom; ++it)
    if (it->kind == Target::Kind::card)
      ready = textsInSlice(cardContent(it->group, it->member), it->rect.translated(0, -top), h) && ready;
  return ready;
}

void ProxyItemsArea::askTextTurn() {
  // m_textTurnAsked keeps at most one turn pending at a time.
  if (m_textTurnAsked) return;
  // A timer, not a posted call: input and the other widgets' painting get their turn between.
  m_textTurnAsked = true;
  QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
    m_textTurnAsked = false;
    // While the hold lasts and the area is visible, turns prepare texts without painting. Outside
    // the hold, the turn only flags m_textTurnDue so that the next paint gets the larger slice.
    if (m_holdUntil && !m_holdUntil->hasExpired() && isVisible()) {
      // The frame that asked for it goes on painting the other widgets past this timer's time:
      // the first turn after it waits for one more, so as not to run on in that frame's stretch.
      if (std::exchange(m_turnAfterFrame, false)) {
        askTextTurn();
        return;
      }
      // Held: the turn makes texts without a frame; the area is drawn once they are ready, in a
      // turn of its own when this one used its slice.
      m_textSlice = TextSlice();
      m_textSlice.until = QDeadlineTimer(textSlices().perTurn);
      m_textSlice.atLeast = 1;
      // Another turn is asked for while texts are still missing, or while this turn has used up
      // its slice, so the paint that finally draws the area also gets a turn of its own.
      if (!cardTextsInView() || (m_textSlice.taken > 0 && m_textSlice.until.hasExpired())) {
        askTextTurn();
        return;
      }
    } else {
      m_textTurnDue = true;
    }
    viewport()->update();
  });
}

void ProxyItemsArea::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  // Every show starts a new hold, so the first frame after it waits for the texts of the visible
  // cards.
  m_holdUntil = QDeadlineTimer(textSlices().hold);
}

DelaySwap ProxyItemsArea::delaySwapFor(const CardContent& c,
                                       const std::optional<std::string>& testUrl) const {
  // Delay views are keyed by card name and test URL, an absent URL counting as the same as an
  // empty one. The map is mutable state read and changed from const painting.
  std::shared_ptr<DelayShown>& shown = m_delayShown[{c.name, QString::fromStdString(testUrl.value_or(""))}];
  if (!shown) {
    // First seen: shown as it is.
    shown = std::make_shared<DelayShown>();
    shown->delay = c.delay;
    shown->paint = m_paints;
    return {};
  }
  shown->paint = m_paints;
  // A swap runs only when the kind of look changes (test button, running, text), for example from
  // running to a text; 120 ms becoming 130 ms just updates the stored delay.
  if (delayLook(shown->delay) != delayLook(c.delay)) {
    shown->from = shown->delay;
    if (!shown->swap) {
      shown->swap = std::make_unique<QVariantAnimation>();
      shown->swap->setStartValue(0.0);
      shown->swap->setEndValue(1.0);
      connect(shown->swap.get(), &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
    }
    shown->swap->stop();
    shown->delay = c.delay;
    ui::motion::run(shown->swap.get(), ui::AnimatedSwitcher::kDurationMs);
  }
  shown->delay = c.delay;
  if (!shown->swap || shown->swap->state() == QAbstractAnimation::Stopped) return {};
  // Returns the delay being left and the swap's progress from 0 to 1, or nothing when no swap
  // runs.
  return {shown->from, shown->swap->currentValue().toDouble()};
}

QVariantAnimation* ProxyItemsArea::delaySwap(const QString& proxy,
                                             const std::optional<std::string>& testUrl) const {
  const auto it = m_delayShown.find({proxy, QString::fromStdString(testUrl.value_or(""))});
  // Gives the running swap of a card's delay view, and null when there is none or it has stopped.
  if (it == m_delayShown.end() || !it.value()->swap) return nullptr;
  return it.value()->swap->state() == QAbstractAnimation::Stopped ? nullptr : it.value()->swap.get();
}

QVariantAnimation* ProxyItemsArea::headerEntrance(const std::string& group) const {
  const auto it = m_entered.find(group);
  // Unlike foldTurn, the entrance is returned even after it has stopped.
  return it == m_entered.end() ? nullptr : it->second.get();
}

const QVariantAnimation* ProxyItemsArea::enterHeader(int group) {
  if (group < 0 || group >= int(m_model.groups.size())) return nullptr;
  const std::string& name = m_model.groups[std::size_t(group)].name;
  auto it = m_entered.find(name);
  // Entrances persist across setModel, so a group name's header enters once per area, not once per
  // rebuild.
  if (it != m_entered.end()) return it->second.get();
  auto enter = std::make_unique<QVariantAnimation>();
  enter->setStartValue(0.0);
  enter->setEndValue(1.0);
  enter->setEasingCurve(ui::curves::easeInOut());
  connect(enter.get(), &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
  QVariantAnimation* raw = enter.get();
  connect(raw, &QAbstractAnimation::finished, viewport(), qOverload<>(&QWidget::update));
  m_entered.emplace(name, std::move(enter));
  ui::motion::run(raw, ui::FadeScaleEnterBox::kDurationMs);
  return raw;
}

void ProxyItemsArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Column widths and the scroll range depend on the viewport size, so the whole layout is
  // rebuilt.
  relayout();
}

void ProxyItemsArea::scrollContentsBy(int, int) {
  // The deltas are ignored: everything is painted from scrollOffset, so a repaint is enough.
  recomputeHeaderState();
  viewport()->update();
  emit scrolled();
}

void ProxyItemsArea::mouseMoveEvent(QMouseEvent* event) {
  const int target = targetAt(event->position());
  if (target != m_hover) {
    m_hover = target;
    viewport()->update();
  }
  // The hand cursor shows over any target, including the blank part of a card or header.
  viewport()->setCursor(target >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProxyItemsArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_pressed = targetAt(event->position(), &m_pressedPart);
  if (m_pressed >= 0) {
    // A mouse press moves focus to the pressed target and hides the keyboard ring.
    m_focus = m_pressed;
    m_keyboardFocus = false;
  }
  viewport()->update();
}

void ProxyItemsArea::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Part part = Part::none;
  const int target = targetAt(event->position(), &part);
  const int pressed = std::exchange(m_pressed, -1);
  const Part pressedPart = std::exchange(m_pressedPart, Part::none);
  viewport()->update();
  // Activation needs the release on the same target and the same part as the press: a press on a
  // card's delay released on its body does nothing.
  if (target >= 0 && target == pressed && part == pressedPart) activate(target, part);
}

void ProxyItemsArea::leaveEvent(QEvent* event) {
  m_hover = -1;
  viewport()->update();
  QAbstractScrollArea::leaveEvent(event);
}

void ProxyItemsArea::activate(int target, Part part) {
  if (target < 0 || target >= int(m_targets.size())) return;
  // The target is copied rather than referenced, so its fields stay valid even if a callback
  // rebuilds m_targets.
  const Target t = m_targets[std::size_t(target)];
  switch (part) {
    case Part::delay:
      if (onCardDelay) onCardDelay(t.group, t.member);
      break;
    case Part::locate:
      if (onLocate) onLocate(t.group);
      break;
    case Part::headerDelay:
      if (onHeaderDelay) onHeaderDelay(t.group);
      break;
    case Part::fold:
      if (onFold) onFold(t.group);
      break;
    case Part::body:
    case Part::none:
      // A press on a card's body picks it; a press on a header's body folds or unfolds it, like
      // its chevron.
      if (t.kind == Target::Kind::card) {
        if (onCardPressed) onCardPressed(t.group, t.member);
      } else if (onFold) {
        onFold(t.group);
      }
      break;
  }
}

void ProxyItemsArea::setFocusedTarget(int target) {
  if (target < 0 || target >= int(m_targets.size())) return;
  m_focus = target;
  ensureVisible(target);
  viewport()->update();
  notifyFocus();
}

void ProxyItemsArea::ensureVisible(int target) {
  const QRectF r = m_targets[std::size_t(target)].rect;
  // In list mode the band under the pinned header (padding, header and gap) counts as out of view,
  // so a target scrolled up is brought to just below it, and one below the viewport is brought up
  // to sit one padding above the bottom.
  const double top = scrollOffset() + (m_mode == Mode::list ? kPadding + m_headerHeight + kCardGap : 0);
  const double bottom = scrollOffset() + viewport()->height();
  if (r.top() - kPadding < top)
    jumpTo(r.top() - kPadding - (top - scrollOffset()));
  else if (r.bottom() + kPadding > bottom)
    jumpTo(r.bottom() + kPadding - viewport()->height());
}

void ProxyItemsArea::notifyFocus() {
  if (!QAccessible::isActive() || m_focus < 0 || !hasFocus()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  // The accessible child is the focused target's index.
  focus.setChild(m_focus);
  QAccessible::updateAccessibility(&focus);
}

void ProxyItemsArea::moveFocus(int key) {
  if (m_targets.empty()) return;
  // Focus of -1 starts from the first target.
  int next = std::clamp(m_focus, 0, int(m_targets.size()) - 1);
  const QRectF cur = m_targets[std::size_t(next)].rect;
  switch (key) {
    // Left and Right step through the targets in order, so they cross rows and groups.
    case Qt::Key_Left:
      next = std::max(0, next - 1);
      break;
    case Qt::Key_Right:
      next = std::min(int(m_targets.size()) - 1, next + 1);
      break;
    case Qt::Key_Home:
      next = 0;
      break;
    case Qt::Key_End:
      next = int(m_targets.size()) - 1;
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int step = key == Qt::Key_Up ? -1 : 1;
      int i = next + step;
      // Up and Down first skip the targets sharing the current top (the current row), then, in the
      // next row, pick the target whose centre is horizontally nearest; the first one found wins
      // ties. With no row beyond, focus stays where it is.
      while (i >= 0 && i < int(m_targets.size()) && m_targets[std::size_t(i)].rect.top() == cur.top())
        i += step;
      if (i < 0 || i >= int(m_targets.size())) break;
      const double rowTop = m_targets[std::size_t(i)].rect.top();
      int best = i;
      for (int j = i; j >= 0 && j < int(m_targets.size()) && m_targets[std::size_t(j)].rect.top() == rowTop;
           j += step) {
        if (std::abs(m_targets[std::size_t(j)].rect.center().x() - cur.center().x()) <
            std::abs(m_targets[std::size_t(best)].rect.center().x() - cur.center().x()))
          best = j;
      }
      next = best;
      break;
    }
    default:
      break;
  }
  // Even unchanged focus is scrolled into view and announced again.
  setFocusedTarget(next);
}

void ProxyItemsArea::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
      m_keyboardFocus = true;
      moveFocus(event->key());
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      m_keyboardFocus = true;
      // Enter and Space act like a press on the body of the focused target; with no focus activate
      // does nothing.
      activate(m_focus, Part::body);
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

void ProxyItemsArea::focusInEvent(QFocusEvent* event) {
  // The ring shows only when focus arrived by a keyboard reason; focus starts on the first target
  // when there is none.
  m_keyboardFocus = ui::isKeyboardFocus(event->reason());
  if (m_focus < 0 && !m_targets.empty()) m_focus = 0;
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
  notifyFocus();
}

void ProxyItemsArea::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

bool ProxyItemsArea::viewportEvent(QEvent* event) {
  // A wheel turn or press cancels a deferred jump target, so the user's scrolling is not pulled
  // back once the range grows.
  if (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress) m_wanted.reset();
  if (event->type() == QEvent::ToolTip) {
    // A card's cut type text shows whole in a tooltip; nothing else on the cards has one.
    const auto* help = static_cast<QHelpEvent*>(event);
    const int target = targetAt(help->pos());
    QString tip;
    if (target >= 0 && m_targets[std::size_t(target)].kind == Target::Kind::card) {
      const Target& t = m_targets[std::size_t(target)];
      tip = cardTypeTip(itemRect(target), cardContent(t.group, t.member), currentTextHeights(), help->pos());
    }
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), ui::TooltipText::plainTip(tip), viewport());
    }
    // The event counts as handled either way; ignore() is set when there is no tip, and the text
    // is hidden.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

QString ProxyItemsArea::accessibleName(int target) const {
  if (target < 0 || target >= int(m_targets.size())) return {};
  const Target& t = m_targets[std::size_t(target)];
  const Group& g = m_model.groups[std::size_t(t.group)];
  // Headers are named after their group and cards after their proxy, matching the child indices
  // used by notifyFocus.
  return t.kind == Target::Kind::header ? areaText(g.name) : areaText(g.all[std::size_t(t.member)].name);
}

QString ProxyItemsArea::accessibleDescription(int target) const {
  if (target < 0 || target >= int(m_targets.size())) return {};
  const Target& t = m_targets[std::size_t(target)];
  if (t.kind == Target::Kind::header) {
    const HeaderContent c = headerContent(t.group);
    // A header reads as its type, followed by the selected proxy when there is one.
    return c.selected.isEmpty() ? c.type : c.type + QStringLiteral(" \u00B7 ") + c.selected;
  }
  const CardContent c = cardContent(t.group, t.member);
  QString delay;
  switch (delayLook(c.delay)) {
    case DelayLook::testButton:
      delay = appLocalizations().notTested();
      break;
    case DelayLook::running:
      delay = appLocalizations().testing();
      break;
    case DelayLook::text:
      delay = delayText(c.delay);
      break;
  }
  return c.type + QStringLiteral(", ") + delay;
}

bool ProxyItemsArea::isTargetTesting(int target) const {
  if (target < 0 || target >= int(m_targets.size())) return false;
  const Target& t = m_targets[std::size_t(target)];
  return t.kind == Target::Kind::card &&
         delayLook(cardContent(t.group, t.member).delay) == DelayLook::running;
}

bool ProxyItemsArea::isTargetSelected(int target) const {
  if (target < 0 || target >= int(m_targets.size())) return false;
  const Target& t = m_targets[std::size_t(target)];
  // A header counts as selected while its group is unfolded.
  if (t.kind == Target::Kind::header) return headerContent(t.group).unfolded;
  return cardContent(t.group, t.member).selected;
}

}  // namespace velmora::views::proxies
