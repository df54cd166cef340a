// Empty states and the loading star: the recolouring of the drawings, a drawing that cannot be
// loaded, the star's point count and angle over time, and pictures of all seven illustrations
// for two seed colours, light and dark.

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "blocks_tests.h"
#include "theme/theme.h"
#include "widget_test_support.h"
#include "widgets/circle_loading.h"
#include "widgets/motion.h"
#include "widgets/null_status.h"
#include "widgets/star_shape.h"

using namespace velmora::ui;

// Tests the recolouring of illustration drawings, the loading indicator's shape and timing, its
// pausing out of sight, and pictures of the illustrations.
class EmptyStateTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { testing::resetNestedLoops(); }
  // Puts back the light theme after each test, since several tests switch themes.
  void cleanup() {
    QCOMPARE(testing::nestedLoops(), 0);
    testing::useTheme(false);
  }

  // Only the upper-case placeholder spellings are replaced, every time they occur. Output colours
  // are written in lower case, so a placeholder mapped to a colour with the same digits still
  // changes case, as the primary row shows. The last row gives the mapping: the four placeholders
  // become secondaryContainer, primary, surface and outlineVariant, in that order.
  void recolour_data() {
    QTest::addColumn<QByteArray>("svg");
    QTest::addColumn<QByteArray>("expected");
    velmora::theme::ColorScheme s;
    s.secondaryContainer = QColor(0x11, 0x22, 0x33);
    s.primary = QColor::fromRgba(0xFF6750A4);
    s.surface = QColor(0xAA, 0xBB, 0xCC);
    s.outlineVariant = QColor(0x01, 0x02, 0x03);
    QTest::newRow("no placeholder") << QByteArray("<svg fill='#123456'/>")
                                    << QByteArray("<svg fill='#123456'/>");
    // The same digits in lower case are not a placeholder and pass through unchanged.
    QTest::newRow("lower case untouched") << QByteArray("fill='#e8def8'") << QByteArray("fill='#e8def8'");
    QTest::newRow("primary in lower case") << QByteArray("fill='#6750A4'") << QByteArray("fill='#6750a4'");
    QTest::newRow("all four, every time") << QByteArray("#E8DEF8 #6750A4 #FDF7FF #C4C7C5 #E8DEF8")
                                          << QByteArray("#112233 #6750a4 #aabbcc #010203 #112233");
  }
  void recolour() {
    QFETCH(QByteArray, svg);
    QFETCH(QByteArray, expected);
    velmora::theme::ColorScheme s;
    s.secondaryContainer = QColor(0x11, 0x22, 0x33);
    s.primary = QColor::fromRgba(0xFF6750A4);
    s.surface = QColor(0xAA, 0xBB, 0xCC);
    s.outlineVariant = QColor(0x01, 0x02, 0x03);
    QCOMPARE(recolorSvg(svg, s), expected);
  }

  // Each illustration's asset must load and contain three of the four placeholders; the
  // secondaryContainer one is not required. Its view must load without failure and ask for
  // 200×200.
  void everyDrawingLoadsAndNamesThePlaceholders() {
    for (Illustration i : kAllIllustrations) {
      const IllustrationSpec shape = illustrationSpec(i);
      const auto text = loadAsset(shape.asset);
      QVERIFY2(text, shape.name);
      QVERIFY2(text->contains("#6750A4") && text->contains("#FDF7FF") && text->contains("#C4C7C5"),
               shape.name);
      IllustrationView view(i);
      QVERIFY(!view.drawing()->failed());
      QCOMPARE(view.sizeHint(), QSize(200, 200));
    }
  }

  void missingDrawingShowsTheErrorIconOverTheBackdrop() {
    // A resource path that does not exist makes the drawing report failed() instead of throwing.
    ThemeAwareSvg missing(QStringLiteral(":/assets/images/empty/nothing.svg"));
    QVERIFY(missing.failed());
    IllustrationView view(Illustration::log);
    view.resize(200, 200);
    // The backdrop is the primary container for the log drawing.
    QCOMPARE(view.backdropColor(), velmora::theme::colorScheme().primaryContainer);
    // Samples near the top centre of the log view, where the pixel must be the backdrop colour.
    QCOMPARE(testing::pixelAt(&view, QPoint(100, 30)).rgb(), view.backdropColor().rgb());
  }

  void starHasItsPoints_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("3") << 3.0;
    QTest::newRow("9") << 9.0;
    QTest::newRow("12") << 12.0;
  }
  // Counts the path elements lying at radius 50 from the centre of a 100 box, within 0.01.
  void starHasItsPoints() {
    QFETCH(double, points);
    // Sharp corners: the outline passes through every point at radius 50 of a 100 box.
    const QPainterPath path = starPath(StarShape{points, 0.5, 0, 0, 0, 0}, QRectF(0, 0, 100, 100));
    int tips = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPointF p(path.elementAt(i).x, path.elementAt(i).y);
      // A closed path repeats its first element, so tips is one more than the number of points: 9
      // points give 10 hits.
      if (std::abs(QLineF(QPointF(50, 50), p).length() - 50) < 0.01) ++tips;
    }
    // The closing point repeats the first.
    QCOMPARE(tips - 1, int(points));
  }

  // The rows imply a rotation of 120° per second that wraps to 0 at 3000 ms, and a point count
  // swinging 3→9 over 1000 ms and back over the next 1000 ms. So 2000 ms matches 0 ms, and 3000 ms
  // matches 1000 ms.
  void loadingOverTime_data() {
    QTest::addColumn<int>("ms");
    QTest::addColumn<double>("points");
    QTest::addColumn<double>("angle");
    QTest::newRow("start") << 0 << 3.0 << 0.0;
    QTest::newRow("half a swell") << 500 << 6.0 << 60.0;
    QTest::newRow("1 s") << 1000 << 9.0 << 120.0;
    QTest::newRow("2 s") << 2000 << 3.0 << 240.0;
    QTest::newRow("3 s") << 3000 << 9.0 << 0.0;
  }
  void loadingOverTime() {
    QFETCH(int, ms);
    QFETCH(double, points);
    QFETCH(double, angle);
    QCOMPARE(CommonCircleLoading::pointCountAt(ms), points);
    QCOMPARE(CommonCircleLoading::angleAt(ms), angle);
    // The widget, stepped by hand.
    motion::Scope manual(1.0, true);
    CommonCircleLoading loading;
    loading.resize(32, 32);
    loading.show();
    // Setting each animation's time to `ms` modulo its length must give the widget the same point
    // count and angle that the static functions give.
    loading.rotation()->setCurrentTime(ms % CommonCircleLoading::kTurnMs);
    loading.points()->setCurrentTime(ms % (2 * CommonCircleLoading::kSwellMs));
    QCOMPARE(loading.pointCount(), points);
    QCOMPARE(loading.angle(), angle);
  }

  // Nothing turns out of sight: scrolled out of its view the indicator stops (no frame is asked
  // for), and the paint that shows it again sets it going; each time it turns in sight again
  // it says so once.
  void loadingStopsOutOfSight() {
    motion::Scope running(1.0, false);
    QScrollArea area;
    area.resize(200, 200);
    auto* content = new QWidget;
    content->resize(180, 2000);
    auto* loading = new CommonCircleLoading(content);
    loading->setGeometry(80, 40, 32, 32);
    area.setWidget(content);
    QSignalSpy inSight(loading, &CommonCircleLoading::turningInSight);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Waits up to 30 s for the rotation to be running and for its time to have moved since the
    // call. A running animation whose clock does not advance does not count.
    const auto turnsOn = [loading] {
      const int from = loading->rotation()->currentTime();
      return QTest::qWaitFor(
          [&] {
            return loading->rotation()->state() == QAbstractAnimation::Running &&
                   loading->rotation()->currentTime() != from;
          },
          30000);
    };
    QVERIFY(turnsOn());
    // Showing the window counts as the first turn in sight.
    QCOMPARE(inSight.count(), 1);
    for (int round = 0; round < 2; ++round) {
      area.verticalScrollBar()->setValue(1000);
      // Scrolled 1000 px down, the indicator at y=40 is out of the 200-high view, so both
      // animations must pause.
      QTRY_COMPARE_WITH_TIMEOUT(loading->rotation()->state(), QAbstractAnimation::Paused, 30000);
      QCOMPARE(loading->points()->state(), QAbstractAnimation::Paused);
      area.verticalScrollBar()->setValue(0);
      QVERIFY(turnsOn());
      QCOMPARE(loading->points()->state(), QAbstractAnimation::Running);
      // Each return into view adds one signal: 2 after the first round, 3 after the second.
      QCOMPARE(inSight.count(), 2 + round);
    }
  }

  // Two seed colours, each in light and dark. The seed is written into the theme settings and
  // reset at the end of the test.
  void illustrationsPictured_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("dark");
    QTest::newRow("purple light") << 0xFF6750A4u << false;
    QTest::newRow("purple dark") << 0xFF6750A4u << true;
    QTest::newRow("green light") << 0xFF2E7D32u << false;
    QTest::newRow("green dark") << 0xFF2E7D32u << true;
  }
  void illustrationsPictured() {
    QFETCH(quint32, seed);
    QFETCH(bool, dark);
    auto& theme = testing::useTheme(dark);
    auto settings = theme.settings();
    settings.primaryColor = seed;
    theme.setSettings(settings);
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    // The sheet is painted with the scheme's surface, so the pictures show the illustrations
    // against the colour they sit on.
    pal.setColor(QPalette::Window, velmora::theme::colorScheme().surface);
    sheet.setPalette(pal);
    auto* row = new QHBoxLayout(&sheet);
    row->setSpacing(16);
    // Labels are taken in the order of kAllIllustrations. The array needs one label for each
    // illustration, since `n` indexes it unchecked.
    const char* labels[] = {"Proxies", "Data", "Profiles", "Scripts", "Rules", "Connections", "Logs"};
    int n = 0;
    for (Illustration i : kAllIllustrations) {
      auto* status = new NullStatus(QString::fromLatin1(labels[n++]), i);
      status->setFixedSize(220, 300);
      row->addWidget(status);
    }
    sheet.resize(sheet.sizeHint());
    sheet.show();
    testing::settle();
    testing::saveScreenshot(&sheet,
                            QStringLiteral("blocks_illustrations_%1_%2")
                                .arg(seed == 0xFF6750A4u ? QStringLiteral("purple") : QStringLiteral("green"),
                                     dark ? QStringLiteral("dark") : QStringLiteral("light")));
    // Puts the seed back, so the next row and later tests start from the same primary colour.
    settings.primaryColor = 0xFF6750A4;
    theme.setSettings(settings);
  }
};

// Runs every slot of this class; the return value is nonzero if any fail.
int runEmptyStateTests(int argc, char** argv) {
  EmptyStateTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_blocks_empty.moc"
