/*
 * Shows the tab style of the proxies page: a horizontally scrolling row of group tabs over a grid
 * of the current group's proxy cards, or an empty state when there is nothing to show. Store
 * changes run refresh, which builds the tab state and a pair of the group names and the current
 * name, resets the tab bar only when the names change, then shows the current group in the grid. A
 * tab picked by tap, swipe or the group sheet goes through onTabChanged, which reveals the tab in
 * the row, reports the group to the app controller and shows it while the old page's picture
 * slides away. Tab widths are measured lazily in time slices spread over event-loop turns, and a
 * running reveal adjusts for any scroll shift this measuring causes. Each group's grid offset is
 * kept in a process-wide hash keyed by profile and group.
 */
#include "views/proxies/proxies_tab_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/proxies/delay_test.h"
#include "views/proxies/group_swipe.h"
#include "views/proxies/group_tab_bar.h"
#include "views/proxies/page_slide.h"
#include "views/proxies/proxy_actions.h"
#include "views/proxies/proxy_items_area.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"
#include "widgets/null_status.h"
#include "widgets/overlay.h"
#include "widgets/retranslate.h"
#include "widgets/setting_card.h"
#include "widgets/sheet.h"

namespace velmora::views::proxies {

namespace {
QString qs(const std::string& s) {
  return QString::fromStdString(s);
}
controller::AppController* appController() {
  return globalState().appController<controller::AppController>();
}
}  // namespace

// A function-local static, created on first call: every view reads the same slice lengths, and a
// change made through the returned reference applies to each later measuring turn.
ProxiesTabView::MeasureSlices& ProxiesTabView::measureSlices() {
  static MeasureSlices slices;
  return slices;
}

// Shared by all instances, so a tab view made again when the style switches back to tab finds the
// positions its predecessor saved.
QHash<QString, int>& ProxiesTabView::pageStorage() {
  static QHash<QString, int> storage;
  return storage;
}

ProxiesTabView::ProxiesTabView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("proxiesTabView"));
  // The stack's first page holds the tab row and the grid; the empty state is added as a second
  // page only when first needed, and showGroup switches between them.
  m_stack = new QStackedLayout(this);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_tabRow = new QWidget;
  m_tabRow->setFixedHeight(48);
  // The row's resize and paint events are filtered: a resize places the more button, and a paint
  // draws the fade under it.
  m_tabRow->installEventFilter(this);
  auto* row = new QHBoxLayout(m_tabRow);
  row->setContentsMargins(16, 0, 16, 0);
  m_tabScroll = new QScrollArea;
  m_tabScroll->setFrameShape(QFrame::NoFrame);
  m_tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not resizable, so the tab bar keeps the width of its own size hint and the area scrolls
  // sideways whenever the tabs are wider than the row.
  m_tabScroll->setWidgetResizable(false);
  m_tabScroll->setStyleSheet(QStringLiteral("background: transparent"));
  m_tabs = new GroupTabBar;
  m_tabs->installEventFilter(this);
  m_tabScroll->setWidget(m_tabs);
  m_tabScroll->viewport()->installEventFilter(this);
  row->addWidget(m_tabScroll);
  // A child of the row but outside its layout: placeMore sets its geometry by hand at the row's
  // right edge.
  m_more = new ui::IconButton("chevron_right", m_tabRow);
  m_more->setObjectName(QStringLiteral("groupMore"));
  m_more->hide();
  connect(m_more, &QAbstractButton::clicked, this, [this] { showGroupSheet(); });
  column->addWidget(m_tabRow);
  m_grid = new ProxyItemsArea(ProxyItemsArea::Mode::grid);
  m_slide = new PageSlide(m_grid);
  column->addWidget(m_slide, 1);
  m_stack->addWidget(page);
  ui::bindTexts(this, [this] {
    m_more->setAccessibleName(appLocalizations().proxyGroup());
    if (m_empty) m_empty->setLabel(appLocalizations().nullTip(appLocalizations().proxies()));
  });

  // A tab picked by the user (tap, keys, the group sheet) slides the pages; a new list of tabs
  // shows its page at once.
  connect(m_tabs, &GroupTabBar::currentChanged, this, [this](int index) {
    // The index of the group shown before the pick, found by name; it stays -1 when nothing was
    // shown or that name has left the list.
    int before = -1;
    if (const Group* shown = shownGroup(); shown && m_controller) {
      const auto& names = m_controller->a;
      const auto it = std::find(names.begin(), names.end(), shown->name);
      if (it != names.end()) before = int(it - names.begin());
    }
    // Grabbed before onTabChanged replaces the grid's content. Example: from tab 2 to tab 4 the
    // old page is grabbed and slide gets true because 4 > 2; on the same tab, with nothing shown
    // before, or with the slide hidden, a null pixmap is passed.
    const QPixmap picture =
        before >= 0 && before != index && m_slide->isVisible() ? m_grid->grab() : QPixmap();
    onTabChanged(index, true);
    m_slide->slide(picture, index > before);
  });
  // A swipe over the cards goes to the neighbouring group as a pick of its tab does.
  new GroupSwipe(m_grid->viewport(), [this](int step) {
    // A step past the first or last tab is ignored; otherwise setting the index emits
    // currentChanged and takes the same path as a tap.
    const int next = m_tabs->currentIndex() + step;
    if (next >= 0 && next < m_tabs->count()) m_tabs->setCurrentIndex(next);
  });
  // The row's scroll follows the tab's place each frame: tabs measured on the way move it.
  m_rowScroll.setStartValue(0.0);
  m_rowScroll.setEndValue(1.0);
  m_rowScroll.setEasingCurve(ui::curves::ease());
  connect(&m_rowScroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // m_rowTab is -1 when no reveal runs, and it can be out of range after the list of tabs
    // shrinks.
    if (m_rowTab < 0 || m_rowTab >= m_tabs->count()) return;
    const double t = value.toDouble();
    // The target is recomputed each frame, so tabs measured during the animation still leave it
    // ending on the tab. Example: m_rowFrom 100, target 300, t 0.5 gives 200.
    m_tabScroll->horizontalScrollBar()->setValue(
        int(std::lround(m_rowFrom + (rowScrollTarget() - m_rowFrom) * t)));
  });
  connect(&m_rowScroll, &QAbstractAnimation::finished, this, [this] {
    // When the animation ends, a plain reveal shows the tab whole at its final width and arms the
    // reveal on later layouts.
    if (m_rowTab >= 0 && m_rowTab < m_tabs->count()) revealTab(m_rowTab, false);
  });
  // The range changes when the tabs' total width or the viewport's width does: the more button's
  // need is checked again, and so is the pending reveal.
  connect(m_tabScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    placeMore();
    revealAfterLayout();
  });
  // Scrolling brings new tabs into view; these get measured.
  connect(m_tabScroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { measureTabs(); });
  connect(m_grid, &ProxyItemsArea::scrolled, this, [this] { saveScroll(); });
  // The first argument is not used: the grid holds only the shown group, so member indexes its
  // proxies directly, and an index past the end is ignored.
  m_grid->onCardPressed = [this](int, int member) {
    const Group* shown = shownGroup();
    if (shown && member < int(shown->all.size())) changeProxy(*shown, shown->all[std::size_t(member)].name);
  };
  m_grid->onCardDelay = [this](int, int member) {
    const Group* shown = shownGroup();
    if (!shown || member >= int(shown->all.size())) return;
    // Tests the one pressed proxy against its group's test URL.
    detach(proxyDelayTest(shown->all[std::size_t(member)].name, shown->testUrl), QStringLiteral("delayTest"));
  };

  Store& store = globalState().store();
  // Any of these slices rebuilds the state and, when needed, the tabs and the grid's model.
  watch(
      this, store,
      slices({Slice::Groups, Slice::PatchClashConfig, Slice::Query, Slice::Profiles, Slice::CurrentProfileId,
              Slice::ProxiesStyleSetting, Slice::ViewSize, Slice::SideWidth, Slice::ThemeSetting}),
      [this] { refresh(); });
  // Delay results and app settings only repaint the cards; the model stays as it is.
  watch(this, store, slices({Slice::DelayDataSource, Slice::AppSetting}),
        [this] { m_grid->viewport()->update(); });
  // The turn that builds the page measures only the current tab; the others follow.
  startMeasureSlice(QDeadlineTimer(measureSlices().building));
  // This first refresh measures within the slice just opened (0 ms by default); the timer then
  // clears the slice and later turns go on with the `later` length.
  refresh();
}

