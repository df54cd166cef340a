// Derived values: Selector<T> delivery (order, re-entrancy, owners), the values
// that drive work, and the screen joins.

// GCC 12 reports false -Wrestrict overlaps for short string assignments at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "providers/selector.h"
#include "providers/selectors.h"
#include "providers/store.h"
#include "providers/watch.h"

using StoreAction = std::function<void(Store&)>;
// Registers the std::function types with Qt's meta-type system, which QTest::addColumn and QFETCH
// need before they can carry these values as data-driven test columns.
Q_DECLARE_METATYPE(StoreAction)
Q_DECLARE_METATYPE(std::function<void(std::vector<Group>&)>)

namespace {
// Builds a Proxy with only its name, type and optional current choice set; every other field keeps
// its default, so tests state just what a case depends on.
Proxy proxyOf(std::string name, std::string type = "Shadowsocks",
              std::optional<std::string> now = std::nullopt) {
  Proxy p;
  p.name = std::move(name);
  p.type = std::move(type);
  p.now = std::move(now);
  return p;
}

// Builds a Group from its members. hidden defaults to false rather than unset, so a test that
// wants a group with no hidden flag at all must pass std::nullopt explicitly.
Group groupOf(std::string name, GroupType type, std::vector<Proxy> members,
              std::optional<bool> hidden = false, std::optional<std::string> now = std::nullopt,
              std::optional<std::string> testUrl = std::nullopt) {
  Group g;
  g.name = std::move(name);
  g.type = type;
  g.all = std::move(members);
  g.hidden = hidden;
  g.now = std::move(now);
  g.testUrl = std::move(testUrl);
  return g;
}

// Collects group names in iteration order, so a comparison checks both which groups a selector
// kept and the order it kept them in.
template <class Groups>
QStringList names(const Groups& groups) {
  QStringList out;
  for (const auto& g : groups) out << QString::fromStdString(g.name);
  return out;
}

// Converts each item's label enum to its name text through enumName and keeps the order, so an
// expected list also fixes each page's position.
QStringList labels(const std::vector<NavigationItem>& items) {
  QStringList out;
  for (const auto& i : items)
    out << QString::fromUtf8(enumName(i.label).data(), int(enumName(i.label).size()));
  return out;
}

// Installs a single profile with id "1" and makes it current, so selectors that read the current
// profile's selectedMap see the given choices. Calling it again replaces the profile list, which
// the tests use to stand for a user's pick.
Profile currentProfile(Store& store, OrderedMap<std::string, std::string> selected = {}) {
  Profile p;
  p.id = "1";
  p.label = std::string("P");
  p.selectedMap = std::move(selected);
  store.set<Slice::Profiles>({p});
  store.set<Slice::CurrentProfileId>(std::string("1"));
  return p;
}

// Every listener call as "prev->next" text.
template <class T>
struct Recorder {
  QStringList calls;
  std::function<QString(const T&)> text;
  // Formats one delivery; a missing previous value, as on an immediate first call, is written as
  // "none".
  void operator()(const std::optional<T>& prev, const T& next) {
    calls << (prev ? text(*prev) : QStringLiteral("none")) + "->" + text(next);
  }
};
}  // namespace

class SelectorsTest : public QObject {
  Q_OBJECT

 private slots:
  void deliveryInOrderUnderReentrancy();
  void listenerOwnersAndImmediateCall();
  void viewsRefreshOncePerTurn();
  void currentGroups_data();
  void currentGroups();
  void shownGroupsChangeExactly_data();
  void shownGroupsChangeExactly();
  void joinsShareTheStoresRecords();
  void filter_data();
  void filter();
  void columns_data();
  void columns();
  void navigation_data();
  void navigation();
  void proxyDescription_data();
  void proxyDescription();
  void delayLookup_data();
  void delayLookup();
  void smallJoins();
  void updateParamsIgnoresOtherOptions();
  void needSetupFollowsTheOverride();
  void checkIpFollowsTheTile();
  void systemDnsStateWhileStopped();
  void colourSeed_data();
  void colourSeed();
};

// Checks that a change raised from inside a listener is queued, not delivered nested: every
// listener finishes the current change before any listener sees the next one.
void SelectorsTest::deliveryInOrderUnderReentrancy() {
  Store store;
  Selector<std::int64_t> sort(store, slices({Slice::SortNum}),
                              [](const Store& s) { return s.app().sortNum; });
  QStringList seen;
  // The first listener raises the counter again on the first change: the second
  // change must reach every listener after the first one has.
  sort.listen(nullptr, [&](const std::optional<std::int64_t>& prev, const std::int64_t& next) {
    // The "store" part shows that the store already holds the new value when a listener runs.
    seen << QStringLiteral("A %1->%2 (store %3)").arg(*prev).arg(next).arg(store.app().sortNum);
    // Only the first change re-enters. Without this guard each delivery would raise the counter
    // again and the loop would never end.
    if (next == 1) store.addSortNum();
  });
  sort.listen(nullptr, [&](const std::optional<std::int64_t>& prev, const std::int64_t& next) {
    seen << QStringLiteral("B %1->%2").arg(*prev).arg(next);
  });
  store.addSortNum();
  // Trace: the call adds 1, A sees 0->1 and raises the counter to 2, B still gets 0->1, and only
  // then do A and B get 1->2.
  QCOMPARE(seen, (QStringList{"A 0->1 (store 1)", "B 0->1", "A 1->2 (store 2)", "B 1->2"}));
  QCOMPARE(sort.value(), std::int64_t(2));

  // A listener that fails is logged and stops nothing: not the others, not later changes.
  seen.clear();
  // The throwing listener is added last, so the test shows that earlier listeners still run and
  // the selector keeps working on later changes.
  sort.listen(nullptr, [](auto&, auto&) { throw std::runtime_error("boom"); });
  // One expected log line per change, because the listener throws again on every delivery.
  QTest::ignoreMessage(QtDebugMsg, "[APP] listener ===> boom");
  store.addSortNum();
  QTest::ignoreMessage(QtDebugMsg, "[APP] listener ===> boom");
  store.addSortNum();
  QCOMPARE(seen, (QStringList{"A 2->3 (store 3)", "B 2->3", "A 3->4 (store 4)", "B 3->4"}));
}

