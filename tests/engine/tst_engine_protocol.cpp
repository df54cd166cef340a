// Line protocol of the stand-in engine: framing both ways, reply shapes of every method the
// application sends, and the scripted faults that other tests rely on.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "../support/closed_port.h"
#include "engine_client.h"

namespace {

// Each value names what a reply's "data" must look like in replyShapes: Bool is a JSON boolean,
// EmptyText is exactly "", Text is any string, Object is a non-empty object, JsonObjectText and
// JsonArrayText are strings that themselves parse to an object or an array, DecimalText is a
// string holding a positive unsigned integer, and Any is not checked.
enum class Shape { Bool, EmptyText, Text, Object, JsonObjectText, JsonArrayText, DecimalText, Any };

// Profile that replyShapes loads through setup; rows of replyShapes_data refer to its names (group
// Main, proxy B, provider pool), so renaming anything here breaks those rows.
const QByteArray kProfile = R"(mixed-port: 0
proxies:
  - {name: A, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}
  - {name: B, type: trojan, server: 127.0.0.1, port: 2, password: x}
proxy-providers:
  pool:
    type: inline
    payload:
      - {name: P1, type: http, server: 127.0.0.1, port: 3}
proxy-groups:
  - {name: Main, type: select, proxies: [A, B, DIRECT]}
  - {name: Pool, type: url-test, use: [pool]}
rules:
  - MATCH,Main
)";

// Compact JSON text of an object; rows and requests whose data is a JSON text holding an object
// use this, often wrapped once more into a JSON string.
std::string paramText(const json& obj) {
  return obj.dump();
}

}  // namespace

#include "tst_engine_protocol.h"

// Each row is one form of request line the engine must accept: blanks before the JSON, a
// terminator (LF, CRLF, lone CR, or blanks then LF), and chunk 1 to send the line one byte per
// write instead of in a single write.
void EngineProtocolTest::framing_data() {
  QTest::addColumn<QByteArray>("prefix");
  QTest::addColumn<QByteArray>("terminator");
  QTest::addColumn<int>("chunk");
  QTest::newRow("LF") << QByteArray() << QByteArray("\n") << 0;
  QTest::newRow("CRLF") << QByteArray() << QByteArray("\r\n") << 0;
  QTest::newRow("lone CR") << QByteArray() << QByteArray("\r") << 0;
  QTest::newRow("blanks around") << QByteArray(" \t ") << QByteArray("  \n") << 0;
  QTest::newRow("LF in 1-byte writes") << QByteArray() << QByteArray("\n") << 1;
  QTest::newRow("CRLF in 1-byte writes") << QByteArray() << QByteArray("\r\n") << 1;
}

void EngineProtocolTest::framing() {
  QFETCH(QByteArray, prefix);
  QFETCH(QByteArray, terminator);
  QFETCH(int, chunk);
  EngineClient c;
  QVERIFY(c.start());
  // Three lines in a row, each awaited by its own id "getIsInit#0", "#1", "#2", show that one
  // line's terminator does not spill into the next line.
  for (int i = 0; i < 3; ++i) {
    const QByteArray body = QByteArray("{\"method\":\"getIsInit\",\"data\":null,\"id\":\"getIsInit#") +
                            QByteArray::number(i) + "\"}";
    const QByteArray line = prefix + body + terminator;
    // Byte-by-byte writes with a 1 ms pause force the engine to buffer partial lines; for CRLF the
    // CR and LF arrive in separate writes and must still end only one line.
    if (chunk > 0) {
      for (char ch : line) {
        c.sendRaw(QByteArray(1, ch));
        QTest::qWait(1);
      }
    } else {
      c.sendRaw(line);
    }
    const auto reply = c.waitReply(QStringLiteral("getIsInit#%1").arg(i));
    QVERIFY(reply);
    // No initClash was sent, so getIsInit reports false.
    JSON_COMPARE((*reply)["data"], json(false));
  }
  // The record holds each line exactly, without its terminator, and no phantom empty lines.
  const QList<QByteArray> recorded = c.recordedLines();
  // Exactly three records: a split CRLF or a lone CR must not add empty entries.
  QCOMPARE(recorded.size(), 3);
  for (int i = 0; i < 3; ++i)
    QVERIFY2(recorded[i].trimmed().endsWith("\"getIsInit#" + QByteArray::number(i) + "\"}"), recorded[i]);
  // Leading blanks are recorded as sent, so the record is the raw line, not the parsed one.
  QCOMPARE(recorded[0].left(prefix.size()), prefix);
}

