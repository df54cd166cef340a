// Pure pieces of the engine link: line splitting, line reading, request writing and the
// kernel socket-table lookup behind the engine peer check.

#include <QRegularExpression>
#include <QTest>
#include <iterator>
#include <optional>
#include <random>

#include "core/line_decoder.h"
#include "core/line_splitter.h"
#include "core/protocol.h"
#include "models/packed_names.h"
#include "platform/peer_check.h"

using namespace velmora::core;

// Drives the engine link's pure pieces through QTest data rows: a LineSplitter is fed chunks and
// drained with next() or nextView(), and its lines go to two readers, decodeLine as the exact
// reader and LineDecoder as the reader thread's decoder. Those two must agree on method, id and
// error and, once expandPackedNames has run, on the data tree. Each *_data slot adds rows that
// QTest hands one at a time, through QFETCH, to the slot of the same name. The anonymous-namespace
// helpers build long configuration lines, random JSON and walks over packed lists;
// decodeAsTheLinkDoes is the one path that puts a line where the splitter holds it, with
// kReadAhead bytes after it. The last tests check request writing and the loopback socket-owner
// lookup on a kernel table's text.
class TestCoreProtocol : public QObject {
  Q_OBJECT
 private slots:
  // Each *_data slot runs before the slot of the same name and only adds rows; QTest then runs
  // that slot once per row.
  void splitsLines_data();
  void splitsLines();
  void dropsOverlongLines();
  void releasesGrownBuffer_data();
  void releasesGrownBuffer();
  void viewsLeaveRoomToReadAhead_data();
  void viewsLeaveRoomToReadAhead();
  void readsLines_data();
  void readsLines();
  void readsConfigurationsPacked_data();
  void readsConfigurationsPacked();
  void readsRandomConfigurationsAsTheExactReader();
  void packsListsIntoRoomOfTheirSize_data();
  void packsListsIntoRoomOfTheirSize();
  void readsProxyTableAfterItsTextWent_data();
  void readsProxyTableAfterItsTextWent();
  void writesCompactRequests();
  void findsSocketOwner_data();
  void findsSocketOwner();
};

// Chunks separated by '|' are fed one by one; "!" at the end marks the end of the stream.
void TestCoreProtocol::splitsLines_data() {
  QTest::addColumn<QStringList>("chunks");
  // When true, finish() is called after the last chunk, so a trailing line with no terminator is
  // handed out; when false, that tail stays held.
  QTest::addColumn<bool>("finish");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("lf") << QStringList{"a\nb\n"} << false << QStringList{"a", "b"};
  QTest::newRow("crlf") << QStringList{"a\r\nb\r\n"} << false << QStringList{"a", "b"};
  QTest::newRow("lone cr") << QStringList{"a\rb\r"} << false << QStringList{"a", "b"};
  // The CR ends "a" at once, so the LF that opens the next chunk must be taken as the rest of that
  // CRLF and not as an empty line.
  QTest::newRow("cr then lf in the next chunk")
      << QStringList{"a\r", "\nb\n"} << false << QStringList{"a", "b"};
  // "\n", then "\r\n" as one terminator, then "\r": three empty lines, not four.
  QTest::newRow("empty lines kept") << QStringList{"\n\r\n\r"} << false << QStringList{"", "", ""};
  // One byte per feed, with CR and LF in separate chunks, must still give the single line between
  // them.
  QTest::newRow("byte chunks") << QStringList{"{", "\"", "x", "\"", "}", "\r", "\n"} << false
                               << QStringList{"{\"x\"}"};
  QTest::newRow("last line without terminator at end")
      << QStringList{"a\nrest"} << true << QStringList{"a", "rest"};
  // Without finish() the unterminated "par" stays buffered and is never emitted.
  QTest::newRow("partial line held until more arrives") << QStringList{"a\npar"} << false << QStringList{"a"};
}

void TestCoreProtocol::splitsLines() {
  QFETCH(QStringList, chunks);
  QFETCH(bool, finish);
  QFETCH(QStringList, lines);
  LineSplitter splitter;
  QStringList got;
  // next() is drained after every feed, so lines come out in the order they complete, whatever the
  // chunk boundaries.
  for (const QString& c : chunks) {
    splitter.feed(c.toUtf8());
    while (auto l = splitter.next()) got << QString::fromUtf8(*l);
  }
  // finish() is called only after every chunk has been fed, and the splitter is drained again so
  // the released tail is collected.
  if (finish) {
    splitter.finish();
    while (auto l = splitter.next()) got << QString::fromUtf8(*l);
  }
  QCOMPARE(got, lines);
}

