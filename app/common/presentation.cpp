/*
 * Presentation helpers: colour arithmetic, theme colours and text heights cached per key, sizes
 * scaled by the text-scale factor, font variants and relative-age labels. CommonTheme and Measure
 * memoise through updateCacheValue under a text key. timeAgo picks a unit and a count, and
 * timeAgoLastsUntil gives the age at which that label next changes, so a caller knows when to
 * refresh. ageText turns a label into localised text.
 */
#include "common/presentation.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/collection.h"
#include "l10n/l10n.h"

QColor withAlpha(const QColor& color, int alpha) {
  QColor out = color;
  out.setAlpha(alpha);
  return out;
}

QString hex(const QColor& color) {
  // Two uppercase hex digits per channel, with alpha dropped: red 255, green 128, blue 0 gives
  // "#FF8000".
  return QStringLiteral("#%1%2%3")
      .arg(color.red(), 2, 16, QLatin1Char('0'))
      .arg(color.green(), 2, 16, QLatin1Char('0'))
      .arg(color.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

QColor blendDarken(const QColor& color, bool darkScheme, double fraction) {
  // Moves each channel toward white in a dark scheme and toward black otherwise. A red of 100 at
  // 0.3 becomes 100 − 100·0.3 = 70 in a light scheme, and 100 + 155·0.3 = 146.5, rounded to 147,
  // in a dark one. Alpha is kept.
  const double t = std::clamp(fraction, 0.0, 1.0);
  const double target = darkScheme ? 255.0 : 0.0;
  auto mix = [&](int c) { return int(std::lround(c + (target - c) * t)); };
  return QColor(mix(color.red()), mix(color.green()), mix(color.blue()), color.alpha());
}

CommonTheme::CommonTheme(bool darkScheme, QColor primaryContainer, QColor secondaryContainer,
                         double textScaleFactor)
    : dark_(darkScheme),
      primaryContainer_(primaryContainer),
      secondaryContainer_(secondaryContainer),
      textScale_(textScaleFactor) {}

QColor CommonTheme::darken3PrimaryContainer() {
  // The colours are set only in the constructor, so each value is computed once per theme object
  // and stays right.
  return updateCacheValue(cache_, QStringLiteral("darken3PrimaryContainer"),
                          [&] { return std::optional<QColor>(blendDarken(primaryContainer_, dark_, 0.3)); });
}

QColor CommonTheme::darken2SecondaryContainer() {
  return updateCacheValue(cache_, QStringLiteral("darken2SecondaryContainer"), [&] {
    return std::optional<QColor>(blendDarken(secondaryContainer_, dark_, 0.2));
  });
}

double ap(double n, double textScaleFactor) {
  // Applies half of the factor's distance from 1: a factor of 1.4 multiplies by 1.2, so 16 becomes
  // 19.2, and a factor of 1 leaves n unchanged.
  return n * ((textScaleFactor - 1) * 0.5 + 1);
}

double getWidgetHeight(int rows, double textScaleFactor) {
  // 96 per row less 16: two rows give 176 before scaling. Zero rows give max(0, −16) = 0.
  return ap(std::max(0, 96 * rows - 16), textScaleFactor);
}

QMarginsF baseInfoEdgeInsets(double textScaleFactor) {
  // Computed on the first call and kept, so a factor passed on a later call is not applied; the
  // same holds for listHeaderPadding.
  static const QMarginsF insets = [&] {
    const double v = ap(16, textScaleFactor);
    return QMarginsF(v, v, v, v);
  }();
  return insets;
}

QMarginsF listHeaderPadding(double textScaleFactor) {
  static const QMarginsF padding(ap(16, textScaleFactor), ap(24, textScaleFactor), ap(8, textScaleFactor),
                                 ap(8, textScaleFactor));
  return padding;
}

Measure::Measure(std::function<QFont(Style)> fontOf, double textScaleFactor)
    : fontOf_(std::move(fontOf)), textScale_(textScaleFactor) {}

QFont Measure::scaled(QFont font) const {
  // Pixel sizes are rounded and kept at least 1; point sizes scale fractionally. A font with
  // neither size set is returned unchanged.
  if (font.pixelSize() > 0)
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * textScale_))));
  else if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * textScale_);
  return font;
}