void SelectorsTest::listenerOwnersAndImmediateCall() {
  Store store;
  // sel::isStart is given as a plain function pointer; the selector recomputes it only when
  // RunTime changes.
  Selector<bool> start(store, slices({Slice::RunTime}), &sel::isStart);
  Recorder<bool> rec{{}, [](bool b) { return b ? QStringLiteral("on") : QStringLiteral("off"); }};
  auto* owner = new QObject;
  // std::ref makes the selector call this Recorder itself, so rec.calls sees every delivery
  // instead of a copy's.
  start.listen(owner, std::ref(rec), /*fireImmediately=*/true);
  // With fireImmediately the listener runs at once with no previous value; RunTime is unset, so
  // the value is off.
  QCOMPARE(rec.calls, QStringList{"none->off"});

  store.set<Slice::RunTime>(std::int64_t(0));
  // Both 0 and 1000 count as started. The derived bool stays true, so the second set reaches no
  // listener even though the slice changed.
  store.set<Slice::RunTime>(std::int64_t(1000));  // still running: same value, no call
  QCOMPARE(rec.calls, (QStringList{"none->off", "off->on"}));

  // Deleting the owner removes its listener. Nothing further is recorded, but the selector still
  // tracks the store.
  delete owner;
  store.set<Slice::RunTime>(std::nullopt);
  QCOMPARE(rec.calls.size(), 2);  // the listener ended with its owner
  QCOMPARE(start.value(), false);
}

void SelectorsTest::viewsRefreshOncePerTurn() {
  Store store;
  auto* view = new QObject;
  int refreshes = 0;
  QStringList seen;
  // watch ties the callback to the view and to the two listed slices. It defers the callback to
  // the event loop instead of calling it inside each change.
  watch(view, store, slices({Slice::Groups, Slice::Query}), [&] {
    ++refreshes;
    seen << QString::fromStdString(store.query(QueryTag::proxies));
  });
  store.setQuery(QueryTag::proxies, "h");
  store.setQuery(QueryTag::proxies, "hk");
  store.set<Slice::Groups>({groupOf("Main", GroupType::Selector, {proxyOf("a")})});
  store.addSortNum();      // not watched
  // Three watched changes have happened, yet no refresh has run, because refreshes wait for the
  // next event-loop turn.
  QCOMPARE(refreshes, 0);  // refreshed on the next turn, not during the change
  // QTRY_COMPARE spins the event loop until the count reaches 1: three changes in one turn
  // collapse into a single refresh.
  QTRY_COMPARE(refreshes, 1);
  QCOMPARE(seen, QStringList{"hk"});  // the latest value
  store.addSortNum();
  // qWait spins the event loop, so a refresh queued by the unwatched SortNum change would have run
  // by now.
  QTest::qWait(20);
  QCOMPARE(refreshes, 1);
  store.setQuery(QueryTag::proxies, "jp");
  // The query change queues a refresh; deleting the view before the next turn drops it, so the
  // count stays at 1.
  delete view;  // a pending refresh ends with its view
  QTest::qWait(20);
  QCOMPARE(refreshes, 1);
}

void SelectorsTest::currentGroups_data() {
  QTest::addColumn<Mode>("mode");
  QTest::addColumn<QStringList>("expected");
  // Rule mode leaves out GLOBAL and Hidden, and also NoFlag, whose hidden flag is unset.
  QTest::newRow("rule: not hidden, not GLOBAL") << Mode::rule << QStringList{"Main"};
  // Global mode keeps every group in list order, including GLOBAL and both hidden ones.
  QTest::newRow("global: all, hidden and GLOBAL included")
      << Mode::global << QStringList{"GLOBAL", "Main", "Hidden", "NoFlag"};
  QTest::newRow("direct: none") << Mode::direct << QStringList{};
}

void SelectorsTest::currentGroups() {
  QFETCH(Mode, mode);
  QFETCH(QStringList, expected);
  const GroupList groups{
      groupOf("GLOBAL", GroupType::Selector, {proxyOf("Main", "Selector")}, false),
      groupOf("Main", GroupType::Selector, {proxyOf("a")}, false, std::string("a")),
      groupOf("Hidden", GroupType::Selector, {proxyOf("b")}, true),
      groupOf("NoFlag", GroupType::Selector, {proxyOf("c")}, std::nullopt),
  };
  // The free function takes the mode and the list directly, so no Store is needed for this case.
  const GroupsState state = sel::currentGroupsState(mode, groups);
  QCOMPARE(names(state.value), expected);
  // The list's own records, not copies.
  for (const auto& g : state.value) {
    // Compares addresses, not values: each returned group must be an element of the given list
    // itself.
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return &x == &g; });
    QVERIFY(it != groups.end());
  }
}

