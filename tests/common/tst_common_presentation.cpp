// Number, colour, size, text-style and age helpers, and cached text heights.
#include "common/presentation.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QtTest>
#include <vector>

#include "base/num.h"

// QTest runs each private slot as one test function; a slot ending in _data fills the rows that
// the slot of the same name then reads with QFETCH, once per row.
class PresentationTest : public QObject {
  Q_OBJECT

 private slots:
  void fixedText_data();
  void fixedText();
  void trafficText_data();
  void trafficText();
  void alphas();
  void hexText();
  void blend();
  void themeColoursAreCached();
  void sizes();
  void ages_data();
  void ages();
  void agesLastUntilTheyChange();
  void textStyles();
  void measureCachesHeights();
};

// The rows show fixed() keeping at most one decimal and dropping a trailing ".0": 10.04 rounds to
// 10.0 and prints as "10", and 1023.96 rounds up to "1024". 2.25 is exact in binary, so its tie
// goes away from zero for both signs. 0.15 is held as slightly less than 0.15, so it rounds down
// to "0.1".
void PresentationTest::fixedText_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("expected");
  QTest::newRow("1.5") << 1.5 << "1.5";
  QTest::newRow("1.0") << 1.0 << "1";
  QTest::newRow("10.04") << 10.04 << "10";
  QTest::newRow("1023.96") << 1023.96 << "1024";
  QTest::newRow("exact half away from zero") << 2.25 << "2.3";
  QTest::newRow("0.15 is stored below 0.15") << 0.15 << "0.1";
  QTest::newRow("0.04") << 0.04 << "0";
  QTest::newRow("-5") << -5.0 << "-5";
  QTest::newRow("-2.25") << -2.25 << "-2.3";
}

// fixed() returns a std::string, so it is converted before comparing with the QString column.
void PresentationTest::fixedText() {
  QFETCH(double, value);
  QFETCH(QString, expected);
  QCOMPARE(QString::fromStdString(fixed(value)), expected);
}