QSizeF Measure::computeTextSize(const QString& text, const QFont& font, int maxLines) const {
  const QFontMetricsF metrics(scaled(font));
  QStringList lines = text.split(QLatin1Char('\n'));
  // A maxLines of zero or less means no limit. "a\nb\nc" with a maxLines of 2 measures only "a"
  // and "b".
  if (maxLines > 0 && lines.size() > maxLines) lines = lines.mid(0, maxLines);
  double width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  return QSizeF(width, metrics.height() * double(lines.size()));
}

double Measure::height(Style style, const QString& key) {
  // The key alone names the cache entry, so two styles given the same key share the first style's
  // height.
  return updateCacheValue(cache_, key, [&] {
    return std::optional<double>(computeTextSize(QStringLiteral("X"), fontOf_(style)).height());
  });
}

QFont toJetBrainsMono(QFont font) {
  font.setFamilies({QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono")});
  return font;
}

QFont adjustSize(QFont font, int points) {
  // Adds to whichever size the font uses: a 14-point font with +2 becomes 16 points.
  if (font.pixelSize() > 0)
    font.setPixelSize(font.pixelSize() + points);
  else
    font.setPointSizeF(font.pointSizeF() + points);
  return font;
}

QFont toSoftBold(QFont font) {
  font.setWeight(QFont::Medium);
  return font;
}

QFont toBold(QFont font) {
  font.setWeight(QFont::Bold);
  return font;
}

std::optional<QColor> toLight(const std::optional<QColor>& color) {
  return color ? std::optional<QColor>(opacity80(*color)) : std::nullopt;
}

std::optional<QColor> toLighter(const std::optional<QColor>& color) {
  return color ? std::optional<QColor>(opacity60(*color)) : std::nullopt;
}

TimeAgo lastUpdateTimeDesc(const DateTime& time, const DateTime& now) {
  return timeAgo(now.toEpochMicros() - time.toEpochMicros());
}

TimeAgo timeAgo(std::int64_t micros) {
  // A negative age, that is a time in the future, reads as "just now". The divisions truncate: 90
  // minutes gives hours = 1, so "hoursAgo" 1. Months count 30 days and years 365, so 59 days gives
  // monthsAgo 1 and 400 days gives yearsAgo 1.
  if (micros < 0) return {QStringLiteral("justNow"), 0};
  const std::int64_t minutes = micros / 60000000;
  const std::int64_t hours = minutes / 60;
  const std::int64_t days = hours / 24;
  if (days >= 365) return {QStringLiteral("yearsAgo"), days / 365};
  if (days >= 30) return {QStringLiteral("monthsAgo"), days / 30};
  if (days >= 1) return {QStringLiteral("daysAgo"), days};
  if (hours >= 1) return {QStringLiteral("hoursAgo"), hours};
  if (minutes < 1) return {QStringLiteral("justNow"), 0};
  return {QStringLiteral("minutesAgo"), minutes};
}

// Returns the age in microseconds at which timeAgo's label next changes. At 90 minutes it is 2
// hours, and at 200 days it is (6+1)·30 = 210 days.
std::int64_t timeAgoLastsUntil(std::int64_t micros) {
  constexpr std::int64_t minute = 60000000;
  constexpr std::int64_t hour = 60 * minute;
  constexpr std::int64_t day = 24 * hour;
  if (micros < minute) return minute;  // "Just now", a time in the future too
  if (micros < hour) return (micros / minute + 1) * minute;
  if (micros < day) return (micros / hour + 1) * hour;
  const std::int64_t days = micros / day;
  if (days < 30) return (days + 1) * day;
  // Capped at 365 so the switch to years is not passed over: at 360 days, (12+1)·30 = 390 is cut
  // to 365, where "yearsAgo" begins.
  if (days < 365) return std::min<std::int64_t>((days / 30 + 1) * 30, 365) * day;
  return (days / 365 + 1) * 365 * day;
}

TimeAgo lastUpdateTimeDesc(const DateTime& time) {
  return lastUpdateTimeDesc(time, Clock::nowLocal());
}

QString ageText(const TimeAgo& age) {
  const auto& l = appLocalizations();
  // The count is narrowed to int. A key not listed falls back to "just now".
  const int n = int(age.count);
  if (age.key == QLatin1String("yearsAgo")) return l.yearsAgo(n);
  if (age.key == QLatin1String("monthsAgo")) return l.monthsAgo(n);
  if (age.key == QLatin1String("daysAgo")) return l.daysAgo(n);
  if (age.key == QLatin1String("hoursAgo")) return l.hoursAgo(n);
  if (age.key == QLatin1String("minutesAgo")) return l.minutesAgo(n);
  return l.justNow();
}
