// The theme service on real offscreen widgets: appearance and seed choice, text scale, the
// application palette, in-place repaint on change, per-subtree schemes, fonts and icons; and
// the swatch sheets written as screenshots.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include "theme/color_scheme.h"
#include "theme/fonts.h"
#include "theme/icons.h"
#include "theme/palette.h"
#include "theme/theme.h"
#include "theme/typography.h"

using namespace velmora::theme;
using velmora::platform::AppearanceState;

// QTest data columns and QFETCH need a registered metatype, so these optional types are declared
// before any row uses them.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<unsigned>)

namespace {

// A custom widget that reads its colours while painting, as the application's widgets do.
class Probe : public QWidget {
 public:
  using QWidget::QWidget;
  // Counts paint events so a test can prove that a theme change repainted this widget.
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter p(this);
    // The scheme is looked up on every paint, not cached. A repaint therefore shows whatever
    // scheme applies to this widget at that moment, including a subtree's own scheme.
    p.fillRect(rect(), colorScheme(this).primary);
  }
};

QColor centrePixel(QWidget& w) {
  // grab() renders the widget offscreen. The centre pixel is used because it lies away from edges
  // and antialiasing.
  return w.grab().toImage().pixelColor(w.width() / 2, w.height() / 2);
}

QString screenshotDir() {
  // Falls back to the working directory when the environment variable is unset; mkpath creates the
  // folder if it does not exist yet.
  const QString base = qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath());
  QDir().mkpath(base + QStringLiteral("/screenshots"));
  return base + QStringLiteral("/screenshots");
}

