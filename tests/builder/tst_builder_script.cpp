/*
 * Runs override scripts through the JavaScript evaluator and checks what comes back.
 * evaluateScript returns the JSON that the script's main produced from a profile. handleEvaluate
 * returns a future whose ConfigOutcome carries an error text and a timedOut value. The data-driven
 * slots pair each script with either the exact dumped result or a substring the error must
 * contain. ScriptLimits bounds run time and heap, and the loop test also checks that the calling
 * thread's event loop keeps running while a script is stopped. Every slot evaluates against the
 * shared kProfile.
 */
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "builder/script_runner.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"

using namespace velmora::builder;
using namespace std::chrono_literals;

class TestScript : public QObject {
  Q_OBJECT

 private slots:
  void identityKeepsOrderAndIntegers();
  void results_data();
  void results();
  void errors_data();
  void errors();
  void endlessLoopIsStoppedWhileCallerRuns();
  void heapIsCapped_data();
  void heapIsCapped();
  void defaultLimitIsTenSeconds();
};

namespace {

// Mixes an integer, a float and nested arrays and objects so that types and order can be checked.
// It has no proxy-providers key, yet the spread row's expected result shows main receives one as
// an empty map.
const Json kProfile = Json::parse(R"({
  "mixed-port": 7890, "mode": "rule", "ratio": 1.5,
  "proxies": [{"name": "a", "type": "ss", "port": 443}],
  "proxy-groups": [{"name": "G", "type": "select", "proxies": ["a"]}],
  "rules": ["DOMAIN,example.com,G", "MATCH,G"]
})");

}  // namespace

void TestScript::identityKeepsOrderAndIntegers() {
  // Comparing dumped text rather than values means key order and number formatting must match too.
  const Json out = evaluateScript("const main = (config) => {\n  return config;\n}", kProfile);
  Json expected = kProfile;
  expected["proxy-providers"] = Json::object();
  QCOMPARE(QString::fromStdString(out.dump()), QString::fromStdString(expected.dump()));
  // JavaScript numbers are doubles, so the conversion back must turn a whole 7890 into an integer,
  // not 7890.0.
  QVERIFY(out["mixed-port"].is_number_integer());
}

void TestScript::results_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("json");  // expected result
  // rules is taken out of rest and added back after it, so "rules" follows "proxy-providers" and
  // "n" comes last; n is 2 because kProfile has two rules.
  QTest::newRow("object spread and rest")
      << "function main(c) { const { rules, ...rest } = c; return { ...rest, rules: ['MATCH,DIRECT'], n: "
         "rules.length }; }"
      << R"({"mixed-port":7890,"mode":"rule","ratio":1.5,"proxies":[{"name":"a","type":"ss","port":443}],"proxy-groups":[{"name":"G","type":"select","proxies":["a"]}],"proxy-providers":{},"rules":["MATCH,DIRECT"],"n":2})";
  QTest::newRow("fromEntries flat replaceAll optional chaining named groups")
      << "const main = (c) => ({\n"
         "  ports: Object.fromEntries(c.proxies.map(p => [p.name, p.port])),\n"
         "  flat: [[1, [2]], [3]].flat(2),\n"
         "  text: 'a-b-c'.replaceAll('-', '+'),\n"
         "  missing: c.dns?.nameserver ?? 'none',\n"
         "  year: '2026-12'.match(/(?<y>\\d{4})-(?<m>\\d\\d)/).groups.y,\n"
         "});"
      << R"({"ports":{"a":443},"flat":[1,2,3],"text":"a+b+c","missing":"none","year":"2026"})";
  // A class instance is accepted as a map, while a Map object is rejected in errors_data.
  QTest::newRow("class instance counts as a map")
      << "class C { constructor() { this.x = 1; } }\nfunction main() { return new C(); }"
      << R"({"x":1})";
  // Every listed global reports undefined, so a script has no printing, file, network or module
  // loading at hand.
  QTest::newRow("no I/O objects are exposed")
      << "function main() { return { t: [typeof print, typeof console, typeof os, typeof load, typeof "
         "readFile, "
         "typeof fetch, typeof XMLHttpRequest, typeof require].join() }; }"
      << R"({"t":"undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined"})";
}

void TestScript::results() {
  QFETCH(QString, script);
  QFETCH(QString, json);
  const Json out = evaluateScript(script.toStdString(), kProfile);
  QCOMPARE(QString::fromStdString(out.dump()), json);
}

