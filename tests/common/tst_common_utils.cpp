// General helpers, text operations, collection helpers and the data folder's paths.
#include "common/utils.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/clock.h"
#include "base/collection.h"
#include "base/text.h"
#include "common/atomic_file.h"
#include "common/path.h"

using OptString = std::optional<QString>;
// Registers std::optional<QString> with Qt's meta-type system so that the data-driven tests below
// can use it as a column type in addColumn and read it back with QFETCH.
Q_DECLARE_METATYPE(OptString)

class UtilsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this after every test function. It passes an empty callable to the clock hook,
  // because timeDifference and datedFileNames replace the local "now" with a fixed instant and
  // later tests must not see that instant.
  void cleanup() { Clock::setNowLocal({}); }

  // Each slot ending in _data builds a table for the slot of the same name, and QtTest runs that
  // slot once for every row with QFETCH reading the row's columns.
  void overwriteLabel_data();
  void overwriteLabel();
  void contentDisposition_data();
  void contentDisposition();
  void releaseBody_data();
  void releaseBody();
  void compareVersions_data();
  void compareVersions();
  void timeText_data();
  void timeText();
  void timeDifference();
  void localeForString_data();
  void localeForString();
  void datedFileNames();
  void randomString();
  void localIpAddress();
  void wifiNames_data();
  void wifiNames();
  void shortcut();

  void textOperations_data();
  void textOperations();
  void base64_data();
  void base64();

  void listOperations();
  void sequenceOperations();
  void mapAndSetOperations();
  void findInterval_data();
  void findInterval();

  void paths();
  void atomicWrite();
};

// The rows expect a trailing "(n)" made of ASCII digits to be replaced by n + 1, written without
// padding. Any other label gets "(1)" appended, including the empty label, a counter that is not
// at the very end, and text in parentheses that is not a number.
void UtilsTest::overwriteLabel_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("expected");
  QTest::newRow("no counter") << "Work"
                              << "Work(1)";
  QTest::newRow("one") << "Work(1)"
                       << "Work(2)";
  QTest::newRow("nine") << "Work(9)"
                        << "Work(10)";
  QTest::newRow("ninety-nine") << "Work(99)"
                               << "Work(100)";
  QTest::newRow("hundred") << "Work(100)"
                           << "Work(101)";
  QTest::newRow("not a number") << "Work (x)"
                                << "Work (x)(1)";
  QTest::newRow("not at the end") << "Work(3) copy"
                                  << "Work(3) copy(1)";
  // Twenty nines lie outside the 64-bit integer range, yet the row still expects the carry to run
  // through every digit: 99999999999999999999 + 1 = 100000000000000000000. The counter therefore
  // cannot be parsed into a fixed-width integer.
  QTest::newRow("huge counter") << "W(99999999999999999999)"
                                << "W(100000000000000000000)";
  QTest::newRow("empty") << ""
                         << "(1)";
  // "007" counts as 7 and the result drops the leading zeros, giving "Work(8)". Likewise "(00)"
  // counts as 0 and becomes "(1)".
  QTest::newRow("leading zeros") << "Work(007)"
                                 << "Work(8)";
  QTest::newRow("zero") << "Work(00)"
                        << "Work(1)";
  // A character that is a Unicode digit but not an ASCII digit does not make a counter, so "(1)"
  // is appended after it instead of incrementing it.
  QTest::newRow("non-ASCII digits are no counter")
      << QString::fromUtf8("W(٣)") << QString::fromUtf8("W(٣)(1)");
}

void UtilsTest::overwriteLabel() {
  QFETCH(QString, label);
  QFETCH(QString, expected);
  QCOMPARE(Utils::getOverwriteLabel(label), expected);
}

