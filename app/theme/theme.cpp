#include "theme/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "theme/fonts.h"
#include "theme/palette.h"
#include "theme/scroll_bar_style.h"

#include <algorithm>

namespace velmora::theme {

namespace {

const char* const kSubtreeProperty = "velmoraSchemeSeed";
constexpr std::size_t kCacheLimit = 64;

Theme*& currentTheme() {
  static Theme* theme = nullptr;
  return theme;
}

// The platform palette as the process started, before any theme replaced it.
bool systemPaletteIsDark() {
  static const bool dark = [] {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  }();
  return dark;
}

// The desktop's factor is read once, from the first answer, and kept for the process.
double readPlatformTextScale(const platform::AppearanceState& state, bool answered) {
  static std::optional<double> scale;
  if (!scale && answered) scale = state.textScale.value_or(1.0);
  return scale.value_or(1.0);
}

}  // namespace

Theme::Theme(QObject* parent) : Theme(nullptr, parent) {}

Theme::Theme(std::unique_ptr<platform::AppearanceSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source)) {
  systemPaletteIsDark();
  if (m_source) {
    connect(&m_readWatcher, &QFutureWatcherBase::finished, this, [this] {
      const platform::AppearanceState state = m_reading.result();
      m_readBusy = false;
      m_platformRead = true;
      setPlatformAppearance(state);
      if (m_readAgain) {
        m_readAgain = false;
        refreshFromSource();
      }
    });
    m_source->watch([this] {
      // May arrive on a platform thread; re-read from ours.
      QMetaObject::invokeMethod(
          this, [this] { refreshFromSource(); }, Qt::QueuedConnection);
    });
    // Until the desktop answers, the system palette decides light or dark.
    refreshFromSource();
  }
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) loadBundledFonts();
  m_transition.setStartValue(0.0);
  m_transition.setEndValue(1.0);
  m_transition.setDuration(1);
  connect(&m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // Setting the duration reports a value as well; only a running transition counts.
    if (m_transition.state() == QAbstractAnimation::Stopped) return;
    const ColorScheme step = lerp(m_from, m_target, v.toDouble());
    if (step == m_scheme) return;
    m_scheme = step;
    ++m_transitionSteps;
    applyColors();
    emit changed();
  });
  connect(&m_transition, &QVariantAnimation::finished, this, [this] {
    ++m_transitionSteps;
    if (m_scheme != m_target) {
      m_scheme = m_target;
      applyColors();
    }
    emit changed();
  });
  currentTheme() = this;
  recompute();
  m_scheme = m_target;
  apply();
}

Theme::~Theme() {
  // The worker uses the source: it ends before the source goes.
  m_readWatcher.disconnect(this);
  if (m_reading.isRunning()) m_reading.waitForFinished();
  m_source.reset();
  if (currentTheme() == this) currentTheme() = nullptr;
}

Theme* Theme::current() {
  return currentTheme();
}

void Theme::setSettings(const ThemeSettings& settings) {
  if (settings == m_settings) return;
  m_settings = settings;
  refresh();
}

void Theme::setPlatformAppearance(const platform::AppearanceState& state) {
  if (state == m_platform) return;
  m_platform = state;
  refresh();
  emit platformAppearanceChanged();
}

void Theme::refresh() {
  const ColorScheme before = m_scheme;
  recompute();
  m_transition.stop();
  const bool moving = m_transitionMs > 0 && before != m_target;
  if (moving) {
    m_from = before;
    m_scheme = before;
  } else {
    m_scheme = m_target;
  }
  // The start is announced with the colours shown now; the steps follow.
  apply();
  if (moving) {
    if (m_runner) {
      m_runner(&m_transition, m_transitionMs);
    } else {
      m_transition.setDuration(m_transitionMs);
      m_transition.start();
    }
  }
}

void Theme::setTransitionDuration(int ms) {
  if (m_transition.state() != QAbstractAnimation::Stopped) {
    m_transition.stop();
    m_scheme = m_target;
    ++m_transitionSteps;
    applyColors();
  }
  m_transitionMs = std::max(0, ms);
  m_transition.setDuration(std::max(1, m_transitionMs));
}

void Theme::setTransitionRunner(TransitionRunner runner) {
  m_runner = std::move(runner);
}

void Theme::refreshFromSource() {
  if (!m_source) return;
  // Busy until the answer is applied, not only while the worker runs: a read started between
  // the two would take the watcher away from the answer before it is applied.
  if (m_readBusy) {
    m_readAgain = true;
    return;
  }
  m_readBusy = true;
  platform::AppearanceSource* source = m_source.get();
  m_reading = QtConcurrent::run([source] { return source->read(); });
  m_readWatcher.setFuture(m_reading);
}

bool Theme::platformDark() const {
  return m_platform.dark.value_or(systemPaletteIsDark());
}

Argb Theme::accentColor() const {
  return m_platform.accent.value_or(kFallbackAccent) | 0xff000000u;
}

double Theme::platformTextScale() const {
  return readPlatformTextScale(m_platform, m_platformRead);
}

Argb Theme::seedFor(std::optional<Argb> color, bool ignoreConfig) const {
  if (color) return *color | 0xff000000u;
  if (!ignoreConfig && m_settings.primaryColor) return *m_settings.primaryColor | 0xff000000u;
  return accentColor();
}

