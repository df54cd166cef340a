#include "views/profiles/profiles_view.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

#include "base/clock.h"
#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "l10n/spoken.h"
#include "net/request.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/profiles/add_profile_view.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profile_texts.h"
#include "views/profiles/reorderable_profiles_sheet.h"
#include "widgets/buttons.h"
#include "widgets/floating_action_button.h"
#include "widgets/grid.h"
#include "widgets/null_status.h"
#include "widgets/retranslate.h"
#include "widgets/scroll.h"
#include "widgets/sheet.h"

namespace velmora::views {

using controller::AppController;

namespace {

AppController* appController() {
  return globalState().appController<AppController>();
}

}  // namespace

// The controller may go while this waits (the program ending during a slow download or with
// the question open): it is looked up through a guarded pointer after every wait.
QCoro::Task<void> updateProfiles(QPointer<AppController> c) {
  if (!c) co_return;
  // The stored list, not a page's snapshot; a profile already updating keeps its one download.
  std::vector<Profile> due;
  std::vector<Profile> handEdited;
  for (const Profile& p : c->store().config().profiles) {
    if (p.url.empty() || p.isUpdating) continue;
    // Auto update off is what a hand edit of the content leaves behind: its download would
    // overwrite that edit, so it is made only when the user agrees.
    (p.autoUpdate ? due : handEdited).push_back(p);
  }
  if (!handEdited.empty()) {
    QStringList names;
    for (const Profile& p : handEdited) names << profileName(p);
    const auto& l = appLocalizations();
    auto asking = c->global().showMessage(
        messageOptions(l.tip(), plainText(l.profileOverwriteTip(names.join(QStringLiteral(", "))))));
    const std::optional<bool> answer = co_await std::move(asking);
    if (!c) co_return;
    if (answer == true) {
      // Read again: the list may have changed while the question was open.
      for (const Profile& p : handEdited)
        if (auto live = sel::profile(c->store(), p.id); live && !live->isUpdating) due.push_back(*live);
    }
  }
  auto messages = std::make_shared<QStringList>();
  auto one = [](QPointer<AppController> c, Profile profile,
                std::shared_ptr<QStringList> messages) -> QCoro::Task<void> {
    c->setProfileUpdating(profile.id, true);
    std::optional<QString> error;
    bool stopped = false;
    try {
      auto downloading = c->updateProfile(profile);
      co_await std::move(downloading);
    } catch (const net::NetError& e) {
      stopped = e.cancelled();  // stopped from the card's menu: not a failure to report
      if (!stopped) error = QString::fromUtf8(e.what());
    } catch (...) {
      error = currentExceptionText();
    }
    if (!c || (!error && !stopped)) co_return;
    if (error)
      messages->push_back(profileName(profile) + QStringLiteral(": ") + *error + QStringLiteral(" \n"));
    // Only the spinner goes: what changed on the record while it downloaded stays.
    c->setProfileUpdating(profile.id, false);
  };
  std::vector<QCoro::Task<void>> running;
  running.reserve(due.size());
  for (Profile& p : due) running.push_back(one(c, std::move(p), messages));
  for (auto& task : running) co_await std::move(task);
  if (!c || messages->isEmpty()) co_return;
  StyledText text;
  for (const QString& line : *messages) text.push_back(TextSpan{line, TextSpan::Style::titleMedium});
  auto showing = c->global().showMessage(messageOptions(appLocalizations().tip(), std::move(text)));
  co_await std::move(showing);
}

ProfilesView::ProfilesView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("profilesView"));

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  m_null = new ui::NullStatus({}, ui::Illustration::profile);
  column->addWidget(m_null);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("profiles"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  ui::CommonScrollBar::attach(m_scroll);
  m_gridHost = new QWidget;
  m_gridHost->setAutoFillBackground(false);
  const double spacing = theme::ap(14);
  m_grid = new ui::Grid(1, spacing, spacing, m_gridHost);
  // Thousands of cards: a spinner's frame or the pointer's move looks at a few dozen bands and
  // one band's cards rather than at every card.
  m_grid->setBandSize(kCardsPerBand);
  // Free space at the bottom keeps the last cards clear of the add button.
  m_grid->setContentsMargins(16, 16, 16, 88);
  m_scroll->setWidget(m_gridHost);
  column->addWidget(m_scroll);
  setBody(body);

  m_add = new ui::FloatingActionButton("add", {}, {});
  ui::bindTexts(this, [this] {
    const auto& l = appLocalizations();
    setTitle(l.profiles());
    m_null->setLabel(l.nullProfileDesc());
    m_add->setAccessibleName(l10n::spokenJoin(l.add(), l.profile()));
    if (m_updateAll) m_updateAll->setAccessibleName(l.sync());
    if (m_sort) m_sort->setAccessibleName(l.profilesSort());
  });
  connect(m_add, &QAbstractButton::clicked, this, [this] { handleShowAddExtendPage(); });
  setFloatingActionButton(m_add);

  watch(this, globalState().store(),
        slices({Slice::Profiles, Slice::CurrentProfileId, Slice::ViewSize, Slice::SideWidth}),
        [this] { refresh(); });
  refresh();
}

