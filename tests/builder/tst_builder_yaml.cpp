#include <QtTest>
#include <random>
#include <thread>

#include "builder/yaml.h"
#include "models/packed_names.h"
#include "yaml_reader.h"

using velmora::Yaml;
using J = nlohmann::ordered_json;

Q_DECLARE_METATYPE(std::string)

class TestYaml : public QObject {
  Q_OBJECT

 private slots:
  void golden_data();
  void golden();
  void keyQuoting_data();
  void keyQuoting();
  void randomTreesRoundTrip();
  void sameInstance();
};

void TestYaml::golden_data() {
  QTest::addColumn<QString>("json");
  QTest::addColumn<QString>("yaml");
  QTest::newRow("engine options in order")
      << R"({"mode":"rule","port":7890,"ipv6":false,"rules":["MATCH,DIRECT"],"dns":{}})"
      << "mode: \"rule\"\nport: 7890\nipv6: false\nrules:\n  - \"MATCH,DIRECT\"\ndns: {}\n";
  QTest::newRow("empty document") << "{}"
                                  << "{}\n";
  QTest::newRow("keys quoted only when needed")
      << R"({"1.5":1,"a: b":2,"mixed-port":3,"":4,"true":5,"-":6,"#x":7,"a #b":8,"x:":9,"yes":10,"0x1F":11,"- a":12,"a:b":13})"
      << "\"1.5\": 1\n\"a: b\": 2\nmixed-port: 3\n\"\": 4\n\"true\": 5\n\"-\": 6\n\"#x\": 7\n\"a #b\": 8\n"
         "\"x:\": 9\n\"yes\": 10\n\"0x1F\": 11\n\"- a\": 12\na:b: 13\n";
  QTest::newRow("texts that look like other kinds stay texts")
      << R"({"a":"443","b":"true","c":"null","d":"~","e":"1e3","f":"","g":null,"h":"yes"})"
      << "a: \"443\"\nb: \"true\"\nc: \"null\"\nd: \"~\"\ne: \"1e3\"\nf: \"\"\ng: null\nh: \"yes\"\n";
  QTest::newRow("quote and backslash escaped") << R"({"q":"say \"hi\" \\ ok"})"
                                               << "q: \"say \\\"hi\\\" \\\\ ok\"\n";
  QTest::newRow("block texts keep or strip the final break")
      << R"({"strip":"a\nb","keep":"a\nb\n","inner":"a\n\nb"})"
      << "strip: |-\n  a\n  b\nkeep: |\n  a\n  b\ninner: |-\n  a\n  \n  b\n";
  QTest::newRow("texts a block would change are quoted")
      << R"({"cr":"l1\r\nl2","lead":"  x\ny","twoBreaks":"a\n\n","onlyBreak":"\n","tab":"a\tb","ctl":"a\u0001b","sep":"a\u2028b"})"
      << "cr: \"l1\\r\\nl2\"\nlead: \"  x\\ny\"\ntwoBreaks: \"a\\n\\n\"\nonlyBreak: \"\\n\"\ntab: \"a\\tb\"\n"
         "ctl: \"a\\x01b\"\nsep: \"a\\u2028b\"\n";
  QTest::newRow("numbers") << R"({"i":-5,"f":1.5,"g":1.0,"big":9007199254740993,"u":18446744073709551615})"
                           << "i: -5\nf: 1.5\ng: 1.0\nbig: 9007199254740993\nu: 18446744073709551615\n";
  QTest::newRow("nesting")
      << R"({"l":[{"a":1,"b":[1,2]},[1,[2,3]],[],{},{"m":{"x":"y"},"n":2}],"m":{"x":{"y":"z"}},"bl":["x\ny"]})"
      << "l:\n  - a: 1\n    b:\n      - 1\n      - 2\n  - - 1\n    - - 2\n      - 3\n  - []\n  - {}\n"
         "  - m:\n      x: \"y\"\n    \"n\": 2\nm:\n  x:\n    \"y\": \"z\"\nbl:\n  - |-\n    x\n    y\n";
  QTest::newRow("unicode passes through") << R"({"名前":"テスト 🚀"})"
                                          << "名前: \"テスト 🚀\"\n";
  // Lists of names as a configuration's groups hold them; they are also written packed below.
  const QString longName(200, QLatin1Char('n'));
  QTest::newRow("lists of names")
      << R"({"proxy-groups":[{"name":"G","proxies":["a","true","","x\ny","\u0000","名","- b"]},)"
         R"({"name":"H","proxies":[")" +
             longName + R"("]}],"top":["a"],"in":[["b","c"],[{"l":["d"]}]]})"
      << "proxy-groups:\n  - name: \"G\"\n    proxies:\n      - \"a\"\n      - \"true\"\n      - \"\"\n"
         "      - |-\n        x\n        y\n      - \"\\0\"\n      - \"名\"\n      - \"- b\"\n"
         "  - name: \"H\"\n    proxies:\n      - \"" +
             longName +
             "\"\ntop:\n  - \"a\"\n"
             "in:\n  - - \"b\"\n    - \"c\"\n  - - l:\n        - \"d\"\n";
  // Implicit keys end at 1,024 characters (quotes included); longer ones take the explicit form.
  const QString k1024(1024, QLatin1Char('k')), k1025(1025, QLatin1Char('k')), q1023(1023, QLatin1Char('1'));
  QTest::newRow("key of 1,024 characters stays implicit") << "{\"" + k1024 + "\":1}" << k1024 + ": 1\n";
  QTest::newRow("longer keys take the explicit form")
      << "{\"m\":{\"" + k1025 + "\":{\"x\":[1]},\"b\":\"t\\nu\"},\"l\":[{\"" + q1023 + "\":[]}]}"
      << "m:\n  ? " + k1025 + "\n  :\n    x:\n      - 1\n  b: |-\n    t\n    u\nl:\n  - ? \"" + q1023 +
             "\"\n    : []\n";
}

