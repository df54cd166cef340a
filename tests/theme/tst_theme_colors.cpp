// Colour science against reference vectors: every role of ten seeds × nine variants × light
// and dark, HCT descriptions, tonal palettes and solver edge cases; round trips; pure black.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "theme/color_scheme.h"
#include "theme/dynamic_scheme.h"
#include "theme/hct.h"
#include "theme/temperature.h"

using namespace velmora::theme;

namespace {

// The vector file is read and parsed only on the first call, inside a static initialiser, and
// every data function then shares that one object. A file that cannot be opened ends the whole run
// through qFatal instead of failing a single row, because no test here can go on without it. Text
// that opens but is not a JSON object gives an empty object, so the data functions see no rows.
QJsonObject vectors() {
  static const QJsonObject root = [] {
    // VELMORA_THEME_VECTORS must expand to a string literal, since QStringLiteral only accepts
    // one.
    QFile f(QStringLiteral(VELMORA_THEME_VECTORS));
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot open the vector file %s", qPrintable(f.fileName()));
    return QJsonDocument::fromJson(f.readAll()).object();
  }();
  return root;
}

// Takes "#AARRGGBB" text: mid(1) drops the first character and base-16 toUInt reads the rest, so
// "#FF6750A4" gives 0xFF6750A4. The '#' check runs after parsing, which means text with another
// first character is still rejected. Empty digits, non-hex digits or more than 32 bits leave ok
// false, and any of these aborts the run rather than yielding a wrong colour.
Argb parseArgb(const QString& text) {
  bool ok = false;
  const Argb v = text.mid(1).toUInt(&ok, 16);
  if (!ok || !text.startsWith(QLatin1Char('#'))) qFatal("bad colour text %s", qPrintable(text));
  return v;
}

// Always gives '#' and eight zero-padded upper-case digits, so 0xFF0000FF prints as "#FF0000FF".
// That matches the vector file's spelling exactly, which lets plain string comparison and failure
// messages work on the same text.
QString hex(Argb v) {
  return QStringLiteral("#%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// The reference names inverseOnSurface "onInverseSurface".
QString referenceRoleName(Role role) {
  return role == Role::inverseOnSurface ? QStringLiteral("onInverseSurface")
                                        : QString::fromLatin1(roleName(role));
}

}  // namespace

class ThemeColorsTest : public QObject {
  Q_OBJECT

 private slots:
  // Gives one row per reference scheme. The 180 is ten seeds × nine variants × two brightnesses. A
  // QCOMPARE failure inside a data function stops data collection, so a short or padded vector
  // file fails at this point rather than quietly testing fewer schemes.
  void schemes_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QJsonObject>("expected");
    const QJsonArray schemes = vectors().value(QStringLiteral("schemes")).toArray();
    QCOMPARE(schemes.size(), 180);
    for (const auto& v : schemes) {
      const QJsonObject e = v.toObject();
      const QString seed = e.value(QStringLiteral("seed")).toString();
      const QString variant = e.value(QStringLiteral("variant")).toString();
      const bool dark = e.value(QStringLiteral("is_dark")).toBool();
      QTest::addRow("%s %s %s", qPrintable(seed), qPrintable(variant), dark ? "dark" : "light")
          << seed << variant << dark << e.value(QStringLiteral("colors")).toObject();
    }
  }

  // All roles are checked before the test fails, and the mismatches are collected as "name
  // actual≠expected". One failing row therefore names every wrong role at once instead of only the
  // first.
  void schemes() {
    QFETCH(QString, seed);
    QFETCH(QString, variant);
    QFETCH(bool, dark);
    QFETCH(QJsonObject, expected);
    const auto v = variantFromName(variant.toStdString());
    // The variant text comes from the vector file, so it must be spelled exactly as
    // variantFromName expects; an unknown name fails here before it is dereferenced.
    QVERIFY(v);
    const RoleColors colors = resolveRoles(DynamicScheme::make(parseArgb(seed), *v, dark));
    // The equal size, together with the contains check for each role, means the reference holds
    // every role and nothing else.
    QCOMPARE(expected.size(), kRoleCount);
    QStringList wrong;
    for (int i = 0; i < kRoleCount; ++i) {
      const QString name = referenceRoleName(Role(i));
      QVERIFY2(expected.contains(name), qPrintable(name));
      const Argb want = parseArgb(expected.value(name).toString());
      if (colors[std::size_t(i)] != want)
        wrong << QStringLiteral("%1 %2≠%3").arg(name, hex(colors[std::size_t(i)]), hex(want));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    // The QColor form carries the same values.
    const ColorScheme scheme = ColorScheme::generate(parseArgb(seed), *v, dark);
    QCOMPARE(scheme.dark, dark);
    QCOMPARE(scheme.primary.rgba(), colors[std::size_t(Role::primary)]);
    QCOMPARE(scheme.surfaceTint.rgba(), colors[std::size_t(Role::surfaceTint)]);
  }

  void hctOfColors_data() {
    QTest::addColumn<QString>("argb");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");
    for (const auto& v : vectors().value(QStringLiteral("hct")).toArray()) {
      const QJsonObject e = v.toObject();
      const QString argb = e.value(QStringLiteral("argb")).toString();
      QTest::newRow(qPrintable(argb))
          << argb << e.value(QStringLiteral("hue")).toDouble() << e.value(QStringLiteral("chroma")).toDouble()
          << e.value(QStringLiteral("tone")).toDouble();
    }
  }

  // The tolerance of 0.002 covers the reference's three-decimal rounding (up to 0.0005) plus
  // floating-point slack. The message prints five decimals, so a near miss shows how far off it
  // is.
  void hctOfColors() {
    QFETCH(QString, argb);
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);
    const Hct h = Hct::fromArgb(parseArgb(argb));
    // The reference rounds to three decimals.
    QVERIFY2(std::abs(h.hue() - hue) < 0.002, qPrintable(QString::number(h.hue(), 'f', 5)));
    QVERIFY2(std::abs(h.chroma() - chroma) < 0.002, qPrintable(QString::number(h.chroma(), 'f', 5)));
    QVERIFY2(std::abs(h.tone() - tone) < 0.002, qPrintable(QString::number(h.tone(), 'f', 5)));
  }

  void primaryPalettes_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<QJsonObject>("tones");
    for (const auto& v : vectors().value(QStringLiteral("tonal_palette")).toArray()) {
      const QJsonObject e = v.toObject();
      const QString seed = e.value(QStringLiteral("seed")).toString();
      const QString variant = e.value(QStringLiteral("variant")).toString();
      QTest::addRow("%s %s", qPrintable(seed), qPrintable(variant))
          << seed << variant << e.value(QStringLiteral("hue")).toDouble()
          << e.value(QStringLiteral("chroma")).toDouble() << e.value(QStringLiteral("tones")).toObject();
    }
  }