ProfilesView::~ProfilesView() {
  if (m_turn) m_turnScheduler->cancel(*m_turn);
}

int ProfilesView::columns() const {
  return m_grid->crossAxisCount();
}

QList<ProfileItem*> ProfilesView::items() const {
  QList<ProfileItem*> out;
  for (int i = 0; i < m_grid->count(); ++i)
    if (auto* item = qobject_cast<ProfileItem*>(m_grid->itemAt(i)->widget())) out << item;
  return out;
}

ProfileItem* ProfilesView::item(const std::string& id) const {
  auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : it->second.data();
}

void ProfilesView::refresh() {
  // The list is taken over in place: with thousands of profiles, copying each one at every change
  // (a sync starting) costs far more than finding the few that changed.
  const Store& store = globalState().store();
  const std::vector<Profile>& live = store.config().profiles;
  std::optional<std::vector<std::size_t>> changed;  // when only records changed, not the order
  if (m_state.profiles.size() == live.size()) {
    changed.emplace();
    bool sameIds = true;
    for (std::size_t i = 0; i < live.size(); ++i) {
      Profile& mine = m_state.profiles[i];
      if (mine == live[i]) continue;
      sameIds = sameIds && mine.id == live[i].id;
      mine = live[i];
      changed->push_back(i);
    }
    if (!sameIds) changed.reset();
  } else {
    m_state.profiles = live;
  }
  if (m_state.currentProfileId != store.config().currentProfileId) {
    m_state.currentProfileId = store.config().currentProfileId;
    changed.reset();
  }
  m_state.columns = sel::profilesColumns(sel::contentWidth(store));
  const bool hasProfiles = !m_state.profiles.empty();
  m_null->setVisible(!hasProfiles);
  m_scroll->setVisible(hasProfiles);
  if (hasProfiles != m_hasActions || (hasProfiles && !m_updateAll)) {
    m_hasActions = hasProfiles;
    if (hasProfiles) {
      const auto& l = appLocalizations();
      m_updateAll = new ui::IconButton("sync");
      m_updateAll->setAccessibleName(l.sync());
      connect(m_updateAll, &QAbstractButton::clicked, this, [this] { handleUpdateProfiles(); });
      m_sort = new ui::IconButton("sort");
      m_sort->setIconSize(26);
      m_sort->setAccessibleName(l.profilesSort());
      connect(m_sort, &QAbstractButton::clicked, this, [this] { handleShowSortSheet(); });
      setActions({m_updateAll, m_sort});
    } else {
      setActions({});
    }
  }
  m_grid->setCrossAxisCount(int(m_state.columns));
  if (m_turn || !updateCardsInPlace(changed)) buildCards();
  refreshAges();
}