namespace {
// GLOBAL, a Selector, a URLTest and a hidden group, as the engine reports them.
std::vector<Group> engineGroups() {
  // Index order matters: the edit lambdas below address GLOBAL as g[0], Main as g[1], Auto as g[2]
  // and Hidden as g[3].
  return {
      groupOf("GLOBAL", GroupType::Selector,
              {proxyOf("Main", "Selector", "a"), proxyOf("Auto", "URLTest", "c")}, false, "Main"),
      groupOf("Main", GroupType::Selector, {proxyOf("a"), proxyOf("b"), proxyOf("Auto", "URLTest", "c")},
              false, "a"),
      groupOf("Auto", GroupType::URLTest, {proxyOf("c"), proxyOf("d")}, false, "c"),
      groupOf("Hidden", GroupType::Selector, {proxyOf("e")}, true),
  };
}

using GroupsEdit = std::function<void(std::vector<Group>&)>;

// Whether every shown group is one of the store's own records.
bool sharesStore(const ShownGroups& shown, const Store& store) {
  for (const Group& g : shown) {
    const auto& list = store.app().groups;
    // Address comparison against the store's current list. Equal copies held elsewhere would fail
    // this check.
    if (std::none_of(list.begin(), list.end(), [&](const Group& x) { return &x == &g; })) return false;
  }
  return true;
}
}  // namespace

void SelectorsTest::shownGroupsChangeExactly_data() {
  QTest::addColumn<GroupsEdit>("edit");
  QTest::addColumn<Mode>("mode");
  QTest::addColumn<int>("calls");
  // A no-op edit still replaces the store's list with a fresh equal list, which must not count as
  // a change.
  auto none = GroupsEdit([](std::vector<Group>&) {});
  QTest::newRow("the same groups again") << none << Mode::rule << 0;
  // Only the now fields change, on groups and on a member. Shown groups do not depend on these
  // fields, so no listener is told.
  QTest::newRow("the engine's choices alone") << GroupsEdit([](std::vector<Group>& g) {
    g[0].now = "Auto";
    g[1].now = "b";
    g[1].all.edit(2).now = "d";
    g[2].now = "d";
  }) << Mode::rule << 0;
  QTest::newRow("a member renamed") << GroupsEdit([](std::vector<Group>& g) { g[1].all.edit(1).name = "b2"; })
                                    << Mode::rule << 1;
  QTest::newRow("a member added") << GroupsEdit([](std::vector<Group>& g) {
    g[2].all.push_back(proxyOf("f"));
  }) << Mode::rule << 1;
  QTest::newRow("members in another order") << GroupsEdit([](std::vector<Group>& g) {
    // pick({1, 0}) reorders the URLTest group's two members; order alone counts as a change to
    // what is shown.
    g[2].all = g[2].all.pick({1, 0});
  }) << Mode::rule << 1;
  QTest::newRow("a member's kind") << GroupsEdit([](std::vector<Group>& g) {
    g[1].all.edit(0).type = "Trojan";
  }) << Mode::rule << 1;
  QTest::newRow("a group hidden") << GroupsEdit([](std::vector<Group>& g) { g[2].hidden = true; })
                                  << Mode::rule << 1;
  QTest::newRow("a test URL") << GroupsEdit([](std::vector<Group>& g) { g[2].testUrl = "http://t"; })
                              << Mode::rule << 1;
  QTest::newRow("an icon") << GroupsEdit([](std::vector<Group>& g) { g[1].icon = "i.png"; }) << Mode::rule
                           << 1;
  // Hidden is never shown in rule mode, so adding a member to it tells no one.
  QTest::newRow("a group not shown: hidden")
      << GroupsEdit([](std::vector<Group>& g) { g[3].all.push_back(proxyOf("f")); }) << Mode::rule << 0;
  QTest::newRow("a group not shown: GLOBAL in rule mode")
      << GroupsEdit([](std::vector<Group>& g) { g[0].all.pop_back(); }) << Mode::rule << 0;
  // Rule mode still holds while the groups are replaced, so that change is silent. Switching to
  // global mode then shows the edited GLOBAL, which gives exactly one call.
  QTest::newRow("GLOBAL in global mode")
      << GroupsEdit([](std::vector<Group>& g) { g[0].all.pop_back(); }) << Mode::global << 1;
  // With the groups unchanged, switching the mode alone changes the shown groups once.
  QTest::newRow("to global mode") << none << Mode::global << 1;
  QTest::newRow("to direct mode") << none << Mode::direct << 1;
}

// A listener of the shown groups is told exactly when what they show changed, and the value it
// holds is the store's own records (the newest, also after a change it was not told of).
void SelectorsTest::shownGroupsChangeExactly() {
  QFETCH(GroupsEdit, edit);
  QFETCH(Mode, mode);
  QFETCH(int, calls);
  Store store;
  // The groups are set before the selector exists, so its starting value is built from them and
  // the first update below has something to compare against.
  store.set<Slice::Groups>(engineGroups());
  Selector<GroupsState> shown(store, slices({Slice::Groups, Slice::PatchClashConfig}),
                              [](const Store& s) { return sel::currentGroupsState(s); });
  // StateSelectors builds its own tray selector over the same store; it must report changes
  // exactly as often as the local one.
  StateSelectors selectors(store);
  int told = 0;
  shown.listen(nullptr, [&](auto&, auto&) { ++told; });
  int trayTold = 0;
  selectors.trayState.listen(nullptr, [&](auto&, auto&) { ++trayTold; });
  // A weak reference to the list the store holds now, used at the end to show that no selector
  // value keeps the old list alive.
  const std::weak_ptr<const GroupList::List> first = store.app().groups.shared();

  std::vector<Group> next = engineGroups();
  edit(next);
  store.set<Slice::Groups>(std::move(next));
  // The mode patch comes after the groups update as a separate change. When the mode is already
  // rule, it leaves the value unchanged.
  store.updatePatchClashConfig([&](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig n = c;
    n.mode = mode;
    return n;
  });
  // Each row expects either no call or exactly one across both updates, because in every row at
  // most one of the two updates alters what is shown.
  QCOMPARE(told, calls);
  QCOMPARE(trayTold, calls);
  // Even in rows with no call, the held value must point into the store's newest list, not into
  // the list it was built from.
  QVERIFY(sharesStore(shown.value().value, store));
  QVERIFY(sharesStore(selectors.trayState.value().groups, store));
  // Once the store let the first list go, nobody holds it any more.
  if (first.lock() != store.app().groups.shared()) QVERIFY(first.expired());
}

