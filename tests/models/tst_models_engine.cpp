// Engine protocol messages and the live data they carry.

#include "tst_models_engine.h"

#include <QTest>
#include <algorithm>
#include <sstream>

#include "models/core.h"
#include "test_support.h"

namespace {
TrackerInfo connection(std::string network, std::string host, std::string ip, std::string process,
                       std::vector<std::string> chains) {
  TrackerInfo t;
  t.id = host + ip;
  t.metadata.network = std::move(network);
  t.metadata.host = std::move(host);
  t.metadata.destinationIP = std::move(ip);
  t.metadata.destinationPort = "443";
  t.metadata.process = std::move(process);
  t.chains = std::move(chains);
  return t;
}
}  // namespace

// Every recorded line reads; events carry payloads that their own readers accept.
void EngineTest::recordedLines() {
  // Each fixture line is one engine message. Blank lines are skipped instead of being read as
  // messages.
  std::istringstream lines(readFixture("engine_lines.jsonl"));
  std::string line;
  int events = 0, replies = 0;
  // Distinct event types are collected so the final check needs five different kinds, not just
  // five events of one kind.
  std::set<CoreEventType> kinds;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const ActionResult r = readBoth<ActionResult>(line);
    // Written back and read again, the reply is unchanged.
    QCOMPARE(readBoth<ActionResult>(toJsonText(r)), r);
    // The providers reply carries its list as JSON text inside data, so that text is parsed a
    // second time. An unset update time must print as year 0001 in ISO form.
    if (r.method == ActionMethod::getExternalProviders) {
      const auto list = ojson::parse(r.data.json().get<std::string>());
      const auto p = fromJson<ExternalProvider>(list[0]);
      QCOMPARE(p.updateAt.toIso8601(), std::string("0001-01-01T00:00:00.000Z"));
    }
    // Replies are only counted. Only events, as isEvent decides, carry a CoreEvent inside data.
    if (!r.isEvent()) {
      ++replies;
      continue;
    }
    ++events;
    const CoreEvent e = fromJson<CoreEvent>(r.data.json());
    kinds.insert(e.type);
    // Each event kind's payload is checked with its own reader, against the values stored in the
    // fixture.
    switch (e.type) {
      case CoreEventType::log:
        QCOMPARE(fromJson<Log>(e.data.json()).logLevel, LogLevel::warning);
        break;
      case CoreEventType::delay:
        QCOMPARE(fromJson<Delay>(e.data.json()).value, std::optional<std::int64_t>(87));
        break;
      case CoreEventType::request: {
        const auto t = fromJson<TrackerInfo>(e.data.json());
        // The start time keeps six fractional digits through toIso8601.
        QCOMPARE(t.start.toIso8601(), std::string("2024-05-01T02:00:00.123456Z"));
        QCOMPARE(t.metadata.dnsMode, std::optional<DnsMode>(DnsMode::fakeIp));
        QVERIFY(t.metadata.sourceGeoIP.empty());
        QCOMPARE(t.download, std::int64_t(4096));
        QCOMPARE(t.desc(), std::string("tcp://example.com/93.184.216.34:443"));
        break;
      }
      case CoreEventType::loaded:
      case CoreEventType::crash:
        QVERIFY(e.data.json().is_string());
        break;
    }
  }
  // These counts match the fixture exactly, so adding a line to it means updating them.
  QCOMPARE(events, 5);
  QCOMPARE(replies, 8);
  QCOMPARE(kinds.size(), std::size_t(5));
}