void TestYaml::golden() {
  QFETCH(QString, json);
  QFETCH(QString, yaml);
  const J in = J::parse(json.toStdString());
  const std::string out = Yaml::encode(in);
  QCOMPARE(QString::fromStdString(out), yaml);
  // Handed out in pieces (one per entry, or a few entries each), the text is the same.
  for (const std::size_t piece : {std::size_t(1), std::size_t(64)}) {
    std::string joined;
    Yaml::encode(
        in, [&](std::string_view part) { joined += part; }, piece);
    QCOMPARE(QString::fromStdString(joined), yaml);
  }
  // Whatever we write reads back as the same tree.
  QCOMPARE(QString::fromStdString(yamltest::read(out).dump()), QString::fromStdString(in.dump()));
  // Its lists of texts packed, the tree is written exactly as before, whole and in pieces.
  const J packed = velmora::packed::packTextLists(in);
  QCOMPARE(QString::fromStdString(Yaml::encode(packed)), yaml);
  std::string joined;
  Yaml::encode(
      packed, [&](std::string_view part) { joined += part; }, 1);
  QCOMPARE(QString::fromStdString(joined), yaml);
  // And the lists come back as they were.
  J expanded = packed;
  velmora::packed::expandPackedNames(expanded);
  QVERIFY(expanded == in);
}

void TestYaml::keyQuoting_data() {
  QTest::addColumn<std::string>("key");
  QTest::addColumn<bool>("quoted");
  const std::pair<const char*, bool> rows[] = {
      {"mixed-port", false},
      {"proxy-groups", false},
      {"DOMAIN-SUFFIX", false},
      {"a:b", false},
      {"x-1", false},
      {"名前", false},
      {"true", true},
      {"null", true},
      {"~", true},
      {"?", true},
      {":", true},
      {"-", true},
      {" a", true},
      {"a ", true},
      {"a\nb", true},
      {"a\rb", true},
      {"{a", true},
      {"[a", true},
      {">a", true},
      {",a", true},
      {"&a", true},
      {"*a", true},
      {"#a", true},
      {"|a", true},
      {"@a", true},
      {"%a", true},
      {"1", true},
      {"-1", true},
      {"1.5", true},
      {".5", true},
      {"- a", true},
      {"? a", true},
      {"a:", true},
      {"a: ", true},
      {"a: b", true},
      {"a #b", true},
      {"", true},
      {"!tag", true},
      {"'a", true},
      {"\"a", true},
      {"False", true},
      {"NULL", true},
      {"off", true},
      {"1e3", true},
      {".inf", true},
      {"<<", true},
      {"---", true},
      {"a\tb", true},
      {"\u3000a", true},
      {"a\u00a0", true},
      {"a\u00a0#b", true},
      {"a\u2028b", true},
  };
  for (const auto& [k, q] : rows)
    QTest::newRow(QByteArray(k).toPercentEncoding().constData()) << std::string(k) << q;
}

