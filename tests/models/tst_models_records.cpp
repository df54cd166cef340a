// Record machinery, enumerations and the pure helpers the records use.

#include "tst_models_records.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <set>

#include "base/date_time.h"
#include "base/ids.h"
#include "base/num.h"
#include "enum/enum.h"
#include "models/config.h"
#include "models/core.h"
#include "test_support.h"

namespace {

// Every wire text reads back to its value and the text form is "Enum.name".
template <TableEnum E>
QString checkEnum() {
  // Collects each value's wire text. insert reports false in .second when another value already
  // used the same text, so a clash is reported.
  std::set<std::string_view> wires;
  for (E e : enumValues<E>()) {
    const auto wire = wireText(e);
    if (!wires.insert(wire).second) return "duplicate wire text " + q(std::string(wire));
    // fromWire must map the text straight back to the value that produced it.
    if (fromWire<E>(wire) != e) return "wire text does not read back: " + q(std::string(wire));
    const std::string text = textForm(e);
    // The text form must be the enumeration's kName, a dot, then the value's enumName. For
    // example, ChipType::delete_ gives "ChipType.delete", as enumCounts checks.
    if (text != std::string(EnumInfo<E>::kName) + "." + std::string(enumName(e)))
      return "text form " + q(text);
    // The JSON codec must read back what it writes. The read takes a path node, and a bare root
    // built here serves because no error is expected.
    const ojson written = rec::JsonCodec<E>::write(e);
    const rec::PathNode root{nullptr, "x", -1};
    if (rec::JsonCodec<E>::read(written, root) != e) return "codec round trip " + q(text);
  }
  const rec::PathNode root{nullptr, "x", -1};
  // An unknown text must throw ReadError. Reaching the next return means the codec accepted it.
  try {
    rec::JsonCodec<E>::read(ojson("no such value"), root);
    return "unknown text accepted";
  } catch (const ReadError& err) {
    // The error names the text and lists every accepted wire text.
    const std::string what = err.what();
    // The message must quote the rejected text in single quotes, as in the OverwriteType message
    // checked in readErrors.
    if (what.find("'no such value'") == std::string::npos) return "error lacks the text: " + q(what);
    // Every accepted wire text must appear quoted. For ExternalControllerStatus, whose close text
    // is empty, the message must contain two adjacent quotes.
    for (E e : enumValues<E>())
      if (what.find("'" + std::string(wireText(e)) + "'") == std::string::npos)
        return "error lacks " + q(what);
  }
  // An empty QString means the enumeration passed, and enumTables compares against exactly that.
  return {};
}

// One row of the enumeration table: the row tag, the check instantiated for that enumeration, and
// a number recorded beside it.
struct EnumCase {
  const char* name;
  QString (*check)();
  std::size_t count;
};

// enumCounts checks that there are 44 rows. enumTables_data turns each row into one data row,
// tagged with its name.
const EnumCase kEnums[] = {
    {"SupportPlatform", checkEnum<SupportPlatform>, 4},
    {"GroupType", checkEnum<GroupType>, 5},
    {"Mode", checkEnum<Mode>, 3},
    {"ViewMode", checkEnum<ViewMode>, 3},
    {"LogLevel", checkEnum<LogLevel>, 5},
    {"TrafficUnit", checkEnum<TrafficUnit>, 5},
    {"NavigationItemMode", checkEnum<NavigationItemMode>, 3},
    {"ProxiesSortType", checkEnum<ProxiesSortType>, 3},
    {"TunStack", checkEnum<TunStack>, 3},
    {"AccessControlMode", checkEnum<AccessControlMode>, 2},
    {"AccessSortType", checkEnum<AccessSortType>, 3},
    {"ProfileType", checkEnum<ProfileType>, 2},
    {"ResultType", checkEnum<ResultType>, 2},
    {"CoreEventType", checkEnum<CoreEventType>, 5},
    {"FindProcessMode", checkEnum<FindProcessMode>, 2},
    {"RecoveryOption", checkEnum<RecoveryOption>, 2},
    {"ChipType", checkEnum<ChipType>, 2},
    {"CommonCardType", checkEnum<CommonCardType>, 2},
    {"ProxiesType", checkEnum<ProxiesType>, 2},
    {"ProxiesLayout", checkEnum<ProxiesLayout>, 3},
    {"ProxyCardType", checkEnum<ProxyCardType>, 3},
    {"DnsMode", checkEnum<DnsMode>, 4},
    {"ExternalControllerStatus", checkEnum<ExternalControllerStatus>, 2},
    {"KeyboardModifier", checkEnum<KeyboardModifier>, 6},
    {"HotAction", checkEnum<HotAction>, 5},
    {"ProxiesIconStyle", checkEnum<ProxiesIconStyle>, 3},
    {"RouteMode", checkEnum<RouteMode>, 2},
    {"ActionMethod", checkEnum<ActionMethod>, 39},
    {"AuthorizeCode", checkEnum<AuthorizeCode>, 3},
    {"WindowsHelperServiceStatus", checkEnum<WindowsHelperServiceStatus>, 3},
    {"FunctionTag", checkEnum<FunctionTag>, 16},
    {"DashboardWidget", checkEnum<DashboardWidget>, 10},
    {"GeodataLoader", checkEnum<GeodataLoader>, 2},
    {"PageLabel", checkEnum<PageLabel>, 8},
    {"RuleAction", checkEnum<RuleAction>, 33},
    {"OverrideRuleType", checkEnum<OverrideRuleType>, 2},
    {"OverwriteType", checkEnum<OverwriteType>, 2},
    {"RuleTarget", checkEnum<RuleTarget>, 3},
    {"RecoveryStrategy", checkEnum<RecoveryStrategy>, 2},
    {"Language", checkEnum<Language>, 3},
    {"QueryTag", checkEnum<QueryTag>, 1},
    {"CoreStatus", checkEnum<CoreStatus>, 3},
    {"ThemeMode", checkEnum<ThemeMode>, 3},
    {"DynamicSchemeVariant", checkEnum<DynamicSchemeVariant>, 9},
};

// Thin wrapper so enumCounts can compare enumCount<E>() with plain size_t values.
template <TableEnum E>
std::size_t countOf() {
  return enumCount<E>();
}

// A toy record that exercises the field table without any model type. Its defaults, count 7 and
// modes {rule}, are what a read fills in for absent keys.
struct TextScaleOnly {
  // This name heads the text form, as in "Toy(name: a, ...)".
  static constexpr std::string_view kName = "Toy";
  std::string name;
  std::int64_t count = 7;
  std::optional<double> ratio;
  std::vector<Mode> modes{Mode::rule};
  bool operator==(const TextScaleOnly&) const = default;
  // Each field ties a JSON key to a member. name is required, and modes is stored under the key
  // "mode-list" while the text form still labels it "modes".
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("name", &TextScaleOnly::name, rec::kRequired),
                      field("count", &TextScaleOnly::count), field("ratio", &TextScaleOnly::ratio),
                      field("modes", &TextScaleOnly::modes, "mode-list")};
  }
};

}  // namespace