// expect is the ResultType name the reader should give, or "fail" when the read must throw
// ReadError. id is the expected id text.
void EngineTest::replyRules_data() {
  QTest::addColumn<QString>("json");
  QTest::addColumn<QString>("expect");  // "success", "error", "fail"
  QTest::addColumn<QString>("id");      // "<none>" when absent
  QTest::newRow("no code") << R"({"method":"getIsInit","data":true,"id":"1"})"
                           << "success"
                           << "1";
  QTest::newRow("code -1") << R"({"method":"getIsInit","data":"bad","id":"1","code":-1})"
                           << "error"
                           << "1";
  // A float zero is taken as the success code, so codes are compared by value. The text "0" in the
  // next rows is still refused.
  QTest::newRow("code 0.0") << R"({"method":"getIsInit","code":0.0,"id":"2"})"
                            << "success"
                            << "2";
  QTest::newRow("code 1") << R"({"method":"getIsInit","code":1,"id":"1"})"
                          << "fail"
                          << "";
  QTest::newRow("code text") << R"({"method":"getIsInit","code":"0","id":"1"})"
                             << "fail"
                             << "";
  // A method name the reader knows still reads even if it is never sent. A name outside the enum
  // fails, and so does a line with no method.
  QTest::newRow("never-sent method") << R"({"method":"getAndroidVpnOptions","id":"3"})"
                                     << "success"
                                     << "3";
  QTest::newRow("unknown method") << R"({"method":"getEverything","id":"3"})"
                                  << "fail"
                                  << "";
  QTest::newRow("no method") << R"({"id":"3"})"
                             << "fail"
                             << "";
  // An empty id marks an event. An absent id reads as no id and is not an event, as the check on
  // isEvent below shows.
  QTest::newRow("event") << R"({"method":"message","id":""})"
                         << "success"
                         << "";
  QTest::newRow("no id") << R"({"method":"message"})"
                         << "success"
                         << "<none>";
  // The id must be text. A numeric id is refused.
  QTest::newRow("id number") << R"({"method":"message","id":5})"
                             << "fail"
                             << "";
}
void EngineTest::replyRules() {
  QFETCH(QString, json);
  QFETCH(QString, expect);
  QFETCH(QString, id);
  try {
    const auto r = readBoth<ActionResult>(json.toStdString());
    // Reaching this line means the read succeeded, which a fail row must not do.
    QVERIFY(expect != "fail");
    QCOMPARE(q(std::string(enumName(r.code))), expect);
    QCOMPARE(r.id ? q(*r.id) : QString("<none>"), id);
    QCOMPARE(r.isEvent(), id.isEmpty());
    // toResult turns an error reply into a failed Result whose message is the data text. The only
    // error row carries data "bad", so that is the message it must give.
    const auto result = toResult(r);
    QCOMPARE(result.isSuccess(), expect == "success");
    if (!result.isSuccess()) QCOMPARE(result.message, std::string("bad"));
  } catch (const ReadError& e) {
    // A read error is allowed only on fail rows. For any other row the error text is shown in the
    // failure.
    QVERIFY2(expect == "fail", e.what());
  }
}

// Hostile nesting in free-form data is refused with a read error instead of deep recursion later.
void EngineTest::deepNesting() {
  // 100000 open brackets lie far past the 256-level limit. The read must stop with a ReadError
  // that names the data field, instead of recursing into the tree.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string line = R"({"method":"getConfig","id":"1","data":)" + deep + "}";
  try {
    readBoth<ActionResult>(line);
    QFAIL("read succeeded");
  } catch (const ReadError& e) {
    QCOMPARE(QString::fromUtf8(e.what()), QString("ActionResult.data: nested deeper than 256 levels"));
  }
  // 200 levels is under the limit and must still read as an array.
  const std::string ok = std::string(200, '[') + std::string(200, ']');
  QVERIFY(
      readBoth<ActionResult>(R"({"method":"getConfig","id":"1","data":)" + ok + "}").data.json().is_array());
}

