#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "base/date_time.h"

// Presentation helpers shared by the views: translucent colours, cached theme
// colours and text heights, sizes that follow half of the text scale, ages.

// ---- colours
QColor withAlpha(const QColor& color, int alpha);
inline QColor opacity0(const QColor& c) {
  return withAlpha(c, 0);
}
inline QColor opacity10(const QColor& c) {
  return withAlpha(c, 15);
}
inline QColor opacity15(const QColor& c) {
  return withAlpha(c, 38);
}
inline QColor opacity30(const QColor& c) {
  return withAlpha(c, 77);
}
inline QColor opacity38(const QColor& c) {
  return withAlpha(c, 97);
}
inline QColor opacity50(const QColor& c) {
  return withAlpha(c, 128);
}
inline QColor opacity60(const QColor& c) {
  return withAlpha(c, 153);
}
inline QColor opacity80(const QColor& c) {
  return withAlpha(c, 204);
}
// "#RRGGBB", upper case, alpha dropped.
QString hex(const QColor& color);
// Linear blend toward white in a dark scheme, toward black otherwise (0 keeps the colour).
QColor blendDarken(const QColor& color, bool darkScheme, double fraction);

// Theme colours computed once per theme build (a new instance starts empty).
class CommonTheme {
 public:
  CommonTheme(bool darkScheme, QColor primaryContainer, QColor secondaryContainer, double textScaleFactor);
  double textScaleFactor() const { return textScale_; }
  QColor darken3PrimaryContainer();
  QColor darken2SecondaryContainer();

 private:
  bool dark_;
  QColor primaryContainer_;
  QColor secondaryContainer_;
  double textScale_;
  std::map<QString, std::optional<QColor>> cache_;
};

// ---- sizes
inline constexpr double kHeaderHeight = 40;
// n · ((f − 1) · 0.5 + 1): sizes follow half of the text scaling.
double ap(double n, double textScaleFactor);
// A dashboard tile `rows` grid rows tall: ap(max(0, 96 · rows − 16)).
double getWidgetHeight(int rows, double textScaleFactor);
// Paddings fixed at their first use (they keep the text scale of that moment).
QMarginsF baseInfoEdgeInsets(double textScaleFactor);
QMarginsF listHeaderPadding(double textScaleFactor);

struct BlurFilter {
  double sigmaX = 5;
  double sigmaY = 5;
  bool mirroredEdges = true;
};
inline constexpr BlurFilter kCommonFilter{};

// Heights of one line ("X") in the common text styles at the current text scale,
// computed on first request and cached per instance.
class Measure {
 public:
  enum class Style { bodyMedium, bodySmall, labelSmall, titleMedium, titleSmall };
  // `fontOf` gives each style's font at text scale 1; the instance applies the factor.
  Measure(std::function<QFont(Style)> fontOf, double textScaleFactor);

  double textScaleFactor() const { return textScale_; }
  QFont scaled(QFont font) const;
  // Laid out with unbounded width; maxLines 0 means no limit.
  QSizeF computeTextSize(const QString& text, const QFont& font, int maxLines = 0) const;

  double bodyMediumHeight() { return height(Style::bodyMedium, QStringLiteral("bodyMediumHeight")); }
  double bodySmallHeight() { return height(Style::bodySmall, QStringLiteral("bodySmallHeight")); }
  double labelSmallHeight() { return height(Style::labelSmall, QStringLiteral("labelSmallHeight")); }
  double titleMediumHeight() { return height(Style::titleMedium, QStringLiteral("titleMediumHeight")); }
  double titleSmallHeight() { return height(Style::titleSmall, QStringLiteral("titleSmallHeight")); }

 private:
  double height(Style style, const QString& key);

  std::function<QFont(Style)> fontOf_;
  double textScale_;
  std::map<QString, std::optional<double>> cache_;
};

// ---- text styles (the font, and the colour where one is set)
QFont toJetBrainsMono(QFont font);
QFont adjustSize(QFont font, int points);  // pixel or point size, whichever the font has
QFont toSoftBold(QFont font);              // weight 500
QFont toBold(QFont font);                  // weight 700
std::optional<QColor> toLight(const std::optional<QColor>& color);    // alpha 204
std::optional<QColor> toLighter(const std::optional<QColor>& color);  // alpha 153

// ---- ages
// The message key and its count for "how long ago", against `now`:
// yearsAgo (365-day years), monthsAgo (30-day months), daysAgo, hoursAgo, minutesAgo,
// or justNow (under a minute, or in the future).
struct TimeAgo {
  QString key;
  long long count = 0;
  bool operator==(const TimeAgo&) const = default;
};
TimeAgo lastUpdateTimeDesc(const DateTime& time, const DateTime& now);
// The same from the microseconds gone by (negative: a time in the future). Cheap where the
// instants are known: reading a local time's instant goes through the zone database.
TimeAgo timeAgo(std::int64_t elapsedMicros);
// How long gone by (microseconds) timeAgo(elapsedMicros) keeps reading the same: at that many
// it reads otherwise.
std::int64_t timeAgoLastsUntil(std::int64_t elapsedMicros);
TimeAgo lastUpdateTimeDesc(const DateTime& time);  // against the clock
// The shown text of an age: "5 minutes ago", "Just now"...
QString ageText(const TimeAgo& age);