  // Palettes are taken from the light scheme of each seed and variant. The 13 tone keys are
  // numbers stored as JSON object keys (strings) and are converted back to doubles before the
  // lookup. Comparing hex text makes a mismatch print as two readable colours.
  void primaryPalettes() {
    QFETCH(QString, seed);
    QFETCH(QString, variant);
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(QJsonObject, tones);
    const DynamicScheme scheme =
        DynamicScheme::make(parseArgb(seed), *variantFromName(variant.toStdString()), false);
    // Unlike schemes(), a bad variant name here is dereferenced without a check.
    QVERIFY(std::abs(scheme.primary.hue() - hue) < 0.002);
    QVERIFY(std::abs(scheme.primary.chroma() - chroma) < 0.002);
    QCOMPARE(tones.size(), 13);
    for (auto it = tones.begin(); it != tones.end(); ++it)
      QCOMPARE(hex(scheme.primary.tone(it.key().toDouble())), it.value().toString());
  }

  void solverEdges_data() {
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");
    QTest::addColumn<QString>("argb");
    for (const auto& v : vectors().value(QStringLiteral("hct_solver")).toArray()) {
      const QJsonObject e = v.toObject();
      const double h = e.value(QStringLiteral("hue")).toDouble();
      const double c = e.value(QStringLiteral("chroma")).toDouble();
      const double t = e.value(QStringLiteral("tone")).toDouble();
      // %g keeps row names short, so hue 282.5 prints as "h282.5" and not with trailing zeros.
      QTest::addRow("h%g c%g t%g", h, c, t) << h << c << t << e.value(QStringLiteral("argb")).toString();
    }
  }