void TestCoreProtocol::dropsOverlongLines() {
  // Cap of 8 bytes: "short" (5) passes, "0123456789abcdef" (16, spread over two feeds) is dropped,
  // then "ok" passes.
  LineSplitter splitter(8);
  splitter.feed("short\n0123456789");
  splitter.feed("abcdef\nok\n");
  QStringList got;
  while (auto l = splitter.next()) got << QString::fromUtf8(*l);
  QCOMPARE(got, (QStringList{"short", "ok"}));
  // The counter counts dropped lines, not feeds: the 16-byte line spans two feeds and counts once.
  QCOMPARE(splitter.oversizedLines(), 1);

  // A line past the cap is dropped as it arrives, before anyone reads: nothing of it is held.
  LineSplitter endless(8);
  endless.feed("01234");
  endless.feed("56789");
  // 10 bytes have arrived against a cap of 8, so the line is already dropped and nothing of it is
  // buffered.
  QVERIFY(!endless.hasPendingBytes());
  QCOMPARE(endless.oversizedLines(), 1);
  // A thousand further feeds of the same line must neither grow the buffer nor bump the counter
  // again.
  for (int i = 0; i < 1000; ++i) endless.feed("more bytes of the same line ");
  QVERIFY(!endless.hasPendingBytes());
  // The CR ends the dropped line; the LF opening the next feed completes that CRLF, so the first
  // line out is "next" and not an empty one.
  endless.feed("end\r");
  endless.feed("\nnext\n");
  QCOMPARE(endless.next().value_or("<none>"), QByteArray("next"));
  QVERIFY(!endless.next());
  // Still one: the 28,000-odd bytes fed after the cap was passed belong to that same dropped line.
  QCOMPARE(endless.oversizedLines(), 1);
}

// Chunks as in splitsLines; "~" gives the buffer back (keeping up to 16 bytes) and checks
// whether it was given back. "X" stands for a line of 100 bytes that grows the buffer.
void TestCoreProtocol::releasesGrownBuffer_data() {
  QTest::addColumn<QStringList>("chunks");
  // Expected result of release: true when the capacity ends at or below the 16 bytes kept.
  QTest::addColumn<bool>("released");
  QTest::addColumn<QStringList>("lines");
  const QString x(100, 'x');
  // The 100-byte line is fully consumed, so nothing pending blocks the shrink and "b" is read from
  // the small buffer.
  QTest::newRow("nothing pending") << QStringList{"X\n", "~", "b\n"} << true << QStringList{x, "b"};
  // "par" is 3 bytes, within the 16 kept, so it moves into the smaller buffer and "tial\n"
  // completes "partial".
  QTest::newRow("short partial line moves")
      << QStringList{"X\npar", "~", "tial\n"} << true << QStringList{x, "partial"};
  // 40 pending bytes exceed the 16 kept, so the buffer is not given back, yet the pending line
  // must still be completed intact.
  QTest::newRow("long partial line stays")
      << QStringList{"X\n" + QString(40, 'y'), "~", "z\n"} << false << QStringList{x, QString(40, 'y') + "z"};
  // The pending CR survives the release: the LF fed after it is still swallowed, so "b" follows
  // with no empty line.
  QTest::newRow("cr before, lf after") << QStringList{"X\r", "~", "\nb\n"} << true << QStringList{x, "b"};
  // The 300-byte run passes the cap of 200 and is being dropped, so nothing is held and the
  // release succeeds; "ooo\n" ends the dropped line before "ok".
  QTest::newRow("over-long line being dropped")
      << QStringList{"X\n" + QString(300, 'o'), "~", "ooo\nok\n"} << true << QStringList{x, "ok"};
}

void TestCoreProtocol::releasesGrownBuffer() {
  QFETCH(QStringList, chunks);
  QFETCH(bool, released);
  QFETCH(QStringList, lines);
  // Bytes release() may keep; the same value decides the expected outcome below.
  constexpr qsizetype keep = 16;
  // Cap of 200: a 100-byte X line fits, the 300-byte run in the last row does not.
  LineSplitter splitter(200);
  QStringList got;
  // Taken by value because replace() edits the string in place.
  for (QString c : chunks) {
    if (c == "~") {
      // Precondition: the 100-byte line must have grown the buffer past the kept size, or a small
      // capacity afterwards would prove nothing.
      QVERIFY(splitter.capacity() > keep);
      splitter.release(keep);
      // A capacity of 16 or less means the buffer was given back; it must match the row's
      // expectation.
      QCOMPARE(splitter.capacity() <= keep, released);
      continue;
    }
    splitter.feed(c.replace("X", QString(100, 'x')).toUtf8());
    while (auto l = splitter.next()) got << QString::fromUtf8(*l);
  }
  QCOMPARE(got, lines);
}

// The JSON parser reads a line where it lies, in blocks that pass the line's end: every view
// is followed by bytes that may be read, also at the buffer's end, after the buffer dropped
// lines before it, and after release(). (Reading past them is what AddressSanitizer reports.)
void TestCoreProtocol::viewsLeaveRoomToReadAhead_data() {
  QTest::addColumn<QStringList>("chunks");  // as in releasesGrownBuffer; "!" ends the stream
  QTest::addColumn<int>("lines");
  // The only line ends at the last byte fed, so the room after the view lies at the buffer's end.
  QTest::newRow("line at the buffer's end") << QStringList{"abc\n"} << 1;
  QTest::newRow("rest at the end of the stream") << QStringList{"a\nrest", "!"} << 2;
  // "X" (1) is read and dropped from the front; the 120 y's wait until "z\n" completes them (2);
  // then "X" (3) and "w" (4).
  QTest::newRow("after lines dropped from the front")
      << QStringList{"X\n" + QString(120, 'y'), "z\n", "X\n", "w\n"} << 4;
  // The X line is read (1), "par" moves into the released small buffer, and finish() hands it out
  // (2): the view in that small buffer still needs the room after it.
  QTest::newRow("rest after release") << QStringList{"X\npar", "~", "!"} << 2;
  // "+": fed, not read yet; "1~": one line read, then the buffer released with the rest.
  QTest::newRow("whole lines left at a release") << QStringList{"+X\nab\ncd\n", "1~"} << 3;
  // Three chunks of 100 bytes with no break, then "\n": one 300-byte line, which the default
  // splitter must accept since one view is expected.
  QTest::newRow("line in a buffer just filled") << QStringList{"X", "X", "X\n"} << 1;
}

