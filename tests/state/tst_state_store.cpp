// The store: equality-checked slices, write before notify, the operations of
// single slices (counters, delays, providers, bounded lists, busy flag, keyed
// entries) and of the configuration (profiles, scripts, engine options).

#ifndef Q_MOC_RUN  // moc cannot read <coroutine>
#include "base/scheduler.h"
#endif
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

#include "providers/store.h"

using StoreAction = std::function<void(Store&)>;
// StoreAction is registered so data rows can carry lambdas through QFETCH, and Slice is registered
// so QSignalSpy can record the argument of changed and spied() can read it back with
// value<Slice>().
Q_DECLARE_METATYPE(StoreAction)
Q_DECLARE_METATYPE(Slice)

namespace {
// Sets only id and label and leaves every other field at Profile's default; a nullopt label stands
// for a profile without one, as the "id:" rows of profileLabels_data use.
Profile profileOf(const std::string& id, std::optional<std::string> label) {
  Profile p;
  p.id = id;
  p.label = std::move(label);
  return p;
}

// Reads the Slice argument of each recorded changed emission, in emission order, so a test can
// compare the exact sequence of announced slices.
std::vector<Slice> spied(const QSignalSpy& spy) {
  std::vector<Slice> out;
  for (const auto& args : spy) out.push_back(args.at(0).value<Slice>());
  return out;
}

// providers() depends on the name: setProvider replaces the existing entry with the same name and
// ignores a name that is not in the list.
ExternalProvider providerOf(std::string name, std::int64_t count) {
  ExternalProvider p;
  p.name = std::move(name);
  p.count = count;
  return p;
}

// Two calls with the same name give equal groups, which the "equal groups" row needs to show that
// lists compare by value.
Group groupOf(std::string name) {
  Group g;
  g.name = std::move(name);
  g.hidden = false;
  return g;
}
}  // namespace

class StoreTest : public QObject {
  Q_OBJECT

 private slots:
  void assignment_data();
  void assignment();
  void listenersSeeTheStoredValue();
  void loadingTiming_data();
  void loadingTiming();
  void loadingTimerDiesWithStore();
  void counters();
  void delays();
  void providers();
  void boundedLists();
  void keyedEntries_data();
  void keyedEntries();
  void viewMode_data();
  void viewMode();
  void profileLabels_data();
  void profileLabels();
  void profileAndScriptOperations();
  void resetNotifiesEverySlice();
};

// prepare runs before the spy is attached, so only the notices of action are counted. For example,
// in "same page" prepare already stores proxies, so storing proxies again gives 0 notices.
void StoreTest::assignment_data() {
  QTest::addColumn<StoreAction>("prepare");
  QTest::addColumn<StoreAction>("action");
  QTest::addColumn<int>("notices");  // how many change notices the action gives

  // A no-op prepare, for rows whose action starts from a fresh Store.
  const StoreAction none = [](Store&) {};
  QTest::newRow("same page") << StoreAction([](Store& s) {
    s.set<Slice::CurrentPageLabel>(PageLabel::proxies);
  }) << StoreAction([](Store& s) { s.set<Slice::CurrentPageLabel>(PageLabel::proxies); })
                             << 0;
  QTest::newRow("other page") << none << StoreAction([](Store& s) {
    s.set<Slice::CurrentPageLabel>(PageLabel::proxies);
  }) << 1;
  QTest::newRow("equal app settings")
      << none << StoreAction([](Store& s) { s.set<Slice::AppSetting>(AppSettingProps{}); }) << 0;
  QTest::newRow("changed app settings") << none << StoreAction([](Store& s) {
    s.update<Slice::AppSetting>([](AppSettingProps a) {
      a.openLogs = true;
      return a;
    });
  }) << 1;
  QTest::newRow("equal groups (lists compare by value)")
      << StoreAction([](Store& s) { s.set<Slice::Groups>({groupOf("A")}); })
      << StoreAction([](Store& s) { s.set<Slice::Groups>({groupOf("A")}); }) << 0;
  QTest::newRow("same size") << none << StoreAction([](Store& s) { s.set<Slice::ViewSize>(ViewSize{}); })
                             << 0;
  // NaN never equals itself, so the equality check treats the second NaN as a new value and
  // announces it, although both writes store NaN.
  QTest::newRow("side width NaN always changes")
      << StoreAction([](Store& s) { s.set<Slice::SideWidth>(std::nan("")); })
      << StoreAction([](Store& s) { s.set<Slice::SideWidth>(std::nan("")); }) << 1;
  // The fresh store's run time already equals nullopt, so storing nullopt is no change.
  QTest::newRow("run time none to none")
      << none << StoreAction([](Store& s) { s.set<Slice::RunTime>(std::nullopt); }) << 0;
  QTest::newRow("current profile cleared")
      << StoreAction([](Store& s) { s.set<Slice::CurrentProfileId>(std::string("1")); })
      << StoreAction([](Store& s) { s.set<Slice::CurrentProfileId>(std::nullopt); }) << 1;
  QTest::newRow("DAV cleared") << StoreAction([](Store& s) {
    s.set<Slice::AppDAVSetting>(DAV{"u", "n", "p", "b"});
  }) << StoreAction([](Store& s) { s.set<Slice::AppDAVSetting>(std::nullopt); })
                               << 1;
  // A function that returns nullopt leaves the engine options untouched. The next row shows that
  // returning the same config unchanged is also silent.
  QTest::newRow("engine options: none from the function") << none << StoreAction([](Store& s) {
    s.updatePatchClashConfig([](const ClashConfig&) { return std::nullopt; });
  }) << 0;
  QTest::newRow("engine options: equal result")
      << none
      << StoreAction([](Store& s) { s.updatePatchClashConfig([](const ClashConfig& c) { return c; }); }) << 0;
}

