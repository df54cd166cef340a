// Ordering of group members (none / name / delay through nested groups) and the walk
// through group selections, including a selection loop.
#include "models/proxy_order.h"

#include <QtTest>  // first: the records' generic toString() must not meet QtTest's
#include <functional>
#include <string>
#include <vector>

namespace {

// This is the default test URL passed to computeSort. Delay maps are keyed first by test URL, then
// by proxy name, so a delay only counts under the URL being used.
const std::string kGlobal = "https://global.test/204";
// These are per-group test URLs, set on some groups to show which URL's delays get read.
const std::string kU1 = "https://u1.test/204";
const std::string kU2 = "https://u2.test/204";

// Every member is built as a plain Proxy entry. As the nested rows show, a member whose name
// matches another group in the list is treated as that group. now is the group's current choice
// and testUrl its own test URL; both are empty by default.
Group group(std::string name, GroupType type, std::vector<std::string> members,
            std::optional<std::string> now = {}, std::optional<std::string> testUrl = {}) {
  Group g;
  g.name = std::move(name);
  g.type = type;
  for (auto& m : members) g.all.push_back(Proxy{m, "Shadowsocks", std::nullopt});
  g.now = std::move(now);
  g.testUrl = std::move(testUrl);
  return g;
}

// Returns the member names in their current order.
std::vector<std::string> names(const Group& g) {
  std::vector<std::string> out;
  for (const auto& p : g.all) out.push_back(p.name);
  return out;
}

// Joining with commas lets QCOMPARE print both orders as one readable string when they differ.
QString join(const std::vector<std::string>& v) {
  QStringList out;
  for (const auto& s : v) out << QString::fromStdString(s);
  return out.join(',');
}

// One row of the sort table holds the groups given, the stored selections per group, the delays
// per test URL, the sort type, the group whose members are checked, and their expected names in
// order.
struct SortCase {
  const char* name;
  std::vector<Group> groups;
  SelectedMap selected;
  DelayMap delays;
  ProxiesSortType sortType;
  std::string checkGroup;
  std::vector<std::string> expected;
};

// The rows fix the delay order: measured delays come first, ascending; then untested members (a
// null delay, no entry, or a member group with nothing selected); then failures, with -2 before
// -1. Name order compares character codes, so upper-case letters come before lower-case ones. A
// member group sorts by the delay of the proxy its selection leads to. That delay is read under
// the group's own test URL, else the sorted group's URL, else the default.
const std::vector<SortCase>& sortCases() {
  // In the nested-URL row, Auto leads to p1, which reads 20 under kU2; that beats p3's 30 under
  // kU1, although p1 has 999 there. In the stored-selection row, S's stored p1 (10) overrides its
  // now of p9 (500), so S comes before p2 (20). In the loop row, the walk from A comes back to A,
  // whose own entry of 5 puts it before p1's 10.
  static const std::vector<SortCase> cases = {
      {"none keeps the engine's order",
       {group("G", GroupType::Selector, {"b", "A", "a", "B"})},
       {},
       {},
       ProxiesSortType::none,
       "G",
       {"b", "A", "a", "B"}},
      {"name by character codes",
       {group("G", GroupType::Selector, {"b", "A", "a", "B"})},
       {},
       {},
       ProxiesSortType::name,
       "G",
       {"A", "B", "a", "b"}},
      {"delay: measured, untested, failed",
       {group("G", GroupType::Selector, {"p1", "p2", "p3", "p4"})},
       {},
       {{kGlobal, {{"p1", 120}, {"p2", std::nullopt}, {"p3", -1}, {"p4", 35}}}},
       ProxiesSortType::delay,
       "G",
       {"p4", "p1", "p2", "p3"}},
      {"failed: -2 before -1, missing entry untested",
       {group("G", GroupType::Selector, {"f1", "f2", "x", "ok"})},
       {},
       {{kGlobal, {{"f1", -1}, {"f2", -2}, {"ok", 7}}}},
       ProxiesSortType::delay,
       "G",
       {"ok", "x", "f2", "f1"}},
      {"member group without selection sorts with the untested",
       {group("G", GroupType::Selector, {"bad", "Sub", "p1"}), group("Sub", GroupType::Selector, {})},
       {},
       {{kGlobal, {{"p1", 50}, {"bad", -1}}}},
       ProxiesSortType::delay,
       "G",
       {"p1", "Sub", "bad"}},
      {"the group's own test URL",
       {group("G", GroupType::Selector, {"p1", "p2"}, {}, kU2)},
       {},
       {{kGlobal, {{"p1", 1}, {"p2", 100}}}, {kU2, {{"p1", 10}, {"p2", 5}}}},
       ProxiesSortType::delay,
       "G",
       {"p2", "p1"}},
      {"a nested group's test URL wins",
       {group("G", GroupType::Selector, {"p3", "Auto"}, {}, kU1),
        group("Auto", GroupType::URLTest, {"p1"}, "p1", kU2)},
       {},
       {{kU1, {{"p1", 999}, {"p3", 30}}}, {kU2, {{"p1", 20}}}},
       ProxiesSortType::delay,
       "G",
       {"Auto", "p3"}},
      {"nested group without test URL: the sorted group's URL",
       {group("Main", GroupType::Selector, {"Auto", "p2"}, {}, kU1),
        group("Auto", GroupType::URLTest, {"p1"}, "p1")},
       {},
       {{kU1, {{"p1", 50}, {"p2", 40}}}, {kGlobal, {{"p1", 1}}}},
       ProxiesSortType::delay,
       "Main",
       {"p2", "Auto"}},
      {"stored selection followed through a selector",
       {group("G", GroupType::Selector, {"S", "p2"}), group("S", GroupType::Selector, {"p1", "p9"}, "p9")},
       {{"S", "p1"}},
       {{kGlobal, {{"p1", 10}, {"p9", 500}, {"p2", 20}}}},
       ProxiesSortType::delay,
       "G",
       {"S", "p2"}},
      {"selection loop ends",
       {group("G", GroupType::Selector, {"A", "p1"}), group("A", GroupType::Selector, {"B"}),
        group("B", GroupType::Selector, {"A"})},
       {{"A", "B"}, {"B", "A"}},
       {{kGlobal, {{"p1", 10}, {"A", 5}}}},
       ProxiesSortType::delay,
       "G",
       {"A", "p1"}},
  };
  return cases;
}

}  // namespace