void TestCoreProtocol::viewsLeaveRoomToReadAhead() {
  QFETCH(QStringList, chunks);
  QFETCH(int, lines);
  LineSplitter splitter;
  int seen = 0;
  // Reads every byte of the view and kReadAhead bytes beyond it, as the parser may; false when no
  // line is ready.
  auto readOne = [&] {
    const auto view = splitter.nextView();
    if (!view) return false;
    ++seen;
    // Volatile, so the reads past the view cannot be optimised away and a sanitizer sees each byte
    // touched.
    volatile char sink = 0;
    for (qsizetype i = 0; i < view->size() + LineSplitter::kReadAhead; ++i) sink = sink ^ view->data()[i];
    return true;
  };
  auto readAll = [&] {
    while (readOne()) {
    }
  };
  for (QString c : chunks) {
    // '+' chunks are fed without draining, so whole lines are left in the buffer for the next
    // step.
    if (c.startsWith('+')) {
      splitter.feed(c.mid(1).replace("X", QString(100, 'x')).toUtf8());
      continue;
    }
    // Exactly one line is read first, so the release below happens with complete lines still
    // buffered.
    if (c == "1~") {
      QVERIFY(readOne());
      splitter.release(16);
    } else if (c == "~")
      splitter.release(16);
    else if (c == "!")
      splitter.finish();
    else
      splitter.feed(c.replace("X", QString(100, 'x')).toUtf8());
    // Every step other than '+' ends by draining all lines ready, so each view is read while its
    // buffer is in that state.
    readAll();
  }
  QCOMPARE(seen, lines);
}

void TestCoreProtocol::readsLines_data() {
  QTest::addColumn<QByteArray>("line");
  // True when decodeLine returns an IncomingLine rather than a LineError.
  QTest::addColumn<bool>("readable");
  QTest::addColumn<QString>("method");
  QTest::addColumn<QString>("id");  // "<none>" when absent
  // Expected IncomingLine::error: true only for the row with code -1.
  QTest::addColumn<bool>("error");
  QTest::newRow("reply in blanks")
      << QByteArray(" \t{\"method\":\"getIsInit\",\"data\":true,\"id\":\"x\",\"code\":0}  ") << true
      << "getIsInit"
      << "x" << false;
  // With no "code" key the reply counts as success, the same as code 0 or null below.
  QTest::newRow("no code is success")
      << QByteArray(R"({"method":"getConfig","data":{},"id":"a"})") << true << "getConfig"
      << "a" << false;
  QTest::newRow("null code is success")
      << QByteArray(R"({"method":"getConfig","data":1,"id":"a","code":null})") << true << "getConfig"
      << "a" << false;
  QTest::newRow("code -1 is an error")
      << QByteArray(R"({"method":"getConfig","data":"bad","id":"a","code":-1})") << true << "getConfig"
      << "a" << true;
  // A method the client never sends is still a known method and is read.
  QTest::newRow("method never sent is read")
      << QByteArray(R"({"method":"getAndroidVpnOptions","data":null,"id":"z"})") << true
      << "getAndroidVpnOptions"
      << "z" << false;
  // An event has an empty id, kept as the text "" and distinct from a missing id.
  QTest::newRow("event") << QByteArray(R"({"method":"message","data":{"type":"loaded","data":"p"},"id":""})")
                         << true << "message"
                         << "" << false;
  QTest::newRow("missing id") << QByteArray(R"({"method":"message","data":1})") << true << "message"
                              << "<none>" << false;
  // Code 1 is neither the success nor the error value, so the whole line is refused.
  QTest::newRow("code 1") << QByteArray(R"({"method":"getIsInit","data":true,"id":"x","code":1})") << false
                          << ""
                          << "" << false;
  QTest::newRow("unknown method") << QByteArray(R"({"method":"reboot","data":1,"id":"x"})") << false << ""
                                  << "" << false;
  // A numeric id is refused, not turned into text.
  QTest::newRow("id not a text") << QByteArray(R"({"method":"getIsInit","data":true,"id":5})") << false << ""
                                 << "" << false;
  QTest::newRow("not an object") << QByteArray("[1,2]") << false << ""
                                 << "" << false;
  QTest::newRow("not JSON") << QByteArray("hello") << false << ""
                            << "" << false;
  QTest::newRow("empty") << QByteArray("   ") << false << ""
                         << "" << false;
  // A UTF-8 byte order mark before the object is skipped.
  QTest::newRow("byte order mark") << QByteArray(
                                          "\xEF\xBB\xBF{\"method\":\"getIsInit\",\"data\":true,\"id\":\"x\"}")
                                   << true << "getIsInit"
                                   << "x" << false;
  // Key order does not matter: the data comes before the method, with -0, an exponent, null and an
  // escape inside it.
  QTest::newRow("data before the method")
      << QByteArray(R"({"data":{"b":[1,-0,2.5e1,null],"a":"\u00e9"},"id":"d","method":"getConfig"})") << true
      << "getConfig"
      << "d" << false;
  // Integers outside both the signed and unsigned 64-bit ranges in the data still leave the line
  // readable.
  QTest::newRow("integer past 64 bits in the data")
      << QByteArray(R"({"method":"getConfig","data":[18446744073709551616,-9223372036854775809],"id":"n"})")
      << true << "getConfig"
      << "n" << false;
  // 2,000 nested lists in the data still give a readable line with its method and id.
  QTest::newRow("nested deeper than the parser goes")
      << QByteArray(R"({"method":"getConfig","id":"deep","data":)") + QByteArray(2000, '[') +
             QByteArray(2000, ']') + "}"
      << true << "getConfig"
      << "deep" << false;
  // With "id" twice, the second value "2" is the one read.
  QTest::newRow("repeated key: the last counts")
      << QByteArray(R"({"method":"getConfig","id":"1","data":1,"id":"2"})") << true << "getConfig"
      << "2" << false;
  // A line must be valid JSON throughout: the rows from here on fail only in keys or values that
  // the reader never uses.
  QTest::newRow("number out of range in a value nobody reads")
      << QByteArray(R"({"method":"getIsInit","x":1e400,"id":"x"})") << false << ""
      << "" << false;
  QTest::newRow("raw control byte in a value nobody reads")
      << QByteArray("{\"method\":\"getIsInit\",\"x\":\"a\tb\",\"id\":\"x\"}") << false << ""
      << "" << false;
  QTest::newRow("lone surrogate in a key nobody reads")
      << QByteArray(R"({"method":"getIsInit","\udc00":1,"id":"x"})") << false << ""
      << "" << false;
  QTest::newRow("missing comma after a value nobody reads")
      << QByteArray(R"({"method":"getIsInit","x":[1] "id":"x"})") << false << ""
      << "" << false;
  // An invalid UTF-8 sequence inside the data text makes the line unreadable.
  QTest::newRow("malformed UTF-8") << QByteArray(
                                          "{\"method\":\"getIsInit\",\"data\":\"\xC3\x28\",\"id\":\"x\"}")
                                   << false << ""
                                   << "" << false;
}