// The config snapshot is taken after prepare. When a row expects 0 notices, the config must also
// still equal the snapshot, so a change that was written but not announced fails the row.
void StoreTest::assignment() {
  QFETCH(StoreAction, prepare);
  QFETCH(StoreAction, action);
  QFETCH(int, notices);

  Store store;
  prepare(store);
  const Config configBefore = store.config();
  QSignalSpy spy(&store, &Store::changed);
  action(store);
  QCOMPARE(spy.count(), notices);
  if (notices == 0) QVERIFY(store.config() == configBefore);
}

// Checks that the store writes before it notifies. The handler reads the store inside the slot and
// must already see the new value: "42" for the profile id, then a log count of "1". The entries
// follow emission order.
void StoreTest::listenersSeeTheStoredValue() {
  Store store;
  std::vector<std::string> seen;
  connect(&store, &Store::changed, this, [&](Slice s) {
    if (s == Slice::CurrentProfileId) seen.push_back(store.config().currentProfileId.value_or("none"));
    if (s == Slice::Logs) seen.push_back(std::to_string(store.app().logs->size()));
  });
  store.set<Slice::CurrentProfileId>(std::string("42"));
  store.addLog(Log::app("x"));
  QCOMPARE(seen, (std::vector<std::string>{"42", "1"}));
}

void StoreTest::loadingTiming_data() {
  // Steps: "s<ms>" start, "p<ms>" stop, "?<ms>=0|1" the flag at that time.
  QTest::addColumn<QStringList>("steps");
  // A stop that comes less than a second after the start keeps the flag on until start plus 1000
  // ms. Here s0 and p300 give on at 999 and off at 1000.
  QTest::newRow("stop early: on until a second after the start")
      << QStringList{"s0", "p300", "?300=1", "?999=1", "?1000=0"};
  // The start at 500 cancels the stop pending from 300, so the flag is still on at 1100. The stop
  // at 1200 then keeps it on until 500 + 1000 = 1500.
  QTest::newRow("second start cancels the pending stop")
      << QStringList{"s0", "p300", "s500", "?1000=1", "?1100=1", "p1200", "?1499=1", "?1500=0"};
  // At 1500 a full second has passed since the start, so the stop clears the flag at once.
  QTest::newRow("stop after a second: off at once") << QStringList{"s0", "p1500", "?1500=0"};
  QTest::newRow("stop without a start: off at once") << QStringList{"p0", "?0=0"};
  // The second stop at 900 does not push the end back. The timer armed by the first stop still
  // ends the flag at 1000.
  QTest::newRow("two stops: the first timer ends it")
      << QStringList{"s0", "p200", "p900", "?999=1", "?1000=0"};
}

