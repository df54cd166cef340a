/*
 * Shows the proxy groups in a ProxyItemsArea in list mode, or an empty-state widget when the
 * selectors yield no groups. refresh runs on each watched store change and either swaps in the
 * groups alone or sets a whole new model. The first non-empty model restores the scroll position
 * kept in a function-local static. Header and card callbacks map group indexes back to names and
 * go to toggleFold, scrollToSelected, headerDelayTest, changeProxy or proxyDelayTest.
 */
#include "views/proxies/proxies_list_view.h"

#include <QScrollBar>
#include <QStackedLayout>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "providers/watch.h"
#include "views/proxies/delay_test.h"
#include "views/proxies/proxy_actions.h"
#include "views/proxies/proxy_items_area.h"
#include "widgets/null_status.h"
#include "widgets/retranslate.h"

namespace velmora::views::proxies {

int& ProxiesListView::storedPosition() {
  // A function-local static gives one position, shared by every instance, for the life of the
  // process.
  static int position = 0;
  return position;
}

ProxiesListView::ProxiesListView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("proxiesListView"));
  m_stack = new QStackedLayout(this);
  m_list = new ProxyItemsArea(ProxyItemsArea::Mode::list);
  m_stack->addWidget(m_list);
  m_empty = new ui::NullStatus({}, ui::Illustration::proxy);
  m_stack->addWidget(m_empty);
  ui::bindTexts(this,
                [this] { m_empty->setLabel(appLocalizations().nullTip(appLocalizations().proxies())); });
  // An index outside the model gives an empty name, which toggleFold and headerDelayTest ignore.
  auto groupName = [this](int group) -> std::string {
    const auto& groups = m_list->model().groups;
    return group >= 0 && group < int(groups.size()) ? groups[std::size_t(group)].name : std::string();
  };
  m_list->onFold = [this, groupName](int group) { toggleFold(groupName(group)); };
  m_list->onLocate = [this, groupName](int group) { scrollToSelected(groupName(group)); };
  m_list->onHeaderDelay = [this, groupName](int group) { headerDelayTest(groupName(group)); };
  // The card callbacks read the model as it stands at press time.
  m_list->onCardPressed = [this](int group, int member) {
    const Group& g = m_list->model().groups[std::size_t(group)];
    changeProxy(g, g.all[std::size_t(member)].name);
  };
  m_list->onCardDelay = [this](int group, int member) {
    const Group& g = m_list->model().groups[std::size_t(group)];
    detach(proxyDelayTest(g.all[std::size_t(member)].name, g.testUrl), QStringLiteral("delayTest"));
  };
  connect(m_list, &ProxyItemsArea::scrolled, this, [this] {
    // The position is saved only after it has been restored, so scrolling done before the restore
    // cannot overwrite it.
    if (m_restored) storedPosition() = int(m_list->scrollOffset());
  });
  Store& store = globalState().store();
  watch(
      this, store,
      slices({Slice::Groups, Slice::PatchClashConfig, Slice::Query, Slice::Profiles, Slice::CurrentProfileId,
              Slice::ProxiesStyleSetting, Slice::ViewSize, Slice::SideWidth, Slice::ThemeSetting}),
      [this] { refresh(); });
  // Delay data and app settings only repaint the viewport; the model is kept as it is.
  watch(this, store, slices({Slice::DelayDataSource, Slice::AppSetting}),
        [this] { m_list->viewport()->update(); });
  refresh();
}

ProxiesListView::~ProxiesListView() = default;

bool ProxiesListView::showsEmptyState() const {
  return m_stack->currentWidget() == m_empty;
}