// Checks the byte form of a reply line: LF only, no CR, compact JSON, UTF-8 passed through
// unescaped, control characters escaped, and a fixed key order.
void EngineProtocolTest::replyLineForm() {
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  // An error text with a non-ASCII character and a control character inside.
  const QString path = c.tempPath(QStringLiteral("Grüße\tdatei.yaml"));
  const json reply = c.call("validateConfig", path.toStdString());
  QVERIFY(reply["data"].is_string());
  QVERIFY(!reply["data"].get<std::string>().empty());
  // rawBytes holds every byte received on the current connection, so lines[0] is the reply to
  // initClash sent by init().
  const QByteArray raw = c.rawBytes[c.current];
  const QList<QByteArray> lines = raw.split('\n');
  const QByteArray& line = lines[1];  // after the initClash reply
  QVERIFY(raw.endsWith('\n'));
  QVERIFY(!raw.contains('\r'));
  // A reply must equal its own re-serialisation: no blanks between tokens, and escapes in the form
  // the JSON library writes.
  JSON_COMPARE(line, QByteArray::fromStdString(json::parse(line.toStdString()).dump()));
  QVERIFY2(line.contains("Grüße"), line);
  QVERIFY2(line.contains("\\t"), line);
  QVERIFY(line.startsWith("{\"method\":\"validateConfig\",\"data\":"));
  // A successful reply carries code 0 as its last key.
  QVERIFY(line.endsWith(",\"code\":0}"));
  const auto keys = json::parse(line.toStdString());
  std::vector<std::string> order;
  for (const auto& [k, v] : keys.items()) order.push_back(k);
  // items() can only report method, data, id, code in this order if the json type keeps insertion
  // order, so this pins the order the engine writes.
  QCOMPARE(order, (std::vector<std::string>{"method", "data", "id", "code"}));
}

// Each junk line (not JSON, an array, an empty object, an empty line, invalid UTF-8, a non-string
// method, a cut-off object) is recorded but must get no reply and must not stop the engine.
void EngineProtocolTest::unreadableInputIsSkipped() {
  EngineClient c;
  QVERIFY(c.start());
  const QList<QByteArray> junk = {"not json",
                                  "[1,2]",
                                  "{}",
                                  "",
                                  "\xff\xfe{",
                                  "{\"method\":5,\"id\":\"x\"}",
                                  "{\"method\":\"getIsInit\",\"data\":null,\"id\":\"cut"};
  for (const QByteArray& j : junk) c.sendRaw(j + "\n");
  // This reply shows the engine still reads after the junk; it is the only entry in allReplies.
  JSON_COMPARE(c.call("getIsInit")["data"], json(false));
  const QList<QByteArray> recorded = c.recordedLines();
  // The explicitly sent empty line is recorded too: 7 junk lines plus this call give 8 records.
  QCOMPARE(recorded.size(), junk.size() + 1);
  for (int i = 0; i < junk.size(); ++i) QCOMPARE(recorded[i], junk[i]);
  QCOMPARE(c.allReplies.size(), size_t(1));
  // Ids come back exactly as sent, whatever their type.
  c.sendRaw("{\"method\":\"getIsInit\",\"data\":null,\"id\":7}\n{\"method\":\"getIsInit\",\"data\":null}\n");
  // Up to 20 s for both replies to arrive.
  QVERIFY(QTest::qWaitFor([&] { return c.allReplies.size() == 3; }, 20000));
  JSON_COMPARE(c.allReplies[1]["id"], 7);
  JSON_COMPARE(c.allReplies[2]["id"], nullptr);  // no id: nothing the client could match, and no event
  // Neither odd id ends the process.
  QCOMPARE(c.process.state(), QProcess::Running);
}

// A request with no terminator is followed by a close from the client; the engine must record the
// bytes as a final line, then exit with code 0 and write nothing to stderr.
void EngineProtocolTest::finalLineWithoutTerminator() {
  EngineClient c;
  QVERIFY(c.start());
  c.sendRaw("{\"method\":\"getMemory\",\"data\":null,\"id\":\"last\"}");
  // Gives the unterminated bytes time to arrive before the close.
  QTest::qWait(50);
  c.current->disconnectFromHost();
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(c.process.exitCode(), 0);
  QCOMPARE(c.recordedLines(), QList<QByteArray>{"{\"method\":\"getMemory\",\"data\":null,\"id\":\"last\"}"});
  QCOMPARE(c.process.readAllStandardError(), QByteArray());  // a normal end is silent
}

