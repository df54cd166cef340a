/*
 * Behaviour of the live engine models: display texts for traffic, connections and files, the
 * selected member of a group, log timestamps, filtered views of logs and connections, the ordering
 * of delay results, and reading an IP lookup reply in four key layouts. Both list() methods return
 * copies of the entries they keep. shown() returns pointers into the caller's vector, which stay
 * usable only while that vector is unchanged. Log::afterRead keeps a per-thread stamp text and
 * refreshes it only when the local second changes.
 */
#include "models/common.h"

#include <QString>
#include <limits>

#include "base/num.h"

// For computed types the engine's current member wins, and the stored name is used only when now
// is absent or empty. For other types the stored name wins and now is the fallback. With stored
// "A" and now "B", a computed type gives "B" and any other type gives "A"; with both empty the
// result is "".
std::string Group::getCurrentSelectedName(std::string_view storedName) const {
  if (isComputedSelected(type)) {
    if (now && !now->empty()) return *now;
    return std::string(storedName);
  }
  if (!storedName.empty()) return std::string(storedName);
  return now.value_or(std::string{});
}

// Linear scan, so with duplicate names the earliest one is returned.
const Group* getGroup(const std::vector<Group>& groups, std::string_view name) {
  for (const auto& g : groups)
    if (g.name == name) return &g;
  return nullptr;
}

std::string Traffic::desc() const {
  return traffic(up).show() + " ↑ " + traffic(down).show() + " ↓";
}

std::string Traffic::speedText() const {
  std::string out = "↑ ";
  out += traffic(up).show();
  out += "/s   ↓ ";
  out += traffic(down).show();
  out += "/s";
  return out;
}

namespace {
// Strips ASCII whitespace at both ends, so "  a b \n" becomes "a b"; empty or all-blank input
// gives "".
std::string trimmedCopy(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  // A non-blank character exists here, so last >= first and the length is at least 1.
  return std::string(s.substr(first, last - first + 1));
}

// The size is passed explicitly because a string_view need not end in a null; lower-casing through
// QString makes matching case-insensitive beyond ASCII.
QString lower(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower();
}
}  // namespace

// The uid is appended only when non-zero: process "chrome.exe" with uid 7 gives "chrome.exe(7)",
// and an empty process with uid 0 trims to "".
std::string TrackerInfo::progressText() const {
  std::string out = metadata.process;
  if (metadata.uid != 0) {
    out += '(';
    out += std::to_string(metadata.uid);
    out += ')';
  }
  return trimmedCopy(out);
}

std::string TrackerInfo::desc() const {
  std::string addr;
  for (const std::string* part : {&metadata.host, &metadata.destinationIP}) {
    if (part->empty()) continue;
    if (!addr.empty()) addr += '/';
    addr += *part;
  }
  return metadata.network + "://" + addr + ":" + metadata.destinationPort;
}

// Stamps the time of reading, not any time carried by the line.
void Log::afterRead(Log& log) {
  // A burst stamps many thousands of lines a second: the text is made once per second.
  thread_local std::int64_t stampedSecond = std::numeric_limits<std::int64_t>::min();
  thread_local std::string stamp;
  const DateTime now = DateTime::nowLocal();
  // Floor division keeps pre-epoch times in their own second: micros -1 gives (-1 - 999999) /
  // 1000000 = -1, where plain division would give 0.
  const std::int64_t second = now.micros >= 0 ? now.micros / 1000000 : (now.micros - 999999) / 1000000;
  // The initial minimum value matches no real second, so the first call always formats a stamp.
  if (second != stampedSecond) {
    stamp = now.showFull();
    stampedSecond = second;
  }
  log.dateTime = stamp;
}

Log Log::app(std::string payload) {
  return Log{LogLevel::info, std::move(payload), DateTime::nowLocal().showFull()};
}

std::string Log::toString() const {
  return textOf(*this);
}

// A line survives only if every keyword equals its level name, so two different keywords reject
// every line. An empty query keeps every surviving line, and the query is not trimmed here.
std::vector<Log> LogsState::list() const {
  const QString q = lower(query);
  std::vector<Log> out;
  for (const auto& log : logs) {
    const std::string_view level = enumName(log.logLevel);
    bool keep = true;
    for (const auto& k : keywords)
      if (k != level) {
        keep = false;
        break;
      }
    if (!keep) continue;
    if (q.isEmpty() || lower(log.payload).contains(q) || lower(level).contains(q)) out.push_back(log);
  }
  return out;
}

