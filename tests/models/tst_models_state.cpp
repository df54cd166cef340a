// Run-time state, view-state records and the setup fingerprint.

#include "tst_models_state.h"

#include <QTest>
#include <cmath>
#include <limits>

#include "models/selector_state.h"
#include "test_support.h"

namespace {
// These are two distinct functions, so two NavigationItems can differ only in their builder;
// uiRecords shows that a different builder makes the items unequal, and these tests never call
// either one.
QWidget* pageA() {
  return nullptr;
}
QWidget* pageB() {
  return nullptr;
}

// Each needSetup scenario starts both `fresh` and `prev` from this: profile "1", last updated at
// 1000. It then edits only the fields that the scenario is about.
SetupState base() {
  SetupState s;
  s.profileId = "1";
  s.profileLastUpdateDate = 1000;
  return s;
}
// Two distinct rules let scenario 9 check that the order of added rules matters.
const Rule kR1{"r1", "DOMAIN,a.com,DIRECT"};
const Rule kR2{"r2", "DOMAIN,b.com,REJECT"};
}  // namespace

// The rows pin both boundaries as inclusive upper bounds: 600 is still mobile and 600.5 is laptop,
// while 840 is still laptop and 840.5 is desktop. A NaN width is expected to come out as desktop.
void StateTest::viewModes_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<int>("mode");
  QTest::newRow("0") << 0.0 << int(ViewMode::mobile);
  QTest::newRow("600") << 600.0 << int(ViewMode::mobile);
  QTest::newRow("600.5") << 600.5 << int(ViewMode::laptop);
  QTest::newRow("840") << 840.0 << int(ViewMode::laptop);
  QTest::newRow("840.5") << 840.5 << int(ViewMode::desktop);
  QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << int(ViewMode::desktop);
}
// The mode travels through the data table as an int, so the column needs no meta-type registration
// for ViewMode.
void StateTest::viewModes() {
  QFETCH(double, width);
  QFETCH(int, mode);
  AppState s;
  s.viewSize.width = width;
  QCOMPARE(int(s.viewMode()), mode);
}

// The result should report connecting on the dashboard, with no run time and zero traffic. Its
// capacities are 1000 for requests and logs and 30 for traffics, and it carries the given
// brightness and version.
void StateTest::initialState() {
  const AppState s = AppState::initial(Brightness::dark, 10);
  QCOMPARE(s.coreStatus, CoreStatus::connecting);
  QCOMPARE(s.pageLabel, PageLabel::dashboard);
  QVERIFY(!s.runTime);
  QCOMPARE(s.totalTraffic, (Traffic{0, 0}));
  QCOMPARE(s.requests->capacity(), std::size_t(1000));
  QCOMPARE(s.logs->capacity(), std::size_t(1000));
  QCOMPARE(s.traffics->capacity(), std::size_t(30));
  QCOMPARE(s.version, std::int64_t(10));
  QCOMPARE(s.brightness, Brightness::dark);
}

// Bounded lists compare by identity: equal lines in two lists differ, an in-place append does not.
void StateTest::boundedListIdentity() {
  AppState a = AppState::initial(Brightness::light, 10);
  AppState b = a;
  b.logs = makeFixedList<Log>(1000);
  const Log line{LogLevel::info, "x", "2024-05-01 10:00:00"};
  a.logs->add(line);
  b.logs->add(line);
  // Both states hold the same single line, but in two different list objects, so they must compare
  // unequal.
  QVERIFY(!(a == b));
  AppState c = a;
  const auto hashBefore = hashOf(c);
  // `c` shares `a`'s list object, so appending through `c` also appends to `a`: `c` stays equal to
  // `a` and its hash does not move.
  c.logs->add(line);
  QCOMPARE(c, a);
  QCOMPARE(hashOf(c), hashBefore);
  // Publishing a change: a new list object over the same entries.
  AppState d = a;
  // publishedCopy gives a new list object over the same entries, so `d` compares unequal to `a`
  // even though both report the same size.
  d.logs = publishedCopy(a.logs);
  QVERIFY(!(d == a));
  QCOMPARE(d.logs->size(), a.logs->size());
  d.logs->add(line);  // the entries are shared
  // There are three entries: `a`'s own add, `c`'s add through the shared list, and `d`'s add
  // through the published copy.
  QCOMPARE(a.logs->size(), std::size_t(3));
  // Other fields compare by content.
  AppState e = a;
  // The nested delay map compares and hashes by content, so two separately built maps with the
  // same values are equal.
  e.delayMap["u"]["p"] = 5;
  AppState f = a;
  f.delayMap["u"]["p"] = 5;
  QCOMPARE(e, f);
  QCOMPARE(hashOf(e), hashOf(f));
}

