// The application log with its in-app mirror (from any thread), and the navigation items.
#include <QThread>
#include <QtTest>  // first: the records' generic toString() must not meet QtTest's
#include <vector>

#include "base/clock.h"
#include "base/print.h"
#include "log_capture.h"
#include "models/common.h"
#include "models/navigation.h"

class LogNavigationTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each test function: it drops the mirror so a lambda capturing a finished test's
  // locals is never called later, and clears the fixed clock so it does not carry over into the
  // next test.
  void cleanup() {
    CommonPrint::instance().resetMirror();
    Clock::setNowLocal({});
  }
  void logBeforeAndAfterMirror();
  void logFromWorkerThread();
  void navigationItems_data();
  void navigationItems();
  void navigationBuilders();
};

// The first line, logged before any mirror exists, reaches only the capture. After setMirror, each
// line goes to both the capture and the mirror, carrying its level, its "[APP] "-prefixed payload
// and the clock's time with a space in place of the 'T'.
void LogNavigationTest::logBeforeAndAfterMirror() {
  LogCapture capture;
  // Fixes the clock so the mirrored time stamp can be compared exactly.
  Clock::setNowLocal([] { return *DateTime::parse("2024-05-01T10:00:00"); });
  std::vector<LogLine> mirrored;
  commonPrint().log(QStringLiteral("x"));
  QCOMPARE(capture.lines(), QStringList{QStringLiteral("[APP] x")});
  QVERIFY(mirrored.empty());

  QObject context;
  // context is declared after mirrored, so it is destroyed first, and the mirror never outlives
  // the vector its lambda captures by reference.
  commonPrint().setMirror(&context, [&](const LogLine& log) { mirrored.push_back(log); });
  commonPrint().log(QStringLiteral("x"));
  commonPrint().log(QStringLiteral("exit"), LogLevel::error);
  // Three captured lines (one before the mirror, two after), but only the later two mirrored.
  QCOMPARE(capture.lines().size(), 3);
  QCOMPARE(mirrored.size(), std::size_t(2));
  QVERIFY(mirrored[0].logLevel == LogLevel::info);
  QVERIFY(mirrored[0].payload == "[APP] x");
  QVERIFY(mirrored[0].dateTime == "2024-05-01 10:00:00");
  QVERIFY(mirrored[1].logLevel == LogLevel::error);
  QVERIFY(mirrored[1].payload == "[APP] exit");
}

void LogNavigationTest::logFromWorkerThread() {
  QObject context;
  std::vector<LogLine> mirrored;
  std::vector<bool> onMainThread;
  commonPrint().setMirror(&context, [&](const LogLine& log) {
    mirrored.push_back(log);
    onMainThread.push_back(QThread::currentThread() == context.thread());
  });
  // Fifty debug lines are logged on a new thread; the worker is deleted only after wait() reports
  // that it finished.
  QThread* worker = QThread::create([] {
    for (int i = 0; i < 50; ++i) commonPrint().log(QStringLiteral("worker %1").arg(i), LogLevel::debug);
  });
  worker->start();
  QVERIFY(worker->wait(30000));
  delete worker;
  // The mirror runs on the context's thread, so lines arrive only while the event loop spins; the
  // macro keeps spinning it until all 50 are in or 30 s pass.
  QTRY_COMPARE_WITH_TIMEOUT(mirrored.size(), std::size_t(50), 30000);
  for (std::size_t i = 0; i < mirrored.size(); ++i) {
    QVERIFY(onMainThread[i]);
    // Index i must carry "worker i", so lines reach the mirror in the order they were logged.
    QVERIFY(mirrored[i].payload == "[APP] worker " + std::to_string(i));
  }
  // A mirror whose context is gone is not called.
  {
    QObject gone;
    commonPrint().setMirror(&gone, [&](const LogLine&) { QFAIL("called after its context ended"); });
  }
  // gone ended with its block, so this line must not reach the QFAIL lambda.
  commonPrint().log(QStringLiteral("after"));
}

// Each row gives the hasProxies and openLogs flags and, per page in fixed order, its modes; a page
// with no modes has nothing after '='.
void LogNavigationTest::navigationItems_data() {
  QTest::addColumn<bool>("hasProxies");
  QTest::addColumn<bool>("openLogs");
  QTest::addColumn<QString>("modes");  // per item: page=modes
  QTest::newRow("no proxies, no logs") << false << false
                                       << "dashboard=mobile,desktop proxies= profiles=mobile,desktop "
                                          "requests=desktop,more connections=desktop,more "
                                          "resources=more logs= tools=desktop,mobile";
  QTest::newRow("proxies and logs")
      << true << true
      << "dashboard=mobile,desktop proxies=mobile,desktop profiles=mobile,desktop requests=desktop,more "
         "connections=desktop,more resources=more logs=desktop,more tools=desktop,mobile";
}

void LogNavigationTest::navigationItems() {
  QFETCH(bool, hasProxies);
  QFETCH(bool, openLogs);
  QFETCH(QString, modes);
  const auto items = navigation().getItems(hasProxies, openLogs);
  QStringList got;
  for (const auto& item : items) {
    QStringList m;
    // enumName's text is converted with its explicit size rather than by relying on a terminator.
    for (auto mode : item.modes)
      m << QString::fromUtf8(enumName(mode).data(), qsizetype(enumName(mode).size()));
    got << QString::fromUtf8(enumName(item.label).data(), qsizetype(enumName(item.label).size())) + "=" +
               m.join(',');
  }
  QCOMPARE(got.join(' '), modes);

  QStringList icons, descriptions, keeps;
  for (const auto& item : items) {
    icons << QString::fromStdString(item.icon);
    // Items without a description print "-".
    descriptions << QString::fromStdString(item.description.value_or("-"));
    keeps << (item.keep ? "1" : "0");
  }
  QCOMPARE(icons.join(' '),
           QStringLiteral("space_dashboard article folder view_timeline ballot storage adb construction"));
  QCOMPARE(descriptions.join(' '),
           QStringLiteral("- - - requestsDesc connectionsDesc resourcesDesc logsDesc -"));
  // Only the first item, the dashboard, has keep false.
  QCOMPARE(keeps.join(""), QStringLiteral("01111111"));

  // Mobile tools list: every destination carrying "more".
  QStringList more;
  // The logs page joins the "more" list only when openLogs is true.
  for (const auto& item : items)
    if (std::find(item.modes.begin(), item.modes.end(), NavigationItemMode::more) != item.modes.end())
      more << QString::fromUtf8(enumName(item.label).data(), qsizetype(enumName(item.label).size()));
  const QStringList expectedMore = openLogs ? QStringList{"requests", "connections", "resources", "logs"}
                                            : QStringList{"requests", "connections", "resources"};
  QCOMPARE(more, expectedMore);
}

namespace {
QWidget* dashboardView() {
  return nullptr;
}
}  // namespace

void LogNavigationTest::navigationBuilders() {
  // navigation() is shared, so this relies on no earlier test having set a builder, and setBuilder
  // changes it for the rest of the run.
  QVERIFY(navigation().getItems(true, true)[0].builder == nullptr);
  navigation().setBuilder(PageLabel::dashboard, &dashboardView);
  const auto items = navigation().getItems(true, true);
  QVERIFY(items[0].builder == &dashboardView);
  // Only the dashboard item gets the builder; the next item stays null.
  QVERIFY(items[1].builder == nullptr);
}

QTEST_GUILESS_MAIN(LogNavigationTest)
#include "tst_common_log_navigation.moc"