namespace {
// `line` read by the reader thread's decoder where the link's splitter holds it, with the
// splitter's read-ahead room after it; nullopt when the splitter hands out no line.
std::optional<std::variant<IncomingLine, LineError>> decodeAsTheLinkDoes(const QByteArray& line) {
  LineSplitter splitter;
  // The terminator is added so the splitter hands the line out as one view, with its read-ahead
  // room after it.
  splitter.feed(line + "\n");
  const auto view = splitter.nextView();
  // The splitter gave no view, for example a line past its cap; callers treat that as a failed
  // test.
  if (!view) return std::nullopt;
  LineDecoder decoder;
  // The decoder is told kReadAhead bytes follow the view, as the splitter guarantees.
  return decoder.decode(*view, LineSplitter::kReadAhead);
}
}  // namespace

void TestCoreProtocol::readsLines() {
  QFETCH(QByteArray, line);
  QFETCH(bool, readable);
  QFETCH(QString, method);
  QFETCH(QString, id);
  QFETCH(bool, error);
  // The exact reader's result is the reference for both checks below.
  auto result = decodeLine(line);
  QCOMPARE(std::holds_alternative<IncomingLine>(result), readable);
  // The reader thread's decoder, given the line where the link's splitter holds it, takes the
  // same lines and reads the same from them.
  const auto read = decodeAsTheLinkDoes(line);
  QVERIFY(read);
  const auto& fast = *read;
  // Both readers must accept or refuse the same lines.
  QCOMPARE(std::holds_alternative<IncomingLine>(fast), readable);
  if (readable) {
    const auto& a = std::get<IncomingLine>(fast);
    const auto& b = std::get<IncomingLine>(result);
    QCOMPARE(a.method, b.method);
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.error, b.error);
    // Compared, not printed: printing recurses once per level, which the deepest row's 2,000
    // levels overflow in a sanitized build.
    if (std::holds_alternative<std::monostate>(a.records) && !a.eventType) QVERIFY(a.data == b.data);
  }
  if (!readable) {
    // Every refused line must carry a non-empty reason.
    QVERIFY(!std::get<LineError>(result).reason.empty());
    return;
  }
  const auto& in = std::get<IncomingLine>(result);
  // wireText gives back the method's name as written on the wire.
  QCOMPARE(QString::fromLatin1(wireText(in.method)), method);
  QCOMPARE(in.id ? QString::fromStdString(*in.id) : QStringLiteral("<none>"), id);
  QCOMPARE(in.error, error);
}

namespace {
// `groups` groups of 40 members each: enough of them make a configuration's line long enough
// to be read with its member lists packed.
QByteArray groupList(int groups, const QByteArray& more = {}) {
  // Each group holds 40 member names "proxy-(g+k)", so names repeat between neighbouring groups.
  QByteArray out = "[";
  for (int g = 0; g < groups; ++g) {
    out += QByteArray(g ? "," : "") + R"({"name":"G)" + QByteArray::number(g) +
           R"(","type":"select","proxies":[)";
    for (int k = 0; k < 40; ++k)
      out += QByteArray(k ? "," : "") + "\"proxy-" + QByteArray::number(g + k) + "\"";
    out += "]}";
  }
  // `more` goes inside the list after the last group, so it must begin with a comma.
  return out + more + "]";
}

}  // namespace