// Both record readers on the same texts: the same records, or the same first fault and path.
void EngineTest::readersAgree_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("outcome");  // "" read, else the error text
  // This connection mixes in an unknown key "x" with nested data, a fractional download, a list
  // under sourceGeoIP and the text "fake-ip" for dnsMode. One valid read therefore covers
  // skipping, number conversion and enum reading together.
  const QByteArray tracker =
      R"({"id":"c1","upload":5,"download":7.9,"start":"2024-05-01T10:00:00Z","metadata":{"host":"h","uid":3,)"
      R"("dnsMode":"fake-ip","sourceGeoIP":["CN"]},"chains":["P","G"],"rule":"MATCH","rulePayload":"","x":{"y":[1]}})";
  QTest::newRow("connection") << "TrackerInfo" << tracker << "";
  QTest::newRow("keys in another order")
      << "Delay" << QByteArray(R"({"value":12,"url":"u","name":"a"})") << "";
  QTest::newRow("escaped key and text")
      << "Delay" << QByteArray(R"({"n\u0061me":"\u00fc\ud83d\ude00","url":"u\n"})") << "";
  // With a duplicate key the last value counts. So a final null leaves the required name missing,
  // even though an earlier value was present.
  QTest::newRow("duplicate key: the last counts")
      << "Delay" << QByteArray(R"({"name":"a","url":"u","name":"b"})") << "";
  QTest::newRow("duplicate key ending in null")
      << "Delay" << QByteArray(R"({"name":"a","url":"u","name":null})") << "Delay.name: missing";
  // Duplicates inside a map field are accepted, not refused.
  QTest::newRow("duplicate key in a map")
      << "SetupParams" << QByteArray(R"({"selected-map":{"a":"x","b":"y","a":"z"}})") << "";
  QTest::newRow("escaped key repeating a plain one")
      << "Delay" << QByteArray(R"({"name":"a","url":"u","n\u0061me":"b"})") << "";
  // Keys that share a prefix with a field name, or that the field name starts with, must not be
  // taken for that field.
  QTest::newRow("keys that begin like a field")
      << "Delay" << QByteArray(R"({"nam":1,"names":"x","n":"y","name":"a","url":"u"})") << "";
  QTest::newRow("skipped values of every kind")
      << "Delay"
      << QByteArray(R"({"x":"a\"b\u00e9","y":true,"z":false ,"w":null,"v":-1.5e3,"name":"a","url":"u"})")
      << "";
  // Values that are skipped are still checked for JSON syntax. A bad escape, a misspelt or cut
  // literal, a stray colon or a missing comma each gives the same malformed-text error.
  QTest::newRow("bad escape in a skipped text")
      << "Delay" << QByteArray(R"({"x":"\q","name":"a","url":"u"})") << "Delay: malformed JSON text";
  QTest::newRow("misspelt literal in a skipped value")
      << "Delay" << QByteArray(R"({"x":truex,"name":"a","url":"u"})") << "Delay: malformed JSON text";
  QTest::newRow("cut literal in a skipped value")
      << "Delay" << QByteArray(R"({"x":nul,"name":"a","url":"u"})") << "Delay: malformed JSON text";
  QTest::newRow("stray colon after a skipped text")
      << "Delay" << QByteArray(R"({"x":"a":4},"name":"a","url":"u"})") << "Delay: malformed JSON text";
  // The same stray colon after a field that is read gives the malformed-text error, not a field
  // error.
  QTest::newRow("stray colon after a read text")
      << "Delay" << QByteArray(R"({"name":"a":4},"url":"u","name":"b"})") << "Delay: malformed JSON text";
  QTest::newRow("missing comma after a skipped text")
      << "Delay" << QByteArray(R"({"x":"a" "name":"a","url":"u"})") << "Delay: malformed JSON text";
  QTest::newRow("missing field") << "Delay" << QByteArray(R"({"name":"a"})") << "Delay.url: missing";
  QTest::newRow("null for a required field")
      << "Delay" << QByteArray(R"({"name":null,"url":"u"})") << "Delay.name: missing";
  QTest::newRow("wrong type") << "Delay" << QByteArray(R"({"name":"a","url":"u","value":"9"})")
                              << "Delay.value: expected a number, got string";
  QTest::newRow("wrong type deep inside")
      << "TrackerInfo" << QByteArray(tracker).replace(R"("uid":3)", R"("uid":true)")
      << "TrackerInfo.metadata.uid: expected a number, got boolean";
  QTest::newRow("wrong type in a list")
      << "TrackerInfo" << QByteArray(tracker).replace(R"(["P","G"])", R"(["P",2])")
      << "TrackerInfo.chains[1]: expected a text, got number";
  // When several fields are wrong, the error follows the reader's own field order, not the order
  // of keys in the text. Here value comes first in the text, yet url is reported.
  QTest::newRow("two faults: the table's first")
      << "Delay" << QByteArray(R"({"value":"x","url":5,"name":"a"})")
      << "Delay.url: expected a text, got number";
  // 1e400 overflows a double, so it counts as malformed text rather than as a range error.
  QTest::newRow("number out of range")
      << "Traffic" << QByteArray(R"({"up":1e400})") << "Traffic: malformed JSON text";
  // A negative fraction is still accepted for an integer field.
  QTest::newRow("integer from a fraction")
      << "TrackerInfo" << QByteArray(tracker).replace("7.9", "-0.5") << "";
  // 18446744073709551616 is 2^64 and does not fit a 64-bit integer. It is refused as out of range,
  // unlike the overflowing double above.
  QTest::newRow("integer too large") << "Delay"
                                     << QByteArray(R"({"name":"a","url":"u","value":18446744073709551616})")
                                     << "Delay.value: number out of range";
  // For an unknown enum text, the error lists every accepted text in order.
  QTest::newRow("unknown enumeration text") << "Log" << QByteArray(R"({"LogLevel":"trace","Payload":"x"})")
                                            << "Log.LogLevel: unknown text 'trace' for LogLevel (accepted: "
                                               "'debug', 'info', 'warning', 'error', 'silent')";
  QTest::newRow("invalid UTF-8") << "Delay" << QByteArray("{\"name\":\"\xC3\x28\",\"url\":\"u\"}")
                                 << "Delay: malformed JSON text";
  QTest::newRow("lone surrogate") << "Delay" << QByteArray(R"({"name":"\udc00","url":"u"})")
                                  << "Delay: malformed JSON text";
  // Only blanks may follow the value. Any other byte or a second value makes the whole text
  // malformed.
  QTest::newRow("bytes after the value")
      << "Delay" << QByteArray(R"({"name":"a","url":"u"} x)") << "Delay: malformed JSON text";
  QTest::newRow("second value after the value")
      << "Delay" << QByteArray(R"({"name":"a","url":"u"}{})") << "Delay: malformed JSON text";
  QTest::newRow("blanks around") << "Delay" << QByteArray(" \n{\"name\":\"a\",\"url\":\"u\"}\t ") << "";
  QTest::newRow("not an object") << "Delay" << QByteArray("[1]") << "Delay: expected an object, got array";
  QTest::newRow("empty") << "Delay" << QByteArray("") << "Delay: malformed JSON text";
  QTest::newRow("cut short") << "Delay" << QByteArray(R"({"name":"a","url":)")
                             << "Delay: malformed JSON text";
  QTest::newRow("free-form data")
      << "ActionResult"
      << QByteArray(R"({"method":"getConfig","data":{"b":[1,-2,2.5,null,true],"a":{"a":1,"a":2}}})") << "";
  // One level past the limit, 257 arrays, is refused with the field path.
  QTest::newRow("free-form data nested too deep")
      << "ActionResult"
      << QByteArray(R"({"method":"getConfig","data":)") + QByteArray(257, '[') + QByteArray(257, ']') + "}"
      << "ActionResult.data: nested deeper than 256 levels";
  // Each "{" becomes {"k":, which gives 256 nested objects holding 1. Exactly the limit must still
  // read.
  QTest::newRow("deepest free-form data")
      << "ActionResult"
      << QByteArray(R"({"method":"getConfig","data":)") + QByteArray(256, '{').replace("{", "{\"k\":") + "1" +
             QByteArray(256, '}') + "}"
      << "";
  // The result code uses its own reader. A float -1.0 is accepted, while 2 is refused with the
  // accepted codes listed.
  QTest::newRow("own codec") << "ActionResult" << QByteArray(R"({"method":"getConfig","code":-1.0})") << "";
  QTest::newRow("own codec refuses") << "ActionResult" << QByteArray(R"({"method":"getConfig","code":2})")
                                     << "ActionResult.code: unknown result code 2 (accepted: 0, -1)";
  // The engine spells provider keys with hyphens and capitalises the subscription-info keys.
  // dataReaders shows that writing uses lowercase keys instead.
  QTest::newRow("provider with the engine's keys")
      << "ExternalProvider"
      << QByteArray(R"({"name":"p","type":"Proxy","count":3,"subscription-info":{"Upload":1,"Total":9},)"
                    R"("vehicle-type":"HTTP","update-at":"2024-05-01T10:00:00Z"})")
      << "";
}