// One sheet: per variant a round swatch (primary | secondary / tertiary) and a strip of roles,
// light on the left half and dark on the right.
class SwatchSheet : public QWidget {
 public:
  // The width 1240 holds two halves of 620, light and dark. The height is a 40-pixel header, nine
  // rows of 64 and a 16-pixel bottom margin. swatchSheets() reads pixels at positions computed
  // from this layout.
  explicit SwatchSheet(Argb seed) : m_seed(seed) { resize(1240, 40 + 9 * 64 + 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    static constexpr Role strip[] = {Role::primary,
                                     Role::onPrimary,
                                     Role::primaryContainer,
                                     Role::onPrimaryContainer,
                                     Role::secondary,
                                     Role::secondaryContainer,
                                     Role::tertiary,
                                     Role::tertiaryContainer,
                                     Role::error,
                                     Role::surfaceContainerHighest,
                                     Role::onSurfaceVariant,
                                     Role::outline};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    const Typography type(1.0);
    p.setFont(type.font(TextRole::titleSmall));
    p.setPen(Qt::white);
    p.drawText(QRectF(12, 8, 600, 24), Qt::AlignVCenter,
               QStringLiteral("seed #%1 — light")
                   .arg(QStringLiteral("%1").arg(m_seed & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper()));
    p.drawText(QRectF(632, 8, 600, 24), Qt::AlignVCenter, QStringLiteral("dark"));
    for (int row = 0; row < int(kSchemeVariants.size()); ++row) {
      const SchemeVariant variant = kSchemeVariants[std::size_t(row)];
      for (int half = 0; half < 2; ++half) {
        const ColorScheme s = ColorScheme::generate(m_seed, variant, half == 1);
        // Each band is 612 × 60 at x = 8 (light) or 628 (dark) and y = 40 + 64 × row. Row 0 starts
        // at y 40 and row 8 at y 552.
        const QRectF band(8 + half * 620, 40 + row * 64, 612, 60);
        p.setPen(Qt::NoPen);
        p.setBrush(s.surface);
        p.drawRoundedRect(band, 12, 12);
        // Round swatch: primary on the left half, secondary and tertiary on the right.
        const QRectF circle(band.left() + 8, band.top() + 6, 48, 48);
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        // The clip is set between save and restore so the next fills are not clipped to the
        // circle.
        p.setClipPath(clip);
        // The 48-pixel circle is cut at 24 pixels: the left half holds primary, and the right half
        // holds secondary over tertiary.
        p.fillRect(QRectF(circle.left(), circle.top(), 24, 48), s.primary);
        p.fillRect(QRectF(circle.left() + 24, circle.top(), 24, 24), s.secondary);
        p.fillRect(QRectF(circle.left() + 24, circle.top() + 24, 24, 24), s.tertiary);
        p.restore();
        p.setPen(s.onSurface);
        p.setFont(type.font(TextRole::labelLarge));
        p.drawText(QRectF(band.left() + 64, band.top(), 100, 60), Qt::AlignVCenter,
                   QString::fromLatin1(variantName(variant).data(), int(variantName(variant).size())));
        for (int i = 0; i < int(std::size(strip)); ++i) {
          p.setPen(Qt::NoPen);
          p.setBrush(s.get(strip[i]));
          // Strip cells are 32 × 36, start 168 pixels into the band and step by 36. The first cell
          // covers x 176–208 in the light half, which swatchSheets() samples at its middle.
          p.drawRoundedRect(QRectF(band.left() + 168 + i * 36, band.top() + 12, 32, 36), 6, 6);
        }
      }
    }
  }

 private:
  Argb m_seed;
};

}  // namespace

class ThemeServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void textScale_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("user");
    QTest::addColumn<double>("platform");
    QTest::addColumn<double>("expected");
    // The rows show the scale clamped to the range 0.8–1.4 whether it comes from the user or the
    // platform. "Off" ignores the user value even when it is inside the range, and a NaN user
    // value gives 1.0.
    QTest::newRow("user 2.0 → 1.4") << true << 2.0 << 1.0 << 1.4;
    QTest::newRow("user 0.5 → 0.8") << true << 0.5 << 1.0 << 0.8;
    QTest::newRow("user inside") << true << 1.2 << 1.0 << 1.2;
    QTest::newRow("off uses platform") << false << 2.0 << 1.1 << 1.1;
    QTest::newRow("off, platform clamped high") << false << 1.0 << 2.25 << 1.4;
    QTest::newRow("off, platform clamped low") << false << 1.0 << 0.5 << 0.8;
    QTest::newRow("not a number") << true << std::nan("") << 1.0 << 1.0;
  }

  void textScale() {
    QFETCH(bool, enabled);
    QFETCH(double, user);
    QFETCH(double, platform);
    QFETCH(double, expected);
    QCOMPARE(effectiveTextScale(enabled, user, platform), expected);
    const Typography type(expected);
    QCOMPARE(type.style(TextRole::bodyMedium).size, 14 * expected);
    QCOMPARE(type.style(TextRole::displayLarge).lineHeight, 64 * expected);
    // The pixel size is rounded, so at 1.4 body text of 14 × 1.4 = 19.6 becomes 20, while
    // style().size keeps the exact 19.6.
    QCOMPARE(type.font(TextRole::bodyMedium).pixelSize(), qRound(14 * expected));
    QCOMPARE(type.font(TextRole::titleMedium).weight(), QFont::Medium);
    // Spacing follows half of the text scale.
    QCOMPARE(ap(16, expected), 16 * ((expected - 1) * 0.5 + 1));
  }

  void serviceAppliesTextScale() {
    Theme theme;
    // The label exists before the theme changes and is never touched afterwards. Its font
    // following the setting proves the scale reaches existing widgets through the application
    // font.
    QLabel label(QStringLiteral("existing"));
    QCOMPARE(label.font().pixelSize(), 14);
    ThemeSettings s;
    s.textScaleEnabled = true;
    s.textScale = 2.0;
    theme.setSettings(s);
    // A user value of 2.0 clamps to 1.4.
    QCOMPARE(theme.textScale(), 1.4);
    QCOMPARE(theme.ap(10), 12.0);
    // The free function is expected to give the same value as the theme object while this theme is
    // alive.
    QCOMPARE(velmora::theme::ap(10), 12.0);
    QCOMPARE(QApplication::font().pixelSize(), qRound(14 * 1.4));
    QCOMPARE(label.font().pixelSize(), qRound(14 * 1.4));
    QCOMPARE(label.font().family(), QString::fromLatin1(kSansFamily));
    s.textScaleEnabled = false;
    theme.setSettings(s);
    QCOMPARE(theme.textScale(), 1.0);
    QCOMPARE(QApplication::font().pixelSize(), 14);
    QCOMPARE(label.font().pixelSize(), 14);
  }

  void brightness_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::optional<bool>>("platformDark");
    QTest::addColumn<bool>("expected");
    QTest::newRow("light ignores dark desktop")
        << int(ThemeMode::light) << std::optional<bool>(true) << false;
    QTest::newRow("dark ignores light desktop") << int(ThemeMode::dark) << std::optional<bool>(false) << true;
    QTest::newRow("system dark") << int(ThemeMode::system) << std::optional<bool>(true) << true;
    QTest::newRow("system light") << int(ThemeMode::system) << std::optional<bool>(false) << false;
    // The offscreen platform palette is light.
    QTest::newRow("system silent → palette") << int(ThemeMode::system) << std::optional<bool>() << false;
  }

  void brightness() {
    QFETCH(int, mode);
    QFETCH(std::optional<bool>, platformDark);
    QFETCH(bool, expected);
    Theme theme;
    ThemeSettings s;
    s.themeMode = ThemeMode(mode);
    theme.setSettings(s);
    AppearanceState state;
    state.dark = platformDark;
    theme.setPlatformAppearance(state);
    QCOMPARE(theme.isDark(), expected);
    QCOMPARE(theme.scheme().dark, expected);
    // With no configured colour and no accent, the scheme must equal the fallback accent's content
    // scheme.
    QCOMPARE(theme.scheme(), ColorScheme::generate(kFallbackAccent, SchemeVariant::content, expected));
    // The application palette takes Window from surface, WindowText from onSurface and Highlight
    // from primary; stock widgets are coloured through these.
    QCOMPARE(QApplication::palette().color(QPalette::Window), theme.scheme().surface);
    QCOMPARE(QApplication::palette().color(QPalette::WindowText), theme.scheme().onSurface);
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), theme.scheme().primary);
  }

  // Seed: the given colour, else the configured one unless ignored, else the accent colour.
  void seedChoice_data() {
    QTest::addColumn<std::optional<unsigned>>("color");
    QTest::addColumn<bool>("ignoreConfig");
    QTest::addColumn<std::optional<unsigned>>("configured");
    QTest::addColumn<std::optional<unsigned>>("accent");
    QTest::addColumn<unsigned>("expected");
    using O = std::optional<unsigned>;
    QTest::newRow("given wins") << O(0xFF0000FF) << false << O(0xFF00FF00) << O(0xFFFF0000) << 0xFF0000FFu;
    QTest::newRow("configured") << O() << false << O(0xFF00FF00) << O(0xFFFF0000) << 0xFF00FF00u;
    QTest::newRow("configured ignored") << O() << true << O(0xFF00FF00) << O(0xFFFF0000) << 0xFFFF0000u;
    QTest::newRow("accent") << O() << false << O() << O(0xFF123456) << 0xFF123456u;
    QTest::newRow("fallback accent") << O() << false << O() << O() << 0xFFD8C0C3u;
    // A seed with zero alpha is made opaque: 0x000000FF becomes 0xFF0000FF.
    QTest::newRow("alpha forced opaque") << O(0x000000FF) << false << O() << O() << 0xFF0000FFu;
  }

  void seedChoice() {
    QFETCH(std::optional<unsigned>, color);
    QFETCH(bool, ignoreConfig);
    QFETCH(std::optional<unsigned>, configured);
    QFETCH(std::optional<unsigned>, accent);
    QFETCH(unsigned, expected);
    Theme theme;
    ThemeSettings s;
    s.primaryColor = configured;
    s.schemeVariant = SchemeVariant::tonalSpot;
    // The tonal-spot variant in the settings must be used by generate() for whichever seed wins,
    // in both brightnesses.
    theme.setSettings(s);
    AppearanceState state;
    state.accent = accent;
    theme.setPlatformAppearance(state);
    QCOMPARE(theme.seedFor(color, ignoreConfig), expected);
    QCOMPARE(theme.generate(false, color, ignoreConfig),
             ColorScheme::generate(expected, SchemeVariant::tonalSpot, false));
    QCOMPARE(theme.generate(true, color, ignoreConfig),
             ColorScheme::generate(expected, SchemeVariant::tonalSpot, true));
  }

  void pureBlackOnlyInDark_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("black");
    QTest::newRow("dark") << int(ThemeMode::dark) << true;
    QTest::newRow("light") << int(ThemeMode::light) << false;
  }

  // Pure black is switched on in both rows but must affect only the dark scheme; in light mode the
  // scheme must stay the plain one.
  void pureBlackOnlyInDark() {
    QFETCH(int, mode);
    QFETCH(bool, black);
    Theme theme;
    ThemeSettings s;
    s.themeMode = ThemeMode(mode);
    s.pureBlack = true;
    theme.setSettings(s);
    const ColorScheme plain = ColorScheme::generate(kFallbackAccent, SchemeVariant::content, theme.isDark());
    QCOMPARE(theme.scheme() == plain.toPureBlack(true), black);
    QCOMPARE(theme.scheme() == plain, !black);
    QCOMPARE(theme.scheme().surface == QColor(Qt::black), black);
  }

  // A change of theme repaints the existing widgets with the new colours; nothing is rebuilt.
  void changeRepaintsInPlace() {
    Theme theme;
    ThemeSettings s;
    s.primaryColor = 0xFF6750A4;
    s.themeMode = ThemeMode::light;
    theme.setSettings(s);

    // Widgets are parented through the layout, so window owns them and destroys them at the end of
    // the test.
    QWidget window;
    window.resize(200, 120);
    auto* layout = new QVBoxLayout(&window);
    auto* probe = new Probe;
    probe->setMinimumSize(100, 40);
    auto* label = new QLabel(QStringLiteral("text"));
    layout->addWidget(probe);
    layout->addWidget(label);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(centrePixel(*probe), theme.scheme().primary);
    // The child list is saved before the change; an equal list afterwards shows no widget was
    // created or removed.
    const QObjectList childrenBefore = window.children();

    int changes = 0;
    connect(&theme, &Theme::changed, this, [&changes] { ++changes; });
    const int paintsBefore = probe->paints;
    s.primaryColor = 0xFF2196F3;
    s.themeMode = ThemeMode::dark;
    theme.setSettings(s);
    // A change without a transition time must signal exactly once.
    QCOMPARE(changes, 1);
    // The repaint is queued, so QTRY_VERIFY runs the event loop until the probe has painted again.
    QTRY_VERIFY(probe->paints > paintsBefore);
    QCOMPARE(window.children(), childrenBefore);
    const ColorScheme expected = ColorScheme::generate(0xFF2196F3, SchemeVariant::content, true);
    QCOMPARE(centrePixel(*probe), expected.primary);
    // The label has no colour of its own; it picks up onSurface through the palette that is passed
    // down.
    QCOMPARE(label->palette().color(QPalette::WindowText), expected.onSurface);
    QCOMPARE(window.palette().color(QPalette::Window), expected.surface);

    // An equal setting is no change.
    theme.setSettings(s);
    // Setting equal values again must emit nothing, so the count stays at 1.
    QCOMPARE(changes, 1);
  }

  // With a transition time the colours move linearly from the old scheme to the new one.
  void transition() {
    Theme theme;
    ThemeSettings s;
    s.primaryColor = 0xFF6750A4;
    s.themeMode = ThemeMode::light;
    theme.setSettings(s);
    const ColorScheme before = theme.scheme();
    // From this point each change is animated over 200 ms instead of applied at once.
    theme.setTransitionDuration(200);

    QWidget window;
    window.resize(120, 80);
    auto* probe = new Probe(&window);
    probe->setGeometry(0, 0, 120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int changes = 0;
    connect(&theme, &Theme::changed, this, [&changes] { ++changes; });
    s.themeMode = ThemeMode::dark;
    theme.setSettings(s);
    const ColorScheme after = ColorScheme::generate(0xFF6750A4, SchemeVariant::content, true);
    QCOMPARE(changes, 1);
    // targetScheme() is where the animation ends. scheme() is what is shown, and it stays at the
    // old colours until time moves. isDark() switches to the new brightness at once.
    QCOMPARE(theme.targetScheme(), after);
    QCOMPARE(theme.scheme(), before);
    QVERIFY(theme.isDark());

    QVariantAnimation* anim = theme.transition();
    // Pausing and then setting the time drives the animation by hand. 100 ms of 200 is t = 0.5,
    // and the shown scheme, the application palette and a repainted probe must all stand at that
    // midpoint.
    anim->pause();
    anim->setCurrentTime(100);
    const ColorScheme half = lerp(before, after, 0.5);
    QCOMPARE(theme.scheme(), half);
    // The int() cast truncates the halfway channel value, which is how lerp rounds.
    QCOMPARE(theme.scheme().surface.red(),
             int(before.surface.red() + (after.surface.red() - before.surface.red()) * 0.5));
    QCOMPARE(QApplication::palette().color(QPalette::Window), half.surface);
    QCOMPARE(centrePixel(*probe), half.primary);

    // A change in the middle starts from the colours shown.
    s.primaryColor = 0xFF2196F3;
    theme.setSettings(s);
    // A new target in the middle of a transition begins from the colours shown (the half scheme),
    // not from the old target. Time 200 then lands on the new blue scheme.
    QCOMPARE(theme.scheme(), half);
    const ColorScheme blue = ColorScheme::generate(0xFF2196F3, SchemeVariant::content, true);
    theme.transition()->pause();
    theme.transition()->setCurrentTime(200);
    QCOMPARE(theme.scheme(), blue);
    QCOMPARE(QApplication::palette().color(QPalette::Window), blue.surface);
    // Each change is told at its start, at every step and at its end: the first change's
    // start and its step at 100 ms, the second's start, its step at 200 ms and its end.
    QCOMPARE(changes, 5);
  }

  // Colours that widgets take from the scheme when told of a change follow the move step by
  // step, and stand at the new scheme once it ends; the user interface's runner starts it.
  void transitionReachesTakenColours() {
    Theme theme;
    ThemeSettings s;
    s.primaryColor = 0xFF6750A4;
    s.themeMode = ThemeMode::light;
    theme.setSettings(s);
    const ColorScheme before = theme.scheme();
    std::vector<int> asked;
    // The runner receives the animation and the duration and has to start it itself. Here it
    // starts the animation and pauses it at once, so the test sets the time by hand and records
    // each duration it was asked for.
    theme.setTransitionRunner([&asked](QVariantAnimation* animation, int ms) {
      asked.push_back(ms);
      animation->setDuration(ms);
      animation->start();
      animation->pause();
    });
    theme.setTransitionDuration(200);
    QColor taken = theme.scheme().surface;
    // The handler copies the surface at each change signal, like a widget that keeps colours
    // instead of reading them when painting. taken therefore only moves when the theme signals.
    connect(&theme, &Theme::changed, this, [&] { taken = theme.scheme().surface; });
    s.themeMode = ThemeMode::dark;
    theme.setSettings(s);
    QCOMPARE(asked, std::vector<int>{200});
    QVERIFY(theme.isTransitioning());
    const ColorScheme after = theme.targetScheme();
    QCOMPARE(taken, before.surface);
    // 50 ms of 200 is t = 0.25, so the colour taken must be the quarter-way surface.
    theme.transition()->setCurrentTime(50);
    QCOMPARE(taken, lerp(before, after, 0.25).surface);
    theme.transition()->setCurrentTime(200);
    // Reaching the full 200 ms ends the transition, and its final signal leaves the colour taken
    // at the target.
    QVERIFY(!theme.isTransitioning());
    QCOMPARE(taken, after.surface);
    // Without a duration a change is at once, and the runner is not asked.
    theme.setTransitionDuration(0);
    s.themeMode = ThemeMode::light;
    // Going back to light with the same seed gives the first scheme again, so taken returns to
    // before.surface at once.
    theme.setSettings(s);
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(taken, before.surface);
  }

  void lerpTable_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("red");
    // Red goes from 10 to 200. The quarter row is 10 + 190 × 0.25 = 57.5, truncated to 57, and the
    // half row is 10 + 95 = 105. The dark flag switches at t ≥ 0.5 instead of blending.
    QTest::newRow("start") << 0.0 << 10;
    QTest::newRow("quarter truncates") << 0.25 << 57;
    QTest::newRow("half") << 0.5 << 105;
    QTest::newRow("end") << 1.0 << 200;
  }

  void lerpTable() {
    QFETCH(double, t);
    QFETCH(int, red);
    ColorScheme a, b;
    a.primary = QColor(10, 0, 0);
    b.primary = QColor(200, 0, 0);
    b.dark = true;
    const ColorScheme out = lerp(a, b, t);
    QCOMPARE(out.primary.red(), red);
    QCOMPARE(out.dark, t >= 0.5);
  }

  // The swatch subtree paints with the scheme of its own colour and follows brightness.
  void subtreeScheme() {
    Theme theme;
    ThemeSettings s;
    s.primaryColor = 0xFF6750A4;
    s.themeMode = ThemeMode::light;
    s.pureBlack = true;
    theme.setSettings(s);

    QWidget window;
    window.resize(240, 160);
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);
    auto* inner = new Probe;
    inner->setMinimumSize(100, 40);
    auto* button = new QPushButton(QStringLiteral("ok"));
    boxLayout->addWidget(inner);
    boxLayout->addWidget(button);
    auto* outside = new Probe;
    outside->setMinimumSize(100, 40);
    layout->addWidget(box);
    layout->addWidget(outside);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The subtree's scheme uses the theme's variant (content here) with its own seed. Only widgets
    // under box are affected, and the probe outside keeps the theme's scheme.
    theme.setSubtreeColor(box, 0xFF4CAF50);
    ColorScheme green = ColorScheme::generate(0xFF4CAF50, SchemeVariant::content, false);
    QCOMPARE(colorScheme(inner), green);
    QCOMPARE(colorScheme(outside), theme.scheme());
    QCOMPARE(centrePixel(*inner), green.primary);
    QCOMPARE(centrePixel(*outside), theme.scheme().primary);
    // The stock button inside the box takes the subtree's primary colour through its palette.
    QCOMPARE(button->palette().color(QPalette::Highlight), green.primary);

    // Brightness change: the subtree follows, without the pure-black surfaces.
    s.themeMode = ThemeMode::dark;
    theme.setSettings(s);
    green = ColorScheme::generate(0xFF4CAF50, SchemeVariant::content, true);
    QCOMPARE(colorScheme(inner), green);
    QCOMPARE(button->palette().color(QPalette::Window), green.surface);
    // The main scheme is pure black in dark mode, while the subtree scheme stays the plain
    // generated dark green.
    QCOMPARE(theme.scheme().surface, QColor(Qt::black));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(outside->palette().color(QPalette::Highlight), theme.scheme().primary);
    // The inner probe repaints through the event loop, so the pixel is polled until it changes.
    QTRY_COMPARE(centrePixel(*inner), green.primary);

    // No colour: the platform accent, not the configured primary colour.
    theme.setSubtreeColor(box, std::nullopt);
    // No accent is set in this test, so "no colour" ends at the fallback accent.
    QCOMPARE(colorScheme(inner), ColorScheme::generate(kFallbackAccent, SchemeVariant::content, true));

    // clearSubtreeColor removes the override completely, so the box follows the main scheme again,
    // palette included.
    theme.clearSubtreeColor(box);
    QCOMPARE(colorScheme(inner), theme.scheme());
    QCOMPARE(button->palette().color(QPalette::Highlight), theme.scheme().primary);
  }

  void withoutThemeBaseline() {
    // Each earlier test's Theme is a local that has already been destroyed, and this check makes
    // sure none is left. Without one, colorScheme gives the fallback accent's dark content scheme,
    // and the expected spacing for 8 is 8.
    QVERIFY(!Theme::current());
    QWidget w;
    QCOMPARE(colorScheme(&w), ColorScheme::generate(kFallbackAccent, SchemeVariant::content, true));
    QCOMPARE(velmora::theme::ap(8), 8.0);
  }

  void bundledFonts() {
    const QStringList families = loadBundledFonts();
    for (const char* family : {kSansFamily, kMonoFamily, kEmojiFamily, kIconFamily})
      QVERIFY2(families.contains(QString::fromLatin1(family)), family);
    // QFontInfo reports the family that is actually resolved, so these checks fail if the bundled
    // fonts did not load and a system font stood in for them.
    QCOMPARE(QFontInfo(Typography(1.0).font(TextRole::bodyMedium)).family(),
             QString::fromLatin1(kSansFamily));
    QCOMPARE(QFontInfo(Typography(1.0).monoFont(TextRole::bodyMedium)).family(),
             QString::fromLatin1(kMonoFamily));
    // The short names must resolve as aliases to the bundled families.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("JetBrainsMono"))).family(), QString::fromLatin1(kMonoFamily));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Icons"))).family(), QString::fromLatin1(kIconFamily));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Twemoji"))).family(), QString::fromLatin1(kEmojiFamily));
#ifdef Q_OS_LINUX
    // Icons come from the icon font's TrueType file (mapped by FreeType), not from a WOFF2 copy
    // that would first be unpacked.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QVERIFY(drawIcon(p, img.rect(), "close", Qt::black, 24));
    p.end();
    // /proc/self/maps lists the files mapped into this process; after one icon is drawn, the
    // TrueType file must be among them and no WOFF file.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("MaterialIcons-Regular.ttf"));
    QVERIFY(!mapped.contains("MaterialIcons-Regular.woff"));
#endif
  }

  void icons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<unsigned>("codepoint");
    QTest::newRow("push_pin") << QStringLiteral("push_pin") << 0xF10Du;
    QTest::newRow("remove") << QStringLiteral("remove") << 0xE15Bu;
    QTest::newRow("filter_none") << QStringLiteral("filter_none") << 0xE3E0u;
    QTest::newRow("crop_square") << QStringLiteral("crop_square") << 0xE3C6u;
    QTest::newRow("close") << QStringLiteral("close") << 0xE5CDu;
    QTest::newRow("menu") << QStringLiteral("menu") << 0xE5D2u;
    QTest::newRow("colorize") << QStringLiteral("colorize") << 0xE3B8u;
    QTest::newRow("more_vert") << QStringLiteral("more_vert") << 0xE5D4u;
    // A name ending in _outlined resolves to the code point of its base name; unknown and empty
    // names give 0.
    QTest::newRow("outlined falls back") << QStringLiteral("language_outlined") << 0xE894u;
    QTest::newRow("unknown") << QStringLiteral("no_such_icon") << 0u;
    QTest::newRow("empty") << QString() << 0u;
  }

  void icons() {
    QFETCH(QString, name);
    QFETCH(unsigned, codepoint);
    const std::string n = name.toStdString();
    QCOMPARE(unsigned(iconCodepoint(n)), codepoint);
    // An unknown icon gives empty text, and drawIcon reports false instead of drawing a blank
    // glyph.
    if (!codepoint) {
      QVERIFY(iconText(n).isEmpty());
      QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
      QPainter p(&img);
      QVERIFY(!drawIcon(p, img.rect(), n, Qt::black));
      return;
    }
    // The code point shows the same glyph that the font's ligature makes of the name.
    const QFont font = iconFont(24);
    QCOMPARE(QFontInfo(font).family(), QString::fromLatin1(kIconFamily));
    // chopped(9) removes the nine characters of "_outlined", so "language_outlined" is laid out as
    // "language" for the ligature.
    const QString base = name.endsWith(QLatin1String("_outlined")) ? name.chopped(9) : name;
    QTextLayout layout(base, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    // The ligature must turn the whole name into exactly one glyph in one run. That glyph must be
    // the same one the font maps the code point's text to.
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().glyphIndexes().size(), 1);
    const QList<quint32> direct = QRawFont::fromFont(font).glyphIndexesForString(iconText(n));
    QCOMPARE(direct.size(), 1);
    QCOMPARE(direct.first(), runs.first().glyphIndexes().first());

    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    QVERIFY(drawIcon(p, img.rect(), n, Qt::black, 24));
    p.end();
    // Counts pixels darker than mid-grey on the white image; more than 10 means the glyph really
    // drew.
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    QVERIFY2(dark > 10, "the icon draws nothing");
  }

  // Stock widgets take the scheme through the palette, in both brightnesses.
  void stockWidgets_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  void stockWidgets() {
    QFETCH(bool, dark);
    Theme theme;
    ThemeSettings s;
    s.primaryColor = 0xFF03A9F4;
    s.themeMode = dark ? ThemeMode::dark : ThemeMode::light;
    theme.setSettings(s);

    QWidget window;
    window.resize(360, 260);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Label in onSurface")));
    auto* edit = new QLineEdit(QStringLiteral("Line edit"));
    layout->addWidget(edit);
    auto* check = new QCheckBox(QStringLiteral("Check box"));
    check->setChecked(true);
    layout->addWidget(check);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Combo box"), QStringLiteral("Second")});
    layout->addWidget(combo);
    auto* progress = new QProgressBar;
    progress->setValue(60);
    layout->addWidget(progress);
    auto* button = new QPushButton(QStringLiteral("Button"));
    layout->addWidget(button);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The screenshot is saved for inspection before any check, so it exists even when a check
    // below fails.
    const QImage image = window.grab().toImage();
    QVERIFY(image.save(
        QStringLiteral("%1/theme_stock_widgets_%2.png").arg(screenshotDir(), dark ? "dark" : "light")));
    // Pixel (2, 2) is inside the layout margin, where only the window background shows.
    QCOMPARE(image.pixelColor(2, 2), theme.scheme().surface);
    QCOMPARE(edit->palette().color(QPalette::Base), theme.scheme().surfaceContainerLowest);
    const QColor a = theme.scheme().surface, b = theme.scheme().onSurface;
    // Disabled button text is expected to be opaque surface moved 38 % towards onSurface. For
    // example, a red channel of 20 on surface and 220 on onSurface gives 20 + 200 × 0.38 = 96.
    const QColor text = disabled->palette().color(QPalette::Disabled, QPalette::ButtonText);
    QCOMPARE(text.alpha(), 255);
    QCOMPARE(text.red(), qRound(a.red() + (b.red() - a.red()) * 0.38));
    QCOMPARE(text.blue(), qRound(a.blue() + (b.blue() - a.blue()) * 0.38));
  }

  void swatchSheets_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("accent fallback") << 0xFFD8C0C3u;
    QTest::newRow("light blue") << 0xFF03A9F4u;
  }

  void swatchSheets() {
    QFETCH(unsigned, seed);
    SwatchSheet sheet(seed);
    // grab() paints the sheet offscreen at its fixed size; the sheet never needs to be shown.
    const QImage image = sheet.grab().toImage();
    const QString file =
        QStringLiteral("%1/theme_swatches_%2.png")
            .arg(screenshotDir(),
                 QStringLiteral("%1").arg(seed & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper());
    QVERIFY(image.save(file));
    // The first band shows the tonal-spot primary colour (light) at its first role cell.
    const ColorScheme light = ColorScheme::generate(seed, SchemeVariant::tonalSpot, false);
    // x = 8 + 168 + 16 = 192 is the middle of the first strip cell in the light half, and y = 70
    // is the middle of band row 0. The check needs row 0 to be the tonal-spot variant.
    QCOMPARE(image.pixelColor(8 + 168 + 16, 40 + 30), light.primary);
    const ColorScheme dark = ColorScheme::generate(seed, SchemeVariant::fruitSalad, true);
    // The dark half's band starts at x 628, and row 8 (y = 40 + 512) must be the fruit-salad
    // variant, the last in kSchemeVariants.
    QCOMPARE(image.pixelColor(628 + 168 + 16, 40 + 8 * 64 + 30), dark.primary);
  }
};

// Unlike the other files, this test builds real widgets, so it needs a full application.
QTEST_MAIN(ThemeServiceTest)
#include "tst_theme_service.moc"