void TestYaml::keyQuoting() {
  QFETCH(std::string, key);
  QFETCH(bool, quoted);
  QCOMPARE(Yaml::keyNeedsQuotes(key), quoted);
  J doc = J::object();
  doc[key] = 1;
  const std::string out = Yaml::encode(doc);
  QCOMPARE(out.front() == '"', quoted);
  QCOMPARE(QString::fromStdString(yamltest::read(out).dump()), QString::fromStdString(doc.dump()));
}

namespace {

std::string randomText(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "a", "Z",  "0",  "9",      ".",      "-",    " ",    "  ",  ":",    ": ",
      "#", " #", "\n", "\n\n",   "\r",     "\t",   "\"",   "'",   "\\",   "{",
      "}", "[",  "]",  ",",      "&",      "*",    "!",    "|",   ">",    "%",
      "@", "`",  "?",  "~",      "true",   "null", "yes",  "1.5", "0x1F", "443",
      "é", "名", "🚀",  "\u2028", "\u0085", "\x01", "\x7f", "---", "...",  std::string(1, '\0')};
  std::uniform_int_distribution<int> len(0, 6), pick(0, static_cast<int>(pieces.size()) - 1);
  std::string s;
  for (int i = len(rng); i > 0; --i) s += pieces[static_cast<std::size_t>(pick(rng))];
  return s;
}

J randomValue(std::mt19937& rng, int depth) {
  std::uniform_int_distribution<int> kind(0, depth > 3 ? 5 : 7);
  switch (kind(rng)) {
    case 0:
      return nullptr;
    case 1:
      return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    case 2:
      return std::uniform_int_distribution<long long>(-1'000'000'000'000LL, 1'000'000'000'000LL)(rng);
    case 3:
      return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    case 4:
    case 5:
      return randomText(rng);
    case 6: {
      J o = J::object();
      for (int i = std::uniform_int_distribution<int>(0, 4)(rng); i > 0; --i)
        o[randomText(rng)] = randomValue(rng, depth + 1);
      return o;
    }
    default: {
      J a = J::array();
      for (int i = std::uniform_int_distribution<int>(0, 4)(rng); i > 0; --i)
        a.push_back(randomValue(rng, depth + 1));
      return a;
    }
  }
}

}  // namespace

void TestYaml::randomTreesRoundTrip() {
  std::mt19937 rng(20261214);
  for (int n = 0; n < 3000; ++n) {
    J doc = J::object();
    for (int i = std::uniform_int_distribution<int>(1, 5)(rng); i > 0; --i)
      doc[randomText(rng)] = randomValue(rng, 0);
    const std::string out = Yaml::encode(doc);
    const J packed = velmora::packed::packTextLists(doc);
    if (velmora::packed::countPackedLists(packed) > 0 && Yaml::encode(packed) != out)
      QFAIL(qPrintable(
          QStringLiteral("packed lists written otherwise for %1:\n%2")
              .arg(QString::fromStdString(doc.dump()), QString::fromStdString(Yaml::encode(packed)))));
    J back;
    try {
      back = yamltest::read(out);
    } catch (const std::exception& e) {
      QFAIL(qPrintable(QStringLiteral("unreadable output (%1) for %2:\n%3")
                           .arg(e.what(), QString::fromStdString(doc.dump()), QString::fromStdString(out))));
    }
    if (back != doc)
      QFAIL(
          qPrintable(QStringLiteral("round trip changed %1 into %2; text:\n%3")
                         .arg(QString::fromStdString(doc.dump()),
                              QString::fromStdString(back.dump(-1, 0x20, false, J::error_handler_t::replace)),
                              QString::fromStdString(out))));
  }
}

// One process-wide writer, made on first use, shared by the workers that write
// configurations: the first call may come from any thread, every thread gets that one
// instance, and writes running at once give the same text as one alone.
void TestYaml::sameInstance() {
  const J doc = J::parse(R"({"mode":"rule","rules":["MATCH,DIRECT"],"dns":{"enable":true,"x":"a\nb"}})");
  const std::string alone = velmora::yaml().encode(doc);
  std::vector<const Yaml*> seen(8, nullptr);
  std::vector<std::string> texts(8);
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < seen.size(); ++i)
    workers.emplace_back([&, i] {
      seen[i] = &velmora::yaml();
      for (int n = 0; n < 200; ++n) texts[i] = velmora::yaml().encode(doc);
    });
  for (std::thread& t : workers) t.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    QCOMPARE(seen[i], &velmora::yaml());
    QCOMPARE(texts[i], alone);
  }
}

QTEST_GUILESS_MAIN(TestYaml)
#include "tst_builder_yaml.moc"