// Each step is its kind character, then a time in milliseconds before any '='. The clock advances
// to that time before every step, checks included, so timers due by then have fired before the
// flag is read.
void StoreTest::loadingTiming() {
  QFETCH(QStringList, steps);
  VirtualScheduler clock;
  // The store gets the virtual scheduler, so its delayed stop runs when advanceTo passes the due
  // time instead of in real time.
  Store store({}, {}, &clock);
  for (const QString& step : steps) {
    const QChar kind = step.at(0);
    const QStringList parts = step.mid(1).split('=');
    clock.advanceTo(std::chrono::milliseconds(parts.at(0).toLongLong()));
    if (kind == 's') store.startLoading();
    if (kind == 'p') store.stopLoading();
    if (kind == '?') QVERIFY2(store.app().loading == (parts.at(1) == "1"), qPrintable(step));
  }
}

void StoreTest::loadingTimerDiesWithStore() {
  // Nested busy operations stop twice; no timer may outlive the store.
  VirtualScheduler clock;
  {
    Store store({}, {}, &clock);
    store.startLoading();
    clock.advanceTo(std::chrono::milliseconds(100));
    store.stopLoading();
    clock.advanceTo(std::chrono::milliseconds(200));
    store.stopLoading();
    // After two stops, exactly one timer is pending; the second stop does not arm another.
    QCOMPARE(clock.pending(), std::size_t(1));
  }
  // Destroying the store must remove its pending timer. Advancing to 5000 afterwards must then run
  // nothing that reaches the destroyed store.
  QCOMPARE(clock.pending(), std::size_t(0));
  clock.advanceTo(std::chrono::milliseconds(5000));
}

// addCheckIpNum and addSortNum return the counter's value before the increment (0, then 1), and
// each call announces its own slice once.
void StoreTest::counters() {
  Store store;
  QSignalSpy spy(&store, &Store::changed);
  QCOMPARE(store.addCheckIpNum(), 0);
  QCOMPARE(store.app().checkIpNum, 1);
  QCOMPARE(store.addSortNum(), 0);
  QCOMPARE(store.addSortNum(), 1);
  QCOMPARE(store.app().sortNum, 2);
  QCOMPARE(spied(spy), (std::vector<Slice>{Slice::CheckIpNum, Slice::SortNum, Slice::SortNum}));
}

// delayMap is keyed by URL and then by proxy name. An equal delay is not announced, and nullopt
// for a name with no entry counts as equal.
void StoreTest::delays() {
  Store store;
  QSignalSpy spy(&store, &Store::changed);
  store.setDelay(Delay{"P1", "http://t/1", 120});
  QCOMPARE(spy.count(), 1);
  QCOMPARE(store.app().delayMap.at("http://t/1").at("P1"), std::optional<std::int64_t>(120));
  store.setDelay(Delay{"P1", "http://t/1", 120});  // already stored
  QCOMPARE(spy.count(), 1);
  store.setDelay(Delay{"P2", "http://t/1", std::nullopt});  // none equals a missing entry
  QCOMPARE(spy.count(), 1);
  store.setDelay(Delay{"P1", "http://t/2", -1});  // a new URL gets its own inner map
  QCOMPARE(spy.count(), 2);
  QCOMPARE(store.app().delayMap.size(), std::size_t(2));
  // Adding the second URL leaves the first URL's inner map as it was.
  QCOMPARE(store.app().delayMap.at("http://t/1").at("P1"), std::optional<std::int64_t>(120));
}

// setProvider only replaces an existing provider with the same name. An unknown name and nullopt
// change nothing and announce nothing.
void StoreTest::providers() {
  Store store;
  store.set<Slice::Providers>({providerOf("a", 1)});
  QSignalSpy spy(&store, &Store::changed);

  store.setProvider(providerOf("b", 1));
  store.setProvider(std::nullopt);
  QCOMPARE(spy.count(), 0);

  store.setProvider(providerOf("a", 7));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(store.app().providers.at(0).count, std::int64_t(7));
}