// When both name forms are present and decodable, the extended filename* form wins. The rows fall
// back to the plain filename when the filename* value has a language tag, a bad or truncated
// percent escape, or bytes that are not UTF-8. Folder parts are removed from both forms. A header
// with no usable name gives none.
void UtilsTest::contentDisposition_data() {
  QTest::addColumn<OptString>("header");
  QTest::addColumn<OptString>("expected");
  const OptString none;
  QTest::newRow("none") << none << none;
  QTest::newRow("filename*") << OptString("attachment; filename*=UTF-8''my%20profile.yaml")
                             << OptString("my profile.yaml");
  // The filename* parameter comes after filename in this header and still wins. Its value is
  // percent-decoded and then read as UTF-8.
  QTest::newRow("filename* wins") << OptString(
                                         "attachment; filename=\"a.yaml\"; filename*=utf-8''%E4%B8%AD.yaml")
                                  << OptString(QString::fromUtf8("中.yaml"));
  QTest::newRow("filename only") << OptString("attachment; filename=a.yaml") << OptString("a.yaml");
  QTest::newRow("quoted with ;") << OptString("attachment; filename=\"a; b.yaml\"") << OptString("a; b.yaml");
  // The parameter name "FileName" is matched without regard to case.
  QTest::newRow("name case-insensitive") << OptString("attachment; FileName=b.yaml") << OptString("b.yaml");
  QTest::newRow("neither") << OptString("attachment") << none;
  QTest::newRow("empty header") << OptString("") << none;
  // A language tag between the two quotes makes this filename* unusable in these rows, so the
  // plain "a.yaml" is taken.
  QTest::newRow("language tag falls back")
      << OptString("attachment; filename*=UTF-8'en'x.yaml; filename=a.yaml") << OptString("a.yaml");
  QTest::newRow("malformed escape falls back")
      << OptString("attachment; filename*=UTF-8''bad%zz.yaml; filename=a.yaml") << OptString("a.yaml");
  // "%2" is one hex digit short, and there is no plain filename to fall back on, so the result is
  // none rather than a partly decoded name.
  QTest::newRow("truncated escape, nothing else") << OptString("attachment; filename*=UTF-8''bad%2") << none;
  QTest::newRow("invalid UTF-8 falls back")
      << OptString("attachment; filename*=UTF-8''%FF.yaml; filename=a.yaml") << OptString("a.yaml");
  // Only the last path segment survives: "../../etc/x.yaml" becomes "x.yaml".
  QTest::newRow("directories dropped")
      << OptString("attachment; filename=\"../../etc/x.yaml\"") << OptString("x.yaml");
  // The separators are removed after percent-decoding too: %2F and %5C decode to slash and
  // backslash, and both count as folder separators, so "..%2F..%5Cx.yaml" still ends as "x.yaml".
  QTest::newRow("encoded directories dropped")
      << OptString("attachment; filename*=UTF-8''..%2F..%5Cx.yaml") << OptString("x.yaml");
  // ".." alone leaves no file name at all, so the result is none.
  QTest::newRow("dot-dot alone") << OptString("attachment; filename=..") << none;
}

void UtilsTest::contentDisposition() {
  QFETCH(OptString, header);
  QFETCH(OptString, expected);
  QCOMPARE(Utils::getFileNameForDisposition(header), expected);
}

// In these rows only lines that start with "- " are items. Headers and "*" bullets are skipped,
// surrounding blanks are trimmed, and an item that is empty after trimming is dropped. A missing
// body gives an empty list.
void UtilsTest::releaseBody_data() {
  QTest::addColumn<OptString>("body");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("none") << OptString() << QStringList();
  // Traced through: "## v1.2" and "* other" are skipped, "-  Faster start" loses its extra blanks,
  // and "-    " is blank after the dash, so only two items remain.
  QTest::newRow("items") << OptString(
                                QStringLiteral("## v1.2\n- Fixed crash\n* other\n-  Faster start\n-    "))
                         << QStringList{"Fixed crash", "Faster start"};
  QTest::newRow("empty last item") << OptString(QStringLiteral("- Fixed crash\n- "))
                                   << QStringList{"Fixed crash"};
  // Release notes written on Windows end their lines with CR LF: the CR is no part of an item.
  QTest::newRow("CR LF lines") << OptString(QStringLiteral("## v1.2\r\n- Fixed crash\r\n- Faster start\r\n"))
                               << QStringList{"Fixed crash", "Faster start"};
  // A lone CR, the Unicode line separator U+2028 and the paragraph separator U+2029 each end a
  // line here, just as LF does, so the text splits into four items.
  QTest::newRow("lone CR and separators")
      << OptString(QString::fromUtf8("- one\r- two\u2028- three\u2029- four"))
      << QStringList{"one", "two", "three", "four"};
}