// One row per method, with its request data as JSON text and the Shape its reply must have; %H is
// replaced by the home folder in replyShapes.
void EngineProtocolTest::replyShapes_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<QByteArray>("data");  // JSON of the request's "data"; %H is the home folder
  QTest::addColumn<int>("shape");
  // Wraps an object's compact text in a JSON string literal, e.g. {"group-name":"Main"} becomes
  // "{\"group-name\":\"Main\"}", for methods whose data is a JSON text.
  const auto text = [](const json& obj) { return QByteArray::fromStdString(json(paramText(obj)).dump()); };
  QTest::newRow("initClash") << "initClash" << text({{"home-dir", "%H"}, {"version", 10}})
                             << int(Shape::Bool);
  QTest::newRow("getIsInit") << "getIsInit" << QByteArray("null") << int(Shape::Bool);
  QTest::newRow("forceGc") << "forceGc" << QByteArray("null") << int(Shape::Bool);
  QTest::newRow("validateConfig") << "validateConfig" << QByteArray("\"%H/config.yaml\"")
                                  << int(Shape::EmptyText);
  QTest::newRow("updateConfig") << "updateConfig"
                                << text({{"tun", {{"enable", false}}},
                                         {"mixed-port", 0},
                                         {"allow-lan", false},
                                         {"find-process-mode", "off"},
                                         {"mode", "rule"},
                                         {"log-level", "info"},
                                         {"ipv6", false},
                                         {"tcp-concurrent", false},
                                         {"external-controller", ""},
                                         {"unified-delay", false}})
                                << int(Shape::EmptyText);
  QTest::newRow("getConfig") << "getConfig" << QByteArray("\"%H/config.yaml\"") << int(Shape::Object);
  QTest::newRow("getProxies") << "getProxies" << QByteArray("null") << int(Shape::Object);
  QTest::newRow("changeProxy") << "changeProxy" << text({{"group-name", "Main"}, {"proxy-name", "B"}})
                               << int(Shape::EmptyText);
  QTest::newRow("getTraffic") << "getTraffic" << QByteArray("false") << int(Shape::JsonObjectText);
  QTest::newRow("getTotalTraffic") << "getTotalTraffic" << QByteArray("true") << int(Shape::JsonObjectText);
  QTest::newRow("resetTraffic") << "resetTraffic" << QByteArray("null") << int(Shape::Any);
  QTest::newRow("asyncTestDelay") << "asyncTestDelay"
                                  << text({{"proxy-name", "Main"},
                                           {"timeout", 5000},
                                           {"test-url", "http://127.0.0.1:9/"}})
                                  << int(Shape::JsonObjectText);
  QTest::newRow("getConnections") << "getConnections" << QByteArray("null") << int(Shape::JsonObjectText);
  QTest::newRow("closeConnections") << "closeConnections" << QByteArray("null") << int(Shape::Bool);
  // Even an unknown connection id gets a boolean with code 0.
  QTest::newRow("closeConnection") << "closeConnection" << QByteArray("\"no-such-id\"") << int(Shape::Bool);
  QTest::newRow("getExternalProviders")
      << "getExternalProviders" << QByteArray("null") << int(Shape::JsonArrayText);
  QTest::newRow("getExternalProvider")
      << "getExternalProvider" << QByteArray("\"pool\"") << int(Shape::JsonObjectText);
  QTest::newRow("updateGeoData") << "updateGeoData"
                                 << text({{"geo-type", "GEOIP"}, {"geo-name", "GEOIP.dat"}})
                                 << int(Shape::EmptyText);
  QTest::newRow("updateExternalProvider")
      << "updateExternalProvider" << QByteArray("\"pool\"") << int(Shape::EmptyText);
  QTest::newRow("sideLoadExternalProvider")
      << "sideLoadExternalProvider"
      << text({{"providerName", "pool"},
               {"data", "proxies:\n  - {name: P2, type: socks5, server: 127.0.0.1, port: 4}\n"}})
      << int(Shape::EmptyText);
  QTest::newRow("startLog") << "startLog" << QByteArray("null") << int(Shape::Any);
  QTest::newRow("stopLog") << "stopLog" << QByteArray("null") << int(Shape::Any);
  QTest::newRow("startListener") << "startListener" << QByteArray("null") << int(Shape::Bool);
  QTest::newRow("stopListener") << "stopListener" << QByteArray("null") << int(Shape::Bool);
  QTest::newRow("getMemory") << "getMemory" << QByteArray("null") << int(Shape::DecimalText);
  QTest::newRow("setupConfig") << "setupConfig"
                               << text({{"selected-map", {{"Main", "A"}}},
                                        {"test-url", "http://127.0.0.1:9/"}})
                               << int(Shape::EmptyText);
  // replyShapes creates this empty file before sending, so the row deletes an existing file.
  QTest::newRow("deleteFile") << "deleteFile" << QByteArray("\"%H/scratch.txt\"") << int(Shape::EmptyText);
}

