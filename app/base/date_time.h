#pragma once

// A point in time with microsecond precision, either in UTC or in local civil
// time (as the stored documents and the engine write them). QDateTime keeps
// only milliseconds, and engine texts carry up to nine fractional digits and
// zone offsets, so parsing and formatting are done here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QDateTime;

struct DateTime {
  // Microseconds since 1970-01-01T00:00:00 of the civil time in the zone
  // (UTC when `utc`, the local zone otherwise).
  std::int64_t micros = 0;
  bool utc = false;

  bool operator==(const DateTime&) const = default;

  static DateTime fromUtcMicros(std::int64_t micros) { return DateTime{micros, true}; }
  static DateTime fromLocalCivilMicros(std::int64_t micros) { return DateTime{micros, false}; }
  static DateTime nowLocal();
  static DateTime nowUtc();
  static DateTime fromMSecsSinceEpochLocal(std::int64_t ms);

  // ISO-8601: YYYY-MM-DD, then optionally 'T' or ' ' and HH:MM[:SS[.fraction]],
  // then optionally 'Z' or an offset ±HH[:MM] / ±HHMM. An offset gives UTC.
  static std::optional<DateTime> parse(std::string_view text);

  // YYYY-MM-DDTHH:MM:SS.mmm[uuu][Z]
  std::string toIso8601() const;
  // "YYYY-MM-DD HH:MM:SS"
  std::string showFull() const;
  // "YYYY-MM-DD"
  std::string show() const;
  // The readable form used by text forms: "YYYY-MM-DD HH:MM:SS.mmm[uuu][Z]".
  std::string toDisplayString() const;

  // Instant as microseconds since the epoch (local civil times go through the zone database).
  std::int64_t toEpochMicros() const;
  std::int64_t toMSecsSinceEpoch() const { return floorDiv(toEpochMicros(), 1000); }
  DateTime toLocal() const;
  DateTime toUtc() const;
  bool isBeforeNow() const;

  QDateTime toQDateTime() const;
  static DateTime fromQDateTime(const QDateTime& dt);

  static std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
  }
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);
void civilFromDays(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d);