// One row per kEnums entry, carrying the index so the test can call that entry's check.
void RecordsTest::enumTables_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < int(std::size(kEnums)); ++i) QTest::newRow(kEnums[i].name) << i;
}
void RecordsTest::enumTables() {
  QFETCH(int, index);
  // On failure, QCOMPARE shows the check's message as the actual value.
  QCOMPARE(kEnums[index].check(), QString());
}

void RecordsTest::enumCounts() {
  QCOMPARE(std::size(kEnums), std::size_t(44));  // the 42 of the model and two toolkit enumerations
  QCOMPARE(countOf<ActionMethod>(), std::size_t(39));
  QCOMPARE(countOf<RuleAction>(), std::size_t(33));
  QCOMPARE(countOf<FunctionTag>(), std::size_t(16));
  // The text form drops the trailing underscore that the value name carries.
  QCOMPARE(textForm(ChipType::delete_), std::string("ChipType.delete"));
  QCOMPARE(textForm(GroupType::URLTest), std::string("GroupType.URLTest"));
  // Wire texts can differ from value names: redirHost is written "redir-host" and SRC_IP_CIDR is
  // written "SRC-IP-CIDR".
  QCOMPARE(wireText(DnsMode::redirHost), std::string_view("redir-host"));
  QCOMPARE(wireText(RuleAction::SRC_IP_CIDR), std::string_view("SRC-IP-CIDR"));
  // The wire text of close is empty.
  QCOMPARE(wireText(ExternalControllerStatus::close), std::string_view(""));
}