// Every row gets the full setup first: connect, init, load kProfile and create scratch.txt; then
// one request is sent and its reply must echo method and id with code 0.
void EngineProtocolTest::replyShapes() {
  QFETCH(QString, method);
  QFETCH(QByteArray, data);
  QFETCH(int, shape);
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  // setup returns the error text; empty means the profile was accepted.
  QCOMPARE(c.setup(kProfile), std::string());
  QFile scratch(QDir(c.homeDir()).filePath(QStringLiteral("scratch.txt")));
  QVERIFY(scratch.open(QIODevice::WriteOnly));
  scratch.close();

  // The home path is spliced into the JSON text before parsing, so it must need no JSON escaping.
  data.replace("%H", c.homeDir().toUtf8());
  const std::string m = method.toStdString();
  // send returns the id it generated for the request, which waitReply matches.
  const QString id = c.send(m, json::parse(data.toStdString()));
  const auto reply = c.waitReply(id);
  QVERIFY(reply);
  JSON_COMPARE((*reply)["method"], json(m));
  JSON_COMPARE((*reply)["id"], json(id.toStdString()));
  JSON_COMPARE((*reply)["code"], json(0));
  const json& d = (*reply)["data"];
  switch (Shape(shape)) {
    case Shape::Bool:
      QVERIFY2(d.is_boolean(), d.dump().c_str());
      break;
    case Shape::EmptyText:
      JSON_COMPARE(d, json(""));
      break;
    case Shape::Text:
      QVERIFY(d.is_string());
      break;
    case Shape::Object:
      QVERIFY2(d.is_object() && !d.empty(), d.dump().c_str());
      break;
    case Shape::JsonObjectText:
      QVERIFY2(d.is_string() && json::parse(d.get<std::string>()).is_object(), d.dump().c_str());
      break;
    case Shape::JsonArrayText:
      QVERIFY2(d.is_string() && json::parse(d.get<std::string>()).is_array(), d.dump().c_str());
      break;
    case Shape::DecimalText: {
      QVERIFY(d.is_string());
      bool ok = false;
      // toULongLong gives 0 and ok false for empty or non-digit text, so both conditions are
      // needed; && reads ok only after the call has set it.
      QVERIFY(QString::fromStdString(d.get<std::string>()).toULongLong(&ok) > 0 && ok);
      break;
    }
    case Shape::Any:
      break;
  }
  // The record holds the request exactly as sent.
  QVERIFY(c.recordedLines().last().contains(data));
}

// Method names the engine is expected to refuse, plus one that matches nothing.
void EngineProtocolTest::unsupportedMethods_data() {
  QTest::addColumn<QString>("method");
  for (const char* m :
       {"getRunTime", "setState", "getCountryCode", "shutdown", "resetConnections", "noSuchMethod"})
    QTest::newRow(m) << QString::fromLatin1(m);
}

// No init is needed: the refusal is code -1 with data "unsupported" and the method name echoed.
void EngineProtocolTest::unsupportedMethods() {
  QFETCH(QString, method);
  EngineClient c;
  QVERIFY(c.start());
  const json reply = c.call(method.toStdString());
  JSON_COMPARE(reply["code"], json(-1));
  JSON_COMPARE(reply["data"], json("unsupported"));
  JSON_COMPARE(reply["method"], json(method.toStdString()));
}

// Each row makes the scenario force a reply whose data has the wrong type for the method, or an
// error code; the engine must send it unchanged.
void EngineProtocolTest::cannedReplies_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<int>("code");
  QTest::newRow("text where a bool belongs") << "getIsInit" << QByteArray("\"true\"") << 0;
  QTest::newRow("null data") << "getProxies" << QByteArray("null") << 0;
  QTest::newRow("list where an object belongs") << "getProxies" << QByteArray("[1,2]") << 0;
  QTest::newRow("error code") << "getConfig" << QByteArray("\"profile broken\"") << -1;
  QTest::newRow("number where a text belongs") << "getMemory" << QByteArray("12") << 0;
}