void StateTest::uiRecords() {
  NavigationItem n1{"dashboard",
                    PageLabel::dashboard,
                    std::nullopt,
                    pageA,
                    true,
                    std::string("/a"),
                    {NavigationItemMode::mobile, NavigationItemMode::desktop}};
  NavigationItem n2 = n1;
  n2.path = std::nullopt;
  // Dropping `path` changes neither equality nor hash, so path is not part of an item's identity.
  QCOMPARE(n1, n2);
  QCOMPARE(hashOf(n1), hashOf(n2));
  n2.builder = pageB;
  QVERIFY(!(n1 == n2));

  int searched = 0;
  // Fields are the search callback, autoAddSearch on, and no query. opened() sets the query to an
  // empty string, which counts as searching. closed() clears the query but keeps autoAddSearch and
  // the callback.
  AppBarSearchState search{[&](const std::string&) { ++searched; }, true, std::nullopt};
  const AppBarSearchState open = search.opened();
  QVERIFY(open.isSearching());
  QCOMPARE(open.query, std::optional<std::string>(""));
  const AppBarSearchState closed = open.closed();
  QVERIFY(!closed.query);
  QVERIFY(closed.autoAddSearch);
  closed.onSearch("x");
  QCOMPARE(searched, 1);

  // create() gives a 3000 ms duration and a 36-character id. The id is new on each call, so two
  // messages with the same text are never equal.
  const CommonMessage m = CommonMessage::create("saved");
  QCOMPARE(m.duration, std::chrono::milliseconds(3000));
  QCOMPARE(m.id.size(), std::size_t(36));
  QVERIFY(!(m == CommonMessage::create("saved")));  // fresh id each time

  // An absent name and an empty name are different keys for both equality and hash.
  QVERIFY(!(DelayKey{"p", std::nullopt} == DelayKey{"p", std::string()}));
  QVERIFY(hashOf(DelayKey{"p", std::nullopt}) != hashOf(DelayKey{"p", std::string()}));
  QCOMPARE((ColorSchemeKey{Brightness::dark, 1, false}), (ColorSchemeKey{Brightness::dark, 1, false}));
}

void StateTest::genericTuples() {
  using A = VM2<std::int64_t, std::vector<std::string>>;
  using B = VM2<std::vector<std::string>, std::int64_t>;
  // The type arguments are part of the value, and textOf prints them: int64 shows as "int", a
  // vector of strings as "List<String>", an optional string as "String?", and nullopt as "null".
  static_assert(!std::is_same_v<A, B>, "type arguments belong to the value");
  QCOMPARE((A{1, {"x", "y"}}), (A{1, {"x", "y"}}));
  QVERIFY(!((A{1, {"x", "y"}}) == (A{1, {"y", "x"}})));
  QCOMPARE(textOf(A{1, {"x"}}), std::string("VM2<int, List<String>>(a: 1, b: [x])"));
  QCOMPARE(
      textOf(VM5<bool, bool, bool, bool, std::optional<std::string>>{true, false, true, false, std::nullopt}),
      std::string("VM5<bool, bool, bool, bool, String?>(a: true, b: false, c: true, d: false, e: null)"));

  ProxiesListState p1, p2;
  // The unfold set ignores order: {"a","b"} and {"b","a"} are equal and hash alike.
  p1.currentUnfoldSet = {"a", "b"};
  p2.currentUnfoldSet = {"b", "a"};
  QCOMPARE(p1, p2);
  QCOMPARE(hashOf(p1), hashOf(p2));
  QCOMPARE(textOf(ProxyState{true, false, {"localhost"}, 7890}),
           std::string("ProxyState(isStart: true, systemProxy: false, bassDomain: [localhost], port: 7890)"));
}

