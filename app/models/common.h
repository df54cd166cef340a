#pragma once

// Live data the engine reports while it runs, and what the views derive from it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "enum/enum.h"
#include "models/proxy_list.h"
#include "models/record.h"

struct Group {
  static constexpr std::string_view kName = "Group";
  GroupType type = GroupType::Selector;  // engine texts: "Selector", "URLTest", ...
  ProxyList all;  // members, sharing their records with the other groups of the same reply
  std::optional<std::string> now;
  std::optional<bool> hidden;
  std::optional<std::string> testUrl;
  std::string icon;
  std::string name;

  bool operator==(const Group&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("type", &Group::type, rec::kRequired),
                      field("all", &Group::all),
                      field("now", &Group::now),
                      field("hidden", &Group::hidden),
                      field("testUrl", &Group::testUrl),
                      field("icon", &Group::icon),
                      field("name", &Group::name, rec::kRequired)};
  }

  // The member that counts as selected, given the name the user stored for this group ("" for none).
  std::string getCurrentSelectedName(std::string_view storedName) const;
};

// One entry of the engine's proxy table (getProxies), a proxy or a group: the fields that
// groups and their members are made of. A group's members ("all") the table keeps apart, as
// places in it (core/reply_records.h).
struct ProxyTableEntry {
  static constexpr std::string_view kName = "ProxyTableEntry";
  std::string name;
  std::string type;  // the engine's kind of proxy or group
  std::optional<std::string> now;
  std::optional<bool> hidden;
  std::optional<std::string> testUrl;
  std::string icon;

  bool operator==(const ProxyTableEntry&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("name", &ProxyTableEntry::name, rec::kRequired),
                      field("type", &ProxyTableEntry::type, rec::kRequired),
                      field("now", &ProxyTableEntry::now),
                      field("hidden", &ProxyTableEntry::hidden),
                      field("testUrl", &ProxyTableEntry::testUrl),
                      field("icon", &ProxyTableEntry::icon)};
  }
};

// First group with that exact name, or null.
const Group* getGroup(const std::vector<Group>& groups, std::string_view name);

struct Traffic {
  static constexpr std::string_view kName = "Traffic";
  double up = 0;  // bytes, or bytes per second
  double down = 0;

  bool operator==(const Traffic&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("up", &Traffic::up), rec::field("down", &Traffic::down)};
  }

  double speed() const { return up + down; }
  std::string desc() const;       // "1.5KB ↑ 0B ↓"
  std::string speedText() const;  // "↑ 1.5KB/s   ↓ 0B/s"
};

struct Metadata {
  static constexpr std::string_view kName = "Metadata";
  std::int64_t uid = 0;
  std::string network;
  std::string sourceIP;
  std::string sourcePort;
  std::string destinationIP;
  std::string destinationPort;
  std::string host;
  std::optional<DnsMode> dnsMode;
  std::string process;
  std::string processPath;
  std::string remoteDestination;
  std::vector<std::string> sourceGeoIP;
  std::vector<std::string> destinationGeoIP;
  std::string destinationIPASN;
  std::string sourceIPASN;
  std::string specialRules;
  std::string specialProxy;

  bool operator==(const Metadata&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("uid", &Metadata::uid),
                      field("network", &Metadata::network),
                      field("sourceIP", &Metadata::sourceIP),
                      field("sourcePort", &Metadata::sourcePort),
                      field("destinationIP", &Metadata::destinationIP),
                      field("destinationPort", &Metadata::destinationPort),
                      field("host", &Metadata::host),
                      field("dnsMode", &Metadata::dnsMode),
                      field("process", &Metadata::process),
                      field("processPath", &Metadata::processPath),
                      field("remoteDestination", &Metadata::remoteDestination),
                      field("sourceGeoIP", &Metadata::sourceGeoIP),
                      field("destinationGeoIP", &Metadata::destinationGeoIP),
                      field("destinationIPASN", &Metadata::destinationIPASN),
                      field("sourceIPASN", &Metadata::sourceIPASN),
                      field("specialRules", &Metadata::specialRules),
                      field("specialProxy", &Metadata::specialProxy)};
  }
};

// One live connection or one finished request.
struct TrackerInfo {
  static constexpr std::string_view kName = "TrackerInfo";
  std::string id;
  std::int64_t upload = 0;
  std::int64_t download = 0;
  DateTime start;
  Metadata metadata;
  std::vector<std::string> chains;
  std::string rule;
  std::string rulePayload;
  std::optional<std::int64_t> downloadSpeed;
  std::optional<std::int64_t> uploadSpeed;

  bool operator==(const TrackerInfo&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("id", &TrackerInfo::id, rec::kRequired),
                      field("upload", &TrackerInfo::upload),
                      field("download", &TrackerInfo::download),
                      field("start", &TrackerInfo::start, rec::kRequired),
                      field("metadata", &TrackerInfo::metadata, rec::kRequired),
                      field("chains", &TrackerInfo::chains, rec::kRequired),
                      field("rule", &TrackerInfo::rule, rec::kRequired),
                      field("rulePayload", &TrackerInfo::rulePayload, rec::kRequired),
                      field("downloadSpeed", &TrackerInfo::downloadSpeed),
                      field("uploadSpeed", &TrackerInfo::uploadSpeed)};
  }

  std::string progressText() const;  // "chrome.exe(7)"
  std::string desc() const;          // "tcp://example.com/1.2.3.4:443"
};