void EngineTest::readersAgree() {
  QFETCH(QString, type);
  QFETCH(QByteArray, text);
  QFETCH(QString, outcome);
  // The view borrows text's bytes for the length of this function. The explicit size keeps every
  // byte, including the invalid UTF-8 row.
  const std::string_view t(text.constData(), std::size_t(text.size()));
  // got stays empty when the read succeeds, which matches the "" outcome of the rows that should
  // read.
  QString got;
  try {
    if (type == "Delay")
      readBoth<Delay>(t);
    else if (type == "TrackerInfo")
      readBoth<TrackerInfo>(t);
    else if (type == "Traffic")
      readBoth<Traffic>(t);
    else if (type == "Log")
      readBoth<Log>(t);
    else if (type == "SetupParams")
      readBoth<SetupParams>(t);
    else if (type == "ActionResult")
      readBoth<ActionResult>(t);
    else if (type == "ExternalProvider")
      readBoth<ExternalProvider>(t);
    else
      QFAIL("unknown type");
  } catch (const ReadError& e) {
    got = QString::fromUtf8(e.what());
  }
  QCOMPARE(got, outcome);
}

void EngineTest::resultTexts() {
  // An error with null data gives the message "null". Object data gives its compact JSON text.
  const ActionResult nullError{ActionMethod::getConfig, JsonValue(), std::string("1"), ResultType::error};
  QCOMPARE(toResult(nullError).message, std::string("null"));
  const ActionResult objError{ActionMethod::getConfig, JsonValue(ojson{{"a", 1}}), std::string("1"),
                              ResultType::error};
  QCOMPARE(toResult(objError).message, std::string(R"({"a":1})"));
  // textOf prints a Result with the type names String and int, null data for an error, and an
  // empty message for a success.
  QCOMPARE(textOf(Result<std::string>::error("boom")),
           std::string("Result<String>(data: null, type: ResultType.error, message: boom)"));
  QCOMPARE(textOf(Result<std::int64_t>::success(3)),
           std::string("Result<int>(data: 3, type: ResultType.success, message: )"));
}