// The screens' joins share the store's records: a refresh for any other reason (a pick, a
// resize) gets the very groups it showed before, and a search is made once per text.
void SelectorsTest::joinsShareTheStoresRecords() {
  Store store;
  // Profile choice Main→a, then the engine groups; rule mode shows Main and Auto, store indices 1
  // and 2.
  currentProfile(store, {{"Main", "a"}});
  store.set<Slice::Groups>(engineGroups());
  const GroupsState current = sel::currentGroupsState(store);
  const ProxiesListState list = sel::proxiesListState(store);
  const ProxiesTabState tab = sel::proxiesTabState(store);
  QCOMPARE(names(list.groups), (QStringList{"Main", "Auto"}));
  // The list state's first group is the store's Main record (index 1) itself, not a copy.
  QCOMPARE(&list.groups[0], &store.app().groups[1]);
  QCOMPARE(&tab.groups[1].all[0], &store.app().groups[2].all[0]);
  QCOMPARE(&current.value[0], &store.app().groups[1]);

  // Changing the stored pick and resizing the view touch neither the groups nor the mode, so both
  // joins must hand back the same records as before.
  currentProfile(store, {{"Main", "b"}});  // a pick
  store.set<Slice::ViewSize>(ViewSize{900, 600});
  QCOMPARE(&sel::proxiesListState(store).groups[1], &list.groups[1]);
  QCOMPARE(&sel::proxiesTabState(store).groups[0], &tab.groups[0]);

  // A search: made once, found again while held, made anew for other text or other groups.
  GroupsState found = sel::filterGroupsState(store, "C");
  QCOMPARE(names(found.value), QStringList{"Auto"});
  QCOMPARE(found.value[0].all.size(), std::size_t(1));
  // The same text against the same groups returns the cached result, down to the record address.
  QCOMPARE(&sel::filterGroupsState(store, "C").value[0], &found.value[0]);
  currentProfile(store, {{"Main", "a"}});
  QCOMPARE(&sel::filterGroupsState(store, "C").value[0], &found.value[0]);
  // Different text makes a new search even though lowercase "c" would match the same members; the
  // cache is keyed on the exact text.
  QVERIFY(&sel::filterGroupsState(store, "c").value[0] != &found.value[0]);
  std::vector<Group> renamed = engineGroups();
  // Renaming Auto's "d" to "dc" makes a second member match, and a new group list forces a new
  // search: 2 members.
  renamed[2].all.edit(1).name = "dc";
  store.set<Slice::Groups>(std::move(renamed));
  const GroupsState later = sel::filterGroupsState(store, "C");
  QVERIFY(&later.value[0] != &found.value[0]);
  QCOMPARE(later.value[0].all.size(), std::size_t(2));
  // What the last search remembers holds nothing alive.
  const std::weak_ptr<const GroupList::List> made = found.value.weak().keep;
  found = {};
  QVERIFY(made.expired());
}

void SelectorsTest::filter_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("expected");  // "group:member,member"
  // Matching ignores case: "HK" finds "hk-01" and "Hong Kong HK" but not "jp-01", and Europe drops
  // out with no match.
  QTest::newRow("HK, any case") << "HK" << QStringList{"Asia:hk-01,Hong Kong HK"};
  // An empty query returns every group with all its members in original order.
  QTest::newRow("empty text: unchanged")
      << "" << QStringList{"Asia:hk-01,Hong Kong HK,jp-01", "Europe:de-01"};
  QTest::newRow("no match anywhere") << "zz" << QStringList{};
  // Only member names are searched; a query equal to a group's name finds nothing.
  QTest::newRow("group names are not searched") << "Europe" << QStringList{};
}

void SelectorsTest::filter() {
  QFETCH(QString, query);
  QFETCH(QStringList, expected);
  // Every field set, none to its default: a group found keeps them all.
  Group asia =
      groupOf("Asia", GroupType::URLTest, {proxyOf("hk-01"), proxyOf("Hong Kong HK"), proxyOf("jp-01")}, true,
              std::string("jp-01"), std::string("http://127.0.0.1:9/asia"));
  asia.icon = "https://127.0.0.1/asia.png";
  Group europe = groupOf("Europe", GroupType::Fallback, {proxyOf("de-01")}, false, std::string("de-01"),
                         std::string("http://127.0.0.1:9/eu"));
  europe.icon = "<svg/>";
  // A field added to Group later fails here until it is set above, and so is checked below.
  rec::forEachField<Group>([&](const auto& field) {
    for (const Group* g : {&asia, &europe})
      QVERIFY2(g->*field.ptr != Group{}.*field.ptr, std::string(field.name).c_str());
  });
  GroupsState groups;
  groups.value = {asia, europe};
  QStringList got;
  // This overload filters a given GroupsState directly, without a Store.
  for (const auto& g : sel::filterGroupsState(groups, query.toStdString()).value) {
    QStringList members;
    for (const auto& p : g.all) members << QString::fromStdString(p.name);
    got << QString::fromStdString(g.name) + ":" + members.join(',');
    // Rebuilds the expected group from the source with the filtered members swapped in. Equality
    // then proves every other field came through unchanged.
    Group same = g.name == asia.name ? asia : europe;
    same.all = g.all;
    QVERIFY2(g == same, g.name.c_str());
  }
  QCOMPARE(got, expected);
}