bool ProxiesTabView::showsEmptyState() const {
  // False until the empty page exists, then true while it is the stack's current page.
  return m_empty && m_stack->currentWidget() == m_empty;
}

// Example: profile "p1" and group "GLOBAL" give "p1_proxiesTabList_GLOBAL".
QString ProxiesTabView::storageKey(const std::string& group) const {
  return qs(globalState().config().currentProfileId.value_or(std::string())) +
         QStringLiteral("_proxiesTabList_") + qs(group);
}

void ProxiesTabView::saveScroll() {
  // The grid's offset is stored truncated to int.
  if (const Group* shown = shownGroup())
    pageStorage().insert(storageKey(shown->name), int(m_grid->scrollOffset()));
}

void ProxiesTabView::applyController(const sel::ProxiesTabControllerState& next) {
  // Two checks: equal names leave the tab bar untouched, and a fully equal state leaves the sheet
  // alone; m_controller is assigned before fillGroupSheet, which reads it.
  const bool sameNames = m_controller && m_controller->a == next.a;
  const bool same = m_controller && *m_controller == next;
  m_controller = next;
  if (!same) fillGroupSheet();
  if (sameNames) return;
  const auto& names = next.a;
  int position = 0;
  // With no current name, or one missing from the list, the first tab is chosen.
  if (next.b) {
    const auto it = std::find(names.begin(), names.end(), *next.b);
    if (it != names.end()) position = int(it - names.begin());
  }
  QStringList labels;
  for (const auto& n : names) labels << qs(n);
  // A new list of tabs: the row stands at once.
  m_rowScroll.stop();
  m_rowTab = -1;
  m_tabs->setNames(labels, names.empty() ? -1 : position);
  measureTabs();
  placeMore();
  // Not a user pick: the row moves without animation and no slide runs.
  if (!names.empty()) onTabChanged(position);
}

