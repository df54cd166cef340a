// The stored theme record read into theme settings, and the default record's scheme.

#include <QTest>

#include "theme/theme_props.h"

using namespace velmora::theme;

class ThemePropsTest : public QObject {
  Q_OBJECT

 private slots:
  // The stored colour is a 64-bit integer, and the rows show that only its low 32 bits count.
  // 4292395203 is 0xFFD8C0C3 as an unsigned number, and -2572093 is the same bits read as signed
  // 32-bit (4292395203 − 2³²). 0x1FF795548 loses its 33rd bit and becomes 0xFF795548.
  void primaryColor_data() {
    QTest::addColumn<std::optional<qint64>>("stored");
    QTest::addColumn<std::optional<unsigned>>("seed");
    QTest::newRow("none") << std::optional<qint64>() << std::optional<unsigned>();
    QTest::newRow("decimal ARGB") << std::optional<qint64>(4292395203)
                                  << std::optional<unsigned>(0xFFD8C0C3u);
    QTest::newRow("signed 32-bit form")
        << std::optional<qint64>(-2572093) << std::optional<unsigned>(0xFFD8C0C3u);
    QTest::newRow("beyond 32 bits") << std::optional<qint64>(0x1FF795548ll)
                                    << std::optional<unsigned>(0xFF795548u);
  }

  void primaryColor() {
    QFETCH(std::optional<qint64>, stored);
    QFETCH(std::optional<unsigned>, seed);
    ::ThemeProps props;
    if (stored) props.primaryColor = std::int64_t(*stored);
    const ThemeSettings s = settingsFrom(props);
    QCOMPARE(s.primaryColor.has_value(), seed.has_value());
    if (seed) QCOMPARE(*s.primaryColor, *seed);
  }

  void enumerations() {
    // For each variant of the stored enumeration, the mapped theme variant's name must equal that
    // entry's wire name, so the two name tables cannot drift apart.
    for (const ::DynamicSchemeVariant v : enumValues<::DynamicSchemeVariant>())
      QCOMPARE(variantName(variantFrom(v)), EnumInfo<::DynamicSchemeVariant>::kEntries[enumIndex(v)].wire);
    QCOMPARE(modeFrom(::ThemeMode::system), velmora::theme::ThemeMode::system);
    QCOMPARE(modeFrom(::ThemeMode::light), velmora::theme::ThemeMode::light);
    QCOMPARE(modeFrom(::ThemeMode::dark), velmora::theme::ThemeMode::dark);
  }

  // platformBrightness must follow the platform appearance's dark flag, in both directions, on the
  // same Theme.
  void brightness() {
    Theme theme;
    velmora::platform::AppearanceState state;
    state.dark = true;
    theme.setPlatformAppearance(state);
    QCOMPARE(platformBrightness(theme), ::Brightness::dark);
    state.dark = false;
    theme.setPlatformAppearance(state);
    QCOMPARE(platformBrightness(theme), ::Brightness::light);
  }

  void defaultRecord() {
    const ThemeSettings s = settingsFrom(defaultThemeProps());
    QCOMPARE(s.primaryColor, std::optional<Argb>(0xFFD8C0C3u));
    QCOMPARE(s.schemeVariant, SchemeVariant::content);
    QCOMPARE(s.themeMode, velmora::theme::ThemeMode::dark);
    QVERIFY(!s.pureBlack);
    QVERIFY(!s.textScaleEnabled);
    QCOMPARE(s.textScale, 1.0);
    ::ThemeProps props;
    props.textScale.enable = true;
    props.textScale.scale = 1.3;
    props.pureBlack = true;
    const ThemeSettings t = settingsFrom(props);
    QVERIFY(t.textScaleEnabled);
    QCOMPARE(t.textScale, 1.3);
    QVERIFY(t.pureBlack);
  }
};

QTEST_GUILESS_MAIN(ThemePropsTest)
#include "tst_theme_props.moc"