// A profile's configuration is read without the parser's document beside its tree, its
// groups' member lists packed; with the lists expanded it is what the exact reader reads.
void TestCoreProtocol::readsConfigurationsPacked_data() {
  QTest::addColumn<QByteArray>("line");
  // Expected number of packed lists in the fast result; 0 when the line is not read as a
  // configuration.
  QTest::addColumn<int>("packed");
  const QByteArray groups = groupList(12);
  // The 12 groups' member lists are packed; the "proxies" list of objects and the rules under
  // "rules" are not counted.
  QTest::newRow("configuration")
      << R"({"id":"c","method":"getConfig","data":{"proxies":[{"name":"proxy-0"}],)"
         R"("proxy-groups":)" +
             groups + R"(,"rules":["MATCH,DIRECT"]},"code":0})"
      << 12;
  QTest::newRow("method after the data")
      << R"({"data":{"mode":"rule","proxy-groups":)" + groups + R"(},"id":"c","method":"getConfig"})" << 12;
  // Still 12: a list holding a number, an empty list, "use", a "proxy-groups" nested under "x" and
  // a top-level "proxies" of texts are all left as they are.
  QTest::newRow("lists that are not of names only, or empty, and other lists")
      << R"({"id":"c","method":"getConfig","data":{"proxy-groups":)" +
             groupList(12,
                       R"(,{"name":"odd","proxies":["a",1],"use":["p","q"]},{"name":"none","proxies":[]})") +
             R"(,"rules":["a","b"],"x":{"proxy-groups":[{"proxies":["a","b"]}]},"proxies":["a","b"]}})"
      << 12;
  // The list under "rule", all texts, is packed as well: 12 + 1 = 13.
  QTest::newRow("the rule list")
      << R"({"id":"c","method":"getConfig","data":{"proxy-groups":)" + groups +
             R"(,"rule":["DOMAIN,a.test,G1","IP-CIDR,10.0.0.0/8,DIRECT,no-resolve","MATCH,G0"]}})"
      << 13;
  // A rule list holding a nested list is not packed, nor is a "rule" list nested under "x": only
  // the 12 groups.
  QTest::newRow("rule lists that are not of texts only, or empty")
      << R"({"id":"c","method":"getConfig","data":{"proxy-groups":)" + groups +
             R"(,"rule":["DOMAIN,a.test,G1",["MATCH"],"MATCH,G0"],"x":{"rule":["a"]}}})"
      << 12;
  // An empty rule list is not packed.
  QTest::newRow("an empty rule list")
      << R"({"id":"c","method":"getConfig","data":{"proxy-groups":)" + groups + R"(,"rule":[]}})" << 12;
  // The second "data" replaces the first, which had one group, so the 12 packed lists come from
  // the second value.
  QTest::newRow("repeated keys: the first place, the last value")
      << R"({"id":"c","method":"getConfig","data":{"proxy-groups":[{"proxies":["x"]}]},"data":{"mode":"a",)"
         R"("proxy-groups":)" +
             groups + R"(,"mode":"b"}})"
      << 12;
  // The method decides: "getConfig" as the id text does not make this a configuration.
  QTest::newRow("not a configuration: lists kept")
      << R"({"id":"getConfig","method":"getIsInit","data":{"proxy-groups":)" + groups + "}}" << 0;
  // An error reply is not read as a configuration, so its lists stay expanded.
  QTest::newRow("the engine's error: lists kept")
      << R"({"id":"c","method":"getConfig","code":-1,"data":{"proxy-groups":)" + groups + "}}" << 0;
  // The line never closes; both readers must refuse it with the same reason.
  QTest::newRow("cut short") << R"({"id":"c","method":"getConfig","data":{"proxy-groups":)" + groups << 0;
  // "getConfigs" is unknown, and "getConfig" appearing as a value elsewhere does not count.
  QTest::newRow("unknown method") << R"({"id":"c","method":"getConfigs","data":{"proxy-groups":)" + groups +
                                         R"(},"x":"getConfig"})"
                                  << 0;
}

void TestCoreProtocol::readsConfigurationsPacked() {
  QFETCH(QByteArray, line);
  QFETCH(int, packed);
  // Precondition: each row must be longer than 4096 bytes, as groupList is sized to make it.
  QVERIFY(line.size() > 4096);
  const auto read = decodeAsTheLinkDoes(line);
  QVERIFY(read);
  const auto& fast = *read;
  const auto exact = decodeLine(line);
  QCOMPARE(std::holds_alternative<IncomingLine>(fast), std::holds_alternative<IncomingLine>(exact));
  // When the exact reader refuses, the fast reader must give the same reason, and such rows expect
  // no packing.
  if (const auto* error = std::get_if<LineError>(&exact)) {
    QCOMPARE(std::get<LineError>(fast).reason, error->reason);
    QCOMPARE(packed, 0);
    return;
  }
  const auto& a = std::get<IncomingLine>(fast);
  const auto& b = std::get<IncomingLine>(exact);
  QCOMPARE(a.method, b.method);
  QCOMPARE(a.id, b.id);
  QCOMPARE(a.error, b.error);
  // countPackedLists counts the packed nodes in the tree, checked against the row's expected
  // number.
  QCOMPARE(velmora::packed::countPackedLists(a.data), packed);
  ojson expanded = a.data;
  velmora::packed::expandPackedNames(expanded);
  // The dumped texts are compared first so a mismatch prints both; the tree comparison follows.
  QCOMPARE(QString::fromStdString(expanded.dump()), QString::fromStdString(b.data.dump()));
  QVERIFY(expanded == b.data);
}