void ProfilesView::refreshAges() {
  // Every card tells its age as of this change, as a list made anew would: a card left in place
  // would still read "Just now" beside one that changed and reads "5 minutes ago". Each card's
  // text lasts until an instant kept here in list order, so that with thousands of cards only
  // those whose text changes are touched (cards tell theirs as they are placed; a card without
  // one is looked at).
  const std::size_t count = std::size_t(m_grid->count());
  if (m_ageDue.size() > count) m_ageDue.clear();
  m_ageDue.resize(count, std::numeric_limits<std::int64_t>::min());
  const std::int64_t now = Clock::nowLocal().toEpochMicros();
  for (std::size_t i = 0; i < count; ++i) {
    if (m_ageDue[i] > now) continue;
    auto* card = qobject_cast<ProfileItem*>(m_grid->itemAt(int(i))->widget());
    m_ageDue[i] = card ? card->refreshAge(now) : std::numeric_limits<std::int64_t>::max();
  }
}

void ProfilesView::buildCards(bool turn) {
  if (m_turn) m_turnScheduler->cancel(*m_turn);
  m_ageDue.clear();
  m_turn.reset();
  m_built = 0;
  // Cards are kept per id and changed in place; missing ones are made a few per turn, in list
  // order, so the first cards show at once and the event loop runs between the batches.
  std::map<std::string, QPointer<ProfileItem>> kept;
  std::vector<ProfileItem*> order;
  order.reserve(m_state.profiles.size());
  const auto start = Scheduler::instance().now();
  int made = 0;
  bool missing = false;
  bool gap = false;  // a card stands after a missing one: the next turn goes over the whole list
  for (const Profile& p : m_state.profiles) {
    QPointer<ProfileItem> item = this->item(p.id);
    if (item) {
      item->setProfile(p, m_state.currentProfileId);
    } else if (!missing && batchHasRoom(start, made) && openFontsFor(p, made, turn)) {
      item = makeCard(p);
      ++made;
    } else {
      missing = true;
      continue;
    }
    gap = gap || missing;
    order.push_back(item);
    kept[p.id] = item;
  }
  for (auto& [id, item] : m_items)
    if (item && !kept.count(id)) item->deleteLater();
  m_items = std::move(kept);

  // The grid is touched only where its order differs: cards added at the end go in as they
  // are, and a list that did not change leaves the layout alone.
  int same = 0;
  while (same < m_grid->count() && same < int(order.size()) &&
         m_grid->itemAt(same)->widget() == order[std::size_t(same)])
    ++same;
  while (m_grid->count() > same) delete m_grid->takeAt(m_grid->count() - 1);
  // A list whose cards only changed in place leaves the grid alone: a card whose size changed
  // tells the grid itself. Cards added after the unchanged ones cost only themselves.
  if (same < int(order.size())) {
    std::vector<ui::GridItem> added;
    for (std::size_t i = std::size_t(same); i < order.size(); ++i) added.push_back({order[i], 1, {}});
    m_grid->appendWidgets(added);
  }

  m_built = order.size();
  for (ProfileItem* item : order) m_ageDue.push_back(item->ageLastsUntil());
  if (missing) scheduleMoreCards(!gap);
}

bool ProfilesView::updateCardsInPlace(const std::optional<std::vector<std::size_t>>& changed) {
  // The usual change (a profile syncs, another is chosen) leaves every card where it is: each
  // card whose profile changed hears of it, and nothing is made, moved or laid out.
  const std::size_t n = m_state.profiles.size();
  if (m_built != n || std::size_t(m_grid->count()) != n || m_items.size() != n) return false;
  const auto cardAt = [&](std::size_t i) -> ProfileItem* {
    auto* card = qobject_cast<ProfileItem*>(m_grid->itemAt(int(i))->widget());
    return card && card->profile().id == m_state.profiles[i].id ? card : nullptr;
  };
  if (changed) {
    // The same ids in the same order as at the last change, whose cards stand in list order.
    std::vector<ProfileItem*> cards;
    for (std::size_t i : *changed) {
      cards.push_back(cardAt(i));
      if (!cards.back()) return false;
    }
    for (std::size_t k = 0; k < cards.size(); ++k) {
      cards[k]->setProfile(m_state.profiles[(*changed)[k]], m_state.currentProfileId);
      if ((*changed)[k] < m_ageDue.size()) m_ageDue[(*changed)[k]] = std::numeric_limits<std::int64_t>::min();
    }
    return true;
  }
  std::vector<ProfileItem*> cards(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!(cards[i] = cardAt(i))) return false;
  m_ageDue.clear();
  for (std::size_t i = 0; i < n; ++i) {
    cards[i]->setProfile(m_state.profiles[i], m_state.currentProfileId);
    m_ageDue.push_back(cards[i]->ageLastsUntil());
  }
  return true;
}