void ProxiesTabView::onTabChanged(int index, bool picked) {
  // Indexes outside the names list are ignored.
  if (!m_controller || index < 0 || index >= int(m_controller->a.size())) return;
  // Its real width, to show it whole (the row moves with the pick, not with this width).
  if (picked) m_revealOnLayout = false;
  m_tabs->measureTab(index);
  revealTab(index, picked && m_tabScroll->isVisible());
  m_tabs->update();
  // The first refresh reaches here before m_state is set; it skips showGroup then, since refresh
  // calls showGroup right after.
  if (auto* c = appController()) c->updateCurrentGroupName(m_controller->a[std::size_t(index)]);
  if (m_state) showGroup(*m_state);
}

void ProxiesTabView::revealTab(int index, bool animated) {
  m_rowScroll.stop();
  m_rowTab = -1;
  m_revealOnLayout = false;
  QScrollBar* bar = m_tabScroll->horizontalScrollBar();
  const QRect r = m_tabs->tabRect(index);
  // The margin keeps the whole tab and 16 px beside it visible. Example: a tab centred at 500 and
  // 80 wide has margin 56; with scroll 0 and viewport 400, 500 > 344, so the tab trails out of
  // view and an animated reveal runs.
  const int x = r.center().x(), margin = r.width() / 2 + 16, view = m_tabScroll->viewport()->width();
  const bool leading = x - margin < bar->value();
  // Animates only for a user pick whose tab is partly hidden; in every other case the row jumps.
  if (animated && (leading || x > bar->value() + view - margin)) {
    m_rowFrom = bar->value();
    m_rowTab = index;
    m_rowToLeading = leading;
    ui::motion::run(&m_rowScroll, GroupTabBar::kSwitchMs);
    return;
  }
  // Twice, as tabs coming into view beside it get their real widths.
  for (int pass = 0; pass < 2; ++pass) {
    const QRect tab = m_tabs->tabRect(index);
    // The y margin is 0: only the horizontal place matters in a one-line row.
    m_tabScroll->ensureVisible(tab.center().x(), tab.center().y(), tab.width() / 2 + 16, 0);
    measureTabs();
  }
  // Before the page is laid out the row has no width to scroll in, and the more button narrows
  // it later: until the user scrolls the row, each new width of it shows the tab again.
  m_revealOnLayout = true;
}