void UtilsTest::releaseBody() {
  QFETCH(OptString, body);
  QFETCH(QStringList, expected);
  QCOMPARE(Utils::parseReleaseBody(body), expected);
}

// Versions are one to three dot-separated numbers with an optional "+build". The parts compare as
// numbers, so 10 is greater than 9, and a missing part counts as 0. A build outranks no build. A
// pre-release suffix, an empty string or a leading letter throws, which the expected column marks
// with 2.
void UtilsTest::compareVersions_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<int>("expected");  // 2: format error
  QTest::newRow("patch 10 > 9") << "0.8.10"
                                << "0.8.9" << 1;
  QTest::newRow("missing pieces are 0") << "1.0"
                                        << "1.0.0" << 0;
  QTest::newRow("build") << "1.0.0+2"
                         << "1.0.0+1" << 1;
  QTest::newRow("no build < build") << "1.0.0"
                                    << "1.0.0+1" << -1;
  QTest::newRow("major") << "1"
                         << "2.5.5" << -1;
  QTest::newRow("pre-release text") << "1.0.0-beta"
                                    << "1.0.0" << 2;
  QTest::newRow("empty") << ""
                         << "1.0.0" << 2;
  QTest::newRow("letters") << "v1.0.0"
                           << "1.0.0" << 2;
}

// For an ordinary row the comparison is also run with the arguments swapped and must give the
// negated result, so the order of arguments is checked in both directions. The expected value 2
// instead requires Utils::FormatError to be thrown.
void UtilsTest::compareVersions() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(int, expected);
  if (expected == 2) {
    QVERIFY_THROWS_EXCEPTION(Utils::FormatError, Utils::compareVersions(a, b));
    return;
  }
  QCOMPARE(Utils::compareVersions(a, b), expected);
  QCOMPARE(Utils::compareVersions(b, a), -expected);
}

// The rows expect HH:MM:SS with the sub-second part dropped (999 ms gives 00:00:00) and a missing
// value shown as zero. Anything from 100 hours up is capped at 99:59:59: 360000000 ms is exactly
// 100 h.
void UtilsTest::timeText_data() {
  QTest::addColumn<qint64>("ms");  // -1: none
  QTest::addColumn<QString>("expected");
  QTest::newRow("none") << qint64(-1) << "00:00:00";
  QTest::newRow("zero") << qint64(0) << "00:00:00";
  QTest::newRow("1:02:03") << qint64(3723000) << "01:02:03";
  QTest::newRow("999 ms") << qint64(999) << "00:00:00";
  // 359999000 ms is 359999 s, which is 99 h 59 min 59 s, the largest duration shown without
  // capping.
  QTest::newRow("99:59:59") << qint64(359999000) << "99:59:59";
  QTest::newRow("100 h capped") << qint64(360000000) << "99:59:59";
}

void UtilsTest::timeText() {
  QFETCH(qint64, ms);
  QFETCH(QString, expected);
  // A negative value in the row is turned into std::nullopt, so the path for a missing duration is
  // exercised.
  QCOMPARE(Utils::getTimeText(ms < 0 ? std::nullopt : std::optional<std::int64_t>(ms)), expected);
}

// "Now" is pinned at 10:00:00. A past time of 08:58:57 is 1 h 1 min 3 s earlier, which is shown as
// 01:01:03.
void UtilsTest::timeDifference() {
  const DateTime now = *DateTime::parse("2024-05-01T10:00:00");
  Clock::setNowLocal([now] { return now; });
  QCOMPARE(Utils::getTimeDifference(now), QStringLiteral("00:00:00"));
  QCOMPARE(Utils::getTimeDifference(*DateTime::parse("2024-05-01T08:58:57")), QStringLiteral("01:01:03"));
  // Hours are not capped; only their last two digits are shown (121 h).
  QCOMPARE(Utils::getTimeDifference(*DateTime::parse("2024-04-26T09:00:00")), QStringLiteral("21:00:00"));
  // A time 5 s in the future is shown as 00:00:00, not as a negative duration.
  QCOMPARE(Utils::getTimeDifference(*DateTime::parse("2024-05-01T10:00:05")), QStringLiteral("00:00:00"));
}