void SelectorsTest::columns_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<ProxiesLayout>("layout");
  QTest::addColumn<qint64>("proxies");
  QTest::addColumn<qint64>("profiles");
  // At content width 500 the standard layout has 2 proxy columns, and at 501 it has 3, so the step
  // falls exactly at 500.
  QTest::newRow("500 standard") << 500.0 << ProxiesLayout::standard << qint64(2) << qint64(1);
  QTest::newRow("501 standard") << 501.0 << ProxiesLayout::standard << qint64(3) << qint64(1);
  // At the same width, loose gives fewer columns than standard and tight gives more.
  QTest::newRow("500 loose") << 500.0 << ProxiesLayout::loose << qint64(1) << qint64(1);
  QTest::newRow("500 tight") << 500.0 << ProxiesLayout::tight << qint64(3) << qint64(1);
  // Zero and negative widths still give at least 2 (standard) or 3 (tight) proxy columns and 1
  // profile column.
  QTest::newRow("0 standard") << 0.0 << ProxiesLayout::standard << qint64(2) << qint64(1);
  QTest::newRow("279") << 279.0 << ProxiesLayout::standard << qint64(2) << qint64(1);
  // Profile columns follow width on their own scale: 279 gives 1, 560 gives 2, 840 gives 3.
  QTest::newRow("560") << 560.0 << ProxiesLayout::standard << qint64(3) << qint64(2);
  QTest::newRow("840") << 840.0 << ProxiesLayout::standard << qint64(4) << qint64(3);
  QTest::newRow("negative") << -20.0 << ProxiesLayout::tight << qint64(3) << qint64(1);
}

void SelectorsTest::columns() {
  QFETCH(double, width);
  QFETCH(ProxiesLayout, layout);
  QFETCH(qint64, proxies);
  QFETCH(qint64, profiles);
  Store store;
  // The side width is subtracted from the view width, so adding 80 here makes the content width
  // equal the row's width.
  store.set<Slice::ViewSize>(ViewSize{width + 80, 600});
  store.set<Slice::SideWidth>(80);  // content width = view width - side width
  store.update<Slice::ProxiesStyleSetting>([&](ProxiesStyle s) {
    s.layout = layout;
    return s;
  });
  QCOMPARE(sel::getProxiesColumns(store), proxies);
  QCOMPARE(sel::profilesSelectorState(store).columns, profiles);
}

void SelectorsTest::navigation_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<PageLabel>("page");
  QTest::addColumn<bool>("openLogs");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<qint64>("index");
  QTest::addColumn<QStringList>("moreTools");

  // At width 600 the bottom bar holds four items. requests and connections move into the tools
  // list, and the profiles page sits at index 2.
  QTest::newRow("600: bottom bar") << 600.0 << PageLabel::profiles << false
                                   << QStringList{"dashboard", "proxies", "profiles", "tools"} << qint64(2)
                                   << QStringList{"requests", "connections", "resources"};
  // Just over 600 switches to side navigation, which also lists requests and connections; tools is
  // then at index 5.
  QTest::newRow("600.5: side navigation")
      << 600.5 << PageLabel::tools << false
      << QStringList{"dashboard", "proxies", "profiles", "requests", "connections", "tools"} << qint64(5)
      << QStringList{"resources"};
  QTest::newRow("logs shown with openLogs")
      << 1000.0 << PageLabel::logs << true
      << QStringList{"dashboard", "proxies", "profiles", "requests", "connections", "logs", "tools"}
      << qint64(5) << QStringList{"resources"};
  // On narrow widths logs goes to the end of the tools list instead of into the bar, even with
  // openLogs set.
  QTest::newRow("mobile lists logs among the tools")
      << 400.0 << PageLabel::dashboard << true << QStringList{"dashboard", "proxies", "profiles", "tools"}
      << qint64(0) << QStringList{"requests", "connections", "resources", "logs"};
  // A current page that is not among the items gives index 0 rather than an error value.
  QTest::newRow("page not listed: index 0")
      << 400.0 << PageLabel::resources << false << QStringList{"dashboard", "proxies", "profiles", "tools"}
      << qint64(0) << QStringList{"requests", "connections", "resources"};
  // A NaN width fails the narrow-width test, so side navigation is used.
  QTest::newRow("width NaN: side navigation")
      << std::numeric_limits<double>::quiet_NaN() << PageLabel::dashboard << false
      << QStringList{"dashboard", "proxies", "profiles", "requests", "connections", "tools"} << qint64(0)
      << QStringList{"resources"};
}

void SelectorsTest::navigation() {
  QFETCH(double, width);
  QFETCH(PageLabel, page);
  QFETCH(bool, openLogs);
  QFETCH(QStringList, items);
  QFETCH(qint64, index);
  QFETCH(QStringList, moreTools);
  Store store;
  // Before Init is set, a current profile is enough to list the proxies page.
  currentProfile(store);  // before initialisation a profile makes the proxies page available
  store.set<Slice::ViewSize>(ViewSize{width, 700});
  store.set<Slice::CurrentPageLabel>(page);
  store.update<Slice::AppSetting>([&](AppSettingProps a) {
    a.openLogs = openLogs;
    return a;
  });
  const NavigationState nav = sel::navigationState(store);
  QCOMPARE(labels(nav.navigationItems), items);
  QCOMPARE(nav.currentIndex, index);
  QCOMPARE(labels(sel::moreToolsSelectorState(store).navigationItems), moreTools);

  // Once initialised, the proxies page needs groups to show.
  store.set<Slice::Init>(true);
  QVERIFY(!labels(sel::currentNavigationItemsState(store).value).contains("proxies"));
  store.set<Slice::Groups>({groupOf("Main", GroupType::Selector, {proxyOf("a")})});
  QVERIFY(labels(sel::currentNavigationItemsState(store).value).contains("proxies"));
}

