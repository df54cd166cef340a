/*
 * Display number texts: fixed rounds to one decimal, exact halves away from zero, and trims zeros;
 * traffic scales bytes by 1024 into a unit, then formats the number with fixed.
 */
#include "base/num.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "enum/enum.h"

std::string fixed(double value) {
  std::string text;
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  const double quarter = value * 4.0;  // exact (power of two)
  // A tie at one decimal happens exactly when 4 * value is an odd integer.
  if (std::fabs(quarter) < 1.0e15 && quarter == std::trunc(quarter) &&
      std::fmod(std::fabs(quarter), 2.0) == 1.0) {
    // 2.25 gives quarter 9, which is odd, so tenths = floor(22.5) + 1 = 23 and the text is "2.3";
    // the 1e15 bound keeps n within long long.
    const double tenths = std::floor(std::fabs(value) * 10.0) + 1.0;  // |value| * 10 is exact here
    const auto n = static_cast<long long>(tenths);
    if (value < 0) text += '-';
    text += std::to_string(n / 10);
    text += '.';
    text += static_cast<char>('0' + n % 10);
  } else {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    if (res.ec != std::errc{}) return std::to_string(value);
    text.assign(buf, res.ptr);
  }
  // Only a text with a point is trimmed, so "100" keeps its zeros while "2.0" becomes "2".
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

TrafficShow traffic(double bytes) {
  double v = bytes;
  std::size_t units = 0;
  while (v >= 1024.0 && units < 4) {
    v /= 1024.0;
    ++units;
  }
  // 1536 bytes: one division gives 1.5 and unit index 1, so the number is "1.5".
  return TrafficShow{fixed(v), std::string(enumName(static_cast<TrafficUnit>(units)))};
}