// Codes of one, two or three underscore-separated parts are accepted, and four parts are refused.
// The script and territory expected for "ja" and the script expected for "zh_CN" are filled in
// even though the code does not name them.
void UtilsTest::localeForString_data() {
  QTest::addColumn<OptString>("text");
  QTest::addColumn<bool>("some");
  QTest::addColumn<int>("language");
  QTest::addColumn<int>("script");
  QTest::addColumn<int>("territory");
  QTest::newRow("none") << OptString() << false << 0 << 0 << 0;
  QTest::newRow("language") << OptString("ja") << true << int(QLocale::Japanese)
                            << int(QLocale::JapaneseScript) << int(QLocale::Japan);
  QTest::newRow("language and country") << OptString("zh_CN") << true << int(QLocale::Chinese)
                                        << int(QLocale::SimplifiedHanScript) << int(QLocale::China);
  QTest::newRow("three pieces") << OptString("zh_Hant_TW") << true << int(QLocale::Chinese)
                                << int(QLocale::TraditionalHanScript) << int(QLocale::Taiwan);
  QTest::newRow("four pieces") << OptString("a_b_c_d") << false << 0 << 0 << 0;
}

void UtilsTest::localeForString() {
  QFETCH(OptString, text);
  QFETCH(bool, some);
  // For rows where some is false the test stops after the has_value check, so their three zero
  // columns are never fetched.
  const auto locale = Utils::getLocaleForString(text);
  QCOMPARE(locale.has_value(), some);
  if (!some) return;
  QFETCH(int, language);
  QFETCH(int, script);
  QFETCH(int, territory);
  QCOMPARE(int(locale->language()), language);
  QCOMPARE(int(locale->script()), script);
  QCOMPARE(int(locale->territory()), territory);
}

// The fixed instant is one second before midnight, so both names must carry that local date and
// not the next day's.
void UtilsTest::datedFileNames() {
  Clock::setNowLocal([] { return *DateTime::parse("2024-03-07T23:59:59"); });
  QCOMPARE(Utils::getBackupFileName(), QStringLiteral("Velmora_backup_2024-03-07.zip"));
  QCOMPARE(Utils::logFile(), QStringLiteral("Velmora_2024-03-07.log"));
}

// 300 strings are drawn. Each must be 20 to 200 characters long and use only ASCII letters, digits
// and the CJK range U+4E00 to U+9FA5. Across all draws there must be more than 50 distinct lengths
// and characters of both kinds, so neither the length nor the alphabet may be fixed.
void UtilsTest::randomString() {
  static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z0-9\\x{4E00}-\\x{9FA5}]+$"));
  std::set<int> lengths;
  bool sawAscii = false, sawCjk = false;
  for (int i = 0; i < 300; ++i) {
    const QString s = Utils::generateRandomString();
    QVERIFY(s.size() >= 20 && s.size() <= 200);
    QVERIFY2(allowed.match(s).hasMatch(), qPrintable(s));
    lengths.insert(int(s.size()));
    // Every character sets one of the two flags: a code below 128 marks ASCII, and any other
    // character that passed the pattern marks CJK.
    for (QChar c : s) (c.unicode() < 128 ? sawAscii : sawCjk) = true;
  }
  QVERIFY(lengths.size() > 50);
  QVERIFY(sawAscii && sawCjk);
}