namespace {
// `count` texts made by `name`, as a JSON list with `gap` around its commas.
template <class Name>
QByteArray textList(int count, const QByteArray& gap, Name name) {
  // `gap` also goes after "[" and before "]", so blanks appear at both ends of the list and around
  // each comma.
  QByteArray out = "[" + gap;
  // name(i) is put between the quotes as it stands, so escapes in it stay escapes in the JSON
  // text.
  for (int i = 0; i < count; ++i) out += (i ? gap + "," + gap : QByteArray()) + '"' + name(i) + '"';
  return out + gap + "]";
}

// Collects every packed node in depth-first order; packed nodes are binary values, so the walk
// stops at them.
void collectPacked(const ojson& tree, std::vector<const ojson::binary_t*>& out) {
  if (velmora::packed::isPackedNames(tree)) out.push_back(&tree.get_binary());
  if (tree.is_object() || tree.is_array())
    for (const ojson& child : tree) collectPacked(child, out);
}
}  // namespace

// Lists are packed into room of their final size, read ahead in the text: a rule list of many
// megabytes grown as it was read would be held twice over at each step. Escapes make the room
// read ahead larger than the names; past an eighth more it is fitted.
void TestCoreProtocol::packsListsIntoRoomOfTheirSize_data() {
  QTest::addColumn<QByteArray>("rules");
  // True when every packed list must be sized exactly; false lets lists over 1 MiB keep slack.
  QTest::addColumn<bool>("exact");
  // About 50 bytes per rule, for example "DOMAIN-SUFFIX,cdn-12345.site-377.example,Group 345".
  const auto rule = [](int i) {
    return "DOMAIN-SUFFIX,cdn-" + QByteArray::number(i) + ".site-" + QByteArray::number(i % 997) +
           ".example,Group " + QByteArray::number(i % 500);
  };
  // 40,000 rules of about 50 bytes: a list of some 2 MB.
  QTest::newRow("a large rule list") << textList(40000, "", rule) << true;
  QTest::newRow("spaces around the commas") << textList(40000, " \t", rule) << true;
  // Every 1000th rule is 17,000 bytes, the rest 130.
  QTest::newRow("rules of 130 and 17,000 bytes (lengths of two and three bytes)")
      << textList(12000, "", [](int i) { return QByteArray(i % 1000 ? 130 : 17000, char('a' + i % 26)); })
      << true;
  // Each rule gains a 5-byte escaped tail that reads as 3 bytes, so the room read ahead in the
  // text overshoots the names.
  QTest::newRow("a few escapes") << textList(40000, "", [&](int i) { return rule(i) + "\\\"x\\\\"; })
                                 << false;
  // Each 10-byte text reads as 4 bytes (two for é, one newline, one backslash), far more than an
  // eighth over, so the room must be fitted.
  QTest::newRow("escapes alone") << textList(40000, "", [](int) { return QByteArray("\\u00e9\\n\\\\"); })
                                 << false;
  QTest::newRow("a small list") << textList(3, "", rule) << true;
}

void TestCoreProtocol::packsListsIntoRoomOfTheirSize() {
  QFETCH(QByteArray, rules);
  QFETCH(bool, exact);
  const QByteArray line = R"({"id":"c","method":"getConfig","data":{"proxy-groups":)" + groupList(12) +
                          R"(,"rule":)" + rules + "}}";
  const auto read = decodeAsTheLinkDoes(line);
  QVERIFY(read && std::holds_alternative<IncomingLine>(*read));
  const ojson& tree = std::get<IncomingLine>(*read).data;
  std::vector<const ojson::binary_t*> lists;
  collectPacked(tree, lists);
  // Every one of the 13 lists must be packed, whatever the escapes.
  QCOMPARE(int(lists.size()), 13);
  for (const ojson::binary_t* list : lists) {
    // Lists up to 1 MiB are always exact; a larger one may keep up to an eighth more, e.g.
    // 2,000,000 bytes may hold 2,250,000.
    if (exact || list->size() <= std::size_t{1} << 20)
      QCOMPARE(list->capacity(), list->size());
    else
      QVERIFY2(list->capacity() <= list->size() + list->size() / 8,
               qPrintable(QString::number(list->capacity())));
  }
  ojson expanded = tree;
  velmora::packed::expandPackedNames(expanded);
  const auto exactRead = decodeLine(line);
  // Expanded, the fast reader's tree must equal the exact reader's.
  QVERIFY(expanded == std::get<IncomingLine>(exactRead).data);
}