void EngineProtocolTest::cannedReplies() {
  QFETCH(QString, method);
  QFETCH(QByteArray, reply);
  QFETCH(int, code);
  // Scenario shape: {"methods": {name: {"reply": data, "code": n}}}, passed to start as text.
  const json scenario = {
      {"methods", {{method.toStdString(), {{"reply", json::parse(reply.toStdString())}, {"code", code}}}}}};
  EngineClient c;
  QVERIFY(c.start(QByteArray::fromStdString(scenario.dump())));
  // The data "x" does not matter; the canned reply ignores the request.
  const json r = c.call(method.toStdString(), "x");
  JSON_COMPARE(r["data"], json::parse(reply.toStdString()));
  JSON_COMPARE(r["code"], json(code));
  // For the "null data" row the comparison above cannot tell null from a missing key, so the key's
  // presence is checked on its own.
  QVERIFY(r.contains("data"));
}

// delayMs 800 postpones only the getIsInit reply; getMemory, sent after it, is answered first.
void EngineProtocolTest::methodDelay() {
  EngineClient c;
  QVERIFY(c.start(R"({"methods": {"getIsInit": {"delayMs": 800}}})"));
  QElapsedTimer clock;
  clock.start();
  const QString slow = c.send("getIsInit");
  const QString fast = c.send("getMemory");
  QVERIFY(c.waitReply(fast));
  QVERIFY(c.waitReply(slow));
  // 790 rather than 800 leaves room for timer granularity.
  QVERIFY(clock.elapsed() >= 790);
  // Replies follow their own timing, not the request order.
  JSON_COMPARE(c.allReplies.front()["method"], json("getMemory"));
  JSON_COMPARE(c.allReplies.back()["method"], json("getIsInit"));
}

// A held method takes effect when its hold ends: requests served meanwhile see the state before
// it, and a request of the method named by holdUntil ends the hold at once. A busy method keeps
// every request after it waiting.
void EngineProtocolTest::heldAndBusyMethods() {
  {
    EngineClient c;
    QVERIFY(c.start(R"({"methods": {"initClash": {"holdMs": 600000, "holdUntil": "getMemory"}}})"));
    const QString init =
        c.send("initClash", paramText({{"home-dir", c.homeDir().toStdString()}, {"version", 10}}));
    JSON_COMPARE(c.call("getIsInit")["data"], json(false));
    QVERIFY(!c.waitReply(init, 300));  // nothing can end the hold before getMemory
    // The getMemory request ends the hold, so initClash's reply follows and the engine counts as
    // initialised from then on.
    c.call("getMemory");
    const auto reply = c.waitReply(init);
    QVERIFY(reply);
    JSON_COMPARE((*reply)["data"], json(true));
    JSON_COMPARE(c.call("getIsInit")["data"], json(true));
  }
  {
    EngineClient c;
    // busyMs 800 blocks the engine on forceGc, so getIsInit, sent after it, waits at least that
    // long and its reply comes after forceGc's.
    QVERIFY(c.start(R"({"methods": {"forceGc": {"busyMs": 800}}})"));
    QElapsedTimer clock;
    clock.start();
    c.send("forceGc");
    const QString next = c.send("getIsInit");
    QVERIFY(c.waitReply(next));
    QVERIFY(clock.elapsed() >= 790);
    JSON_COMPARE(c.allReplies.front()["method"], json("forceGc"));
  }
}

// silent records a request but never answers it, while later requests are still served.
void EngineProtocolTest::silentMethod() {
  EngineClient c;
  QVERIFY(c.start(R"({"methods": {"getProxies": {"silent": true}}})"));
  const QString quiet = c.send("getProxies");
  JSON_COMPARE(c.call("getIsInit")["data"], json(false));
  QVERIFY(!c.waitReply(quiet, 500));
  // Both requests are recorded: getProxies and getIsInit.
  QCOMPARE(c.recordedLines().size(), 2);

  // A hang: from that request on nothing is answered, whatever the method; the connection
  // stays open.
  EngineClient h;
  QVERIFY(h.start(R"({"methods": {"getMemory": {"hang": true}}})"));
  JSON_COMPARE(h.call("getIsInit")["data"], json(false));
  const QString hung = h.send("getMemory");
  const QString after = h.send("getIsInit");
  QVERIFY(!h.waitReply(after, 500));
  // 10 ms suffices because 500 ms have already passed.
  QVERIFY(!h.waitReply(hung, 10));
  // All three requests are recorded even after the hang, so the engine keeps reading; it only
  // stops answering.
  QCOMPARE(h.recordedLines().size(), 3);
  QCOMPARE(h.process.state(), QProcess::Running);
}