// Texts that are close to wire texts but not equal fail; FindProcessMode never fails on a text.
void RecordsTest::enumSpecialTexts_data() {
  QTest::addColumn<QString>("json");
  // Rows without a dns section expect "fake-ip", because that is the written enhanced mode after a
  // read that leaves dns at its default.
  QTest::addColumn<QString>("expected");  // written form after reading, or "fail"
  QTest::newRow("fake-ip") << R"({"dns":{"enhanced-mode":"fake-ip"},"mode":"global"})"
                           << "fake-ip";
  QTest::newRow("controller open") << R"({"external-controller":"127.0.0.1:9090"})"
                                   << "fake-ip";
  // Only the exact address of the "controller open" row reads; another port is a read error.
  QTest::newRow("controller other port") << R"({"external-controller":"127.0.0.1:9091"})"
                                         << "fail";
  // Texts are matched case-sensitively, so "Rule" is rejected.
  QTest::newRow("mode capitalised") << R"({"mode":"Rule"})"
                                    << "fail";
  // "strict" is still accepted and reads as FindProcessMode::always, as checked below.
  QTest::newRow("find-process strict") << R"({"find-process-mode":"strict"})"
                                       << "fake-ip";
  // A number is not a text, so this row fails even though unknown texts do not.
  QTest::newRow("find-process number") << R"({"find-process-mode":1})"
                                       << "fail";
  // "trace" is not among the LogLevel wire texts.
  QTest::newRow("log-level trace") << R"({"log-level":"trace"})"
                                   << "fail";
}
void RecordsTest::enumSpecialTexts() {
  QFETCH(QString, json);
  QFETCH(QString, expected);
  try {
    const auto c = readBoth<ClashConfig>(json.toStdString());
    // A "fail" row that reads successfully fails the test here.
    QVERIFY(expected != "fail");
    QCOMPARE(q(std::string(wireText(c.dns.enhancedMode))), expected);
    // Extra checks are picked by substrings of the row's JSON, so only the strict and 9090 rows
    // run them.
    if (json.contains("strict")) QCOMPARE(c.findProcessMode, FindProcessMode::always);
    if (json.contains("9090")) QCOMPARE(c.externalController, ExternalControllerStatus::open);
  } catch (const ReadError& e) {
    QVERIFY2(expected == "fail", e.what());
  }
  // Inside the dns section a bad text costs only the section.
  const auto d = readBoth<ClashConfig>(R"({"dns":{"enhanced-mode":"fakeIp","listen":"1.2.3.4:53"}})");
  QCOMPARE(d.dns, Dns{});
}

void RecordsTest::groupTypeTexts_data() {
  QTest::addColumn<QString>("text");
  // The row's expected value is the GroupType as an int, or -1 when parseProfileType must throw
  // UnsupportedGroupType.
  QTest::addColumn<int>("expected");  // -1: unsupported
  QTest::newRow("url-test") << "url-test" << int(GroupType::URLTest);
  QTest::newRow("select") << "select" << int(GroupType::Selector);
  QTest::newRow("fallback") << "fallback" << int(GroupType::Fallback);
  QTest::newRow("load-balance") << "load-balance" << int(GroupType::LoadBalance);
  QTest::newRow("relay") << "relay" << int(GroupType::Relay);
  // The value names "Select" and "Selector" are not profile texts; only the lower-case forms such
  // as "select" are.
  QTest::newRow("Select") << "Select" << -1;
  QTest::newRow("Selector") << "Selector" << -1;
  QTest::newRow("empty") << "" << -1;
}
void RecordsTest::groupTypeTexts() {
  QFETCH(QString, text);
  QFETCH(int, expected);
  try {
    const GroupType t = parseProfileType(text.toStdString());
    QCOMPARE(int(t), expected);
    // profileText must give back the exact input text, so "select" goes to Selector and back.
    QCOMPARE(q(std::string(profileText(t))), text);
  } catch (const UnsupportedGroupType&) {
    QCOMPARE(expected, -1);
  }
}