// pickLocalIpAddress is given interface lists by hand. No interfaces, or interfaces with no
// addresses, give an empty string. A wireless interface is preferred even when it is not listed
// first. An interface with IPv4 is preferred over one without. With only IPv6 available, the IPv6
// address is returned.
void UtilsTest::localIpAddress() {
  using Utils::NetInterface;
  const QHostAddress v4a(QStringLiteral("192.168.1.5")), v4b(QStringLiteral("10.0.0.7")),
      v6(QStringLiteral("2001:db8::1"));
  QCOMPARE(Utils::pickLocalIpAddress({}), QString());
  QCOMPARE(Utils::pickLocalIpAddress({NetInterface{"eth1", {}}}), QString());
  // Wireless first, even behind another interface with IPv4.
  QCOMPARE(Utils::pickLocalIpAddress({NetInterface{"Ethernet", {v4b}}, NetInterface{"Wi-Fi 2", {v6, v4a}}}),
           QStringLiteral("192.168.1.5"));
  // Interfaces with IPv4 before those without.
  QCOMPARE(Utils::pickLocalIpAddress({NetInterface{"enp3s0", {v6}}, NetInterface{"docker0", {v4b}}}),
           QStringLiteral("10.0.0.7"));
  QCOMPARE(Utils::pickLocalIpAddress({NetInterface{"enp3s0", {v6}}}), QStringLiteral("2001:db8::1"));
  // The machine's own answer never names a loopback address.
  const QString own = Utils::getLocalIpAddress();
  // This call reads the real host interfaces, so the test only rules out the loopback answers
  // instead of checking for a particular address.
  QVERIFY(own != QLatin1String("127.0.0.1") && own != QLatin1String("::1"));
}

// Per these rows, "Wi-Fi" and "wlan" count as wireless in upper or lower case, and so do exactly
// "eth0" and "en0". "Ethernet" and "eth01" do not count, so the eth and en names are matched
// whole, not as prefixes.
void UtilsTest::wifiNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("wifi");
  QTest::newRow("Wi-Fi 2") << "Wi-Fi 2" << true;
  QTest::newRow("eth0") << "eth0" << true;
  QTest::newRow("en0") << "en0" << true;
  QTest::newRow("wlan0") << "wlan0" << true;
  QTest::newRow("WLAN upper") << "WLAN" << true;
  QTest::newRow("Ethernet") << "Ethernet" << false;
  QTest::newRow("eth01") << "eth01" << false;
}

void UtilsTest::wifiNames() {
  QFETCH(QString, name);
  QFETCH(bool, wifi);
  QCOMPARE(isWifi(name), wifi);
}

void UtilsTest::shortcut() {
  // The expected sequence is parsed from text, and the QKeySequence comparison checks the
  // resulting keys.
  QCOMPARE(Utils::controlSingleActivator(), QKeySequence(QStringLiteral("Ctrl+W")));
}

// The rows expect isUrl to be true only when the text starts with a lowercase scheme, and isSvg to
// be true only for the lowercase ".svg" URL row. splitByMultipleSeparators cuts at any run of
// commas, semicolons and blanks and drops empty pieces, so text made only of separators gives an
// empty list.
void UtilsTest::textOperations_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("url");
  QTest::addColumn<bool>("svg");
  QTest::addColumn<QStringList>("split");
  QTest::newRow("https") << "https://a.example/x.svg" << true << true
                         << QStringList{"https://a.example/x.svg"};
  QTest::newRow("ftp") << "ftp://h" << true << false << QStringList{"ftp://h"};
  QTest::newRow("capital scheme") << "HTTPS://a" << false << false << QStringList{"HTTPS://a"};
  // The leading blank makes this text no URL for isUrl, while the split still returns the address
  // without the blank.
  QTest::newRow("not at start") << " http://a" << false << false << QStringList{"http://a"};
  QTest::newRow("upper SVG") << "x.SVG" << false << false << QStringList{"x.SVG"};
  QTest::newRow("separators") << ",a, ;b;;c  d," << false << false << QStringList{"a", "b", "c", "d"};
  QTest::newRow("only separators") << " ;, " << false << false << QStringList{};
}