// Lines under "junk" are written when the connection opens; {"hex": ...} stands for raw bytes, and
// junkBefore writes lines just before a method's reply. The fifth line looks like a getIsInit
// reply with id "x" and code 1, which must not be taken as the answer to this call.
void EngineProtocolTest::junkLines() {
  const QByteArray scenario =
      R"({"junk": ["not json", "[1]", "", {"hex": "fffe7b"}, "{\"method\":\"getIsInit\",\"data\":true,\"id\":\"x\",\"code\":1}"],
        "methods": {"getIsInit": {"junkBefore": ["{\"type\":\"log\"}"]}}})";
  EngineClient c;
  QVERIFY(c.start(scenario));
  JSON_COMPARE(c.call("getIsInit")["data"], json(false));
  const QByteArray raw = c.rawBytes[c.current];
  // Order on the wire: the start-up junk, then the junkBefore line, then the real reply.
  QVERIFY2(raw.startsWith("not "
                          "json\n[1]\n\n\xff\xfe{\n{\"method\":\"getIsInit\",\"data\":true,\"id\":\"x\","
                          "\"code\":1}\n{\"type\":\"log\"}\n"),
           raw.constData());
  QCOMPARE(c.junk.size(), size_t(5));  // the empty line, plus four that are no reply objects
}

// Each row sets how the engine writes lines (terminator crlf or cr, padding, or chunkSize 1); lead
// and end are the bytes every received line must start and end with.
void EngineProtocolTest::writeStyles_data() {
  QTest::addColumn<QByteArray>("write");
  QTest::addColumn<QByteArray>("lead");
  QTest::addColumn<QByteArray>("end");
  QTest::newRow("CRLF") << QByteArray(R"({"terminator": "crlf"})") << QByteArray("{") << QByteArray("}\r\n");
  QTest::newRow("lone CR") << QByteArray(R"({"terminator": "cr"})") << QByteArray("{") << QByteArray("}\r");
  QTest::newRow("blanks around") << QByteArray(R"({"padding": true})") << QByteArray(" \t{")
                                 << QByteArray("}  \n");
  QTest::newRow("1-byte writes") << QByteArray(R"({"chunkSize": 1})") << QByteArray("{") << QByteArray("}\n");
}

void EngineProtocolTest::writeStyles() {
  QFETCH(QByteArray, write);
  QFETCH(QByteArray, lead);
  QFETCH(QByteArray, end);
  EngineClient c;
  // The loaded event makes a second line arrive, so the style is checked on an event as well as on
  // a reply.
  QVERIFY(c.start("{\"write\": " + write + ", \"events\": [{\"type\": \"loaded\", \"data\": \"p\"}]}"));
  JSON_COMPARE(c.call("getIsInit")["data"], json(false));
  QVERIFY(c.waitForEvents(1));
  const QByteArray raw = c.rawBytes[c.current];
  QVERIFY2(raw.startsWith(lead) && raw.endsWith(end), raw.constData());
  // Exactly two line ends of that form: each line uses the style and nothing else ends a line.
  QCOMPARE(raw.count(end), 2);  // the event and the reply
}

// The engine exits with the given code without ever connecting; the 100 ms wait gives a late
// connection time to show up.
void EngineProtocolTest::exitBeforeConnect() {
  EngineClient c;
  c.launch(R"({"exitBeforeConnect": 3})");
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 3);
  QTest::qWait(100);
  QVERIFY(c.sockets.isEmpty());
}

void EngineProtocolTest::stderrWrites() {
  // "€" split across two writes, so readers must decode statefully.
  EngineClient c;
  // The hex pieces are written separately with 30 ms between writes; exitBeforeConnect 0 ends the
  // process normally once they are written.
  c.launch(
      R"({"stderr": ["engine starting\n", {"hex": "e2"}, {"hex": "82ac0a"}], "stderrPauseMs": 30, "exitBeforeConnect": 0})");
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 0);
  // stderr, read in one piece, must hold all writes joined in order.
  QCOMPARE(c.process.readAllStandardError(), QByteArray("engine starting\n\xe2\x82\xac\n"));
}