void ProxiesTabView::revealAfterLayout() {
  // Skips while a reveal animates, while measuring (which itself changes ranges and sizes) and
  // while the row is hidden.
  if (!m_revealOnLayout || m_rowTab >= 0 || m_measuringTabs || !m_tabScroll->isVisible()) return;
  revealTab(m_tabs->currentIndex(), false);
}

int ProxiesTabView::rowScrollTarget() const {
  const QScrollBar* bar = m_tabScroll->horizontalScrollBar();
  const QRect r = m_tabs->tabRect(m_rowTab);
  const int x = r.center().x(), margin = r.width() / 2 + 16;
  // A leading tab ends with its left side 16 px from the row's start; a trailing one ends with its
  // right side 16 px from the viewport's end, clamped to the scroll range. Example: centre 500,
  // margin 56, viewport 400 gives 156.
  if (m_rowToLeading) return std::max(0, x - margin);
  return std::clamp(x - m_tabScroll->viewport()->width() + margin, 0, bar->maximum());
}

void ProxiesTabView::refresh() {
  // A new text size measures the tabs in view again.
  measureTabs();
  // The controller's value is the names and current name of the same state: made once here.
  ProxiesTabState state = sel::proxiesTabState(globalState().store());
  sel::ProxiesTabControllerState controller;
  for (const Group& g : state.groups) controller.a.push_back(g.name);
  controller.b = state.currentGroupName;
  applyController(controller);
  // Assigned after applyController, so an onTabChanged inside it shows the previous state;
  // showGroup below then shows the new one.
  m_state = std::move(state);
  showGroup(*m_state);
}

void ProxiesTabView::showGroup(const ProxiesTabState& state) {
  const int index = m_tabs->currentIndex();
  // The empty state shows when there are no groups, no tabs, or a current tab with no matching
  // group.
  if (state.groups.empty() || m_tabs->count() == 0 || index < 0 || index >= int(state.groups.size())) {
    // The outgoing group's offset is saved before m_shown is cleared.
    if (shownGroup()) saveScroll();
    m_shown = {};
    m_grid->setModel({});
    if (!m_empty) {
      // Made when first needed: its illustration is a document to parse.
      m_empty = new ui::NullStatus(appLocalizations().nullTip(appLocalizations().proxies()),
                                   ui::Illustration::proxy);
      m_stack->addWidget(m_empty);
    }
    m_stack->setCurrentWidget(m_empty);
    return;
  }
  m_stack->setCurrentIndex(0);
  ShownGroups next = state.groups.only(std::size_t(index));
  const Group& group = next.front();
  const bool sameGroup = shownGroup() && shownGroup()->name == group.name;
  ProxyItemsArea::Model model;
  model.cardType = state.proxyCardType;
  model.columns = int(state.columns);
  model.iconStyle = globalState().config().proxiesStyle.iconStyle;
  // The same group with equal data, card type and columns only swaps the groups in place, keeping
  // the grid's scroll and layout.
  if (sameGroup && m_shown == next && m_grid->model().cardType == model.cardType &&
      m_grid->model().columns == model.columns) {
    m_shown = next;
    m_grid->replaceGroups(std::move(next));
    return;
  }
  if (shownGroup() && !sameGroup) saveScroll();
  m_shown = next;
  model.groups = std::move(next);
  // Signals are blocked while the model is replaced, so scroll changes that come from the new
  // content are not taken for the user's scrolling.
  const bool block = m_grid->verticalScrollBar()->blockSignals(true);
  m_grid->setModel(std::move(model));
  m_grid->verticalScrollBar()->blockSignals(block);
  // A different group goes to its saved offset, or to the top when none is saved.
  if (!sameGroup) m_grid->jumpTo(pageStorage().value(storageKey(group.name), 0));
}