// Most rows give only a fragment, such as the error type or the kind of value returned, because
// the test checks containment, not equality.
void TestScript::errors_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("contains");
  QTest::newRow("throw") << "function main() { throw new Error('boom'); }"
                         << "Error: boom";
  // A thrown value that is not an Error is still reported by its text.
  QTest::newRow("thrown text") << "function main() { throw 'plain'; }"
                               << "plain";
  QTest::newRow("syntax error") << "function main( { return 1 }"
                                << "SyntaxError";
  QTest::newRow("no main") << "const x = 1;"
                           << "ReferenceError: main is not defined";
  QTest::newRow("array") << "const main = () => [1, 2];"
                         << "TypeError: main must return a plain object, but returned an array";
  QTest::newRow("number") << "const main = () => 42;"
                          << "but returned a number";
  // Changing c in place is not enough: main returns nothing, so the result is undefined and
  // rejected.
  QTest::newRow("nothing") << "function main(c) { c.x = 1; }"
                           << "but returned undefined";
  QTest::newRow("null") << "const main = () => null;"
                        << "but returned null";
  // main's promise is not awaited, so an async main fails even when it returns the config.
  QTest::newRow("async main is not awaited") << "async function main(c) { return c; }"
                                             << "but returned a promise";
  QTest::newRow("function") << "const main = () => () => 1;"
                            << "but returned a function";
  QTest::newRow("map object") << "const main = () => new Map();"
                              << "not a plain map";
  // Unbounded recursion is reported as an error in the outcome rather than bringing the process
  // down.
  QTest::newRow("endless recursion")
      << "function f(n) { return f(n + 1) + 1; }\nfunction main() { return f(0); }"
      << "too much recursion";
  // A BigInt has no JSON form, so the result cannot be converted.
  QTest::newRow("big integer in result") << "const main = () => ({ n: 10n });"
                                         << "BigInt";
}

void TestScript::errors() {
  QFETCH(QString, script);
  QFETCH(QString, contains);
  // The failure is read from ConfigOutcome.error; QVERIFY2 prints the actual text when the
  // fragment is missing.
  const ConfigOutcome out = handleEvaluate(script, kProfile).result();
  QVERIFY(!out.ok());
  QVERIFY2(out.error.contains(contains), qPrintable(out.error));
}

void TestScript::endlessLoopIsStoppedWhileCallerRuns() {
  QElapsedTimer clock;
  clock.start();
  // The designated initializer sets only timeLimit; the other ScriptLimits fields keep their
  // defaults.
  auto future = handleEvaluate("function main(c) { while (true) {} }", kProfile, {.timeLimit = 1500ms});
  int ticks = 0;
  QTimer ticker;
  // ticks grows only if this thread's event loop runs while the script is running;
  // QTRY_VERIFY_WITH_TIMEOUT processes events while it polls.
  connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60'000);
  const auto elapsed = clock.elapsed();
  const ConfigOutcome out = future.result();
  // 1500 ms is formatted as "1.5 s"; the error begins in lower case, while scriptTimeoutText
  // begins with a capital.
  QCOMPARE(out.error, QStringLiteral("the override script ran longer than 1.5 s and was stopped"));
  // timedOut holds the limit that was exceeded.
  QCOMPARE(out.timedOut, std::optional(1500ms));
  // What the user reads comes from the catalogue, in each language.
  QCOMPARE(scriptTimeoutText(1500ms),
           QStringLiteral("The override script ran longer than 1.5 s and was stopped"));
  for (const char* table : {"ja", "ru", "zh_CN"}) {
    l10n::applyLocaleSetting(QString::fromLatin1(table), {});
    QCOMPARE(scriptTimeoutText(1500ms), appLocalizations().scriptTimeout(QStringLiteral("1.5 s")));
    QVERIFY(!scriptTimeoutText(1500ms).contains(QLatin1String("override script")));
  }
  // English is restored so that later checks and slots see the default catalogue again.
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
  // 1400 rather than 1500 leaves room for timer slack.
  QVERIFY2(elapsed >= 1400, qPrintable(QString::number(elapsed)));
  // Over about 1.4 s a 50 ms timer would fire around 28 times, so 5 is a lenient floor.
  QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));  // this thread kept serving its event loop
  // The engine is usable again afterwards.
  QVERIFY(handleEvaluate("const main = c => c;", kProfile).result().ok());
}

void TestScript::heapIsCapped_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("contains");
  QTest::newRow("many small objects")
      << "function main() { const a = []; while (true) a.push({ n: a.length }); }"
      << "memory";
  QTest::newRow("large arrays")
      << "function main() { const a = []; while (true) a.push(new Array(100000).fill(a.length)); }"
      << "memory";
  // The text roughly triples in length on each pass, so the size limit on a single string is
  // reached and reported instead of a heap error.
  QTest::newRow("growing text") << "function main() { let s = 'x'; while (true) s = s + s + s.length; }"
                                << "allocation size overflow";
}

void TestScript::heapIsCapped() {
  QFETCH(QString, script);
  QFETCH(QString, contains);
  const ConfigOutcome out =
      handleEvaluate(script, kProfile, {.timeLimit = 120s, .heapBytes = std::size_t{64} << 20}).result();
  QVERIFY(!out.ok());
  QVERIFY2(out.error.contains(contains), qPrintable(out.error));
}

void TestScript::defaultLimitIsTenSeconds() {
  QCOMPARE(ScriptLimits{}.timeLimit, 10'000ms);
  // The default heap is well above the 64 MiB used in heapIsCapped.
  QVERIFY(ScriptLimits{}.heapBytes > (std::size_t{256} << 20));
}

QTEST_GUILESS_MAIN(TestScript)
#include "tst_builder_script.moc"