struct Log {
  static constexpr std::string_view kName = "Log";
  LogLevel logLevel = LogLevel::info;
  std::string payload;
  std::string dateTime;  // "YYYY-MM-DD HH:MM:SS", local; the reader stamps the time of reading

  bool operator==(const Log&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("logLevel", &Log::logLevel, "LogLevel"),
                      field("payload", &Log::payload, "Payload"),
                      field("dateTime", &Log::dateTime, rec::kNoRead)};
  }
  static void afterRead(Log& log);

  // An application line: level info, stamped now.
  static Log app(std::string payload);
  // The export line: "Log(logLevel: LogLevel.error, payload: ..., dateTime: ...)".
  std::string toString() const;
};

struct LogsState {
  static constexpr std::string_view kName = "LogsState";
  std::vector<Log> logs;
  std::vector<std::string> keywords;
  std::string query;
  bool autoScrollToEnd = true;

  bool operator==(const LogsState&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("logs", &LogsState::logs), field("keywords", &LogsState::keywords),
                      field("query", &LogsState::query),
                      field("autoScrollToEnd", &LogsState::autoScrollToEnd)};
  }

  // Lines whose level equals every keyword and whose payload or level name contains the query (any case).
  std::vector<Log> list() const;
};

struct TrackerInfosState {
  static constexpr std::string_view kName = "TrackerInfosState";
  std::vector<TrackerInfo> trackerInfos;
  std::vector<std::string> keywords;
  std::string query;
  bool autoScrollToEnd = true;

  bool operator==(const TrackerInfosState&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("trackerInfos", &TrackerInfosState::trackerInfos),
                      field("keywords", &TrackerInfosState::keywords),
                      field("query", &TrackerInfosState::query),
                      field("autoScrollToEnd", &TrackerInfosState::autoScrollToEnd)};
  }

  // Entries matching every keyword (a chain or the process) whose network, host, process or
  // joined chains contain the trimmed query, or whose destination IP contains the query as
  // typed (any case). A query of blanks matches every entry.
  std::vector<TrackerInfo> list() const;
  // The entries of `infos` that list() would keep, in their order, without copying them.
  std::vector<const TrackerInfo*> shown(const std::vector<TrackerInfo>& infos) const;
};

struct DelayState {
  static constexpr std::string_view kName = "DelayState";
  std::int64_t delay = 0;  // > 0 measured, 0 running or untested, < 0 failed
  bool group = false;

  bool operator==(const DelayState&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("delay", &DelayState::delay), rec::field("group", &DelayState::group)};
  }

  // Measured first (fastest first), then untested, then failed (-2 before -1).
  int compareTo(const DelayState& other) const;
  bool operator<(const DelayState& other) const { return compareTo(other) < 0; }
};

// A response body that is not one of the accepted shapes.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct IpInfo {
  static constexpr std::string_view kName = "IpInfo";
  std::string ip;
  std::string countryCode;

  bool operator==(const IpInfo&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("ip", &IpInfo::ip), rec::field("countryCode", &IpInfo::countryCode)};
  }

  // Each throws FormatError("invalid json") unless both keys hold texts.
  static IpInfo fromIpCountryJson(const ojson& j);         // "ip", "country"
  static IpInfo fromIpCountryCodeJson(const ojson& j);     // "ip", "country_code"
  static IpInfo fromQueryCountryCodeJson(const ojson& j);  // "query", "countryCode"
  static IpInfo fromIpCcJson(const ojson& j);              // "ip", "cc"
};

template <class T>
struct Result {
  std::optional<T> data;
  ResultType type = ResultType::success;
  std::string message;

  bool operator==(const Result&) const = default;

  static Result success(T value) { return Result{std::move(value), ResultType::success, {}}; }
  static Result error(std::string message) {
    return Result{std::nullopt, ResultType::error, std::move(message)};
  }
  bool isSuccess() const { return type == ResultType::success; }

  std::string toString() const {
    std::string out = "Result<";
    out += rec::typeName<T>();
    out += ">(data: ";
    rec::appendText(out, data);
    out += ", type: ";
    out += textForm(type);
    out += ", message: ";
    out += message;
    out += ')';
    return out;
  }
  std::size_t hash() const {
    return rec::hashMix(rec::hashMix(rec::hashValue(data), rec::hashValue(type)), rec::hashValue(message));
  }
};

struct FileInfo {
  static constexpr std::string_view kName = "FileInfo";
  std::int64_t size = 0;
  DateTime lastModified;

  bool operator==(const FileInfo&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("size", &FileInfo::size),
                      rec::field("lastModified", &FileInfo::lastModified)};
  }

  // Size text, "  ·  ", then the age text (which needs the message catalogue, so the caller passes it).
  std::string desc(std::string_view ageText) const;
};