void EngineTest::parameterTexts() {
  // Parameters are written as a JSON text with hyphenated keys, in the field order shown.
  QCOMPARE(encodeParams(InitParams{"/home/u/.local/share/Velmora", 10}),
           std::string(R"({"home-dir":"/home/u/.local/share/Velmora","version":10})"));
  SetupParams setup;
  setup.selectedMap.set("Proxy", "HK");
  setup.testUrl = "https://t/generate_204";
  QCOMPARE(encodeParams(setup),
           std::string(R"({"selected-map":{"Proxy":"HK"},"test-url":"https://t/generate_204"})"));
  QCOMPARE(encodeParams(ChangeProxyParams{"G", "P"}), std::string(R"({"group-name":"G","proxy-name":"P"})"));
  QCOMPARE(encodeParams(UpdateGeoDataParams{"MMDB", "geoip.metadb"}),
           std::string(R"({"geo-type":"MMDB","geo-name":"geoip.metadb"})"));
  // Every UpdateParams field is written even at its defaults, in this key order. The default
  // controller status is written as empty text.
  const ojson update = toJson(UpdateParams{});
  QCOMPARE(keysOf(update),
           (QStringList{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode", "log-level", "ipv6",
                        "tcp-concurrent", "external-controller", "unified-delay"}));
  QCOMPARE(js(update["external-controller"]), js(ojson("")));
  UpdateParams open = copyWith(UpdateParams{}, [](UpdateParams& u) {
    u.externalController = ExternalControllerStatus::open;
    u.tun.enable = true;
  });
  QCOMPARE(js(toJson(open)["external-controller"]), js(ojson("127.0.0.1:9090")));
  QCOMPARE(js(toJson(open)["tun"]["enable"]), js(ojson(true)));

  // The action's data holds the parameters as a JSON string, so the inner quotes are escaped.
  // Absent data is written as null.
  const Action action{ActionMethod::setupConfig, JsonValue(encodeParams(setup)), "17abc"};
  QCOMPARE(
      toJsonText(action),
      std::string(
          R"({"method":"setupConfig","data":"{\"selected-map\":{\"Proxy\":\"HK\"},\"test-url\":\"https://t/generate_204\"}","id":"17abc"})"));
  QCOMPARE(toJsonText(Action{ActionMethod::getProxies, JsonValue(), "1"}),
           std::string(R"({"method":"getProxies","data":null,"id":"1"})"));
}

// Map data compares by entries, whatever the key order.
void EngineTest::deepEquality() {
  // Equality and hashing ignore key order inside maps. Objects that are equal must also hash the
  // same, or hash containers would treat them as different.
  const Action a{ActionMethod::updateConfig, JsonValue(ojson::parse(R"({"a":1,"b":{"c":[1,2]}})")), "1"};
  const Action b{ActionMethod::updateConfig, JsonValue(ojson::parse(R"({"b":{"c":[1,2]},"a":1})")), "1"};
  QCOMPARE(a, b);
  QCOMPARE(hashOf(a), hashOf(b));
  SetupParams s1, s2;
  s1.selectedMap = {{"x", "1"}, {"y", "2"}};
  s2.selectedMap = {{"y", "2"}, {"x", "1"}};
  QCOMPARE(s1, s2);
  QCOMPARE(hashOf(s1), hashOf(s2));
}

void EngineTest::dataReaders() {
  // A fractional value is cut to its integer part, so 12.7 gives 12. A null value gives an empty
  // optional, and a missing url throws.
  QCOMPARE(readBoth<Delay>(R"({"name":"a","url":"u","value":12.7})").value, std::optional<std::int64_t>(12));
  QCOMPARE(readBoth<Delay>(R"({"name":"a","url":"u","value":null})").value, std::optional<std::int64_t>());
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<Delay>(R"({"name":"a"})"));

  // update-at accepts a fraction and a +02:00 offset. When isUpdating is absent it reads as false.
  const auto p = readBoth<ExternalProvider>(
      R"({"name":"p","type":"Rule","count":3,"subscription-info":{"Upload":1,"Total":10},"vehicle-type":"HTTP","update-at":"2024-05-01T10:00:00.5+02:00"})");
  QVERIFY(!p.isUpdating);
  // Written subscription info uses lowercase keys and fills download and expire, which are absent
  // here, with 0.
  QCOMPARE(safeDump(toJson(p)["subscription-info"]),
           std::string(R"({"upload":1,"download":0,"total":10,"expire":0})"));
  // Writing adds path and isUpdating, which the input lacks, in this fixed key order.
  QCOMPARE(keysOf(toJson(p)), (QStringList{"name", "type", "path", "count", "subscription-info", "isUpdating",
                                           "vehicle-type", "update-at"}));
  // A provider with update-at "soon" and no subscription-info must be refused.
  QVERIFY_THROWS_EXCEPTION(
      ReadError, readBoth<ExternalProvider>(
                     R"({"name":"p","type":"Rule","count":3,"vehicle-type":"HTTP","update-at":"soon"})"));
  // Null subscription info gives no value. Expire 5.5 is cut to 5.
  QCOMPARE(subscriptionInfoFromCore(ojson(nullptr)), std::optional<SubscriptionInfo>());
  QCOMPARE(subscriptionInfoFromCore(ojson::parse(R"({"Expire":5.5})"))->expire, std::int64_t(5));

  // Without all and icon, a group gets an empty list and an empty icon. The type must be an exact
  // GroupType name: "select" and a missing type are both refused.
  const auto g = readBoth<Group>(R"({"type":"Selector","name":"G"})");
  QVERIFY(g.all.empty());
  QCOMPARE(g.icon, std::string());
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<Group>(R"({"type":"select","name":"G"})"));
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<Group>(R"({"name":"G"})"));

  // upload 12.7 gives 12 and uid 3.9 gives 3. The other metadata fields keep their defaults, so
  // the record equals a default Metadata with only uid set.
  const auto t = readBoth<TrackerInfo>(
      R"({"id":"1","upload":12.7,"start":"2024-05-01T10:00:00Z","metadata":{"uid":3.9},"chains":[],"rule":"","rulePayload":""})");
  QCOMPARE(t.upload, std::int64_t(12));
  QCOMPARE(t.metadata, copyWith(Metadata{}, [](Metadata& m) { m.uid = 3; }));
  // A connection without downloadSpeed prints it as null.
  QVERIFY(textOf(t).find("downloadSpeed: null") != std::string::npos);
  // Without upload and chains, the same connection must be refused.
  QVERIFY_THROWS_EXCEPTION(
      ReadError,
      readBoth<TrackerInfo>(
          R"({"id":"1","start":"2024-05-01T10:00:00Z","metadata":{},"rule":"","rulePayload":""})"));
  // All 17 metadata keys are written even when nearly all of them hold defaults.
  QCOMPARE(keysOf(toJson(t.metadata)).size(), 17);
}