void ProxiesTabView::scrollToGroupSelected() {
  const Group* shown = shownGroup();
  // Nothing happens with no group shown or when the content fits without scrolling.
  if (!shown || m_grid->maxScroll() <= 0) return;
  // The selected proxy's offset plus the grid padding, clamped to the maximum scroll and animated
  // over 300 ms.
  const double target = getScrollToSelectedOffset(shown->name, shown->all) + ProxyItemsArea::kPadding;
  m_grid->animateTo(std::min(target, m_grid->maxScroll()), 300);
}

QCoro::Task<void> ProxiesTabView::delayTestCurrentGroup() {
  // Members and URL are copied out before the first suspension; with no group both stay empty and
  // go to delayTest as they are.
  ProxyList members;
  std::optional<std::string> url;
  if (const Group* shown = shownGroup()) {
    members = shown->all;
    url = shown->testUrl;
  }
  auto task = delayTest(std::move(members), std::move(url));
  co_await std::move(task);
}

void ProxiesTabView::placeMore() {
  if (!m_more) return;  // not built yet
  // Once the button shows, the row's right margin grows by 16 and the viewport shrinks by 16, so
  // 16 is added back to avoid toggling. Example: tabs 420 and viewport 400 overflow; the viewport
  // becomes 384 and 420 > 400 keeps the button; tabs shrinking to 395 hide it.
  const bool overflow = m_tabs->sizeHint().width() > m_tabScroll->viewport()->width() + (m_moreFlag ? 16 : 0);
  if (overflow != m_moreFlag) {
    m_moreFlag = overflow;
    m_tabRow->layout()->setContentsMargins(16, 0, overflow ? 32 : 16, 0);
  }
  // The icon is set on every placement, because the view mode can change with the window size.
  m_more->setIcon(ui::viewModeFor(this) == ViewMode::mobile ? "expand_more" : "chevron_right");
  m_more->setVisible(m_moreFlag);
  const QSize s = m_more->sizeHint();
  // Sits flush with the row's right edge, centred vertically; raise keeps it above the scroll
  // area.
  m_more->setGeometry(m_tabRow->width() - s.width(), (m_tabRow->height() - s.height()) / 2, s.width(),
                      s.height());
  m_more->raise();
  m_tabRow->update();
}

// Tabs are measured as they come into view; what was in view stays in place.
void ProxiesTabView::startMeasureSlice(QDeadlineTimer until) {
  // A set m_slice marks a turn in progress and gives measureTabs its deadline.
  m_slice = until;
  // A timer, not a posted call: the event loop's timers and painting get their turn between.
  QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
    m_slice.reset();
    // Clearing first makes the next measureTabs open a fresh slice, so turns chain until every tab
    // is measured.
    if (!m_tabs->spanDone()) measureTabs();
  });
}

void ProxiesTabView::measureTabs() {
  // A guard against re-entry: setting the scroll bar's value below emits valueChanged, which calls
  // measureTabs again.
  if (m_measuringTabs) return;
  m_measuringTabs = true;
  // A name in a script whose font is not loaded yet takes milliseconds: each turn of the event
  // loop measures for one slice (one name at least), the next turn goes on.
  int atLeast = 0;
  // With no slice running, one is opened with the `later` length, and this pass measures at least
  // one name.
  if (!m_slice) {
    startMeasureSlice(QDeadlineTimer(measureSlices().later));
    atLeast = 1;
  }
  QScrollBar* bar = m_tabScroll->horizontalScrollBar();
  // A few passes at most: a shift or a shorter row can bring another unmeasured tab into view.
  for (int pass = 0; pass < 8; ++pass) {
    const int left = bar->value();
    const int shift = m_tabs->measureSpan(left, left + m_tabScroll->viewport()->width(), *m_slice,
                                          std::exchange(atLeast, 0));
    if (shift != 0) {
      // A running reveal keeps its course relative to the tabs.
      if (m_rowTab >= 0) m_rowFrom += shift;
      bar->setValue(left + shift);
    }
    // Stops when names are left for a later turn or when nothing moved this pass.
    if (!m_tabs->spanDone() || (shift == 0 && bar->value() == left)) break;
  }
  m_measuringTabs = false;
}