void StoreTest::boundedLists() {
  // The initial app state gives logs and requests 1000 slots and traffics 30, as the checks below
  // pin.
  Store store({}, AppState::initial(Brightness::light, 10));
  QCOMPARE(store.app().logs->capacity(), std::size_t(1000));
  QCOMPARE(store.app().requests->capacity(), std::size_t(1000));
  QCOMPARE(store.app().traffics->capacity(), std::size_t(30));

  QSignalSpy spy(&store, &Store::changed);
  const auto before = store.app().traffics;
  // 35 appends into 30 slots drop the 5 oldest, so index 0 holds the traffic with up = 5.
  for (int i = 0; i < 35; ++i) store.addTraffic(Traffic{double(i), 0});
  QCOMPARE(spy.count(), 35);  // every append is a new list object
  const auto after = store.app().traffics;
  QVERIFY(after != before);
  QVERIFY(after->sharesStoreWith(*before));  // ...over the same entries
  QCOMPARE(after->size(), std::size_t(30));
  QCOMPARE((*after)[0].up, 5.0);  // oldest dropped first

  // The clear empties the shared storage, so the older snapshot before also reads empty.
  store.clearTraffics();
  QVERIFY(store.app().traffics->empty());
  QVERIFY(before->empty());  // the previous value shares the storage

  // The list of a changed profile: empty, capacity 500.
  store.set<Slice::Logs>(makeFixedList<Log>(500));
  for (int i = 0; i < 600; ++i) store.addLog(Log::app(std::to_string(i)));
  QCOMPARE(store.app().logs->size(), std::size_t(500));
  QCOMPARE((*store.app().logs)[0].payload, std::string("100"));

  // A burst's lines: one change; of more than the list holds only the newest are kept.
  std::vector<Log> burst;
  for (int i = 0; i < 700; ++i) burst.push_back(Log::app("b" + std::to_string(i)));
  std::vector<const Log*> lines;
  for (const Log& l : burst) lines.push_back(&l);
  const int beforeBurst = spy.count();
  // 700 lines are added with one notice. Only the newest 500 are kept, b200 through b699, and they
  // replace the whole previous content.
  store.addLogs(lines);
  QCOMPARE(spy.count(), beforeBurst + 1);
  QCOMPARE(store.app().logs->size(), std::size_t(500));
  QCOMPARE((*store.app().logs)[0].payload, std::string("b200"));
  QCOMPARE(store.app().logs->lastOrNull()->payload, std::string("b699"));

  // The application's own lines: in place, no announcement.
  const int count = spy.count();
  const auto logs = store.app().logs;
  store.appendLogSilently(Log::app("quiet"));
  QCOMPARE(spy.count(), count);
  // The list object is the same one as before, so holders of the earlier value see the quiet line
  // without any notice.
  QCOMPARE(store.app().logs, logs);
  QCOMPARE(store.app().logs->lastOrNull()->payload, std::string("quiet"));

  store.addRequest(TrackerInfo{});
  QCOMPARE(store.app().requests->size(), std::size_t(1));
}

void StoreTest::keyedEntries_data() {
  QTest::addColumn<StoreAction>("action");
  QTest::addColumn<int>("notices");
  QTest::addColumn<StoreAction>("check");

  // An empty query text is stored, not erased. Both calls are announced, and the key remains with
  // an empty value.
  QTest::newRow("query keeps an empty text") << StoreAction([](Store& s) {
    s.setQuery(QueryTag::proxies, "hk");
    s.setQuery(QueryTag::proxies, "");
  }) << 2 << StoreAction([](Store& s) {
    QCOMPARE(s.app().queryMap.count(QueryTag::proxies), std::size_t(1));
    QCOMPARE(s.query(QueryTag::proxies), std::string());
  });
  // An empty set erases the key. Both calls change the map and are announced.
  QTest::newRow("selected items: empty set removes the key") << StoreAction([](Store& s) {
    s.setSelectedItems("rules", {"a", "b"});
    s.setSelectedItems("rules", {});
  }) << 2 << StoreAction([](Store& s) {
    QVERIFY(s.app().selectedItemsMap.empty());
    QVERIFY(s.selectedItems("rules").empty());
  });
  // Storing an equal set again is not announced, so only the first call counts.
  QTest::newRow("selected items: same set again is no change") << StoreAction([](Store& s) {
    s.setSelectedItems("rules", {"a"});
    s.setSelectedItems("rules", {"a"});
  }) << 1 << StoreAction([](Store& s) { QCOMPARE(s.selectedItems("rules"), (std::set<std::string>{"a"})); });
  QTest::newRow("selected item: empty text removes the key") << StoreAction([](Store& s) {
    s.setSelectedItem("scripts", "id1");
    s.setSelectedItem("scripts", "");
  }) << 2 << StoreAction([](Store& s) {
    QVERIFY(s.app().selectedItemMap.empty());
    QCOMPARE(s.selectedItem("scripts"), std::string());
  });
  // Erasing a key that does not exist is no change and gives no notice.
  QTest::newRow("removing an absent key is no change")
      << StoreAction([](Store& s) { s.setSelectedItem("scripts", ""); }) << 0
      << StoreAction([](Store& s) { QVERIFY(s.app().selectedItemMap.empty()); });
}