void RecordsTest::enumOperations() {
  // The value list uses the value names, not the profile texts, and lists them in this fixed
  // order.
  QCOMPARE(groupTypeValueList(),
           (std::vector<std::string>{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
  // URLTest and Fallback compute their selection; Selector and Relay do not. LoadBalance is not
  // checked either way.
  QVERIFY(isComputedSelected(GroupType::URLTest) && isComputedSelected(GroupType::Fallback));
  QVERIFY(!isComputedSelected(GroupType::Selector) && !isComputedSelected(GroupType::Relay));

  // addedRuleActions returns 30 of the 33 RuleAction values, running from DOMAIN to NOT.
  const auto added = addedRuleActions();
  QCOMPARE(added.size(), std::size_t(30));
  QCOMPARE(added.front(), RuleAction::DOMAIN);
  QCOMPARE(added.back(), RuleAction::NOT);
  // Collecting in enumeration order means the comparison also fixes the order of the seven values
  // that take parameters.
  std::vector<RuleAction> flagged;
  for (auto a : enumValues<RuleAction>())
    if (hasParams(a)) flagged.push_back(a);
  QCOMPARE(flagged, (std::vector<RuleAction>{RuleAction::IP_CIDR, RuleAction::IP_CIDR6, RuleAction::IP_SUFFIX,
                                             RuleAction::IP_ASN, RuleAction::GEOIP, RuleAction::SRC_IP_ASN,
                                             RuleAction::RULE_SET}));

  // info has no colour, shown by an empty optional. Each other level maps to one fixed 32-bit
  // value.
  QCOMPARE(logLevelColor(LogLevel::info), std::optional<std::uint32_t>());
  QCOMPARE(logLevelColor(LogLevel::debug), std::optional<std::uint32_t>(0xFFBDBDBD));
  QCOMPARE(logLevelColor(LogLevel::warning), std::optional<std::uint32_t>(0xFFFF950D));
  QCOMPARE(logLevelColor(LogLevel::error), std::optional<std::uint32_t>(0xFFFF5252));
  QCOMPARE(logLevelColor(LogLevel::silent), std::optional<std::uint32_t>(0xFF616161));

  // Nine widgets are offered, and vpnButton is not among them.
  const auto offered = offeredDashboardWidgets();
  QCOMPARE(offered.size(), std::size_t(9));
  QVERIFY(std::find(offered.begin(), offered.end(), DashboardWidget::vpnButton) == offered.end());
  // networkSpeed and outboundModeV2 are 8 wide, while memoryInfo is 4.
  QCOMPARE(dashboardWidgetWidth(DashboardWidget::networkSpeed), 8);
  QCOMPARE(dashboardWidgetWidth(DashboardWidget::outboundModeV2), 8);
  QCOMPARE(dashboardWidgetWidth(DashboardWidget::memoryInfo), 4);
  // This assertion holds only when the tests run on Windows.
  QCOMPARE(currentPlatform(), SupportPlatform::Windows);

  // The shift label is the label of the first physical key listed for shift.
  QCOMPARE(modifierLabel(KeyboardModifier::shift), physicalKeys(KeyboardModifier::shift).front().label);
  QCOMPARE(physicalKeys(KeyboardModifier::shift).front().usage, 0x000700E1u);
  const std::uint32_t held[] = {0x000700E5u};  // right shift
  // With right shift held, another key counts as shifted.
  QVERIFY(hasModifier(KeyboardModifier::shift, held, 0x00070004u));
  QVERIFY(!hasModifier(KeyboardModifier::shift, held, 0x000700E5u));  // the key itself is the shift key
  // Holding shift does not satisfy a control check.
  QVERIFY(!hasModifier(KeyboardModifier::control, held, 0x00070004u));
}

// A toy record through the field table: defaults, required, paths, text form, hash.
void RecordsTest::fieldTable() {
  // The unknown key is ignored, and the absent count and mode-list take their defaults.
  const auto toy = readBoth<TextScaleOnly>(R"({"name":"a","unknown":1})");
  QCOMPARE(toy.count, std::int64_t(7));
  QCOMPARE(toy.modes, std::vector<Mode>{Mode::rule});
  // Every field is written in table order: the empty optional as null, and modes under "mode-list"
  // as wire texts.
  QCOMPARE(toJsonText(toy), std::string(R"({"name":"a","count":7,"ratio":null,"mode-list":["rule"]})"));
  // The text form shows enum values in their "Enum.name" form and the empty optional as null.
  QCOMPARE(textOf(toy), std::string("Toy(name: a, count: 7, ratio: null, modes: [Mode.rule])"));
  // Equal field values hash equally whatever key order the JSON had. Here count comes from its
  // default of 7 in both reads.
  QCOMPARE(hashOf(toy), hashOf(readBoth<TextScaleOnly>(R"({"mode-list":["rule"],"name":"a"})")));
  // copyWith edits a copy; changing count from 7 to 8 must change the hash.
  QVERIFY(hashOf(toy) != hashOf(copyWith(toy, [](auto& t) { t.count = 8; })));
  // A double of 1.0 is shown with its ".0" in the text form.
  QCOMPARE(textOf(TextScale{true, 1.0}), std::string("TextScale(enable: true, scale: 1.0)"));
  // safeFromJson does not throw. A missing required name or a null input yields a
  // default-constructed record.
  QCOMPARE(safeFromJson<TextScaleOnly>(ojson::parse(R"({"count":1})")),
           TextScaleOnly{});  // required name missing
  QCOMPARE(safeFromJson<TextScaleOnly>(ojson(nullptr)), TextScaleOnly{});
}

// Bad input: a read error names the JSON path of the first fault; never a crash.
void RecordsTest::readErrors_data() {
  QTest::addColumn<QString>("json");
  QTest::addColumn<QString>("message");
  QTest::newRow("malformed") << R"({"appSetting":)"
                             << "Config: malformed JSON text";
  QTest::newRow("not an object") << R"([1,2])"
                                 << "Config: expected an object, got array";
  QTest::newRow("wrong type") << R"({"appSetting":{"autoRun":"yes"}})"
                              << "Config.appSetting.autoRun: expected a boolean, got string";
  // The first profile is valid, so the error points at index 1.
  QTest::newRow("unknown enum deep")
      << R"({"profiles":[{"id":"1","autoUpdateDuration":1},{"id":"2","autoUpdateDuration":1,"overwrite":{"type":"x"}}]})"
      << "Config.profiles[1].overwrite.type: unknown text 'x' for OverwriteType (accepted: 'standard', "
         "'script')";
  QTest::newRow("missing required") << R"({"profiles":[{"id":"1"}]})"
                                    << "Config.profiles[0].autoUpdateDuration: missing";
  QTest::newRow("number as text") << R"({"patchClashConfig":{"mixed-port":"7890"}})"
                                  << "Config.patchClashConfig.mixed-port: expected a number, got string";
  // 1e300 is a valid JSON number but too large for the integer field.
  QTest::newRow("too large") << R"({"patchClashConfig":{"mixed-port":1e300}})"
                             << "Config.patchClashConfig.mixed-port: number out of range";
  // 2^64-1 fits an unsigned 64-bit value but not the signed range the field accepts.
  QTest::newRow("2^64-1") << R"({"patchClashConfig":{"port":18446744073709551615}})"
                          << "Config.patchClashConfig.port: number out of range";
  QTest::newRow("list element") << R"({"rules":[{"id":"a","value":"MATCH,DIRECT"},{"id":"b","value":3}]})"
                                << "Config.rules[1].value: expected a text, got number";
  QTest::newRow("map value") << R"({"patchClashConfig":{"hosts":{"a":"1.1.1.1","b":false}}})"
                             << "Config.patchClashConfig.hosts.b: expected a text, got boolean";
  QTest::newRow("bad date")
      << R"({"profiles":[{"id":"1","autoUpdateDuration":1,"lastUpdateDate":"yesterday"}]})"
      << "Config.profiles[0].lastUpdateDate: not an ISO-8601 date-time: 'yesterday'";
  // Read, it would be written as year 0000 and the saved document would no longer load.
  QTest::newRow("date before the first year")
      << R"({"profiles":[{"id":"1","autoUpdateDuration":1,"lastUpdateDate":"0001-01-01T00:00:00+00:01"}]})"
      << "Config.profiles[0].lastUpdateDate: not an ISO-8601 date-time: '0001-01-01T00:00:00+00:01'";
  // A non-object where a nested record is expected names that record's path.
  QTest::newRow("tun not object") << R"({"patchClashConfig":{"tun":"yes"}})"
                                  << "Config.patchClashConfig.tun: expected an object, got string";
}
void RecordsTest::readErrors() {
  QFETCH(QString, json);
  QFETCH(QString, message);
  try {
    // Any successful read fails the row; only a ReadError with the exact message passes.
    readBoth<Config>(json.toStdString());
    QFAIL("read succeeded");
  } catch (const ReadError& e) {
    QCOMPARE(QString::fromUtf8(e.what()), message);
  }
}

void RecordsTest::integerReading_data() {
  QTest::addColumn<QString>("number");
  QTest::addColumn<qint64>("expected");
  QTest::addColumn<bool>("ok");
  // Reals are truncated toward zero, so 7890.9 becomes 7890 and -3.9 becomes -3.
  QTest::newRow("real truncated") << "7890.9" << qint64(7890) << true;
  QTest::newRow("negative real toward zero") << "-3.9" << qint64(-3) << true;
  QTest::newRow("exponent") << "1e3" << qint64(1000) << true;
  QTest::newRow("int64 min") << "-9223372036854775808" << std::numeric_limits<qint64>::min() << true;
  QTest::newRow("int64 max") << "9223372036854775807" << std::numeric_limits<qint64>::max() << true;
  // 2^63 is out of range even when written as a real.
  QTest::newRow("just past int64 as real") << "9223372036854775808.0" << qint64(0) << false;
  QTest::newRow("uint64 max") << "18446744073709551615" << qint64(0) << false;
  QTest::newRow("huge") << "-1e300" << qint64(0) << false;
}
void RecordsTest::integerReading() {
  QFETCH(QString, number);
  QFETCH(qint64, expected);
  QFETCH(bool, ok);
  // Wraps the number as the only key of a SubscriptionInfo JSON object.
  const std::string json = R"({"upload":)" + number.toStdString() + "}";
  try {
    const auto info = readBoth<SubscriptionInfo>(json);
    QVERIFY(ok);
    QCOMPARE(info.upload, std::int64_t(expected));
  } catch (const ReadError& e) {
    QVERIFY2(!ok, e.what());
    // Every out-of-range case must report this single message with the field's path.
    QCOMPARE(QString::fromUtf8(e.what()), QString("SubscriptionInfo.upload: number out of range"));
  }
}

// JSON text is always written; invalid UTF-8 is replaced rather than thrown.
void RecordsTest::invalidUtf8IsReplaced() {
  // The label carries bytes 0xFF 0xFE and the URL ends in a lone 0xC3, none of which is valid
  // UTF-8.
  Profile p = Profile::normal(std::string("bad \xff\xfe label"), "https://example.com/\xc3");
  std::string text;
  try {
    text = toJsonText(p);
  } catch (...) {
    QFAIL("writer threw");
  }
  // The first bad byte must come out as U+FFFD, which is EF BF BD in UTF-8.
  QVERIFY(text.find("bad \xEF\xBF\xBD") != std::string::npos);
  // The repaired text must still read, and the id must survive the write.
  const Profile back = readBoth<Profile>(text);
  QCOMPARE(back.id, p.id);
  QVERIFY(textOf(p).find("bad") != std::string::npos);
  // Invalid UTF-8 in an input text is a read error, not a crash.
  try {
    // A raw 0xFF inside a JSON string is reported as malformed JSON text, not as a field error.
    readBoth<Config>(std::string("{\"currentProfileId\":\"\xff\"}"));
    QFAIL("read succeeded");
  } catch (const ReadError& e) {
    QCOMPARE(QString::fromUtf8(e.what()), QString("Config: malformed JSON text"));
  }
}

void RecordsTest::orderFreeCollections() {
  const OrderedMap<std::string, std::string> a{{"x", "1"}, {"y", "2"}};
  const OrderedMap<std::string, std::string> b{{"y", "2"}, {"x", "1"}};
  // Equality and hash ignore insertion order.
  QVERIFY(a == b);
  QCOMPARE(hashOf(a), hashOf(b));
  QVERIFY(!(a == OrderedMap<std::string, std::string>{{"x", "1"}, {"y", "3"}}));
  // Writing keeps insertion order, so b comes out with y first.
  QCOMPARE(safeDump(rec::JsonCodec<OrderedMap<std::string, std::string>>::write(b)),
           std::string(R"({"y":"2","x":"1"})"));

  // The duplicate "b" is dropped, leaving two entries in first-insertion order, "b" then "a", as
  // the written form shows.
  OrderedSet<std::string> s{"b", "a", "b"};
  QCOMPARE(s.size(), std::size_t(2));
  QVERIFY(s == (OrderedSet<std::string>{"a", "b"}));
  QCOMPARE(hashOf(s), hashOf(OrderedSet<std::string>{"a", "b"}));
  QCOMPARE(safeDump(rec::JsonCodec<OrderedSet<std::string>>::write(s)), std::string(R"(["b","a"])"));

  // Object key order is ignored and 1 equals 1.0. Swapping list elements, as in j3, breaks
  // equality.
  const JsonValue j1(ojson::parse(R"({"a":1,"b":[1,{"c":2,"d":3}]})"));
  const JsonValue j2(ojson::parse(R"({"b":[1.0,{"d":3,"c":2}],"a":1})"));
  const JsonValue j3(ojson::parse(R"({"b":[{"d":3,"c":2},1],"a":1})"));
  QVERIFY(j1 == j2);
  QCOMPARE(j1.hash(), j2.hash());
  QVERIFY(!(j1 == j3));  // lists keep their order
}

void RecordsTest::dateTimes_data() {
  QTest::addColumn<QString>("text");
  // A row with an empty iso text must fail to parse.
  QTest::addColumn<QString>("iso");  // empty: does not parse
  // Nanoseconds are cut to microseconds, and the +08:00 offset moves the time to UTC: 10:00 minus
  // 8 hours is 02:00Z.
  QTest::newRow("engine nanoseconds with offset") << "2024-05-01T10:00:00.123456789+08:00"
                                                  << "2024-05-01T02:00:00.123456Z";
  // A time without an offset stays local and is written without Z.
  QTest::newRow("local with microseconds") << "2024-05-01T10:00:00.123456"
                                           << "2024-05-01T10:00:00.123456";
  // The writer prints three fractional digits when there are no sub-millisecond digits.
  QTest::newRow("blank separator") << "2024-05-01 10:00:00"
                                   << "2024-05-01T10:00:00.000";
  QTest::newRow("zero time") << "0001-01-01T00:00:00Z"
                             << "0001-01-01T00:00:00.000Z";
  QTest::newRow("date only") << "2024-05-01"
                             << "2024-05-01T00:00:00.000";
  // "+0530" without a colon is accepted: 10:00 minus 5:30 is 04:30Z.
  QTest::newRow("compact offset") << "2024-05-01T10:00:00+0530"
                                  << "2024-05-01T04:30:00.000Z";
  // -01:00 adds an hour, and the single fractional digit ".5" is written ".500".
  QTest::newRow("negative offset, one digit") << "2024-05-01T10:00:00.5-01:00"
                                              << "2024-05-01T11:00:00.500Z";
  QTest::newRow("minutes only") << "2024-12-31T23:59Z"
                                << "2024-12-31T23:59:00.000Z";
  QTest::newRow("leap day") << "2024-02-29T12:00:00Z"
                            << "2024-02-29T12:00:00.000Z";
  // 2023 is not a leap year, so February 29 is rejected.
  QTest::newRow("no leap day") << "2023-02-29T12:00:00Z"
                               << "";
  QTest::newRow("hour 25") << "2024-05-01T25:00:00"
                           << "";
  QTest::newRow("trailing junk") << "2024-05-01T10:00:00Zx"
                                 << "";
  QTest::newRow("garbage") << "yesterday"
                           << "";
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("dot without digits") << "2024-05-01T10:00:00."
                                      << "";
  // The year range holds for the instant, after the offset and the 24:00 roll-over.
  QTest::newRow("24:00 rolls over") << "2024-12-31T24:00"
                                    << "2025-01-01T00:00:00.000";
  // 24:00 on the last day of 9999 rolls into year 10000, which is out of range.
  QTest::newRow("24:00 past the last year") << "9999-12-31T24:00"
                                            << "";
  // 00:00+01:00 on the first day is 23:00Z on the day before year 1.
  QTest::newRow("offset before the first year") << "0001-01-01T00:00+01:00"
                                                << "";
  QTest::newRow("one minute before the first year") << "0001-01-01T00:00:00+00:01"
                                                    << "";
  // 23:30-01:00 is 00:30Z in year 10000.
  QTest::newRow("offset past the last year") << "9999-12-31T23:30-01:00"
                                             << "";
  // A negative offset moves the first-day time forward, to 01:00Z, which stays in range.
  QTest::newRow("offset into the first year") << "0001-01-01T00:00-01:00"
                                              << "0001-01-01T01:00:00.000Z";
  QTest::newRow("last instant") << "9999-12-31T23:59:59.999999Z"
                                << "9999-12-31T23:59:59.999999Z";
}
void RecordsTest::dateTimes() {
  QFETCH(QString, text);
  QFETCH(QString, iso);
  // parse returns an empty result on any rejected text rather than throwing.
  const auto d = DateTime::parse(text.toStdString());
  if (iso.isEmpty()) {
    QVERIFY(!d);
    return;
  }
  QVERIFY(d);
  QCOMPARE(q(d->toIso8601()), iso);
  // The parsed value must survive its own written form unchanged.
  QCOMPARE(DateTime::parse(d->toIso8601()), d);  // the writer's form reads back
}

void RecordsTest::dateTimeHelpers() {
  const auto local = *DateTime::parse("2024-05-01T10:00:00.123");
  // showFull drops the fraction, and show keeps only the date.
  QCOMPARE(local.showFull(), std::string("2024-05-01 10:00:00"));
  QCOMPARE(local.show(), std::string("2024-05-01"));
  // 1.5 seconds after the epoch in UTC is 1500 milliseconds.
  QCOMPARE(DateTime::parse("1970-01-01T00:00:01.5Z")->toMSecsSinceEpoch(), std::int64_t(1500));
  // A local time goes through the zone database and back unchanged.
  QCOMPARE(DateTime::fromQDateTime(local.toQDateTime()), local);
  QCOMPARE(local.toUtc().toLocal(), local);
  // These two checks depend on the current clock lying between the year 2000 and 9999.
  QVERIFY(DateTime::parse("2000-01-01T00:00:00Z")->isBeforeNow());
  QVERIFY(!DateTime::parse("9999-01-01T00:00:00Z")->isBeforeNow());
  // An instant computed past the range is written as the nearest one that reads.
  const DateTime last = *DateTime::parse("9999-12-31T23:59:59.999999Z");
  // One hour, 3600'000'000 microseconds, past the last instant is written as the last instant. One
  // microsecond before the first instant is written as the first.
  QCOMPARE(DateTime::parse(DateTime::fromUtcMicros(last.micros + 3600'000'000).toIso8601()), last);
  const DateTime first = *DateTime::parse("0001-01-01T00:00:00Z");
  QCOMPARE(DateTime::parse(DateTime::fromUtcMicros(first.micros - 1).toIso8601()), first);
}

void RecordsTest::fixedAndTraffic_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("fixed");
  QTest::addColumn<QString>("traffic");
  QTest::newRow("1.5") << 1.5 << "1.5"
                       << "1.5B";
  QTest::newRow("1.0") << 1.0 << "1"
                       << "1B";
  QTest::newRow("10.04") << 10.04 << "10"
                         << "10B";
  QTest::newRow("1023.96") << 1023.96 << "1024"
                           << "1024B";
  // Exact ties round away from zero: 2.25 becomes 2.3 and -2.25 becomes -2.3.
  QTest::newRow("tie 2.25") << 2.25 << "2.3"
                            << "2.3B";
  QTest::newRow("tie -2.25") << -2.25 << "-2.3"
                             << "-2.3B";
  QTest::newRow("tie 0.25") << 0.25 << "0.3"
                            << "0.3B";
  // The doubles for 0.15 and 0.35 lie just below the tie, so they round down to 0.1 and 0.3.
  QTest::newRow("0.15 is below the tie") << 0.15 << "0.1"
                                         << "0.1B";
  QTest::newRow("0.35 is below the tie") << 0.35 << "0.3"
                                         << "0.3B";
  QTest::newRow("0.04") << 0.04 << "0"
                        << "0B";
  QTest::newRow("-5") << -5.0 << "-5"
                      << "-5B";
  QTest::newRow("0") << 0.0 << "0"
                     << "0B";
  QTest::newRow("1023") << 1023.0 << "1023"
                        << "1023B";
  // Values of 1024 or more are divided by 1024 per unit step, so 1536 gives 1.5KB.
  QTest::newRow("1024") << 1024.0 << "1024"
                        << "1KB";
  QTest::newRow("1536") << 1536.0 << "1536"
                        << "1.5KB";
  QTest::newRow("1 MB") << 1048576.0 << "1048576"
                        << "1MB";
  // TB is the largest unit, so 2048 TB is not divided further.
  QTest::newRow("2048 TB stays TB") << 2048.0 * 1099511627776.0 << "2251799813685248"
                                    << "2048TB";
  // Negative values are never divided, so -2048 stays in bytes.
  QTest::newRow("negative not divided") << -2048.0 << "-2048"
                                        << "-2048B";
}
void RecordsTest::fixedAndTraffic() {
  QFETCH(double, value);
  QFETCH(QString, fixed);
  QFETCH(QString, traffic);
  // The :: reaches the free functions, because the QFETCH locals named fixed and traffic hide
  // them.
  QCOMPARE(q(::fixed(value)), fixed);
  QCOMPARE(q(::traffic(value).show()), traffic);
}

void RecordsTest::identifiers() {
  const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const QRegularExpression id("^[0-9]{16,}[a-z]{8}$");
  std::set<std::string> ids, uuids;
  // Ten thousand draws of each kind must all be distinct.
  for (int i = 0; i < 10000; ++i) {
    ids.insert(Utils::id());
    uuids.insert(Utils::uuidV4());
  }
  QCOMPARE(ids.size(), std::size_t(10000));
  QCOMPARE(uuids.size(), std::size_t(10000));
  // Only the first entry in set order is matched against each pattern. For the UUID pattern, that
  // means version 4 and a variant digit of 8 to b.
  QVERIFY(uuid.match(q(*uuids.begin())).hasMatch());
  QVERIFY(id.match(q(*ids.begin())).hasMatch());
}

// Runs every RecordsTest slot through QTest::qExec and returns its result, which is zero when all
// pass.
int runRecordsTests(int argc, char** argv) {
  RecordsTest t;
  return QTest::qExec(&t, argc, argv);
}