// connectTwice opens two connections; sockets lists them in the order they were accepted.
void EngineProtocolTest::connectTwice() {
  EngineClient c;
  c.launch(R"({"connectTwice": true, "events": [{"type": "loaded", "data": "p"}]})");
  QVERIFY(c.waitForConnections(2));
  QTcpSocket* first = c.sockets[0];
  QTcpSocket* second = c.sockets[1];
  // Events go to the newest connection.
  QVERIFY(c.waitForEvents(1));
  QVERIFY(c.rawBytes[second].contains("\"loaded\""));
  QVERIFY(!c.rawBytes[first].contains("\"loaded\""));
  // Closing the older connection leaves the engine serving the newer one.
  first->disconnectFromHost();
  QVERIFY(c.waitForDisconnect(first));
  JSON_COMPARE(c.call("getIsInit")["data"], json(false));
  QCOMPARE(c.process.state(), QProcess::Running);
  second->disconnectFromHost();
  // Closing the last connection ends the engine with code 0.
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 0);
}

// Scripted events arrive as lines with method "message", id "" and code 0, and data {type, data};
// repeat 3 sends the log event three times, and afterMs 200 delays the crash event, so 1 + 3 + 1 +
// 1 = 6 events come in list order.
void EngineProtocolTest::pushedEvents() {
  EngineClient c;
  QVERIFY(c.start(R"({"events": [
        {"type": "loaded", "data": "provider-1"},
        {"type": "log", "data": {"LogLevel": "error", "Payload": "boom"}, "repeat": 3},
        {"type": "delay", "data": {"name": "A", "url": "http://x/", "value": 12}},
        {"type": "crash", "data": "engine crashed", "afterMs": 200}]})"));
  QVERIFY(c.waitForEvents(6));
  std::vector<std::string> types;
  for (const json& e : c.events) {
    JSON_COMPARE(e["method"], json("message"));
    JSON_COMPARE(e["id"], json(""));
    JSON_COMPARE(e["code"], json(0));
    types.push_back(e["data"]["type"].get<std::string>());
  }
  QCOMPARE(types, (std::vector<std::string>{"loaded", "log", "log", "log", "delay", "crash"}));
  JSON_COMPARE(c.events[0]["data"]["data"], json("provider-1"));
  JSON_COMPARE(c.events[5]["data"]["data"], json("engine crashed"));
}

// logBurst holds 3000 log events until startLog, then sends them at level info with payloads "tick
// 0" up to "tick 2999".
void EngineProtocolTest::logBurst() {
  EngineClient c;
  QVERIFY(c.start(R"({"logBurst": {"count": 3000, "payload": "tick"}})"));
  JSON_COMPARE(c.call("getIsInit")["data"], json(false));
  QVERIFY(c.events.empty());  // nothing before startLog
  // Sent without waiting for its reply; the events are awaited instead.
  c.send("startLog");
  QVERIFY(c.waitForEvents(3000));
  const auto logs = c.eventsOfType("log");
  QCOMPARE(logs.size(), size_t(3000));
  JSON_COMPARE(logs.front(), json({{"LogLevel", "info"}, {"Payload", "tick 0"}}));
  JSON_COMPARE(logs.back()["Payload"], json("tick 2999"));
}

void EngineProtocolTest::dropAfterRequests() {
  EngineClient c;
  // dropAfterRequests 2 closes the connection after the second request; the 200 ms delay on
  // getIsInit shows the close waits until that reply has been written.
  QVERIFY(c.start(R"({"dropAfterRequests": 2, "methods": {"getIsInit": {"delayMs": 200}}})"));
  JSON_COMPARE(c.call("getMemory")["code"], json(0));
  JSON_COMPARE(c.call("getIsInit")["data"], json(false));  // answered, then the line goes down
  // The engine also exits, with code 0, once its connection is gone.
  QVERIFY(c.waitForDisconnect(c.current));
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 0);
}