void UtilsTest::textOperations() {
  QFETCH(QString, text);
  QFETCH(bool, url);
  QFETCH(bool, svg);
  QFETCH(QStringList, split);
  QCOMPARE(isUrl(text), url);
  QCOMPARE(isSvg(text), svg);
  QCOMPARE(splitByMultipleSeparators(text), split);
  // The digest checks do not use the row data, so they run again for every row. They pin the
  // lowercase hex form and the result for empty and non-ASCII input.
  QCOMPARE(toMd5(QStringLiteral("")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  QCOMPARE(toMd5(QStringLiteral("https://example.com/sub")),
           QStringLiteral("3dd403f32a12bab6123243ae838133fb"));
  QCOMPARE(toMd5(QString::fromUtf8("中")), QStringLiteral("aed1dfbc31703955e64806b799b67645"));
}

// The payload starts after the "base64," marker wherever it appears and runs to the end of the
// line. No marker, an empty payload, or characters outside base64 give none.
void UtilsTest::base64_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("some");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("data url") << "data:image/png;base64,aGVsbG8=" << true << QByteArray("hello");
  QTest::newRow("up to the line end") << "x base64,aGk=\nmore" << true << QByteArray("hi");
  QTest::newRow("no marker") << "https://a/b.png" << false << QByteArray();
  QTest::newRow("empty payload") << "data:;base64," << false << QByteArray();
  QTest::newRow("not base64") << "data:;base64,@@@" << false << QByteArray();
}

void UtilsTest::base64() {
  QFETCH(QString, text);
  QFETCH(bool, some);
  QFETCH(QByteArray, bytes);
  const auto decoded = getBase64(text);
  QCOMPARE(decoded.has_value(), some);
  if (some) QCOMPARE(*decoded, bytes);
}

// truncate keeps the last n items: 3 of {1..5} leaves {3, 4, 5}. A count equal to or above the
// size leaves the list as it is.
void UtilsTest::listOperations() {
  std::vector<int> five{1, 2, 3, 4, 5};
  auto v = five;
  truncate(v, 3);
  QCOMPARE(v, (std::vector<int>{3, 4, 5}));
  v = five;
  truncate(v, 5);
  QCOMPARE(v, five);
  truncate(v, 9);
  QCOMPARE(v, five);
  // A count of 0 also leaves all five items instead of emptying the list.
  truncate(v, 0);
  QCOMPARE(v, five);

  for (auto [n, sizes] : std::vector<std::pair<int, std::vector<std::size_t>>>{
           {0, {}}, {100, {100}}, {101, {100, 1}}, {250, {100, 100, 50}}}) {
    std::vector<int> list(n);
    std::vector<std::size_t> got;
    int next = 0;
    for (const auto& part : batch(list)) {
      got.push_back(part.size());
      next += int(part.size());
    }
    QCOMPARE(got, sizes);
    QCOMPARE(next, n);
  }
  // safeLast returns the given fallback for an empty vector and the last element otherwise.
  QCOMPARE(safeLast(std::vector<int>{}, 7), 7);
  QCOMPARE(safeLast(five, 7), 5);
}

void UtilsTest::sequenceOperations() {
  const std::vector<QString> three{"a", "b", "c"};
  // separated puts the separator between neighbouring items only, never at either end. One item or
  // none gets no separator.
  QCOMPARE(separated(three, QStringLiteral("|")), (std::vector<QString>{"a", "|", "b", "|", "c"}));
  QCOMPARE(separated(std::vector<QString>{"a"}, QStringLiteral("|")), (std::vector<QString>{"a"}));
  QVERIFY(separated(std::vector<QString>{}, QStringLiteral("|")).empty());

  const std::vector<int> seven{1, 2, 3, 4, 5, 6, 7};
  QCOMPARE(chunks(seven, 3), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}, {7}}));
  // A chunk size of 0 gives one-item chunks here, not an endless loop or an empty result.
  QCOMPARE(chunks(std::vector<int>{1, 2}, 0), (std::vector<std::vector<int>>{{1}, {2}}));
  QVERIFY(chunks(std::vector<int>{}, 3).empty());

  std::vector<long long> filled;
  auto filler = [&](long long i) {
    filled.push_back(i);
    return int(100 + i);
  };
  // When the list already has at least the target count, fill returns the first items up to that
  // count and never calls the filler, as the still empty log shows.
  QCOMPARE(fill(std::vector<int>{1, 2, 3, 4, 5}, 3, filler), (std::vector<int>{1, 2, 3}));
  QVERIFY(filled.empty());
  // One item is present and three are wanted, so the filler is called with indexes 1 and 2. It
  // returns 100 + i, which gives {1, 101, 102}.
  QCOMPARE(fill(std::vector<int>{1}, 3, filler), (std::vector<int>{1, 101, 102}));
  QCOMPARE(filled, (std::vector<long long>{1, 2}));
  // A target of 0 gives an empty result even when the list has items.
  QVERIFY(fill(std::vector<int>{1}, 0, filler).empty());
}