// The rows trace traffic() dividing by 1024 per unit step: 1023 stays in bytes, 1024 becomes
// "1KB", 1536 / 1024 = 1.5 gives "1.5KB", and 1048576 = 1024 * 1024 gives "1MB". TB is the last
// unit, so 2048 TB is not divided again. A negative value is never at least 1024, so it stays in
// bytes.
void PresentationTest::trafficText_data() {
  QTest::addColumn<double>("bytes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("0") << 0.0 << "0B";
  QTest::newRow("1023") << 1023.0 << "1023B";
  QTest::newRow("1024") << 1024.0 << "1KB";
  QTest::newRow("1536") << 1536.0 << "1.5KB";
  QTest::newRow("1 MB") << 1048576.0 << "1MB";
  QTest::newRow("2048 TB stays TB") << 2048.0 * 1099511627776.0 << "2048TB";
  QTest::newRow("negative not divided") << -2048.0 << "-2048B";
}

void PresentationTest::trafficText() {
  QFETCH(double, bytes);
  QFETCH(QString, shown);
  QCOMPARE(QString::fromStdString(traffic(bytes).show()), shown);
}

void PresentationTest::alphas() {
  const QColor c(10, 20, 30);
  const std::vector<std::pair<QColor (*)(const QColor&), int>> table{
      {opacity0, 0},   {opacity10, 15},  {opacity15, 38},  {opacity30, 77},
      {opacity38, 97}, {opacity50, 128}, {opacity60, 153}, {opacity80, 204}};
  for (const auto& [fn, alpha] : table) {
    const QColor out = fn(c);
    QCOMPARE(out.alpha(), alpha);
    QCOMPARE(out.rgb(), c.rgb());
  }
}

void PresentationTest::hexText() {
  // hex() writes upper-case #RRGGBB, so 255, 171 and 64 become FF, AB and 40. The second check
  // shows that an alpha of 128 is left out.
  QCOMPARE(hex(QColor(255, 171, 64)), QStringLiteral("#FFAB40"));
  QCOMPARE(hex(QColor(1, 2, 3, 128)), QStringLiteral("#010203"));
}

// blendDarken moves each channel toward black, or toward white when the flag is true, by the given
// fraction. Toward black at 0.3: 100 * 0.7 = 70, 150 * 0.7 = 105, 200 * 0.7 = 140. Toward white at
// 0.2: 100 + 155 * 0.2 = 131, 150 + 105 * 0.2 = 171, 200 + 55 * 0.2 = 211.
void PresentationTest::blend() {
  const QColor c(100, 150, 200);
  QCOMPARE(blendDarken(c, false, 0), c);
  QCOMPARE(blendDarken(c, false, 1), QColor(0, 0, 0));
  QCOMPARE(blendDarken(c, true, 1), QColor(255, 255, 255));
  QCOMPARE(blendDarken(c, false, 0.3), QColor(70, 105, 140));
  QCOMPARE(blendDarken(c, true, 0.2), QColor(131, 171, 211));
}

// The light theme's darken3PrimaryContainer equals the 0.3 darkening checked in blend(), and
// darken2SecondaryContainer is 50 * 0.8 = 40. The dark theme lightens black instead: 255 * 0.3 =
// 76.5, shown as 77.
void PresentationTest::themeColoursAreCached() {
  CommonTheme theme(false, QColor(100, 150, 200), QColor(50, 50, 50), 1.2);
  QCOMPARE(theme.darken3PrimaryContainer(), QColor(70, 105, 140));
  QCOMPARE(theme.darken2SecondaryContainer(), QColor(40, 40, 40));
  // Asking a second time must give the same colour as the first call.
  QCOMPARE(theme.darken3PrimaryContainer(), QColor(70, 105, 140));
  CommonTheme dark(true, QColor(0, 0, 0), QColor(0, 0, 0), 1.0);
  QCOMPARE(dark.darken3PrimaryContainer(), QColor(77, 77, 77));
}

// ap() moves a size by half the change in scale: 10 * (1 + 0.4 / 2) = 12 and 10 * (1 - 0.2 / 2) =
// 9. getWidgetHeight gives 0 for no rows, 80 for one and 176 for two. At scale 1.4, one row is 96,
// the same as ap(80, 1.4).
void PresentationTest::sizes() {
  QCOMPARE(ap(10, 1.0), 10.0);
  QCOMPARE(ap(10, 1.4), 12.0);
  QCOMPARE(ap(10, 0.8), 9.0);
  QCOMPARE(getWidgetHeight(0, 1.0), 0.0);
  QCOMPARE(getWidgetHeight(1, 1.0), 80.0);
  QCOMPARE(getWidgetHeight(2, 1.0), 176.0);
  QCOMPARE(getWidgetHeight(1, 1.4), 96.0);
  // Fixed at first use.
  QCOMPARE(baseInfoEdgeInsets(1.4), QMarginsF(19.2, 19.2, 19.2, 19.2));
  // The 1.0 call still gets the 19.2 worked out for scale 1.4. This check therefore holds only if
  // the 1.4 call is the first in the process.
  QCOMPARE(baseInfoEdgeInsets(1.0), QMarginsF(19.2, 19.2, 19.2, 19.2));
  // QMarginsF takes left, top, right and bottom in that order, so the header pads 16 on the left
  // and 24 above.
  QCOMPARE(listHeaderPadding(1.0), QMarginsF(16, 24, 8, 8));
  QCOMPARE(kHeaderHeight, 40.0);
}

// The rows pin each threshold from both sides with whole divisions. 365 days or more count years
// (800 / 365 = 2). 30 days or more count months (364 / 30 = 12, 359 / 30 = 11). Below that come
// days, then hours (61 minutes gives 1, a day less a second gives 23), then minutes. Under a
// minute, and any time in the future, gives "justNow" with a count of 0.
void PresentationTest::ages_data() {
  QTest::addColumn<qint64>("secondsAgo");
  QTest::addColumn<QString>("key");
  QTest::addColumn<qint64>("count");
  QTest::addColumn<QString>("text");  // English, the catalogue's default
  const qint64 day = 86400;
  QTest::newRow("364 days") << 364 * day << "monthsAgo" << qint64(12) << "12 months ago";
  QTest::newRow("365 days") << 365 * day << "yearsAgo" << qint64(1) << "1 year ago";
  QTest::newRow("800 days") << 800 * day << "yearsAgo" << qint64(2) << "2 years ago";
  QTest::newRow("30 days") << 30 * day << "monthsAgo" << qint64(1) << "1 month ago";
  QTest::newRow("29 days") << 29 * day << "daysAgo" << qint64(29) << "29 days ago";
  QTest::newRow("one day") << day << "daysAgo" << qint64(1) << "1 day ago";
  QTest::newRow("61 minutes") << qint64(61 * 60) << "hoursAgo" << qint64(1) << "1 hour ago";
  QTest::newRow("59 minutes") << qint64(59 * 60) << "minutesAgo" << qint64(59) << "59 minutes ago";
  QTest::newRow("59 seconds") << qint64(59) << "justNow" << qint64(0) << "Just now";
  QTest::newRow("in the future") << qint64(-3600) << "justNow" << qint64(0) << "Just now";
  QTest::newRow("359 days") << 359 * day << "monthsAgo" << qint64(11) << "11 months ago";
  QTest::newRow("a day less a second") << day - 1 << "hoursAgo" << qint64(23) << "23 hours ago";
  QTest::newRow("a minute") << qint64(60) << "minutesAgo" << qint64(1) << "1 minute ago";
}

void PresentationTest::ages() {
  QFETCH(qint64, secondsAgo);
  QFETCH(QString, key);
  QFETCH(qint64, count);
  // A fixed UTC instant keeps the rows independent of the wall clock; then is moved back from it
  // by secondsAgo in microseconds.
  const DateTime now = DateTime::fromUtcMicros(1714557600LL * 1000000);
  const DateTime then = DateTime::fromUtcMicros(now.micros - secondsAgo * 1000000);
  QFETCH(QString, text);
  QCOMPARE(lastUpdateTimeDesc(then, now), (TimeAgo{key, count}));
  QCOMPARE(ageText(lastUpdateTimeDesc(then, now)), text);
  // The same age lasts up to the instant given for it, and not a microsecond longer.
  const std::int64_t elapsed = secondsAgo * 1000000;
  // For the 59-second row, "justNow" must hold up to 59,999,999 microseconds and change at
  // 60,000,000, where the "a minute" row shows minutesAgo.
  const std::int64_t until = timeAgoLastsUntil(elapsed);
  QVERIFY(until > elapsed);
  QCOMPARE(timeAgo(until - 1), timeAgo(elapsed));
  QVERIFY(timeAgo(until) != timeAgo(elapsed));
}

void PresentationTest::agesLastUntilTheyChange() {
  // A time in the future, and ten years in growing steps that land on every kind of age; each
  // checks the edge where its own age ends.
  std::vector<std::int64_t> gone{-86400LL * 1000000, -1, 0};
  // Integer e * 9 / 8 alone would stay at 1 forever (1 * 9 / 8 = 1), so the added 7919 keeps small
  // values moving while large ones grow by about an eighth per step. The LL keeps the ten-year
  // bound, about 3.15e14 microseconds, in 64 bits.
  for (std::int64_t e = 1; e < 3650LL * 86400 * 1000000; e = e * 9 / 8 + 7919) gone.push_back(e);
  for (const std::int64_t elapsed : gone) {
    const std::int64_t until = timeAgoLastsUntil(elapsed);
    // Many points share one check, so the failing elapsed value is printed with it.
    QVERIFY2(until > elapsed && timeAgo(until - 1) == timeAgo(elapsed) && timeAgo(until) != timeAgo(elapsed),
             qPrintable(QString::number(elapsed)));
  }
}

void PresentationTest::textStyles() {
  QFont f(QStringLiteral("Roboto"));
  f.setPixelSize(14);
  // adjustSize adds to the pixel size: 14 + 2 = 16.
  QCOMPARE(adjustSize(f, 2).pixelSize(), 16);
  QCOMPARE(toSoftBold(f).weight(), QFont::Medium);
  QCOMPARE(toBold(f).weight(), QFont::Bold);
  QCOMPARE(toJetBrainsMono(f).families().first(), QStringLiteral("JetBrainsMono"));
  // Changing the family must keep the 14 px size.
  QCOMPARE(toJetBrainsMono(f).pixelSize(), 14);
  // An empty colour stays empty. toLight and toLighter set the same alphas as opacity80 and
  // opacity60, which are 204 and 153.
  QVERIFY(!toLight(std::nullopt).has_value());
  QCOMPARE(toLight(QColor(Qt::red))->alpha(), 204);
  QCOMPARE(toLighter(QColor(Qt::red))->alpha(), 153);
}

void PresentationTest::measureCachesHeights() {
  int asked = 0;
  // Each call bumps asked, so the test can tell a cached height from a fresh measurement.
  auto fontOf = [&](Measure::Style style) {
    ++asked;
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(style == Measure::Style::titleMedium ? 16 : 12);
    return f;
  };
  Measure normal(fontOf, 1.0);
  const double h = normal.bodySmallHeight();
  QVERIFY(h > 0);
  QCOMPARE(normal.bodySmallHeight(), h);
  // The second bodySmallHeight call did not ask for the font again, so its height came from the
  // instance's cache.
  QCOMPARE(asked, 1);
  QVERIFY(normal.titleMediumHeight() > h);
  QCOMPARE(asked, 2);
  Measure large(fontOf, 1.4);
  QVERIFY(large.bodySmallHeight() > h);  // a new instance starts empty and scales
  // Passing 2 must give a shorter height than the unbounded call for the same three lines. These
  // fontOf calls also bump asked, which is no longer checked.
  const QSizeF one =
      normal.computeTextSize(QStringLiteral("ab\ncd\nef"), fontOf(Measure::Style::bodySmall), 2);
  const QSizeF all = normal.computeTextSize(QStringLiteral("ab\ncd\nef"), fontOf(Measure::Style::bodySmall));
  QVERIFY(all.height() > one.height());
}

// QTEST_MAIN picks the application class from the Qt modules built in. Font metrics need at least
// a QGuiApplication.
QTEST_MAIN(PresentationTest)
#include "tst_common_presentation.moc"
