/*
 * Local time is read through a replaceable function held in a function-local static, and when it
 * is empty the real clock is used.
 */
#include "base/clock.h"

namespace {
std::function<DateTime()>& clockOverride() {
  static std::function<DateTime()> now;
  return now;
}
}  // namespace

namespace Clock {
DateTime nowLocal() {
  if (auto& now = clockOverride()) return now();
  return DateTime::nowLocal();
}
void setNowLocal(std::function<DateTime()> now) {
  clockOverride() = std::move(now);
}
}  // namespace Clock