void ProfilesView::scheduleMoreCards(bool atEnd) {
  QPointer<ProfilesView> self = this;
  m_turnScheduler = &Scheduler::instance();
  m_turn = m_turnScheduler->start(kTurn, [self, atEnd] {
    if (!self) return;
    self->m_turn.reset();
    if (atEnd)
      self->buildMoreCards();
    else
      self->buildCards(true);
  });
}

bool ProfilesView::batchHasRoom(std::chrono::milliseconds start, int made) {
  return made == 0 || (made < kMaxCardsPerTurn && Scheduler::instance().now() - start < kTurnBudget);
}

bool ProfilesView::openFontsFor(const Profile& profile, int made, bool turn) {
  if (!ProfileItem::needsFont(profile)) return true;
  if (made == 0 && turn) ProfileItem::loadNextFont(profile, devicePixelRatioF());
  return false;
}

ProfileItem* ProfilesView::makeCard(const Profile& profile) {
  auto onChanged = [](const std::string& id) { globalState().store().set<Slice::CurrentProfileId>(id); };
  auto* item = new ProfileItem(profile, m_state.currentProfileId, std::move(onChanged), m_gridHost);
  item->setObjectName(QStringLiteral("profileItem_") + QString::fromStdString(profile.id));
  // Made at the size of the cards placed so far: shown (within the turn that made it, so the
  // turn's budget counts it) at about the place's size, its texts are laid out at the width the
  // grid gives it, rather than at a default one and again when placed.
  if (m_grid->count() > 0) {
    QWidget* placed = m_grid->itemAt(0)->widget();
    if (placed && placed->testAttribute(Qt::WA_Resized)) item->resize(placed->size());
  }
  item->measureTexts();
  return item;
}

void ProfilesView::buildMoreCards() {
  // The cards made so far are the list's first ones in order, and the list has not changed since
  // (a change goes over it again and cancels this turn): the next ones are made and appended
  // without going over the thousands already there.
  // Each card is shown as soon as it is made, so that the budget counts what showing costs.
  const auto start = Scheduler::instance().now();
  for (int made = 0; m_built < m_state.profiles.size() && batchHasRoom(start, made); ++made, ++m_built) {
    const Profile& p = m_state.profiles[m_built];
    if (!openFontsFor(p, made, true)) break;
    ProfileItem* item = makeCard(p);
    m_items[p.id] = item;
    if (m_ageDue.size() == std::size_t(m_grid->count())) m_ageDue.push_back(item->ageLastsUntil());
    m_grid->appendWidgets({{item, 1, {}}});
  }
  if (m_built < m_state.profiles.size()) scheduleMoreCards(true);
}

void ProfilesView::handleUpdateProfiles() {
  if (AppController* c = appController())
    detach(updateProfiles(QPointer<AppController>(c)), QStringLiteral("updateProfiles"));
}

void ProfilesView::handleShowAddExtendPage() {
  ui::showExtend(this, [](QWidget*, ui::SheetType type) -> QWidget* {
    const auto& l = appLocalizations();
    return new ui::AdaptiveSheetScaffold(type, l.add() + l.profile(), new AddProfileView);
  });
}

void ProfilesView::handleShowSortSheet() {
  const std::vector<Profile> profiles = globalState().store().config().profiles;
  ui::showSheet(this, [profiles](QWidget*, ui::SheetType type) -> QWidget* {
    return new ReorderableProfilesSheet(profiles, type);
  });
}

QWidget* buildProfilesView() {
  return new ProfilesView;
}

}  // namespace velmora::views