ColorScheme Theme::generate(bool dark, std::optional<Argb> color, bool ignoreConfig) const {
  const Argb seed = seedFor(color, ignoreConfig);
  const CacheKey key{seed, int(m_settings.schemeVariant), dark};
  if (const auto it = m_cache.find(key); it != m_cache.end()) return it->second;
  if (m_cache.size() >= kCacheLimit) m_cache.clear();
  // Both brightnesses share the palettes; the seed-faithful variants spend most time there.
  const DynamicScheme scheme = DynamicScheme::make(seed, m_settings.schemeVariant, dark);
  m_cache.emplace(CacheKey{seed, int(m_settings.schemeVariant), !dark},
                  ColorScheme::fromScheme(scheme.withDark(!dark)));
  return m_cache.emplace(key, ColorScheme::fromScheme(scheme)).first->second;
}

void Theme::recompute() {
  switch (m_settings.themeMode) {
    case ThemeMode::light:
      m_dark = false;
      break;
    case ThemeMode::dark:
      m_dark = true;
      break;
    case ThemeMode::system:
      m_dark = platformDark();
      break;
  }
  m_target = generate(m_dark);
  if (m_dark) m_target = m_target.toPureBlack(m_settings.pureBlack);
  m_typography =
      Typography(effectiveTextScale(m_settings.textScaleEnabled, m_settings.textScale, platformTextScale()));
}

QPalette Theme::palette() const {
  return paletteFor(m_scheme);
}

void Theme::setApplyToApplication(bool on) {
  m_applyToApplication = on;
  if (on) apply();
}

void Theme::apply() {
  if (m_applyToApplication) useScrollBarStyle();
  const QFont font = m_typography.font(TextRole::bodyMedium);
  if (m_applyToApplication && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
      QApplication::font() != font) {
    // A new text scale lays every widget out again; a colour change does not.
    QApplication::setFont(font);
    QEvent fontChange(QEvent::ApplicationFontChange);
    for (QWidget* w : QApplication::allWidgets()) QCoreApplication::sendEvent(w, &fontChange);
  }
  applyColors();
  emit changed();
}

void Theme::applyColors() {
  const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (m_applyToApplication && widgets) {
    QApplication::setPalette(palette());
    // Qt tells existing widgets only while the event loop runs; tell them now, so that a
    // change made before (at start-up, or under a test) reaches them as well.
    QEvent paletteChange(QEvent::ApplicationPaletteChange);
    for (QWidget* w : QApplication::allWidgets()) QCoreApplication::sendEvent(w, &paletteChange);
  }
  std::erase_if(m_subtrees, [](const QPointer<QWidget>& w) { return w.isNull(); });
  for (const auto& root : m_subtrees) root->setPalette(paletteFor(schemeFor(root)));
  // Roles that QPalette does not carry change too: repaint every widget in place.
  if (widgets)
    for (QWidget* w : QApplication::allWidgets()) w->update();
}

void Theme::setSubtreeColor(QWidget* root, std::optional<Argb> color) {
  if (!root) return;
  root->setProperty(kSubtreeProperty,
                    color ? QVariant::fromValue<uint>(*color | 0xff000000u) : QVariant::fromValue<uint>(0));
  if (std::find(m_subtrees.begin(), m_subtrees.end(), QPointer<QWidget>(root)) == m_subtrees.end())
    m_subtrees.emplace_back(root);
  root->setPalette(paletteFor(schemeFor(root)));
  root->update();
}

void Theme::clearSubtreeColor(QWidget* root) {
  if (!root) return;
  root->setProperty(kSubtreeProperty, QVariant());
  std::erase(m_subtrees, QPointer<QWidget>(root));
  root->setPalette(QPalette());
  QEvent paletteChange(QEvent::ApplicationPaletteChange);
  QCoreApplication::sendEvent(root, &paletteChange);
  root->update();
}

ColorScheme Theme::schemeFor(const QWidget* widget) const {
  // Asked at every paint: the ancestors are looked up only among the few roots that have colours
  // of their own (a property read by name goes through every property of the class first).
  if (m_subtrees.empty()) return m_scheme;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (std::none_of(m_subtrees.begin(), m_subtrees.end(),
                     [w](const QPointer<QWidget>& root) { return root.data() == w; }))
      continue;
    const QVariant v = w->property(kSubtreeProperty);
    if (!v.isValid()) continue;
    const uint seed = v.toUInt();
    return generate(m_dark, seed ? std::optional<Argb>(seed) : std::nullopt, true);
  }
  return m_scheme;
}

ColorScheme colorScheme(const QWidget* widget) {
  if (const Theme* theme = Theme::current()) return theme->schemeFor(widget);
  static const ColorScheme baseline = ColorScheme::generate(kFallbackAccent, SchemeVariant::content, true);
  return baseline;
}

ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t) {
  auto channel = [t](int x, int y) { return std::clamp(int(x + (y - x) * t), 0, 255); };
  ColorScheme out = t < 0.5 ? a : b;
  for (int i = 0; i < kRoleCount; ++i) {
    const QColor& x = a.get(Role(i));
    const QColor& y = b.get(Role(i));
    out.get(Role(i)) = QColor(channel(x.red(), y.red()), channel(x.green(), y.green()),
                              channel(x.blue(), y.blue()), channel(x.alpha(), y.alpha()));
  }
  return out;
}

double ap(double n) {
  const Theme* theme = Theme::current();
  return theme ? theme->ap(n) : n;
}

}  // namespace velmora::theme
