#pragma once

// The theme service: the colour scheme of the current appearance, the typography of the
// current text scale, the palette of stock widgets and per-subtree schemes for swatches.
//
// Use from widgets:
//   paintEvent:   const ColorScheme s = velmora::theme::colorScheme(this);  p.fillRect(r,
//   s.surfaceContainer); fonts:        Theme::current()->typography().font(TextRole::labelLarge) spacing:
//   velmora::theme::ap(16) icons:        drawIcon(p, rect, "close", s.onSurfaceVariant, 20)   (icons.h)
//   swatches:     theme->setSubtreeColor(box, 0xFF795548) re-themes box and everything in it.
// Every change repaints existing widgets in place and emits changed(); nothing is rebuilt.

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/appearance_source.h"
#include "theme/color_scheme.h"
#include "theme/typography.h"

class QWidget;

namespace velmora::theme {

enum class ThemeMode { system, light, dark };

// The theme settings of the configuration document, as plain values.
struct ThemeSettings {
  std::optional<Argb> primaryColor;  // none: the platform's accent colour
  SchemeVariant schemeVariant = SchemeVariant::content;
  ThemeMode themeMode = ThemeMode::dark;
  bool pureBlack = false;
  bool textScaleEnabled = false;
  double textScale = 1.0;
  bool operator==(const ThemeSettings&) const = default;
};

// Accent colour used when the platform offers none.
inline constexpr Argb kFallbackAccent = 0xFFD8C0C3;

class Theme : public QObject {
  Q_OBJECT
 public:
  // Without a platform source the desktop is taken as light, with the fallback accent.
  explicit Theme(QObject* parent = nullptr);
  explicit Theme(std::unique_ptr<platform::AppearanceSource> source, QObject* parent = nullptr);
  ~Theme() override;

  // The live theme created last, or nullptr.
  static Theme* current();

  const ThemeSettings& settings() const { return m_settings; }
  void setSettings(const ThemeSettings& settings);

  // Platform appearance (normally fed by the platform source).
  const platform::AppearanceState& platformAppearance() const { return m_platform; }
  void setPlatformAppearance(const platform::AppearanceState& state);
  bool platformDark() const;
  Argb accentColor() const;
  // The desktop's text-size factor, read once per process (1.0 when unknown).
  double platformTextScale() const;

  bool isDark() const { return m_dark; }
  // The scheme shown now; during a transition it lies between the old and the new one.
  const ColorScheme& scheme() const { return m_scheme; }
  // The scheme that the current settings and appearance give (where a transition ends).
  const ColorScheme& targetScheme() const { return m_target; }
  double textScale() const { return m_typography.textScale(); }
  const Typography& typography() const { return m_typography; }
  double ap(double n) const { return theme::ap(n, textScale()); }
  QPalette palette() const;

  // Seed for a scheme: the given colour, else the configured primary colour unless ignored,
  // else the platform's accent colour.
  Argb seedFor(std::optional<Argb> color, bool ignoreConfig) const;
  // The generated scheme (no pure black) for a brightness and seed choice; cached.
  ColorScheme generate(bool dark, std::optional<Argb> color = std::nullopt, bool ignoreConfig = false) const;

  // Stock widgets follow through the application's palette and font (on by default).
  void setApplyToApplication(bool on);
  // Colours change over this time, linearly (0, the default: at once). The running
  // transition is the returned animation, which tests drive with setCurrentTime().
  void setTransitionDuration(int ms);
  int transitionDuration() const { return m_transitionMs; }
  QVariantAnimation* transition() { return &m_transition; }
  bool isTransitioning() const { return m_transition.state() != QAbstractAnimation::Stopped; }
  // Colour steps taken by transitions so far (their last step included). A colour painted
  // with its own move can tell by a new count that the theme has already moved it.
  quint64 transitionSteps() const { return m_transitionSteps; }
  // Starts the transition for its nominal time (default: as it is). The user interface hands
  // in its own runner, which follows the program's motion settings.
  using TransitionRunner = std::function<void(QVariantAnimation* animation, int ms)>;
  void setTransitionRunner(TransitionRunner runner);

  // root and its descendants use the scheme of color (none: the platform accent), ignoring
  // the configured primary colour; stock widgets below root get the matching palette.
  void setSubtreeColor(QWidget* root, std::optional<Argb> color);
  void clearSubtreeColor(QWidget* root);
  // The scheme a widget paints with: the nearest subtree colour above it, else scheme().
  ColorScheme schemeFor(const QWidget* widget) const;

 signals:
  // Settings, appearance or text scale changed: once at the start of a change and, while the
  // colours move to the new scheme, again at every step and at its end, so that colours
  // taken from scheme() follow the move.
  void changed();
  // What the desktop says changed (brightness, accent colour or text size).
  void platformAppearanceChanged();

 private:
  void recompute();
  void apply();
  void applyColors();
  void refresh();
  void refreshFromSource();

  std::unique_ptr<platform::AppearanceSource> m_source;
  // The desktop is asked on a worker (its answers can take seconds); one read at a time, and
  // a change that arrives meanwhile asks again once it is done.
  QFuture<platform::AppearanceState> m_reading;
  QFutureWatcher<platform::AppearanceState> m_readWatcher;
  bool m_readBusy = false;
  bool m_readAgain = false;
  bool m_platformRead = false;
  ThemeSettings m_settings;
  platform::AppearanceState m_platform;
  bool m_dark = true;
  ColorScheme m_scheme;
  ColorScheme m_from;
  ColorScheme m_target;
  QVariantAnimation m_transition;
  int m_transitionMs = 0;
  quint64 m_transitionSteps = 0;
  TransitionRunner m_runner;
  Typography m_typography;
  bool m_applyToApplication = true;
  std::vector<QPointer<QWidget>> m_subtrees;

  using CacheKey = std::tuple<Argb, int, bool>;
  mutable std::map<CacheKey, ColorScheme> m_cache;
};

// Each role blended linearly from a to b (t 0..1), channels truncated as integers.
ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t);

// The scheme to paint widget with: Theme::current()->schemeFor(widget), or a fixed baseline
// scheme when no theme exists.
ColorScheme colorScheme(const QWidget* widget = nullptr);
// Spacing that follows half of the current text scale.
double ap(double n);

}  // namespace velmora::theme