// Each row runs its action on a fresh store, then checks the notice count, then runs the row's own
// check.
void StoreTest::keyedEntries() {
  QFETCH(StoreAction, action);
  QFETCH(int, notices);
  QFETCH(StoreAction, check);
  Store store;
  QSignalSpy spy(&store, &Store::changed);
  action(store);
  QCOMPARE(spy.count(), notices);
  check(store);
}

// The rows pin the boundaries. A width of exactly 600 is still mobile and exactly 840 is still
// laptop; anything above 840 is desktop, and so is NaN.
void StoreTest::viewMode_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<ViewMode>("mode");
  QTest::newRow("600") << 600.0 << ViewMode::mobile;
  QTest::newRow("600.5") << 600.5 << ViewMode::laptop;
  QTest::newRow("840") << 840.0 << ViewMode::laptop;
  QTest::newRow("840.1") << 840.1 << ViewMode::desktop;
  QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << ViewMode::desktop;
}

void StoreTest::viewMode() {
  QFETCH(double, width);
  QFETCH(ViewMode, mode);
  Store store;
  store.set<Slice::ViewSize>(ViewSize{width, 500});
  QCOMPARE(store.app().viewMode(), mode);
}

// A clashing label gets the smallest free "(n)" suffix. An existing suffix is counted on (Work(9)
// becomes Work(10), not Work(9)(1)). A profile with the same id replaces the entry in place, and
// an unlabelled profile takes its id as label only when that id clashes with an existing label.
void StoreTest::profileLabels_data() {
  QTest::addColumn<QStringList>("existing");  // "id:label" ("id:" for none)
  QTest::addColumn<QString>("added");         // "id:label"
  QTest::addColumn<QStringList>("expected");  // labels in list order

  QTest::newRow("free label stays") << QStringList{"1:Home"} << "2:Work" << QStringList{"Home", "Work"};
  QTest::newRow("Work -> Work(1)") << QStringList{"1:Work"} << "2:Work" << QStringList{"Work", "Work(1)"};
  QTest::newRow("Work(1) taken -> Work(2)")
      << QStringList{"1:Work", "2:Work(1)"} << "3:Work" << QStringList{"Work", "Work(1)", "Work(2)"};
  QTest::newRow("Work(9) -> Work(10)")
      << QStringList{"1:Work(9)"} << "2:Work(9)" << QStringList{"Work(9)", "Work(10)"};
  QTest::newRow("Work(100) -> Work(101)")
      << QStringList{"1:Work(100)"} << "2:Work(100)" << QStringList{"Work(100)", "Work(101)"};
  QTest::newRow("same id keeps its place and its own label")
      << QStringList{"1:Work", "2:Home"} << "1:Work" << QStringList{"Work", "Home"};
  QTest::newRow("same id renamed onto another's label")
      << QStringList{"1:Work", "2:Home"} << "1:Home" << QStringList{"Home(1)", "Home"};
  QTest::newRow("no label, id equals another's label")
      << QStringList{"1:7"} << "7:" << QStringList{"7", "7(1)"};
  QTest::newRow("no label, no clash: stays without")
      << QStringList{"1:Work"} << "7:" << QStringList{"Work", "<none>"};
}