std::vector<TrackerInfo> TrackerInfosState::list() const {
  // Without keywords or query every entry is shown: one copy in a single allocation.
  if (keywords.empty() && trimmedCopy(query).empty()) return trackerInfos;
  // Otherwise copies exactly what shown() keeps, in order; both paths test the trimmed query, so
  // they agree on when everything is shown.
  std::vector<TrackerInfo> out;
  for (const TrackerInfo* t : shown(trackerInfos)) out.push_back(*t);
  return out;
}

std::vector<const TrackerInfo*> TrackerInfosState::shown(const std::vector<TrackerInfo>& infos) const {
  // Text fields match the trimmed query; the destination address matches the query as typed,
  // so " 1.2" finds hosts and processes holding "1.2" but no address that merely contains it.
  const QString q = lower(trimmedCopy(query));
  std::vector<const TrackerInfo*> out;
  if (keywords.empty() && q.isEmpty()) {
    out.reserve(infos.size());
    for (const auto& t : infos) out.push_back(&t);
    return out;
  }
  // Lower-cased but untrimmed, used only for the destination IP.
  const QString typed = lower(query);
  for (const auto& t : infos) {
    bool keep = true;
    // Each keyword must equal one of the chains or the process exactly, with case counting.
    for (const auto& k : keywords) {
      bool inChains = false;
      for (const auto& c : t.chains)
        if (c == k) {
          inChains = true;
          break;
        }
      if (!inChains && t.metadata.process != k) {
        keep = false;
        break;
      }
    }
    if (!keep) continue;
    if (q.isEmpty()) {
      out.push_back(&t);
      continue;
    }
    std::string chains;
    // Chains are joined with no separator, so chains "ab" and "cd" match the query "bc".
    for (const auto& c : t.chains) chains += c;
    if (lower(t.metadata.network).contains(q) || lower(t.metadata.host).contains(q) ||
        lower(t.metadata.process).contains(q) || lower(chains).contains(q) ||
        lower(t.metadata.destinationIP).contains(typed))
      out.push_back(&t);
  }
  return out;
}

int DelayState::compareTo(const DelayState& other) const {
  // Classes: 0 for measured, 1 for zero, 2 for negative; within a class the smaller delay sorts
  // first, so 80 precedes 120 and -2 precedes -1.
  auto cls = [](std::int64_t d) { return d > 0 ? 0 : (d == 0 ? 1 : 2); };
  const int a = cls(delay), b = cls(other.delay);
  if (a != b) return a < b ? -1 : 1;
  if (delay == other.delay) return 0;
  return delay < other.delay ? -1 : 1;
}

namespace {
IpInfo readIpInfo(const ojson& j, const char* ipKey, const char* countryKey) {
  // Extra keys are ignored; a missing key, a non-text value, or a non-object body throws.
  if (!j.is_object()) throw FormatError("invalid json");
  auto ip = j.find(ipKey);
  auto country = j.find(countryKey);
  if (ip == j.end() || country == j.end() || !ip->is_string() || !country->is_string())
    throw FormatError("invalid json");
  return IpInfo{ip->get<std::string>(), country->get<std::string>()};
}
}  // namespace

IpInfo IpInfo::fromIpCountryJson(const ojson& j) {
  return readIpInfo(j, "ip", "country");
}
IpInfo IpInfo::fromIpCountryCodeJson(const ojson& j) {
  return readIpInfo(j, "ip", "country_code");
}
IpInfo IpInfo::fromQueryCountryCodeJson(const ojson& j) {
  return readIpInfo(j, "query", "countryCode");
}
IpInfo IpInfo::fromIpCcJson(const ojson& j) {
  return readIpInfo(j, "ip", "cc");
}

std::string FileInfo::desc(std::string_view ageText) const {
  std::string out = traffic(static_cast<double>(size)).show();
  out += "  ·  ";
  out += ageText;
  return out;
}