void ProxiesListView::refresh() {
  const Store& store = globalState().store();
  ProxiesListState state = sel::proxiesListState(store);
  const ProxiesIconStyle iconStyle = store.config().proxiesStyle.iconStyle;
  if (state.groups.empty()) {
    // The list is emptied while the empty-state widget shows.
    m_list->setModel({});
    m_stack->setCurrentWidget(m_empty);
    return;
  }
  m_stack->setCurrentWidget(m_list);
  const ProxyItemsArea::Model& shown = m_list->model();
  // replaceGroups is used only when every field matches the shown model, groups included. Any
  // difference builds and sets a full new model.
  if (shown.groups == state.groups && shown.unfolded == state.currentUnfoldSet &&
      shown.cardType == state.proxyCardType && shown.columns == int(state.columns) &&
      shown.iconStyle == iconStyle) {
    m_list->replaceGroups(std::move(state.groups));
    return;
  }
  ProxyItemsArea::Model model;
  model.groups = std::move(state.groups);
  model.unfolded = std::move(state.currentUnfoldSet);
  model.cardType = state.proxyCardType;
  model.columns = int(state.columns);
  model.iconStyle = iconStyle;
  m_list->setModel(std::move(model));  // also recomputes the pinned header
  // The stored position is restored once, on the first non-empty model, when the offsets it refers
  // to exist.
  if (!m_restored) {
    m_restored = true;
    m_list->jumpTo(storedPosition());
  }
}

double ProxiesListView::groupOffsetOf(const std::string& name) const {
  return groupOffset(m_list->model().groups, m_list->layoutOf().headerOffsets, name, m_list->maxScroll());
}

void ProxiesListView::toggleFold(const std::string& groupName) {
  if (groupName.empty()) return;
  // The header is made fully visible using the current layout, before the fold change alters the
  // offsets.
  const double start = groupOffsetOf(groupName);
  if (const auto target = makeVisibleTarget(start, m_list->headerHeight(), m_list->scrollOffset(),
                                            m_list->viewportHeight(), m_list->maxScroll()))
    m_list->jumpTo(*target);
  OrderedSet<std::string> next = m_list->model().unfolded;
  // remove returns false when the name is absent, so the name is inserted instead, which toggles
  // it.
  if (!next.remove(groupName)) next.insert(groupName);
  // Without a controller the new fold state is not saved.
  if (auto* c = globalState().appController<controller::AppController>())
    c->updateCurrentUnfoldSet(std::move(next));
}

void ProxiesListView::scrollToSelected(const std::string& groupName) {
  // When no group has this name, an empty static list stands in for its members.
  static const ProxyList none;
  const ProxyList* members = &none;
  for (const Group& g : m_list->model().groups)
    if (g.name == groupName) members = &g.all;
  // The target is the group's header offset, plus one gap, plus the selected card's offset within
  // the group.
  const double target = groupOffsetOf(groupName) + kCardGap + getScrollToSelectedOffset(groupName, *members);
  // A hidden view computes the target but does not scroll.
  if (!isVisible()) return;
  m_list->animateTo(target, 300);
}

void ProxiesListView::headerDelayTest(const std::string& groupName) {
  // A group already being tested, or an empty name, is ignored.
  if (groupName.empty() || m_testing.count(groupName)) return;
  ProxyList members;
  std::optional<std::string> url;
  for (const Group& g : m_list->model().groups) {
    if (g.name != groupName) continue;
    members = g.all;
    url = g.testUrl;
  }
  m_testing.insert(groupName);
  // The QPointer lets the finished task skip the erase when the view has been destroyed.
  QPointer<ProxiesListView> self(this);
  auto run = [](QPointer<ProxiesListView> self, std::string name, ProxyList members,
                std::optional<std::string> url) -> QCoro::Task<void> {
    try {
      auto task = delayTest(std::move(members), std::move(url));
      co_await std::move(task);
    } catch (...) {
      logFailure(QStringLiteral("delayTest"), currentExceptionText());
    }
    if (self) self->m_testing.erase(name);
  };
  detach(run(self, groupName, std::move(members), std::move(url)), QStringLiteral("delayTest"));
}

}  // namespace velmora::views::proxies