void ProxiesTabView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeMore();
}

bool ProxiesTabView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_tabs && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Vertical wheel motion is used when present, else horizontal, at half speed: a notch of 120
    // scrolls 60 px. The user's scroll cancels both the running and the pending reveal.
    const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
    m_rowScroll.stop();
    m_rowTab = -1;
    m_revealOnLayout = false;
    m_tabScroll->horizontalScrollBar()->setValue(m_tabScroll->horizontalScrollBar()->value() - delta / 2);
    // Consumed, so the page under the row does not scroll as well.
    return true;
  }
  if (watched == m_tabRow && event->type() == QEvent::Resize) placeMore();
  if (m_tabScroll && watched == m_tabScroll->viewport() && event->type() == QEvent::Resize) {
    measureTabs();
    revealAfterLayout();
  }
  // Fills from 16 px left of the more button to the row's end with the surface colour, from 10%
  // opacity to full at halfway, so tabs fade out under the button; the row's own paint is skipped.
  if (watched == m_tabRow && event->type() == QEvent::Paint && m_moreFlag) {
    QPainter p(m_tabRow);
    const QColor surface = theme::colorScheme(this).surface;
    const QRect box(m_more->geometry().left() - 16, 0, m_tabRow->width() - m_more->geometry().left() + 16,
                    m_tabRow->height());
    QLinearGradient fade(box.topLeft(), box.topRight());
    QColor clear = surface;
    clear.setAlphaF(0.1);
    fade.setColorAt(0, clear);
    fade.setColorAt(0.5, surface);
    fade.setColorAt(1, surface);
    p.fillRect(box, fade);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ProxiesTabView::showGroupSheet() {
  // The builder may run after this view is gone; the guard keeps it from touching a deleted view.
  QPointer<ProxiesTabView> self(this);
  ui::showSheet(this, [self](QWidget*, ui::SheetType type) -> QWidget* {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("groupSheetCards"));
    auto* flow = new ui::FlowLayout(cards, 8, 8);
    flow->setContentsMargins(16, 16, 16, 16);
    flow->setAlignment(Qt::AlignHCenter);
    scroll->setWidget(cards);
    cards->setAutoFillBackground(false);  // setWidget turns it on
    if (self) {
      // The card container is remembered so that fillGroupSheet can refill it on each state
      // change; the QPointer turns null once the sheet's widgets are deleted.
      self->m_sheetCards = cards;
      self->fillGroupSheet();
    }
    return new ui::AdaptiveSheetScaffold(type, appLocalizations().proxyGroup(), scroll);
  });
}

void ProxiesTabView::fillGroupSheet() {
  QWidget* cards = m_sheetCards;
  if (!cards) return;
  auto* flow = static_cast<ui::FlowLayout*>(cards->layout());
  // Cards are hidden and deleted later, since the press that triggered the refill may still be
  // running in one of them.
  while (QLayoutItem* item = flow->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (!m_controller) return;
  QPointer<ProxiesTabView> self(this);
  const std::string current = m_controller->b.value_or(std::string());
  for (const auto& name : m_controller->a) {
    auto* card = new ui::SettingTextCard(qs(name), name == current, nullptr);
    // The card keeps its name, not its index, and looks it up again at press time because the list
    // may have changed; popOf then closes the sheet.
    card->setOnPressed([self, name, card] {
      if (!self || !self->m_controller) return;
      const auto& list = self->m_controller->a;
      const auto it = std::find(list.begin(), list.end(), name);
      if (it == list.end()) return;
      self->m_tabs->setCurrentIndex(int(it - list.begin()));
      if (auto* c = appController()) c->updateCurrentGroupName(name);
      ui::Route::popOf(card);
    });
    flow->addWidget(card);
  }
  cards->updateGeometry();
}

}  // namespace velmora::views::proxies