void SelectorsTest::proxyDescription_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("expected");
  // A group's description is its type with the leaf it finally reaches in brackets; Main resolves
  // through the stored pick Main→hk.
  QTest::newRow("group leading to a proxy") << "Main"
                                            << "Selector"
                                            << "Selector(hk)";
  // Outer chooses Auto, and Auto is a URLTest whose engine choice is jp, so the chain ends at jp.
  QTest::newRow("group through a nested group") << "Outer"
                                                << "Selector"
                                                << "Selector(jp)";
  // A group with no members and no choice is shown with "*".
  QTest::newRow("group choosing nothing") << "Empty"
                                          << "Selector"
                                          << "Selector(*)";
  // A group type whose name matches no group gets the bare type.
  QTest::newRow("group type, no such group") << "Ghost"
                                             << "Selector"
                                             << "Selector";
  QTest::newRow("plain proxy") << "hk"
                               << "Shadowsocks"
                               << "Shadowsocks";
}

void SelectorsTest::proxyDescription() {
  QFETCH(QString, name);
  QFETCH(QString, type);
  QFETCH(QString, expected);
  Store store;
  currentProfile(store, {{"Main", "hk"}});
  // Order matters for neither lookup; Outer reaches jp only through Auto's now field.
  store.set<Slice::Groups>({
      groupOf("Main", GroupType::Selector, {proxyOf("hk"), proxyOf("jp")}),
      groupOf("Auto", GroupType::URLTest, {proxyOf("jp")}, false, std::string("jp")),
      groupOf("Outer", GroupType::Selector, {proxyOf("Auto", "URLTest")}, false, std::string("Auto")),
      groupOf("Empty", GroupType::Selector, {}),
  });
  QCOMPARE(QString::fromStdString(sel::getProxyDesc(store, proxyOf(name.toStdString(), type.toStdString()))),
           expected);
}

void SelectorsTest::delayLookup_data() {
  QTest::addColumn<QString>("proxy");
  QTest::addColumn<QString>("testUrl");  // "" for none
  QTest::addColumn<qint64>("expected");  // -100 for none
  QTest::newRow("plain proxy, default URL") << "hk"
                                            << "" << qint64(11);
  QTest::newRow("plain proxy, given URL") << "hk"
                                          << "http://given" << qint64(22);
  QTest::newRow("group with its own URL: the leaf under that URL") << "Auto"
                                                                   << "" << qint64(33);
  QTest::newRow("outer group through the nested one") << "Outer"
                                                      << "http://given" << qint64(33);
  // Main has no URL and resolves to hk through the stored pick, so hk under the default URL gives
  // 11.
  QTest::newRow("group without URL: the leaf under the default") << "Main"
                                                                 << "" << qint64(11);
  // An unknown name gives no value, shown here as -100.
  QTest::newRow("unknown proxy") << "nope"
                                 << "" << qint64(-100);
}

void SelectorsTest::delayLookup() {
  QFETCH(QString, proxy);
  QFETCH(QString, testUrl);
  QFETCH(qint64, expected);
  Store store;
  currentProfile(store, {{"Main", "hk"}});
  // kDefaultTestUrl is the URL used when neither the caller nor the group gives one; the 11 and 44
  // entries are stored under it.
  const std::string def(kDefaultTestUrl);
  store.set<Slice::Groups>({
      groupOf("Main", GroupType::Selector, {proxyOf("hk"), proxyOf("jp")}),
      groupOf("Auto", GroupType::URLTest, {proxyOf("jp")}, false, std::string("jp"),
              std::string("http://auto")),
      groupOf("Outer", GroupType::Selector, {proxyOf("Auto", "URLTest")}, false, std::string("Auto")),
  });
  store.setDelay(Delay{"hk", def, 11});
  store.setDelay(Delay{"hk", "http://given", 22});
  store.setDelay(Delay{"jp", "http://auto", 33});
  store.setDelay(Delay{"jp", def, 44});
  const auto got =
      sel::getDelay(store, proxy.toStdString(),
                    testUrl.isEmpty() ? std::nullopt : std::optional<std::string>(testUrl.toStdString()));
  // value_or turns "no delay found" into the -100 the data rows use.
  QCOMPARE(got.value_or(-100), expected);
}