namespace {
// Random JSON text: every kind of value, escapes, keys that repeat (also once unescaped), and
// the keys on the way to a group's member lists, so that lists of texts lie there or not.
void randomJson(std::mt19937& rng, int depth, QByteArray& out) {
  // Uniform index in 0..n-1.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  static const char* const scalars[] = {"null",
                                        "true",
                                        "false",
                                        "0",
                                        "-0",
                                        "17",
                                        "-42",
                                        "18446744073709551615",
                                        "-9223372036854775808",
                                        "1.5",
                                        "-2.5e-3",
                                        "1e300",
                                        "0.1",
                                        R"("")",
                                        R"("a\"b\\c")",
                                        R"("\u00e9\ud83d\ude00")",
                                        R"("tab\tnl\n")",
                                        R"("p-1")",
                                        R"("名前")"};
  static const char* const names[] = {R"("p-1")",     R"("p-2")", R"("")",
                                      R"("\u0000x")", R"("名")",  R"("a\nb")"};
  static const char* const keys[] = {"a", "\\u0061", "proxies", "proxy-groups", "data", "name", "b", "rule"};
  // Past depth 5 only scalars are made, which bounds nesting; otherwise kinds 3 to 5 all give an
  // object, so objects come up half the time.
  const std::size_t kind = depth > 5 ? 0 : pick(6);
  if (kind == 0) {
    out += scalars[pick(std::size(scalars))];
  } else if (kind == 1) {  // a list of names
    out += '[';
    // From zero to five names, so empty lists come up too.
    for (std::size_t i = 0, n = pick(6); i < n; ++i)
      out += QByteArray(i ? "," : "") + names[pick(std::size(names))];
    out += ']';
  } else if (kind == 2) {
    out += '[';
    for (std::size_t i = 0, n = pick(5); i < n; ++i) {
      if (i) out += ',';
      randomJson(rng, depth + 1, out);
    }
    out += ']';
  } else {
    out += '{';
    for (std::size_t i = 0, n = pick(6); i < n; ++i) {
      out += QByteArray(i ? "," : "") + '"' + keys[pick(std::size(keys))] + "\":";
      randomJson(rng, depth + 1, out);
    }
    out += '}';
  }
}
}  // namespace

// Random configurations: with its lists expanded, the tree read is the exact reader's.
void TestCoreProtocol::readsRandomConfigurationsAsTheExactReader() {
  // A fixed seed gives the same 1000 lines on every run, so a failure can be reproduced.
  std::mt19937 rng(20261216);
  LineDecoder decoder;
  int packed = 0;
  for (int n = 0; n < 1000; ++n) {
    QByteArray data;
    randomJson(rng, 0, data);
    QByteArray groups;
    randomJson(rng, 1, groups);
    QByteArray rules;
    randomJson(rng, 1, rules);
    // The random groups value sits where a group's members go and the random data joins the group
    // list as a further element; the 4096-byte pad makes the line long enough to be read with its
    // lists packed.
    const QByteArray line = R"({"id":"r","method":"getConfig","data":{"rule":)" + rules +
                            R"(,"proxy-groups":[{"proxies":)" + groups + R"(},)" + data + R"(],"data2":)" +
                            data + R"(,"pad":")" + QByteArray(4096, 'p') + R"("}})";
    const auto fast = decoder.decode(line);
    const auto exact = decodeLine(line);
    QCOMPARE(std::holds_alternative<IncomingLine>(fast), std::holds_alternative<IncomingLine>(exact));
    // Lines the exact reader refuses only need to be refused by both.
    if (!std::holds_alternative<IncomingLine>(exact)) continue;
    ojson tree = std::get<IncomingLine>(fast).data;
    packed += velmora::packed::countPackedLists(tree);
    velmora::packed::expandPackedNames(tree);
    // Only the first 2000 bytes are printed, since lines can be long.
    if (!(tree == std::get<IncomingLine>(exact).data))
      QFAIL(qPrintable("read otherwise: " + QString::fromUtf8(line.left(2000))));
  }
  // More than 100 packed lists over the run shows the packing path was exercised, not only the
  // plain one.
  QVERIFY2(packed > 100, qPrintable(QString::number(packed)));
}

// A vast proxy table's text may go once the parser holds its document: the records are made
// from the document, and a table the fast reader declines is read from the document written
// out again, as the exact reader reads the line.
void TestCoreProtocol::readsProxyTableAfterItsTextWent_data() {
  QTest::addColumn<QByteArray>("line");
  // True when the fast result is expected to hold a ProxiesTable instead of plain data.
  QTest::addColumn<bool>("records");
  const QByteArray head = R"({"id":"p","method":"getProxies","data":{)";
  // Two entries, "a" and the selector "G" whose members are ["a"].
  QTest::newRow("table")
      << head +
             R"("a":{"name":"a","type":"Direct"},"G":{"name":"G","type":"Selector","all":["a"],"now":"a"}},"code":0})"
      << true;
  // A repeated key makes the fast reader decline the table.
  QTest::newRow("repeated key")
      << head + R"("a":{"name":"a","type":"Direct"},"b":{},"a":{"name":"a2","type":"Direct"}}})" << false;
  // A name that is not a text makes the table be declined; the other values check the data rebuilt
  // from the document.
  QTest::newRow("field of another type")
      << head + R"("a":{"name":5,"type":"Direct","x":[1.5e300,-0.1,"\u00e9\n\"",18446744073709551615]}}})"
      << false;
}

