/*
 * A moment is held as a signed count of microseconds from 1970-01-01 plus a utc flag; without the
 * flag, the count encodes local wall-clock fields rather than an instant. Day counts and calendar
 * dates convert through 400-year era arithmetic. split() breaks a count into fields for the
 * formatters, and parse() reads an ISO 8601 subset into the same count, folding any offset into a
 * UTC instant. Reading and writing share one year range, and toIso8601 clamps into it, so every
 * text it writes parses back. Local conversions go through QDateTime, with sub-millisecond digits
 * carried beside it.
 */
#include "base/date_time.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// Years 0001..9999 keep every computation far from overflow. Reader and writer share this
// range as instants (after the zone offset and the 24:00 roll-over), so whatever is written reads.
constexpr std::int64_t kMinYear = 1;
constexpr std::int64_t kMaxYear = 9999;

struct Parts {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
  std::int64_t micro;
};

// Floor division puts negative counts into the previous day with a non-negative remainder. For -1
// microsecond the day is -1 (1969-12-31) and the rest is 86,399,999,999, which gives
// 23:59:59.999999.
Parts split(std::int64_t micros) {
  const std::int64_t days = DateTime::floorDiv(micros, kMicrosPerDay);
  std::int64_t rest = micros - days * kMicrosPerDay;
  Parts p{};
  civilFromDays(days, p.year, p.month, p.day);
  p.micro = rest % kMicrosPerSecond;
  rest /= kMicrosPerSecond;
  p.second = static_cast<unsigned>(rest % 60);
  rest /= 60;
  p.minute = static_cast<unsigned>(rest % 60);
  p.hour = static_cast<unsigned>(rest / 60);
  return p;
}

std::string formatDate(const Parts& p) {
  char buf[64];
  // Years outside 0..9999 are printed without padding. toIso8601 clamps into range first;
  // toDisplayString does not.
  if (p.year >= 0 && p.year <= 9999)
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(p.year), p.month, p.day);
  else
    std::snprintf(buf, sizeof buf, "%lld-%02u-%02u", static_cast<long long>(p.year), p.month, p.day);
  return buf;
}

std::string formatTime(const Parts& p) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", p.hour, p.minute, p.second);
  return buf;
}

std::string formatFraction(std::int64_t micro) {
  char buf[48];
  // Whole milliseconds print three digits and anything finer prints six: 250000 gives .250, 250001
  // gives .250001, and 0 gives .000.
  if (micro % 1000 == 0)
    std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(micro / 1000));
  else
    std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micro));
  return buf;
}

// Reads exactly n decimal digits at pos. It fails on short input or any non-digit and writes out
// only on success.
bool digits(std::string_view s, std::size_t pos, std::size_t n, unsigned& out) {
  if (pos + n > s.size()) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  out = v;
  return true;
}

// The first microsecond of year 1. maxMicros is one below the start of year 10000.
std::int64_t minMicros() {
  return daysFromCivil(kMinYear, 1, 1) * kMicrosPerDay;
}
std::int64_t maxMicros() {
  return daysFromCivil(kMaxYear + 1, 1, 1) * kMicrosPerDay - 1;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return (m == 2 && leap) ? 29 : kDays[m - 1];
}
}  // namespace

// The year is shifted to start in March so the leap day falls last. Example: 1970-01-01 becomes
// March-based year 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0. For
// negative years, subtracting 399 makes the era division round down.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil. The count is moved to a 0000-03-01 origin and split into eras, and the
// year of the era removes the leap days counted at 1460, 36524 and 146096 days. January and
// February then move into the next civil year.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Accepts YYYY-MM-DD, optionally followed by T, t or a space and HH[:]MM with optional seconds and
// fraction, then an optional Z or a signed offset of hours with optional minutes. Any leftover
// character fails the parse.
std::optional<DateTime> DateTime::parse(std::string_view s) {
  unsigned year = 0, month = 0, day = 0;
  if (!digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day))
    return std::nullopt;
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return std::nullopt;
  std::size_t pos = 10;
  unsigned hour = 0, minute = 0, second = 0;
  std::int64_t micro = 0;
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
    ++pos;
    if (!digits(s, pos, 2, hour)) return std::nullopt;
    pos += 2;
    if (pos < s.size() && s[pos] == ':') ++pos;
    if (!digits(s, pos, 2, minute)) return std::nullopt;
    pos += 2;
    // Seconds are read only after a colon or a directly following digit, so HHMMSS and HH:MM:SS
    // both parse and HH:MM stops here.
    if (pos < s.size() && (s[pos] == ':' || (s[pos] >= '0' && s[pos] <= '9'))) {
      if (s[pos] == ':') ++pos;
      if (!digits(s, pos, 2, second)) return std::nullopt;
      pos += 2;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        std::size_t n = 0;
        std::int64_t frac = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          // Up to six digits are kept and the rest are cut, not rounded, while shorter fractions
          // are scaled up: .5 gives 500000 and .1234567 gives 123456.
          if (n < 6) frac = frac * 10 + (s[pos] - '0');  // digits past microseconds are dropped
          ++n;
          ++pos;
        }
        if (n == 0) return std::nullopt;
        for (std::size_t i = n; i < 6; ++i) frac *= 10;
        micro = frac;
      }
    }
    if (hour > 24 || minute > 59 || second > 59) return std::nullopt;
    // 24:00 is allowed only with zero minutes, seconds and fraction. Adding 24 hours below rolls
    // it to the next day's midnight.
    if (hour == 24 && (minute != 0 || second != 0 || micro != 0)) return std::nullopt;
  }
  bool utc = false;
  std::int64_t offsetMinutes = 0;
  // A zone may follow the date directly, with no time. Any offset marks the value as UTC and is
  // subtracted, so 12:00+02:00 is stored as 10:00Z.
  if (pos < s.size()) {
    const char c = s[pos];
    if (c == 'Z' || c == 'z') {
      utc = true;
      ++pos;
    } else if (c == '+' || c == '-') {
      ++pos;
      unsigned oh = 0, om = 0;
      if (!digits(s, pos, 2, oh)) return std::nullopt;
      pos += 2;
      if (pos < s.size() && s[pos] == ':') ++pos;
      if (pos < s.size()) {
        if (!digits(s, pos, 2, om)) return std::nullopt;
        pos += 2;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      offsetMinutes = (c == '+' ? 1 : -1) * static_cast<std::int64_t>(oh * 60 + om);
      utc = true;
    }
    if (pos != s.size()) return std::nullopt;
  }
  std::int64_t micros = daysFromCivil(year, month, day) * kMicrosPerDay +
                        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond +
                        micro;
  micros -= offsetMinutes * 60 * kMicrosPerSecond;
  // The check runs on the instant after the offset and the roll-over. 9999-12-31T24:00 and
  // 0001-01-01T00:30+01:00 both fail even though their fields are in range.
  if (micros < minMicros() || micros > maxMicros()) return std::nullopt;
  return DateTime{micros, utc};
}