void SelectorsTest::smallJoins() {
  Store store;
  // Without a current profile: empty choices and unfolded groups.
  QVERIFY(sel::selectedMap(store).size() == 0);
  QVERIFY(sel::unfoldSet(store).size() == 0);
  QCOMPARE(sel::getProxyName(store, "Main"), std::optional<std::string>());
  // An empty URL falls back to the default; a non-empty one is returned as given.
  QCOMPARE(sel::getRealTestUrl(store, std::string()), std::string(kDefaultTestUrl));
  QCOMPARE(sel::getRealTestUrl(store, std::string("http://x")), std::string("http://x"));

  // An action with no stored binding comes back as that action with no key and no modifiers.
  const HotKeyAction unbound = sel::getHotKeyAction(store, HotAction::tun);
  QCOMPARE(unbound.action, HotAction::tun);
  QVERIFY(!unbound.key && unbound.modifiers.size() == 0);
  HotKeyAction bound;
  bound.action = HotAction::mode;
  bound.key = 4;
  store.set<Slice::HotKeyActions>({bound});
  // A stored binding is returned whole, so equality covers key and modifiers as well.
  QCOMPARE(sel::getHotKeyAction(store, HotAction::mode), bound);

  // The setup fingerprint without a profile: standard, no update time, the global rules.
  Rule global;
  global.id = "g1";
  global.value = "DOMAIN,example.com,DIRECT";
  store.set<Slice::Rules>({global});
  const SetupState none = sel::setupState(store, "");
  QCOMPARE(none.profileId, std::string());
  QCOMPARE(none.overwriteType, OverwriteType::standard);
  QVERIFY(!none.profileLastUpdateDate);
  QCOMPARE(none.addedRules, std::vector<Rule>{global});

  // The stored picks Auto→hk and Main→jp are set against the engine's now values jp and hk to show
  // which source wins for each group kind.
  currentProfile(store, {{"Auto", "hk"}, {"Main", "jp"}});
  store.set<Slice::Groups>(
      {groupOf("Auto", GroupType::URLTest, {proxyOf("hk"), proxyOf("jp")}, false, "jp"),
       groupOf("Main", GroupType::Selector, {proxyOf("hk"), proxyOf("jp")}, false, "hk")});
  // URLTest: the engine's choice first; Selector: the stored choice first.
  QCOMPARE(sel::getSelectedProxyName(store, "Auto"), std::optional<std::string>("jp"));
  QCOMPARE(sel::getSelectedProxyName(store, "Main"), std::optional<std::string>("jp"));
  QCOMPARE(sel::getSelectedProxyName(store, "Ghost"), std::optional<std::string>());

  // A RunTime alone is not enough: isStart in the proxy state also waits for the core to report
  // connected.
  store.set<Slice::RunTime>(std::int64_t(5));
  store.update<Slice::PatchClashConfig>([](ClashConfig c) {
    c.mixedPort = 7899;
    c.mode = Mode::global;
    return c;
  });
  QVERIFY(!sel::proxyState(store).isStart);  // no engine answers yet
  store.set<Slice::CoreStatus>(CoreStatus::connected);
  const ProxyState proxy = sel::proxyState(store);
  QVERIFY(proxy.isStart && proxy.systemProxy);
  QCOMPARE(proxy.port, std::int64_t(7899));
  // bassDomain is compared with the configured bypass domains.
  QCOMPARE(proxy.bassDomain, store.config().networkProps.bypassDomain);
  const TrayState tray = sel::trayState(store);
  QCOMPARE(tray.mode, Mode::global);
  QCOMPARE(tray.port, std::int64_t(7899));
  // In global mode the tray lists both groups in store order.
  QCOMPARE(names(tray.groups), (QStringList{"Auto", "Main"}));
  QVERIFY(tray.isStart);
  QCOMPARE(sel::overlayTopOffset(store), 96.0);
}

void SelectorsTest::updateParamsIgnoresOtherOptions() {
  Store store;
  StateSelectors selectors(store);
  int calls = 0;
  // updateParams is derived only from the options that matter to it, so changing other config
  // fields must not notify.
  selectors.updateParams.listen(nullptr, [&](auto&, auto&) { ++calls; });
  auto patch = [&](std::function<void(ClashConfig&)> fn) {
    store.update<Slice::PatchClashConfig>([&](ClashConfig c) {
      fn(c);
      return c;
    });
  };
  patch([](ClashConfig& c) { c.socksPort = 7891; });
  patch([](ClashConfig& c) { c.dns.ipv6 = true; });
  patch([](ClashConfig& c) { c.globalUa = std::string("x"); });
  store.update<Slice::NetworkSetting>([](NetworkProps n) {
    // Changing routeMode leaves updateParams alone as well.
    n.routeMode = RouteMode::bypassPrivate;  // the real interface routes automatically either way
    return n;
  });
  QCOMPARE(calls, 0);
  patch([](ClashConfig& c) { c.mixedPort = 7999; });
  patch([](ClashConfig& c) { c.tun.enable = true; });
  // mixedPort and tun.enable each give one call.
  QCOMPARE(calls, 2);
  QCOMPARE(selectors.updateParams.value().mixedPort, std::int64_t(7999));
  // Enabling tun also turns on autoRoute in the derived value.
  QVERIFY(selectors.updateParams.value().tun.autoRoute);
}

void SelectorsTest::needSetupFollowsTheOverride() {
  Store store;
  StateSelectors selectors(store);
  QStringList seen;
  // a is the profile id, b the DNS part and c the append-system-DNS flag; each is formatted so
  // that one entry appears per change.
  selectors.needSetup.listen(nullptr, [&](auto&, const sel::NeedSetup& v) {
    seen << QStringLiteral("%1/%2/%3")
                .arg(QString::fromStdString(v.a.value_or("-")), v.b ? "dns" : "-", v.c ? "append" : "-");
  });
  auto editDns = [&] {
    store.update<Slice::PatchClashConfig>([](ClashConfig c) {
      c.dns.nameserver.push_back("tls://127.0.0.1");
      return c;
    });
  };
  // With the override off, DNS edits do not reach needSetup, and neither does an unrelated port
  // change.
  editDns();  // override off: DNS edits do nothing
  store.update<Slice::PatchClashConfig>([](ClashConfig c) {
    c.socksPort = 1;
    return c;
  });
  QCOMPARE(seen, QStringList{});
  store.set<Slice::OverrideDns>(true);
  editDns();
  store.set<Slice::OverrideDns>(false);
  editDns();
  store.set<Slice::CurrentProfileId>(std::string("7"));
  store.update<Slice::NetworkSetting>([](NetworkProps n) {
    n.appendSystemDns = true;
    return n;
  });
  // Trace: override on adds DNS; a DNS edit changes it again (same text, new value); override off
  // clears it; a later edit is silent; then the profile id and the append flag each add one entry.
  QCOMPARE(seen, (QStringList{"-/dns/-", "-/dns/-", "-/-/-", "7/-/-", "7/-/append"}));
}