void StoreTest::profileLabels() {
  QFETCH(QStringList, existing);
  QFETCH(QString, added);
  QFETCH(QStringList, expected);
  // Splits "id:label" at the colon; an empty label part becomes nullopt.
  auto parse = [](const QString& text) {
    const auto parts = text.split(':');
    return profileOf(parts.at(0).toStdString(), parts.at(1).isEmpty()
                                                    ? std::nullopt
                                                    : std::optional<std::string>(parts.at(1).toStdString()));
  };
  Store store;
  std::vector<Profile> list;
  for (const auto& e : existing) list.push_back(parse(e));
  // The list is stored directly, without any relabelling, so only the profile passed to setProfile
  // goes through the label rule.
  store.set<Slice::Profiles>(list);
  store.setProfile(parse(added));
  QStringList labels;
  for (const auto& p : store.config().profiles) labels << QString::fromStdString(p.label.value_or("<none>"));
  QCOMPARE(labels, expected);
}

void StoreTest::profileAndScriptOperations() {
  Store store;
  store.set<Slice::Profiles>({profileOf("1", "A"), profileOf("2", "B")});
  QSignalSpy spy(&store, &Store::changed);
  const std::uint64_t revision = store.configRevision();

  // Changing one field of the profile with id "2" gives one notice and raises the config revision
  // by exactly one.
  store.updateProfile("2", [](const Profile& p) {
    Profile q = p;
    q.url = "http://127.0.0.1/sub";
    return q;
  });
  QCOMPARE(spy.count(), 1);
  QCOMPARE(store.config().profiles.at(1).url, std::string("http://127.0.0.1/sub"));
  QCOMPARE(store.configRevision(), revision + 1);

  // An unknown id, a profile returned unchanged and the deletion of an unknown id neither notify
  // nor move the revision.
  store.updateProfile("9", [](const Profile& p) { return p; });  // unknown id: nothing changes
  store.updateProfile("2", [](const Profile& p) { return p; });  // the same profile back
  store.deleteProfileById("9");
  QCOMPARE(spy.count(), 1);
  QCOMPARE(store.configRevision(), revision + 1);
  // The document's revision follows the document alone, whole replacements included.
  store.set<Slice::Groups>({});
  // Emptying Groups and resetting to an equal config leave the revision alone. A reset with one
  // flipped setting raises it by one.
  store.resetConfig(store.config());
  QCOMPARE(store.configRevision(), revision + 1);
  Config other = store.config();
  other.appSetting.openLogs = !other.appSetting.openLogs;
  store.resetConfig(other);
  QCOMPARE(store.configRevision(), revision + 2);

  // Only the profile with the matching id is removed; the other keeps its data and is now first.
  store.deleteProfileById("1");
  QCOMPARE(store.config().profiles.size(), std::size_t(1));
  QCOMPARE(store.config().profiles.at(0).id, std::string("2"));

  // setScript appends a script with a new id and replaces one with a known id in place, so s1b
  // stays at index 0.
  Script s1{"s1", "Main", "function main(c){return c}"};
  Script s2{"s2", "Other", ""};
  store.setScript(s1);
  store.setScript(s2);
  Script s1b = s1;
  s1b.content = "function main(c){return {}}";
  store.setScript(s1b);  // replaced in place
  QCOMPARE(store.config().scripts.size(), std::size_t(2));
  QCOMPARE(store.config().scripts.at(0).content, s1b.content);
  // isExits matches the label exactly, case included: "Main" is found and "main" is not.
  QVERIFY(store.isExits("Main"));
  QVERIFY(!store.isExits("main"));
  // delScript removes by id, leaving s2 as the only script.
  store.delScript("s1");
  QCOMPARE(store.config().scripts.size(), std::size_t(1));
  QCOMPARE(store.config().scripts.at(0).id, std::string("s2"));
}

void StoreTest::resetNotifiesEverySlice() {
  Store store;
  store.set<Slice::Profiles>({profileOf("1", "A")});
  QSignalSpy spy(&store, &Store::changed);
  // A reset announces every one of the kConfigSliceCount config slices once, including slices
  // whose value did not change.
  store.resetConfig(Config{});
  QCOMPARE(spy.count(), int(kConfigSliceCount));
  QVERIFY(store.config().profiles.empty());
  // A later edit starts from the cleared list: the old profile does not come back.
  store.setProfile(profileOf("2", "B"));
  QCOMPARE(store.config().profiles.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(StoreTest)
#include "tst_state_store.moc"