void TestCoreProtocol::readsProxyTableAfterItsTextWent() {
  QFETCH(QByteArray, line);
  QFETCH(bool, records);
  // The view below covers only the line; the padding is the read-ahead room the decoder is
  // promised.
  QByteArray text = line + QByteArray(LineSplitter::kReadAhead, ' ');
  int calls = 0;
  LineDecoder decoder;
  const auto fast =
      decoder.decode(QByteArrayView(text.constData(), line.size()), LineSplitter::kReadAhead, [&] {
        ++calls;
        text.fill('#');  // what a reader of the text would find now
      });
  // The text is let go exactly once.
  QCOMPARE(calls, 1);
  const auto exact = decodeLine(line);
  QVERIFY(std::holds_alternative<IncomingLine>(fast) && std::holds_alternative<IncomingLine>(exact));
  const auto& a = std::get<IncomingLine>(fast);
  const auto& b = std::get<IncomingLine>(exact);
  QCOMPARE(a.method, b.method);
  QCOMPARE(a.id, b.id);
  QCOMPARE(a.error, b.error);
  const auto* table = std::get_if<std::shared_ptr<const ProxiesTable>>(&a.records);
  QCOMPARE(table != nullptr, records);
  if (table) {
    QCOMPARE((*table)->entries.size(), std::size_t(2));
    // Entry 1 is "G" here, and its single member index must point at the entry named "a".
    const auto members = (*table)->membersOf(1);
    QCOMPARE(members.size(), std::size_t(1));
    QCOMPARE((*table)->entries[members[0]].first, std::string("a"));
  } else {
    // Without a table, the data rebuilt after the text was overwritten must still equal the exact
    // reader's tree.
    QCOMPARE(QString::fromStdString(a.data.dump()), QString::fromStdString(b.data.dump()));
    QVERIFY(a.data == b.data);
  }
}

void TestCoreProtocol::writesCompactRequests() {
  // Non-ASCII letters, a newline, a tab and the control byte 0x01.
  ojson data = "ünïcode\nline\t\x01";
  const QByteArray line = encodeRequest(ActionMethod::validateConfig, data, "validateConfig#1abc");
  QCOMPARE(line, QByteArray("{\"method\":\"validateConfig\",\"data\":\"ünïcode\\nline\\t\\u0001\",\"id\":"
                            "\"validateConfig#1abc\"}\n"));
  // The only newline is the terminator, so each request stays a single line for the engine.
  QCOMPARE(line.count('\n'), 1);
  // Null data is written as null, not omitted.
  QCOMPARE(encodeRequest(ActionMethod::getIsInit, nullptr, "i"),
           QByteArray("{\"method\":\"getIsInit\",\"data\":null,\"id\":\"i\"}\n"));
  const QString id = QString::fromStdString(makeRequestId(ActionMethod::getProxies));
  // The id is the method's name, "#", at least 16 digits and 8 lowercase letters.
  QVERIFY2(QRegularExpression("^getProxies#\\d{16,}[a-z]{8}$").match(id).hasMatch(), qPrintable(id));
  // Two ids for the same method differ.
  QVERIFY(id != QString::fromStdString(makeRequestId(ActionMethod::getProxies)));
}

void TestCoreProtocol::findsSocketOwner_data() {
  // The column header as the kernel table prints it; the lookup must skip it.
  const QByteArray header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  QTest::addColumn<QByteArray>("table");
  QTest::addColumn<int>("localPort");
  QTest::addColumn<int>("remotePort");
  // Expected owner uid, taken from the uid column.
  QTest::addColumn<int>("uid");  // -1: not found
  // 0x1F90 = 8080, 0xD431 = 54321.
  const QByteArray row =
      "   3: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 4242 1\n";
  // A listener whose local port is 8080 and whose uid is 0; the client socket must be found, not
  // this row.
  const QByteArray listener =
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 100 1\n";
  // The listener comes first, so uid 1000 shows the match uses both ports in their places.
  QTest::newRow("client socket of uid 1000") << header + listener + row << 54321 << 8080 << 1000;
  // Local and remote ports swapped do not match the row.
  QTest::newRow("other direction not matched") << header + row << 8080 << 54321 << -1;
  QTest::newRow("other port") << header + row << 54322 << 8080 << -1;
  QTest::newRow("not loopback")
      << header + "   3: 0A00000A:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 0 1 1\n"
      << 54321 << 8080 << -1;
  // A row from the IPv6 table with IPv4-mapped addresses; uid 0 is a real owner, distinct from -1.
  QTest::newRow("ipv4-mapped in the ipv6 table")
      << header +
             "   1: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:1F90 01 "
             "00000000:00000000 "
             "00:00000000 00000000     0        0 7 1\n"
      << 54321 << 8080 << 0;
  // Only the header: no owner.
  QTest::newRow("empty table") << header << 54321 << 8080 << -1;
}

void TestCoreProtocol::findsSocketOwner() {
  QFETCH(QByteArray, table);
  QFETCH(int, localPort);
  QFETCH(int, remotePort);
  QFETCH(int, uid);
  // The table's bytes are passed as a view; the ports are narrowed to 16 bits.
  const auto owner = velmora::platform::findLoopbackSocketOwner(
      std::string_view(table.constData(), size_t(table.size())), quint16(localPort), quint16(remotePort));
  // No owner maps to -1, the rows' mark for not found.
  QCOMPARE(owner ? int(*owner) : -1, uid);
}

// Runs every private slot with a QCoreApplication and no GUI; the moc include below supplies the
// Q_OBJECT code for a class declared in this .cpp.
QTEST_GUILESS_MAIN(TestCoreProtocol)
#include "tst_core_protocol.moc"