void SelectorsTest::checkIpFollowsTheTile() {
  Store store;
  auto tiles = [&](bool withDetection) {
    store.update<Slice::AppSetting>([&](AppSettingProps a) {
      // The tile is removed first so that adding it never leaves a duplicate entry.
      std::erase(a.dashboardWidgets, DashboardWidget::networkDetection);
      if (withDetection) a.dashboardWidgets.push_back(DashboardWidget::networkDetection);
      return a;
    });
  };
  StateSelectors selectors(store);
  int checks = 0;
  // As the dashboard's listener does: a check when the value changes with the tile shown,
  // and once at registration.
  selectors.checkIp.listen(
      nullptr, [&](auto&, const sel::CheckIp& v) { checks += v.b ? 1 : 0; }, /*fireImmediately=*/true);
  // Whether the default settings include the tile decides how many checks the immediate call
  // makes.
  const bool defaultHasTile = selectors.checkIp.value().b;
  QCOMPARE(checks, defaultHasTile ? 1 : 0);
  checks = 0;
  tiles(false);
  store.addCheckIpNum();
  QCOMPARE(checks, 0);  // no tile: no check
  tiles(true);
  // Adding the tile back changes the value with b set, so the listener counts a check without any
  // counter change.
  QCOMPARE(checks, 1);  // tile added back: a check
  tiles(false);
  tiles(true);
  // Removing the tile changes the value with b unset, which counts nothing; adding it again counts
  // one more.
  QCOMPARE(checks, 2);
  store.addCheckIpNum();
  QCOMPARE(checks, 3);
}

void SelectorsTest::systemDnsStateWhileStopped() {
  Store store;
  StateSelectors selectors(store);
  store.set<Slice::RealTunEnable>(true);
  // With the real tun on but the engine stopped, the first flag is false and the second true;
  // starting the engine sets both.
  QCOMPARE(selectors.autoSetSystemDnsState.value(), (sel::AutoSetSystemDnsState{false, true}));
  store.set<Slice::RunTime>(std::int64_t(1));
  QCOMPARE(selectors.autoSetSystemDnsState.value(), (sel::AutoSetSystemDnsState{true, true}));
  QVERIFY(selectors.isStart.value());
}

void SelectorsTest::colourSeed_data() {
  using velmora::theme::Argb;
  QTest::addColumn<qint64>("given");       // -1: none
  QTest::addColumn<qint64>("configured");  // -1: none
  QTest::addColumn<bool>("ignoreConfig");
  QTest::addColumn<bool>("palette");
  QTest::addColumn<QString>("expected");  // "given", "configured", "palette", "accent"
  // Precedence: a given colour beats the configured primary, which beats the palette, which beats
  // the accent colour.
  QTest::newRow("given colour wins") << qint64(0xFF112233) << qint64(0xFF445566) << false << true << "given";
  QTest::newRow("configured primary") << qint64(-1) << qint64(0xFF445566) << false << true << "configured";
  // ignoreConfig skips the configured primary even when one is set, so the palette is used.
  QTest::newRow("configured ignored: palette")
      << qint64(-1) << qint64(0xFF445566) << true << true << "palette";
  QTest::newRow("no palette: accent") << qint64(-1) << qint64(-1) << false << false << "accent";
}

void SelectorsTest::colourSeed() {
  using velmora::theme::Argb;
  QFETCH(qint64, given);
  QFETCH(qint64, configured);
  QFETCH(bool, ignoreConfig);
  QFETCH(bool, palette);
  QFETCH(QString, expected);
  Store store;
  store.update<Slice::ThemeSetting>([&](ThemeProps t) {
    // -1 in the data rows means no configured primary colour.
    t.primaryColor = configured < 0 ? std::nullopt : std::optional<std::int64_t>(configured);
    return t;
  });
  sel::ColorSeedSource source;
  source.accentColor = 0xFF0000FF;
  // The palette is built only when the row asks for it; otherwise corePalette stays empty and the
  // accent colour is used.
  if (palette) source.corePalette = velmora::theme::TonalPalette(120, 40);
  const auto givenColour = given < 0 ? std::nullopt : std::optional<Argb>(Argb(given));
  const Argb seed = sel::colorSchemeSeed(store, Brightness::dark, givenColour, ignoreConfig, source);
  const Argb want = expected == "given"        ? Argb(given)
                    : expected == "configured" ? Argb(configured)
                    : expected == "palette"    ? source.corePalette->tone(80)
                                               : source.accentColor;
  QCOMPARE(seed, want);
  // The scheme is generated from that seed with the configured variant.
  const auto scheme = sel::genColorScheme(store, Brightness::dark, givenColour, ignoreConfig, source);
  // The whole scheme must match one generated from the chosen seed with the content variant and
  // dark set.
  QCOMPARE(scheme, velmora::theme::ColorScheme::generate(want, velmora::theme::SchemeVariant::content, true));
  QVERIFY(scheme.dark);
}

QTEST_MAIN(SelectorsTest)
#include "tst_state_selectors.moc"