std::string DateTime::toIso8601() const {
  // A computed instant past the range (a zone shift of the first or last hour) is written as
  // the nearest one the reader takes, rather than as a text that would make its document unreadable.
  const Parts p = split(std::clamp(micros, minMicros(), maxMicros()));
  std::string out = formatDate(p);
  out += 'T';
  out += formatTime(p);
  out += formatFraction(p.micro);
  if (utc) out += 'Z';
  return out;
}

// Like toIso8601 but with a space separator and no clamping.
std::string DateTime::toDisplayString() const {
  const Parts p = split(micros);
  std::string out = formatDate(p);
  out += ' ';
  out += formatTime(p);
  out += formatFraction(p.micro);
  if (utc) out += 'Z';
  return out;
}

std::string DateTime::showFull() const {
  const Parts p = split(micros);
  return formatDate(p) + ' ' + formatTime(p);
}

std::string DateTime::show() const {
  return formatDate(split(micros));
}

// UTC values convert as instants, and local ones are rebuilt from their fields in the system zone.
// Sub-millisecond digits are dropped either way.
QDateTime DateTime::toQDateTime() const {
  const std::int64_t ms = floorDiv(micros, 1000);
  if (utc) return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
  // Interpret the civil fields in the local zone.
  const Parts p = split(micros);
  const QDate date(static_cast<int>(p.year), static_cast<int>(p.month), static_cast<int>(p.day));
  const QTime time(static_cast<int>(p.hour), static_cast<int>(p.minute), static_cast<int>(p.second),
                   static_cast<int>(p.micro / 1000));
  return QDateTime(date, time, Qt::LocalTime);
}

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
  // A spec that carries a zone becomes a UTC instant; any other spec keeps its wall-clock fields
  // as a local value.
  if (dt.timeSpec() == Qt::UTC || dt.timeSpec() == Qt::OffsetFromUTC || dt.timeSpec() == Qt::TimeZone)
    return DateTime{dt.toMSecsSinceEpoch() * 1000, true};
  const QDate d = dt.date();
  const QTime t = dt.time();
  const std::int64_t micros =
      daysFromCivil(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())) *
          kMicrosPerDay +
      (static_cast<std::int64_t>(t.msecsSinceStartOfDay()) * 1000);
  return DateTime{micros, false};
}

std::int64_t DateTime::toEpochMicros() const {
  if (utc) return micros;
  // QDateTime holds milliseconds, so the sub-millisecond remainder is taken with floor arithmetic
  // and added back. For -1 microsecond this is millisecond -1 plus 999.
  const std::int64_t subMs = micros - floorDiv(micros, 1000) * 1000;
  return toQDateTime().toMSecsSinceEpoch() * 1000 + subMs;
}

DateTime DateTime::toLocal() const {
  if (!utc) return *this;
  const std::int64_t subMs = micros - floorDiv(micros, 1000) * 1000;
  // The same millisecond split keeps the microseconds across the conversion into local fields.
  DateTime d = fromQDateTime(QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::LocalTime));
  d.micros += subMs;
  return d;
}

DateTime DateTime::toUtc() const {
  return utc ? *this : DateTime{toEpochMicros(), true};
}

DateTime DateTime::nowUtc() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return DateTime{std::chrono::duration_cast<std::chrono::microseconds>(now).count(), true};
}

DateTime DateTime::nowLocal() {
  // The local conversion consults the zone file on every call; log bursts stamp thousands of
  // lines a second, so the offset is reused within the same second.
  thread_local std::int64_t cachedSecond = std::numeric_limits<std::int64_t>::min();
  thread_local std::int64_t offset = 0;
  const DateTime now = nowUtc();
  const std::int64_t second = floorDiv(now.micros, 1000000);
  // Each thread recomputes the offset on the first call in each new UTC second, so a zone change
  // is picked up within a second.
  if (second != cachedSecond) {
    offset = now.toLocal().micros - now.micros;
    cachedSecond = second;
  }
  return DateTime{now.micros + offset, false};
}

DateTime DateTime::fromMSecsSinceEpochLocal(std::int64_t ms) {
  // The argument is read as a UTC instant and returned as local wall-clock fields.
  return DateTime{ms * 1000, true}.toLocal();
}

bool DateTime::isBeforeNow() const {
  // A local value is first turned into an instant through the system zone.
  return toEpochMicros() < nowUtc().micros;
}