void UtilsTest::mapAndSetOperations() {
  std::set<QString> unfolded{"A"};
  // addOrRemove toggles membership: "A" is present and is removed, "B" is absent and is added.
  addOrRemove(unfolded, QStringLiteral("A"));
  addOrRemove(unfolded, QStringLiteral("B"));
  QCOMPARE(unfolded, (std::set<QString>{"B"}));

  std::map<QString, std::optional<double>> cache;
  int produced = 0;
  auto producer = [&] {
    ++produced;
    return std::optional<double>(18.5);
  };
  // On a miss, updateCacheValue stores and returns the producer's value. The second call for "h"
  // finds it in the cache, so produced stays at 1.
  QCOMPARE(updateCacheValue(cache, QStringLiteral("h"), producer), 18.5);
  QCOMPARE(updateCacheValue(cache, QStringLiteral("h"), producer), 18.5);
  QCOMPARE(produced, 1);
  // A producer that returns an empty optional for a missing key makes updateCacheValue throw
  // std::logic_error instead of storing nothing.
  QVERIFY_THROWS_EXCEPTION(
      std::logic_error, updateCacheValue(cache, QStringLiteral("x"), [] { return std::optional<double>(); }));

  const std::map<QString, QString> selected{{"G1", "p1"}, {"G2", "p2"}};
  // copyWitUpdate works on a copy: an empty value removes the key, so removing the absent "G9"
  // gives a map equal to the original.
  QCOMPARE(copyWitUpdate(selected, QStringLiteral("G9"), std::optional<QString>()), selected);
  const auto removed = copyWitUpdate(selected, QStringLiteral("G1"), std::optional<QString>());
  QCOMPARE(removed, (std::map<QString, QString>{{"G2", "p2"}}));
  // A value sets the key in the copy, while the source map keeps "p1", as the check after it
  // confirms.
  const auto set = copyWitUpdate(selected, QStringLiteral("G1"), std::optional<QString>("p9"));
  QCOMPARE(set.at("G1"), QStringLiteral("p9"));
  QCOMPARE(selected.at("G1"), QStringLiteral("p1"));  // the original is untouched
}

// The rows expect the index of the last element not greater than x, in an ascending list. The
// result is -1 when x is below the first element or the list is empty. With duplicates the later
// index wins: 100 at indexes 1 and 2 gives 2.
void UtilsTest::findInterval_data() {
  QTest::addColumn<QList<double>>("list");
  QTest::addColumn<double>("x");
  QTest::addColumn<int>("expected");
  const QList<double> l{0, 100, 200};
  QTest::newRow("between") << l << 150.0 << 1;
  QTest::newRow("at last") << l << 200.0 << 2;
  QTest::newRow("beyond last") << l << 999.0 << 2;
  QTest::newRow("below first") << l << -1.0 << -1;
  QTest::newRow("at first") << l << 0.0 << 0;
  QTest::newRow("empty") << QList<double>{} << 5.0 << -1;
  QTest::newRow("duplicates") << QList<double>{0, 100, 100, 200} << 100.0 << 2;
  QTest::newRow("single") << QList<double>{10} << 10.0 << 0;
}

void UtilsTest::findInterval() {
  QFETCH(QList<double>, list);
  QFETCH(double, x);
  QFETCH(int, expected);
  // The QList column is copied into a std::vector for findInterval, and the result is cast to int
  // so that -1 compares as a plain int.
  QCOMPARE(int(::findInterval(std::vector<double>(list.begin(), list.end()), x)), expected);
}

