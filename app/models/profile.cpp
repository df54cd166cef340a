/*
 * Parses the subscription header into four counters, creates new profiles and finds or checks
 * profile ids. fromHeader splits the header on semicolons and stores a parsed integer per key
 * through trimmed and parseInt; the other functions stand alone.
 */
#include "models/profile.h"

#include <charconv>
#include <map>

namespace {
// Empty or all-whitespace input gives an empty view; only space, tab, CR and LF count as
// whitespace.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// One leading '+' is dropped, then the whole trimmed text must be a decimal int64: "4.5" stops at
// the dot and gives nothing, as do empty text and values out of range.
std::optional<std::int64_t> parseInt(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc{} || res.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}
}  // namespace

SubscriptionInfo SubscriptionInfo::fromHeader(std::optional<std::string_view> header) {
  SubscriptionInfo info;
  if (!header) return info;
  std::map<std::string, std::optional<std::int64_t>, std::less<>> values;
  std::string_view rest = *header;
  while (true) {
    const auto semi = rest.find(';');
    const std::string_view part = trimmed(rest.substr(0, semi));
    const auto eq = part.find('=');
    if (eq != std::string_view::npos) {
      // The key itself is not trimmed, so "upload =1" stores under "upload " and never matches.
      const std::string_view key = part.substr(0, eq);
      std::string_view value = part.substr(eq + 1);
      // Only text before a second '=' counts: "upload=1=2" gives 1.
      value = value.substr(0, value.find('='));
      // Assignment overwrites, so "upload=1; upload=x" ends with nothing stored and upload reads
      // as 0.
      values[std::string(key)] = parseInt(value);
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  auto take = [&](std::string_view key) -> std::int64_t {
    auto it = values.find(key);
    return (it != values.end() && it->second) ? *it->second : 0;
  };
  info.upload = take("upload");
  info.download = take("download");
  info.total = take("total");
  info.expire = take("expire");
  return info;
}

Profile Profile::normal(std::optional<std::string> label, std::string url) {
  Profile p;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  p.id = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  p.label = std::move(label);
  p.url = std::move(url);
  p.autoUpdate = true;
  p.autoUpdateDuration = std::chrono::hours(24);
  return p;
}

const Profile* getProfile(const std::vector<Profile>& profiles, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  // The returned pointer points into `profiles`, so it is valid only while that vector is not
  // resized or destroyed.
  for (const auto& p : profiles)
    if (p.id == *id) return &p;
  return nullptr;
}

bool isSafeProfileId(std::string_view id) {
  // Accepts 1 to 32 ASCII digits: "123" passes, "12a" and a 33-digit id fail.
  if (id.empty() || id.size() > 32) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}