  void solverEdges() {
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);
    QFETCH(QString, argb);
    // Exact text equality: the solver must produce the very 8-bit colour the reference gives for
    // these edge inputs.
    QCOMPARE(hex(solveHct(hue, chroma, tone)), argb);
  }

  // Every colour of a lattice through the sRGB cube survives the trip to HCT and back.
  void hctRoundTrip_data() {
    QTest::addColumn<int>("red");
    // Red runs 0, 51, …, 255, which gives six rows. Splitting the cube by red keeps each failure
    // message to one slice.
    for (int r = 0; r <= 255; r += 51) QTest::addRow("red %d", r) << r;
  }

  void hctRoundTrip() {
    QFETCH(int, red);
    QStringList wrong;
    // Green and blue step by 15 from 0 to 255 (18 values each), so each row checks 324 colours and
    // the six rows check 1944.
    for (int g = 0; g <= 255; g += 15) {
      for (int b = 0; b <= 255; b += 15) {
        const Argb argb = color::fromRgb(red, g, b);
        const Hct h = Hct::fromArgb(argb);
        // The rebuild uses only the three HCT components and must match bit for bit. Any rounding
        // drift that moves one channel by one step is listed as "before→after".
        const Argb back = Hct::from(h.hue(), h.chroma(), h.tone()).argb();
        if (back != argb) wrong << hex(argb) + QStringLiteral("→") + hex(back);
      }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
  }

  // Requests beyond the gamut keep hue and tone and give up chroma.
  void outOfGamutKeepsHueAndTone_data() {
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("tone");
    QTest::newRow("yellow dark") << 100.0 << 30.0;
    QTest::newRow("blue light") << 280.0 << 90.0;
    QTest::newRow("red mid") << 27.0 << 50.0;
    QTest::newRow("cyan") << 200.0 << 70.0;
  }

  void outOfGamutKeepsHueAndTone() {
    QFETCH(double, hue);
    QFETCH(double, tone);
    // A chroma of 300 is asked for on purpose as an out-of-gamut request. Tone may move by less
    // than 0.5 and hue by less than 2 degrees, and chroma has to come down.
    const Hct h = Hct::from(hue, 300.0, tone);
    QVERIFY2(std::abs(h.tone() - tone) < 0.5, qPrintable(QString::number(h.tone())));
    // differenceDegrees measures the difference around the hue circle, so hues 359 and 1 count as
    // 2 degrees apart, not 358.
    QVERIFY2(color::differenceDegrees(h.hue(), hue) < 2.0, qPrintable(QString::number(h.hue())));
    QVERIFY(h.chroma() < 300.0);
  }

  // The whole-circle solver gives exactly what the single solver gives, hue by hue.
  void hueCircleMatchesSolver_data() {
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");
    QTest::newRow("grey") << 0.0 << 50.0;
    QTest::newRow("black") << 40.0 << 0.0;
    QTest::newRow("white") << 40.0 << 100.0;
    QTest::newRow("mild") << 16.0 << 40.0;
    QTest::newRow("seed purple") << 47.857 << 40.083;
    QTest::newRow("seed blue") << 87.231 << 32.303;
    QTest::newRow("seed red") << 113.358 << 53.233;
    QTest::newRow("beyond gamut, light") << 150.0 << 90.0;
    QTest::newRow("beyond gamut, dark") << 150.0 << 5.0;
    QTest::newRow("near the top") << 30.0 << 99.99;
  }

  // solveHueCircle is indexed by whole hue from 0 to 360 inclusive (361 entries), and every entry
  // is compared with the single solver at the same hue. The rows cover grey, black, white, real
  // seeds, out-of-gamut requests and a tone just below the top.
  void hueCircleMatchesSolver() {
    QFETCH(double, chroma);
    QFETCH(double, tone);
    const auto circle = solveHueCircle(chroma, tone);
    for (int hue = 0; hue <= 360; ++hue)
      QCOMPARE(hex(circle[std::size_t(hue)]), hex(solveHct(hue, chroma, tone)));
  }

  void dislikedColoursAreLifted_data() {
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");
    QTest::addColumn<bool>("disliked");
    // The three non-disliked rows each change one value of the disliked first row: tone up to 70,
    // chroma down to 10, or hue moved to 200.
    QTest::newRow("dark yellow-green") << 100.0 << 40.0 << 40.0 << true;
    QTest::newRow("light enough") << 100.0 << 40.0 << 70.0 << false;
    QTest::newRow("too grey") << 100.0 << 10.0 << 40.0 << false;
    QTest::newRow("other hue") << 200.0 << 40.0 << 40.0 << false;
  }

  void dislikedColoursAreLifted() {
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);
    QFETCH(bool, disliked);
    const Hct h = Hct::from(hue, chroma, tone);
    QCOMPARE(isDisliked(h), disliked);
    // A disliked colour must come back with its tone rounded to 70, and any other colour must come
    // back equal to the input.
    const Hct fixed = fixIfDisliked(h);
    if (disliked)
      QCOMPARE(std::round(fixed.tone()), 70.0);
    else
      QCOMPARE(fixed, h);
  }

  void pureBlack_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("seed");
    QTest::newRow("off") << false << QStringLiteral("#FF6750A4");
    QTest::newRow("on purple") << true << QStringLiteral("#FF6750A4");
    QTest::newRow("on accent") << true << QStringLiteral("#FFD8C0C3");
    QTest::newRow("on grey") << true << QStringLiteral("#FF808080");
  }

  // Works on the dark content scheme. With "off", toPureBlack must return the scheme unchanged.
  // With "on", only surface and surfaceContainer may change, and the loop at the end checks every
  // other role.
  void pureBlack() {
    QFETCH(bool, on);
    QFETCH(QString, seed);
    const ColorScheme dark = ColorScheme::generate(parseArgb(seed), SchemeVariant::content, true);
    const ColorScheme black = dark.toPureBlack(on);
    if (!on) {
      QCOMPARE(black, dark);
      return;
    }
    QCOMPARE(black.surface, QColor(0, 0, 0));
    // The surface container keeps its hue and saturation and loses 5 % lightness.
    const QColor before = dark.surfaceContainer.toHsl();
    const QColor after = black.surfaceContainer.toHsl();
    // The tolerance 0.005 is a little above one 8-bit lightness step (1/255 ≈ 0.0039). Saturation
    // gets 0.02 because rounding a darker colour to 8 bits moves HSL saturation more than
    // lightness.
    QVERIFY(std::abs(after.lightnessF() - (before.lightnessF() - 0.05f)) < 0.005f);
    QVERIFY(std::abs(after.hslSaturationF() - before.hslSaturationF()) < 0.02f);
    for (int i = 0; i < kRoleCount; ++i) {
      const Role role = Role(i);
      if (role != Role::surface && role != Role::surfaceContainer) QCOMPARE(black.get(role), dark.get(role));
    }
  }

  // The table treats the amount as percentage points taken off HSL lightness. Zero or negative
  // leaves the colour as it is, and anything above 100 gives black. Lightness 0.05 less 10 points
  // clamps to 0, which is black. White's lightness 1.0 less 50 points is 0.5, about 127.5, which
  // becomes grey 128.
  void darkenTable_data() {
    QTest::addColumn<QColor>("input");
    QTest::addColumn<int>("amount");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("zero keeps") << QColor(0x33, 0x66, 0x99) << 0 << QColor(0x33, 0x66, 0x99);
    QTest::newRow("negative keeps") << QColor(0x33, 0x66, 0x99) << -3 << QColor(0x33, 0x66, 0x99);
    QTest::newRow("above 100 is black") << QColor(0x33, 0x66, 0x99) << 101 << QColor(0, 0, 0);
    QTest::newRow("clamped at zero") << QColor::fromHslF(0.5f, 0.5f, 0.05f) << 10 << QColor(0, 0, 0);
    QTest::newRow("white by 50") << QColor(255, 255, 255) << 50 << QColor(128, 128, 128);
  }

  void darkenTable() {
    QFETCH(QColor, input);
    QFETCH(int, amount);
    QFETCH(QColor, expected);
    const QColor out = darken(input, amount);
    // One step of slack per channel absorbs HSL→RGB rounding, for example 127 against 128 for the
    // half-lightness white.
    QVERIFY2(std::abs(out.red() - expected.red()) <= 1 && std::abs(out.green() - expected.green()) <= 1 &&
                 std::abs(out.blue() - expected.blue()) <= 1,
             qPrintable(out.name()));
  }

  // Text on its background reads at 4.5:1 or better, for seeds all over the colour space.
  void textContrast_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("dark");
    // The variant goes into the row as an int and is cast back to SchemeVariant in the test.
    for (const SchemeVariant v : kSchemeVariants)
      for (const bool dark : {false, true})
        QTest::addRow("%s %s", variantName(v).data(), dark ? "dark" : "light") << int(v) << dark;
  }

  void textContrast() {
    QFETCH(int, variant);
    QFETCH(bool, dark);
    static constexpr std::pair<Role, Role> pairs[] = {
        {Role::onPrimary, Role::primary},
        {Role::onPrimaryContainer, Role::primaryContainer},
        {Role::onSecondary, Role::secondary},
        {Role::onSecondaryContainer, Role::secondaryContainer},
        {Role::onTertiary, Role::tertiary},
        {Role::onTertiaryContainer, Role::tertiaryContainer},
        {Role::onError, Role::error},
        {Role::onErrorContainer, Role::errorContainer},
        {Role::onSurface, Role::surface},
        {Role::onSurface, Role::surfaceContainerHighest},
        {Role::onSurfaceVariant, Role::surfaceContainerHighest},
        {Role::inverseOnSurface, Role::inverseSurface},
    };
    // Relative luminance Y is taken from L*. (a + 5) / (b + 5) is the usual contrast ratio with Y
    // on a 0–100 scale: white 100 on black 0 gives 105 / 5 = 21, and 4.5 is the pass mark.
    auto luminance = [](Argb c) { return color::yFromLstar(color::lstarFromArgb(c)); };
    QStringList wrong;
    for (int i = 0; i < 64; ++i) {
      // Multiplying the index by a fixed odd constant wraps at 32 bits, and the shift by 8 keeps
      // the top 24 bits as RGB. This spreads the 64 seeds over the colour space, and the high byte
      // is then forced opaque; index 0 gives opaque black.
      const Argb seed = 0xff000000u | ((std::uint32_t(i) * 2654435761u) >> 8);
      const RoleColors r = resolveRoles(DynamicScheme::make(seed, SchemeVariant(variant), dark));
      for (const auto& [fg, bg] : pairs) {
        double a = luminance(r[std::size_t(fg)]), b = luminance(r[std::size_t(bg)]);
        // The lighter of the two goes on top, so the ratio does not depend on which role is the
        // text.
        if (a < b) std::swap(a, b);
        if ((a + 5) / (b + 5) < 4.5)
          wrong << QStringLiteral("%1 %2/%3")
                       .arg(hex(seed), QString::fromLatin1(roleName(fg)), QString::fromLatin1(roleName(bg)));
      }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
  }

  // Every one of the nine variants must survive name → variant → name. The capitalised "TonalSpot"
  // and the empty string must both give no variant, so the lookup takes only exact names.
  void variantNames() {
    QCOMPARE(int(kSchemeVariants.size()), 9);
    for (const SchemeVariant v : kSchemeVariants)
      QCOMPARE(variantFromName(variantName(v)), std::optional<SchemeVariant>(v));
    QCOMPARE(variantFromName("TonalSpot"), std::nullopt);
    QCOMPARE(variantFromName(""), std::nullopt);
  }
};

// There are no widgets in this file, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(ThemeColorsTest)
#include "tst_theme_colors.moc"