// Large replies can be parsed with plain nlohmann::json; the readers give the same records.
void EngineTest::plainJsonReaders() {
  // fromJson takes both ojson and nlohmann::json trees, and the two must give equal records for
  // every fixture line.
  std::istringstream lines(readFixture("engine_lines.jsonl"));
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const auto ordered = fromJson<ActionResult>(ojson::parse(line));
    const auto plain = fromJson<ActionResult>(nlohmann::json::parse(line));
    QCOMPARE(plain, ordered);
    if (ordered.isEvent()) {
      const auto event = fromJson<CoreEvent>(nlohmann::json::parse(line)["data"]);
      if (event.type == CoreEventType::request) {
        const auto t = fromJson<TrackerInfo>(nlohmann::json::parse(line)["data"]["data"]);
        QCOMPARE(t, fromJson<TrackerInfo>(ordered.data.json()["data"]));
        // n counts request events. The fixture holds exactly one, so its connection is compared
        // once.
        ++n;
      }
    }
  }
  QCOMPARE(n, 1);
  const auto g = fromJson<Group>(
      nlohmann::json::parse(R"({"name":"G","type":"URLTest","all":[{"name":"a","type":"ss"}]})"));
  QCOMPARE(g.all.size(), std::size_t(1));
  try {
    fromJson<Group>(nlohmann::json::parse(R"({"name":"G","type":"URLTest","all":[{"name":1}]})"));
    QFAIL("read succeeded");
  } catch (const ReadError& e) {
    // Errors from a nlohmann::json tree carry the same field path, with the list index.
    QCOMPARE(QString::fromUtf8(e.what()), QString("Group.all[0].name: expected a text, got number"));
  }
}

void EngineTest::logLines() {
  // The dateTime in the text is ignored and replaced by the local time at reading. So it must fall
  // between the two readings taken around it.
  const auto before = DateTime::nowLocal().showFull();
  const auto log = readBoth<Log>(R"({"LogLevel":"warning","Payload":"x","dateTime":"2000-01-01 00:00:00"})");
  const auto after = DateTime::nowLocal().showFull();
  QCOMPARE(log.logLevel, LogLevel::warning);
  QVERIFY(log.dateTime >= before && log.dateTime <= after);
  // A missing LogLevel reads as info, but an unknown level text is refused.
  QCOMPARE(readBoth<Log>(R"({"Payload":"x"})").logLevel, LogLevel::info);
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<Log>(R"({"LogLevel":"trace"})"));
  const Log exit{LogLevel::error, "[APP] exit", "2024-05-01 10:00:00"};
  QCOMPARE(exit.toString(),
           std::string("Log(logLevel: LogLevel.error, payload: [APP] exit, dateTime: 2024-05-01 10:00:00)"));
  // Written log keys are LogLevel, Payload and dateTime, and the dateTime is written as stored.
  QCOMPARE(toJsonText(exit),
           std::string(R"({"LogLevel":"error","Payload":"[APP] exit","dateTime":"2024-05-01 10:00:00"})"));
  // Log::app makes info-level lines.
  QCOMPARE(Log::app("hi").logLevel, LogLevel::info);
}

void EngineTest::selectedName_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("now");  // "<none>" absent
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("expected");
  // URLTest and Fallback prefer a non-empty now and fall back to the stored name. Selector prefers
  // a non-empty stored name, then now, and otherwise gives an empty text.
  QTest::newRow("url-test now wins") << int(GroupType::URLTest) << "A"
                                     << "B"
                                     << "A";
  QTest::newRow("url-test empty now") << int(GroupType::URLTest) << ""
                                      << "B"
                                      << "B";
  QTest::newRow("fallback no now") << int(GroupType::Fallback) << "<none>"
                                   << "B"
                                   << "B";
  QTest::newRow("selector stored wins") << int(GroupType::Selector) << "A"
                                        << "B"
                                        << "B";
  QTest::newRow("selector falls to now") << int(GroupType::Selector) << "A"
                                         << ""
                                         << "A";
  QTest::newRow("selector nothing") << int(GroupType::Selector) << "<none>"
                                    << ""
                                    << "";
}
void EngineTest::selectedName() {
  QFETCH(int, type);
  QFETCH(QString, now);
  QFETCH(QString, stored);
  QFETCH(QString, expected);
  Group g;
  g.type = static_cast<GroupType>(type);
  if (now != "<none>") g.now = now.toStdString();
  QCOMPARE(q(g.getCurrentSelectedName(stored.toStdString())), expected);
  // getGroup returns the first group whose name matches exactly, so icon "1" wins. Matching is
  // case-sensitive, and no match gives nullptr.
  const std::vector<Group> groups{copyWith(g,
                                           [](Group& x) {
                                             x.name = "N";
                                             x.icon = "1";
                                           }),
                                  copyWith(g, [](Group& x) {
                                    x.name = "N";
                                    x.icon = "2";
                                  })};
  QCOMPARE(getGroup(groups, "N")->icon, std::string("1"));
  QCOMPARE(getGroup(groups, "n"), nullptr);
}