void EngineProtocolTest::repliesScriptedAroundARequest() {
  // Raw lines can carry the live request id, so odd reply forms reach the pending call.
  EngineClient c;
  // %ID% in a junkBefore line is replaced by the request's own id; eventsAfter writes events after
  // the reply.
  QVERIFY(c.start(R"({"methods": {"getIsInit": {
        "junkBefore": ["{\"method\":\"getIsInit\",\"data\":true,\"id\":\"%ID%\",\"code\":1}"],
        "eventsAfter": [{"type": "loaded", "data": "after-reply"}]}}})"));
  const QString id = c.send("getIsInit");
  QVERIFY(c.waitForEvents(1));
  const QByteArray raw = c.rawBytes[c.current];
  const QList<QByteArray> lines = raw.split('\n');
  QCOMPARE(lines.size(), 4);  // scripted line, real reply, event, and the empty rest
  // The scripted line, with code 1 and data true, comes before the real reply and carries the live
  // id.
  QCOMPARE(lines[0], "{\"method\":\"getIsInit\",\"data\":true,\"id\":\"" + id.toUtf8() + "\",\"code\":1}");
  QVERIFY(lines[1].contains("\"data\":false"));
  QVERIFY(lines[2].contains("after-reply"));
}

// cutAfter 20 writes only the first 20 bytes of the getMemory reply, then drops the connection;
// the engine still exits with code 0.
void EngineProtocolTest::replyCutMidLine() {
  EngineClient c;
  QVERIFY(c.start(R"({"methods": {"getMemory": {"cutAfter": 20}}})"));
  JSON_COMPARE(c.call("getIsInit")["data"], false);
  // Taken after the first reply, so the difference below counts only the cut reply.
  const qsizetype before = c.rawBytes[c.current].size();
  c.send("getMemory");
  QVERIFY(c.waitForDisconnect(c.current));
  QCOMPARE(c.rawBytes[c.current].size() - before, 20);
  // The 20 bytes are {"method":"getMemory: 1 + 1 + 6 + 1 + 1 + 1 + 9 = 20.
  QVERIFY(c.rawBytes[c.current].endsWith("{\"method\":\"getMemory"));
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 0);
}

// exitAfterRequests 2 ends the process with exitCode 7 once the second request is read, without
// answering it.
void EngineProtocolTest::exitAfterRequests() {
  EngineClient c;
  QVERIFY(c.start(R"({"exitAfterRequests": 2, "exitCode": 7})"));
  JSON_COMPARE(c.call("getMemory")["code"], json(0));
  const QString id = c.send("getIsInit");
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 7);
  QVERIFY(!c.waitReply(id, 100));
  // Both requests are recorded before the exit.
  QCOMPARE(c.recordedLines().size(), 2);
}

// Pointed at a port with no listener, the engine must exit with code 1 and report on stderr that
// it cannot connect.
void EngineProtocolTest::nobodyListening() {
  const ClosedPort closed;
  EngineClient c;
  c.launch({}, {QString::number(closed.port())});
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 1);
  QVERIFY(c.process.readAllStandardError().contains("cannot connect"));
}

// Each row is a bad command line or scenario; the engine must exit with code 2, name the problem
// on stderr, and never connect. Ports 0 and 70000 are both rejected as usage errors.
void EngineProtocolTest::badStart_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("scenario");
  QTest::addColumn<QByteArray>("message");
  QTest::newRow("empty argument") << QStringList{""} << QByteArray() << QByteArray("usage");
  QTest::newRow("not a number") << QStringList{"port"} << QByteArray() << QByteArray("usage");
  QTest::newRow("port 0") << QStringList{"0"} << QByteArray() << QByteArray("usage");
  QTest::newRow("port too large") << QStringList{"70000"} << QByteArray() << QByteArray("usage");
  QTest::newRow("two arguments") << QStringList{"1", "2"} << QByteArray() << QByteArray("usage");
  QTest::newRow("scenario not JSON") << QStringList{"%P"} << QByteArray("{oops")
                                     << QByteArray("bad scenario");
  QTest::newRow("scenario wrong type") << QStringList{"%P"} << QByteArray(R"({"dropAfterRequests": "two"})")
                                       << QByteArray("dropAfterRequests");
}

void EngineProtocolTest::badStart() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, scenario);
  QFETCH(QByteArray, message);
  EngineClient c;
  // %P becomes the test server's real port, so in those rows only the scenario is at fault.
  args.replaceInStrings(QStringLiteral("%P"), QString::number(c.server.serverPort()));
  c.launch(scenario, args);
  QVERIFY(c.waitForExit());
  QCOMPARE(c.process.exitCode(), 2);
  QVERIFY(c.process.readAllStandardError().contains(message));
  QVERIFY(c.sockets.isEmpty());
}

// Runs the tests with a QCoreApplication, so the event loop that qWait and the socket signals need
// is present.
QTEST_GUILESS_MAIN(EngineProtocolTest)