// Each scenario is an int that needSetup maps to edits in its switch.
void StateTest::needSetup_data() {
  QTest::addColumn<int>("scenario");
  QTest::addColumn<bool>("expected");
  QTest::newRow("no previous state") << 0 << true;
  QTest::newRow("identical") << 1 << false;
  QTest::newRow("other profile") << 2 << true;
  QTest::newRow("profile updated again") << 3 << true;
  QTest::newRow("update time appears") << 4 << true;
  QTest::newRow("dns only, override off") << 5 << false;
  QTest::newRow("dns only, override on") << 6 << true;
  QTest::newRow("override on to off") << 7 << true;
  QTest::newRow("standard to script, nothing on either side") << 8 << false;
  QTest::newRow("standard rules in another order") << 9 << true;
  QTest::newRow("script: rules differ, same script") << 10 << false;
  QTest::newRow("script: script differs") << 11 << true;
  QTest::newRow("standard to script, same rules and script")
      << 12 << true;  // the switch changes what applies
  QTest::newRow("script to standard, same rules, no script") << 13 << true;
  QTest::newRow("standard to script, empty script, no rules") << 14 << false;
}
// The expected rules are these. A new profile id or update date always needs setup. DNS changes
// matter only when override is on, and flipping override itself matters. Under standard mode, rule
// order matters. Under script mode, only the script content counts and the rules do not. Switching
// mode matters unless neither side has rules or a script.
void StateTest::needSetup() {
  QFETCH(int, scenario);
  QFETCH(bool, expected);
  SetupState fresh = base();
  std::optional<SetupState> prev = base();
  switch (scenario) {
    case 0:
      // With no previous state, setup is needed even though the profile id is empty.
      prev.reset();
      fresh.profileId.clear();
      break;
    case 1:
      break;
    case 2:
      fresh.profileId = "2";
      break;
    case 3:
      fresh.profileLastUpdateDate = 2000;
      break;
    case 4:
      // The previous state has no update date while the fresh one has 1000, and that difference
      // alone triggers setup.
      prev->profileLastUpdateDate.reset();
      break;
    case 5:
      fresh.dns.listen = "x";
      break;
    case 6:
      fresh.overrideDns = prev->overrideDns = true;
      fresh.dns.listen = "x";
      break;
    case 7:
      prev->overrideDns = true;
      break;
    case 8:
      fresh.overwriteType = OverwriteType::script;
      break;
    case 9:
      fresh.addedRules = {kR1, kR2};
      prev->addedRules = {kR2, kR1};
      break;
    case 10:
      fresh.overwriteType = prev->overwriteType = OverwriteType::script;
      fresh.addedRules = {kR1};
      fresh.scriptContent = prev->scriptContent = "function main(c){return c}";
      break;
    case 11:
      fresh.overwriteType = prev->overwriteType = OverwriteType::script;
      fresh.scriptContent = "a";
      prev->scriptContent = "b";
      break;
    case 12:
      fresh.overwriteType = OverwriteType::script;
      fresh.addedRules = prev->addedRules = {kR1};
      fresh.scriptContent = prev->scriptContent = "s";
      break;
    case 13:
      prev->overwriteType = OverwriteType::script;
      fresh.addedRules = prev->addedRules = {kR1};
      break;
    case 14:
      fresh.overwriteType = OverwriteType::script;
      fresh.scriptContent = prev->scriptContent = "";
      break;
  }
  QCOMPARE(fresh.needSetup(prev), expected);
}

// Runs every slot of StateTest with the given command-line arguments and returns qExec's result,
// which is zero when all rows pass.
int runStateTests(int argc, char** argv) {
  StateTest t;
  return QTest::qExec(&t, argc, argv);
}