class ProxyOrderTest : public QObject {
  Q_OBJECT

 private slots:
  void sort_data();
  void sort();
  void sortKeepsGroupsAndFields();
  void walk_data();
  void walk();
};

// Each row carries only an index into the static table and takes the case's name, so the case's
// own types never have to serve as test-data columns.
void ProxyOrderTest::sort_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < int(sortCases().size()); ++i) QTest::newRow(sortCases()[i].name) << i;
}

void ProxyOrderTest::sort() {
  QFETCH(int, index);
  // sortCases() returns the same static vector that sort_data() indexed, so the index stays valid.
  const auto& c = sortCases()[index];
  // computeSort returns a new list of groups. getGroup gives null for an absent name, which
  // QVERIFY catches before the dereference.
  const auto sorted = computeSort(kGlobal, c.delays, c.groups, c.selected, c.sortType);
  const Group* g = getGroup(sorted, c.checkGroup);
  QVERIFY(g);
  QCOMPARE(join(names(*g)), join(c.expected));
}

// Only members are reordered: groups keep their order and their other fields, and each member
// moves together with its own fields.
void ProxyOrderTest::sortKeepsGroupsAndFields() {
  std::vector<Group> groups{group("Z", GroupType::Selector, {"b", "a"}, "b", kU1),
                            group("A", GroupType::Fallback, {"d", "c"}, "d")};
  groups[0].icon = "https://icons.test/z.png";
  groups[0].all.edit(0).now.emplace(1, 'x');  // emplace: g++ 12 -O3 warns falsely on assigning "x"
  const auto sorted = computeSort(kGlobal, {}, groups, {}, ProxiesSortType::name);
  QCOMPARE(sorted.size(), std::size_t(2));
  QVERIFY(sorted[0].name == "Z" && sorted[1].name == "A");  // groups are never reordered
  QVERIFY(sorted[0].icon == groups[0].icon && sorted[0].now == groups[0].now &&
          sorted[0].testUrl == groups[0].testUrl);
  QVERIFY(sorted[0].all[1] == groups[0].all[0]);  // members move whole
  // A is a Fallback group, yet the name sort still turns d,c into c,d.
  QCOMPARE(join(names(sorted[1])), QStringLiteral("c,d"));
  QCOMPARE(join(names(groups[0])), QStringLiteral("b,a"));  // the input is a copy
}

// In these rows, the test URL reported is that of the last group the walk passed through. Main
// leads to Auto, which has none, so the result is "-" despite Main's kU1. LoopA leads to LoopB,
// giving kU2. The walk follows a stored selection before a group's now: Pick's stored P2 beats its
// now of P1. The walk stops when a member leads back to a group already seen. Only the empty name
// reports group as false.
void ProxyOrderTest::walk_data() {
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("proxyName");
  QTest::addColumn<bool>("isGroup");
  QTest::addColumn<QString>("testUrl");  // "-": none
  QTest::newRow("through a URL test group") << "Main"
                                            << "P1" << true << "-";
  QTest::newRow("a proxy, not a group") << "P1"
                                        << "P1" << true << "-";
  QTest::newRow("empty name") << ""
                              << "" << false << "-";
  QTest::newRow("group with nothing selected") << "Empty"
                                               << "Empty" << true << "-";
  QTest::newRow("selector's stored choice") << "Pick"
                                            << "P2" << true << QString::fromStdString(kU1);
  QTest::newRow("loop stops at the member leading back") << "LoopA"
                                                         << "LoopA" << true << QString::fromStdString(kU2);
}

void ProxyOrderTest::walk() {
  QFETCH(QString, from);
  QFETCH(QString, proxyName);
  QFETCH(bool, isGroup);
  QFETCH(QString, testUrl);
  // The same groups and selections serve every row; only the starting name changes.
  const std::vector<Group> groups{
      group("Auto", GroupType::URLTest, {"P1", "P2"}, "P1"),
      group("Main", GroupType::Selector, {"Auto", "P2"}, {}, kU1),
      group("Empty", GroupType::Selector, {}),
      group("Pick", GroupType::Selector, {"P1", "P2"}, "P1", kU1),
      group("LoopA", GroupType::Selector, {"LoopB"}, {}, kU1),
      group("LoopB", GroupType::Selector, {"LoopA"}, {}, kU2),
  };
  // The last two entries make LoopA and LoopB select each other, a cycle the walk must end.
  const SelectedMap selected{{"Main", "Auto"}, {"Pick", "P2"}, {"LoopA", "LoopB"}, {"LoopB", "LoopA"}};
  const auto state = computeRealSelectedProxyState(from.toStdString(), groups, selected);
  QCOMPARE(QString::fromStdString(state.proxyName), proxyName);
  QCOMPARE(state.group, isGroup);
  QCOMPARE(state.testUrl ? QString::fromStdString(*state.testUrl) : QStringLiteral("-"), testUrl);
}

// Nothing here needs fonts or widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(ProxyOrderTest)
#include "tst_common_proxy_order.moc"