// The home and executable folders are set by hand. Every data path must then lie under the home
// folder, and the two program paths under the executable folder with AppPath's executable
// extension added.
void UtilsTest::paths() {
  QTemporaryDir home;
  QVERIFY(home.isValid());
  AppPath path;
  path.setHomeDirPath(home.path());
  path.setExecutableDirPath(QStringLiteral("/opt/velmora/bin"));
  const QDir h(home.path());

  QCOMPARE(path.homeDirPath(), home.path());
  QCOMPARE(path.configFilePath(), h.filePath("config.yaml"));
  // A digits-only id maps to a ".yaml" file under profiles, while a provider id maps to a folder
  // under profiles/providers.
  QCOMPARE(path.getProfilePath("1700000000000"), OptString(h.filePath("profiles/1700000000000.yaml")));
  QCOMPARE(path.getProvidersRootPath(), h.filePath("profiles/providers"));
  QCOMPARE(path.getProvidersDirPath("17"), OptString(h.filePath("profiles/providers/17")));
  QCOMPARE(path.sharedPreferencesPath(), h.filePath("shared_preferences.json"));
  QCOMPARE(path.lockFilePath(), h.filePath("Velmora.lock"));
  QCOMPARE(path.corePath(), QStringLiteral("/opt/velmora/bin/Tessaric") + AppPath::executableExtension());
  QCOMPARE(path.helperPath(), QStringLiteral("/opt/velmora/bin/Brisolan") + AppPath::executableExtension());

  // Ids that would leave the folder are refused.
  for (const QString bad : {"..", "../1", "1/2", "", "1.yaml", "abc", "1\\2", " 1"}) {
    // Each refused id is tried with both lookups. The list covers parent references, both slash
    // kinds, the empty id, an id with an extension, letters and a leading blank, so ids passed on
    // here are digits only.
    QVERIFY2(!path.getProfilePath(bad), qPrintable(bad));
    QVERIFY2(!path.getProvidersDirPath(bad), qPrintable(bad));
  }

  // Two calls in a row must give different names, both in the temp folder and both of the form
  // validate*.yaml.
  const QString a = path.validateFilePath();
  const QString b = path.validateFilePath();
  QVERIFY(a != b);
  QCOMPARE(QFileInfo(a).absolutePath(), h.filePath("temp"));
  QCOMPARE(QFileInfo(b).absolutePath(), h.filePath("temp"));
  QVERIFY(QFileInfo(a).fileName().startsWith("validate") && a.endsWith(".yaml"));

  // The environment variable moves the data folder when no test override is set.
  AppPath fromEnv;
  // fromEnv was created before the variable was set, yet it must follow the variable, so the data
  // folder is read at the time it is asked for, not at construction. After the variable is removed
  // the folder moves away again.
  qputenv("VELMORA_DATA_DIR", home.filePath("env").toUtf8());
  QCOMPARE(fromEnv.homeDirPath(), home.filePath("env"));
  qunsetenv("VELMORA_DATA_DIR");
  QVERIFY(fromEnv.homeDirPath() != home.filePath("env"));
  // Even with no override and no variable, a download folder is still reported.
  QVERIFY(!fromEnv.downloadDirPath().isEmpty());
}

// A write makes its folders and replaces the whole file; a write that cannot happen names the
// path and leaves what was there.
void UtilsTest::atomicWrite() {
  // Writing creates the missing folders a and b. The second, shorter write must replace the whole
  // content, leaving no tail of "first, longer". The folder listing, hidden files included, must
  // hold only c.yaml, so no side file is left behind. Success returns an empty string.
  QTemporaryDir dir;
  const QString target = dir.filePath("a/b/c.yaml");
  QCOMPARE(writeFileAtomically(target, "first, longer"), QString());
  QCOMPARE(writeFileAtomically(target, "second"), QString());
  QFile read(target);
  QVERIFY(read.open(QIODevice::ReadOnly));
  QCOMPARE(read.readAll(), QByteArray("second"));
  QCOMPARE(QDir(dir.filePath("a/b")).entryList(QDir::Files | QDir::Hidden), QStringList{"c.yaml"});

  const QString underFile = target + "/x.yaml";  // its folder would be a file
  // A parent path that cannot become a folder gives exactly this message, which includes the full
  // target path.
  QCOMPARE(writeFileAtomically(underFile, "x"), "Cannot create the folder of " + underFile);
  const QString folder = dir.filePath("a/b");  // a folder is not replaced
  const QString error = writeFileAtomically(folder, "x");
  // Writing onto an existing folder must fail with a message that starts with the path and goes on
  // with a reason, and the folder must still be a folder afterwards.
  QVERIFY2(error.startsWith("Cannot write " + folder + ": "), qPrintable(error));
  QVERIFY(QFileInfo(folder).isDir());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since none of them shows a widget.
QTEST_GUILESS_MAIN(UtilsTest)
#include "tst_common_utils.moc"