void EngineTest::delayOrder() {
  // For these values, positive delays come first in ascending order, then 0, then the negatives -2
  // and -1. stable_sort keeps equal delays in their input order.
  std::vector<DelayState> d{{0, true}, {120, true}, {-1, true}, {35, true}, {-2, true}};
  std::stable_sort(d.begin(), d.end());
  std::vector<std::int64_t> got;
  for (const auto& x : d) got.push_back(x.delay);
  QCOMPARE(got, (std::vector<std::int64_t>{35, 120, 0, -2, -1}));
  // compareTo ignores the boolean, so equal delays compare equal.
  QCOMPARE((DelayState{5, false}.compareTo(DelayState{5, true})), 0);
}

void EngineTest::logFilter_data() {
  QTest::addColumn<QStringList>("keywords");
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("payloads");
  // With no keywords and no query, every log is listed in its original order.
  QTest::newRow("all") << QStringList{} << "" << QStringList{"Error one", "ok", "fatal ERROR", "warn"};
  // Keywords select levels by name, and the query matches payloads in any case. "fatal ERROR" is
  // left out because its level is error.
  QTest::newRow("info with query any case") << QStringList{"info"} << "Err" << QStringList{"Error one"};
  // Two level keywords select nothing, because each log has only one level.
  QTest::newRow("two levels select nothing") << QStringList{"info", "error"} << "" << QStringList{};
  QTest::newRow("query matches level name") << QStringList{} << "warn" << QStringList{"warn"};
  // The query is not trimmed, so " ok" does not match "ok".
  QTest::newRow("query untrimmed") << QStringList{} << " ok" << QStringList{};
}
void EngineTest::logFilter() {
  QFETCH(QStringList, keywords);
  QFETCH(QString, query);
  QFETCH(QStringList, payloads);
  LogsState s;
  s.logs = {{LogLevel::info, "Error one", ""},
            {LogLevel::info, "ok", ""},
            {LogLevel::error, "fatal ERROR", ""},
            {LogLevel::warning, "warn", ""}};
  for (const auto& k : keywords) s.keywords.push_back(k.toStdString());
  s.query = query.toStdString();
  QStringList got;
  for (const auto& l : s.list()) got << q(l.payload);
  QCOMPARE(got, payloads);
}

void EngineTest::connectionFilter_data() {
  QTest::addColumn<QStringList>("keywords");
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("ids");
  // Connections are identified by the ids the helper builds, and the expected lists keep the input
  // order.
  QTest::newRow("all") << QStringList{} << "" << QStringList{"a.com1.1.1.1", "10.0.0.1", "Ünï.org2.2.2.2"};
  // A query of blanks alone acts like no query.
  QTest::newRow("blanks only") << QStringList{} << "   "
                               << QStringList{"a.com1.1.1.1", "10.0.0.1", "Ünï.org2.2.2.2"};
  // The address must match as typed, so a leading blank finds nothing. The host matches even with
  // blanks on both sides of the query.
  QTest::newRow("address as typed") << QStringList{} << "10.0" << QStringList{"10.0.0.1"};
  QTest::newRow("address untrimmed") << QStringList{} << " 10.0" << QStringList{};
  QTest::newRow("host trimmed") << QStringList{} << " a.com " << QStringList{"a.com1.1.1.1"};
  // A keyword must equal a chain or process name exactly, so "hk" does not match "HK".
  QTest::newRow("chain keyword") << QStringList{"HK"} << "" << QStringList{"a.com1.1.1.1"};
  QTest::newRow("process keyword") << QStringList{"game.exe"} << "" << QStringList{"10.0.0.1"};
  QTest::newRow("keyword is exact") << QStringList{"hk"} << "" << QStringList{};
  // Case folding also covers non-ASCII letters, so "ÜNÏ" finds "Ünï.org".
  QTest::newRow("unicode lower case") << QStringList{} << "ÜNÏ" << QStringList{"Ünï.org2.2.2.2"};
  // The chains are matched as one joined, lowercased text, so "hkproxy" finds the chains HK and
  // Proxy.
  QTest::newRow("joined chains") << QStringList{} << "hkproxy" << QStringList{"a.com1.1.1.1"};
  // The network is matched without regard to case.
  QTest::newRow("network") << QStringList{} << "UDP" << QStringList{"10.0.0.1"};
}
void EngineTest::connectionFilter() {
  QFETCH(QStringList, keywords);
  QFETCH(QString, query);
  QFETCH(QStringList, ids);
  TrackerInfosState s;
  s.trackerInfos = {connection("tcp", "a.com", "1.1.1.1", "chrome.exe", {"HK", "Proxy"}),
                    connection("udp", "", "10.0.0.1", "game.exe", {"DIRECT"}),
                    connection("tcp", "Ünï.org", "2.2.2.2", "", {})};
  for (const auto& k : keywords) s.keywords.push_back(k.toStdString());
  s.query = query.toStdString();
  QStringList got;
  for (const auto& t : s.list()) got << q(t.id);
  QCOMPARE(got, ids);
}

