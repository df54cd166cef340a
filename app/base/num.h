#pragma once

// Number texts for display: one-decimal fixed point and traffic sizes.

#include <string>

// One decimal, rounded from the exact binary value with an exact half away from
// zero, then trailing zeros and a trailing point removed: 2.25 -> "2.3", 1.0 -> "1".
std::string fixed(double value);

struct TrafficShow {
  std::string value;  // the number, at most one decimal
  std::string unit;   // "B", "KB", "MB", "GB" or "TB"

  bool operator==(const TrafficShow&) const = default;
  std::string show() const { return value + unit; }
};

// Divided by 1024 while at least 1024, at most four times. Negative values are never divided.
TrafficShow traffic(double bytes);