void EngineTest::ipInfoReaders_data() {
  QTest::addColumn<int>("reader");
  QTest::addColumn<QString>("json");
  // The invalid cases expect the FormatError message "invalid json".
  QTest::addColumn<QString>("expected");  // "ip/cc" or "invalid json"
  QTest::newRow("ip country") << 0 << R"({"ip":"1.2.3.4","country":"DE"})"
                              << "1.2.3.4/DE";
  QTest::newRow("ip number") << 0 << R"({"ip":5,"country":"DE"})"
                             << "invalid json";
  QTest::newRow("empty texts") << 0 << R"({"ip":"","country":""})"
                               << "/";
  QTest::newRow("missing country") << 0 << R"({"ip":"1.2.3.4"})"
                                   << "invalid json";
  QTest::newRow("country_code") << 1 << R"({"ip":"1.2.3.4","country_code":"FR"})"
                                << "1.2.3.4/FR";
  QTest::newRow("query countryCode") << 2 << R"({"query":"1.2.3.4","countryCode":"JP"})"
                                     << "1.2.3.4/JP";
  QTest::newRow("query wrong shape") << 2 << R"({"ip":"1.2.3.4","countryCode":"JP"})"
                                     << "invalid json";
  QTest::newRow("cc") << 3 << R"({"ip":"::1","cc":"US"})"
                      << "::1/US";
  QTest::newRow("not an object") << 3 << R"(["ip"])"
                                 << "invalid json";
}
void EngineTest::ipInfoReaders() {
  QFETCH(int, reader);
  QFETCH(QString, json);
  QFETCH(QString, expected);
  using Reader = IpInfo (*)(const ojson&);
  // The reader column indexes this table, and each entry reads a different key pair for the
  // address and the country code.
  const Reader readers[] = {IpInfo::fromIpCountryJson, IpInfo::fromIpCountryCodeJson,
                            IpInfo::fromQueryCountryCodeJson, IpInfo::fromIpCcJson};
  try {
    // A wrong value type, a missing key, the wrong key names or a non-object input must all throw
    // FormatError instead of giving empty fields.
    const IpInfo info = readers[reader](ojson::parse(json.toStdString()));
    QCOMPARE(q(info.ip + "/" + info.countryCode), expected);
  } catch (const FormatError& e) {
    QCOMPARE(QString::fromUtf8(e.what()), expected);
  }
}

void EngineTest::derivedTexts() {
  // 1536 bytes show as 1.5KB, and zero shows as 0B. speed adds upload and download, so 1.5 + 2
  // gives 3.5.
  QCOMPARE(Traffic{}.desc(), std::string("0B ↑ 0B ↓"));
  QCOMPARE((Traffic{1536, 0}.desc()), std::string("1.5KB ↑ 0B ↓"));
  QCOMPARE((Traffic{1536, 0}.speedText()), std::string("↑ 1.5KB/s   ↓ 0B/s"));
  QCOMPARE((Traffic{1.5, 2}.speed()), 3.5);
  TrackerInfo t;
  t.metadata.process = " chrome.exe ";
  // progressText trims the process name and adds a non-zero uid in brackets. With no process only
  // the bracketed uid remains, for example "(1000)".
  QCOMPARE(t.progressText(), std::string("chrome.exe"));
  t.metadata.process = "chrome.exe";
  t.metadata.uid = 7;
  QCOMPARE(t.progressText(), std::string("chrome.exe(7)"));
  t.metadata.process = "";
  t.metadata.uid = 1000;
  QCOMPARE(t.progressText(), std::string("(1000)"));
  t.metadata.network = "udp";
  t.metadata.destinationIP = "8.8.8.8";
  t.metadata.destinationPort = "53";
  QCOMPARE(t.desc(), std::string("udp://8.8.8.8:53"));
  // desc joins the size text and the given time text with a dot that has two spaces on each side.
  QCOMPARE((FileInfo{1536, {}}.desc("Just now")), std::string("1.5KB  ·  Just now"));
}

// Runs the engine suite with the given command-line options and returns qExec's result, where zero
// means every test passed.
int runEngineTests(int argc, char** argv) {
  EngineTest t;
  return QTest::qExec(&t, argc, argv);
}
