/*
 * Declares the records exchanged with the engine over its line protocol: Action requests,
 * ActionResult replies and pushed events, CoreEvent, and the parameter records whose JSON text
 * goes into an Action's data through encodeParams. Each record lists its JSON fields in a
 * constexpr fields() tuple, which binds a key to a member. Some entries add a second, hyphenated
 * key or a kRequired flag. The rec codecs cover the two wire forms that differ from a member's
 * default codec: the numeric result code, and the engine's capitalised subscription info. On the
 * way back, toResult turns an ActionResult into a Result carrying either its data or an error
 * text.
 */
#pragma once

// Messages and parameters exchanged with the engine over the line protocol.
// Parameter records travel as JSON texts inside an Action's "data".

#include <optional>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "enum/enum.h"
#include "models/clash_config.h"
#include "models/common.h"
#include "models/profile.h"
#include "models/record.h"

namespace rec {
// 0 (success) or -1 (error) on the wire; 0.0 is accepted as 0.
struct ResultTypeCodec {
  template <class J>
  static ResultType read(const J& v, const PathNode& p) {
    // A non-number such as the string "0" is rejected here, before any comparison.
    if (!v.is_number()) failType(p, "0 or -1", v);
    // The code is read as a double, so 0, 0.0 and -1.0 all match the accepted codes, while 0.5 or
    // 2 falls through to the failure below.
    const double d = v.template get<double>();
    if (d == 0) return ResultType::success;
    if (d == -1) return ResultType::error;
    // The message carries the value's JSON text, so a code of 2 is reported as "unknown result
    // code 2 (accepted: 0, -1)".
    fail(p, "unknown result code " + v.dump() + " (accepted: 0, -1)");
  }
  static ojson write(ResultType t) { return resultTypeCode(t); }
};

// The engine's subscription info has capitalised keys ("Upload", ...); it is
// written back by SubscriptionInfo's own writer with lower-case keys.
struct CoreSubscriptionInfoCodec {
  template <class J>
  static std::optional<SubscriptionInfo> read(const J& v, const PathNode& p) {
    // JSON null means there is no info. An empty object instead gives a SubscriptionInfo with
    // every member left at its default.
    if (v.is_null()) return std::nullopt;
    if (!v.is_object()) failType(p, "an object", v);
    SubscriptionInfo s;
    // A missing or null key leaves the member at its default. A present value goes through the
    // int64 codec with the key added to the path, so a failure points at that key.
    auto take = [&](const char* key, std::int64_t& out) {
      auto it = v.find(key);
      if (it == v.end() || it->is_null()) return;
      out = JsonCodec<std::int64_t>::read(*it, p.child(key));
    };
    // nlohmann's find is case-sensitive, so only the capitalised keys are read. The lower-case
    // form that write produces is not recognised here and yields a record of defaults.
    take("Upload", s.upload);
    take("Download", s.download);
    take("Total", s.total);
    take("Expire", s.expire);
    return s;
  }
  static ojson write(const std::optional<SubscriptionInfo>& s) {
    // An empty optional is written as JSON null, the same case that read maps back to none.
    return s ? writeRecord(*s) : ojson(nullptr);
  }
};
}  // namespace rec

// One request to the engine.
struct Action {
  static constexpr std::string_view kName = "Action";
  ActionMethod method = ActionMethod::message;
  JsonValue data;  // a parameter record's JSON text, a text, a boolean, or null
  std::string id;

  bool operator==(const Action&) const = default;
  static constexpr auto fields() {
    using rec::field;
    // None of these entries carries kRequired, unlike ActionResult's method.
    return std::tuple{field("method", &Action::method), field("data", &Action::data),
                      field("id", &Action::id)};
  }
};

// One reply or pushed event from the engine.
struct ActionResult {
  static constexpr std::string_view kName = "ActionResult";
  ActionMethod method = ActionMethod::message;
  JsonValue data;
  std::optional<std::string> id;  // "" marks a pushed event
  ResultType code = ResultType::success;

  bool operator==(const ActionResult&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("method", &ActionResult::method, rec::kRequired),
                      field("data", &ActionResult::data), field("id", &ActionResult::id),
                      field<rec::ResultTypeCodec>("code", &ActionResult::code)};
  }

  // Both conditions are needed: a missing id (nullopt) is not an event, and neither is any
  // non-empty id.
  bool isEvent() const { return id && id->empty(); }
};

// success -> data; otherwise an error whose message is the data as text ("null" for null).
Result<JsonValue> toResult(const ActionResult& r);

struct CoreEvent {
  static constexpr std::string_view kName = "CoreEvent";
  CoreEventType type = CoreEventType::log;
  JsonValue data;

  bool operator==(const CoreEvent&) const = default;
  static constexpr auto fields() {
    using rec::field;
    // Only type is flagged as required; data carries no flag.
    return std::tuple{field("type", &CoreEvent::type, rec::kRequired), field("data", &CoreEvent::data)};
  }
};

struct InitParams {
  static constexpr std::string_view kName = "InitParams";
  std::string homeDir;
  std::int64_t version = 0;  // the operating system's major version

  bool operator==(const InitParams&) const = default;
  static constexpr auto fields() {
    using rec::field;
    // homeDir also names the hyphenated key "home-dir", in the same way as the other parameter
    // records' multi-word fields.
    return std::tuple{field("homeDir", &InitParams::homeDir, "home-dir"),
                      field("version", &InitParams::version)};
  }
};

struct SetupParams {
  static constexpr std::string_view kName = "SetupParams";
  OrderedMap<std::string, std::string> selectedMap;
  std::string testUrl;

  bool operator==(const SetupParams&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("selectedMap", &SetupParams::selectedMap, "selected-map"),
                      field("testUrl", &SetupParams::testUrl, "test-url")};
  }
};

// The engine options that change without applying the profile again.
struct UpdateParams {
  static constexpr std::string_view kName = "UpdateParams";
  Tun tun;
  std::int64_t mixedPort = 7890;
  bool allowLan = false;
  FindProcessMode findProcessMode = FindProcessMode::always;
  Mode mode = Mode::rule;
  LogLevel logLevel = LogLevel::error;
  bool ipv6 = false;
  bool tcpConcurrent = true;
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  bool unifiedDelay = true;

  bool operator==(const UpdateParams&) const = default;
  static constexpr auto fields() {
    using rec::field;
    // Every entry names both a camelCase and a hyphenated key, except tun, mode and ipv6, whose
    // names are a single word.
    return std::tuple{field("tun", &UpdateParams::tun),
                      field("mixedPort", &UpdateParams::mixedPort, "mixed-port"),
                      field("allowLan", &UpdateParams::allowLan, "allow-lan"),
                      field("findProcessMode", &UpdateParams::findProcessMode, "find-process-mode"),
                      field("mode", &UpdateParams::mode),
                      field("logLevel", &UpdateParams::logLevel, "log-level"),
                      field("ipv6", &UpdateParams::ipv6),
                      field("tcpConcurrent", &UpdateParams::tcpConcurrent, "tcp-concurrent"),
                      field("externalController", &UpdateParams::externalController, "external-controller"),
                      field("unifiedDelay", &UpdateParams::unifiedDelay, "unified-delay")};
  }
};

struct ChangeProxyParams {
  static constexpr std::string_view kName = "ChangeProxyParams";
  std::string groupName;
  std::string proxyName;

  bool operator==(const ChangeProxyParams&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("groupName", &ChangeProxyParams::groupName, "group-name"),
                      field("proxyName", &ChangeProxyParams::proxyName, "proxy-name")};
  }
};

struct UpdateGeoDataParams {
  static constexpr std::string_view kName = "UpdateGeoDataParams";
  std::string geoType;
  std::string geoName;

  bool operator==(const UpdateGeoDataParams&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("geoType", &UpdateGeoDataParams::geoType, "geo-type"),
                      field("geoName", &UpdateGeoDataParams::geoName, "geo-name")};
  }
};

// A delay-test result: > 0 ms measured, 0 running, < 0 failed (-1 also for no answer in time).
struct Delay {
  static constexpr std::string_view kName = "Delay";
  std::string name;
  std::string url;
  std::optional<std::int64_t> value;

  bool operator==(const Delay&) const = default;
  static constexpr auto fields() {
    using rec::field;
    // name and url are required, but value may be absent. Absent is nullopt, which is distinct
    // from 0, meaning a test is still running.
    return std::tuple{field("name", &Delay::name, rec::kRequired), field("url", &Delay::url, rec::kRequired),
                      field("value", &Delay::value)};
  }
};

struct ExternalProvider {
  static constexpr std::string_view kName = "ExternalProvider";
  std::string name;
  std::string type;
  std::optional<std::string> path;
  // count is flagged as required, so its 0 default is only the value of a record built in code.
  std::int64_t count = 0;
  std::optional<SubscriptionInfo> subscriptionInfo;
  bool isUpdating = false;
  std::string vehicleType;
  DateTime updateAt;

  bool operator==(const ExternalProvider&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("name", &ExternalProvider::name, rec::kRequired),
                      field("type", &ExternalProvider::type, rec::kRequired),
                      field("path", &ExternalProvider::path),
                      field("count", &ExternalProvider::count, rec::kRequired),
                      field<rec::CoreSubscriptionInfoCodec>(
                          "subscriptionInfo", &ExternalProvider::subscriptionInfo, "subscription-info"),
                      field("isUpdating", &ExternalProvider::isUpdating),
                      field("vehicleType", &ExternalProvider::vehicleType, "vehicle-type", rec::kRequired),
                      field("updateAt", &ExternalProvider::updateAt, "update-at", rec::kRequired)};
  }
};

// The engine's capitalised form ("Upload", "Download", "Total", "Expire"); null or not an object gives none.
std::optional<SubscriptionInfo> subscriptionInfoFromCore(const ojson& j);

// A parameter record as the JSON text sent in an Action's data.
template <rec::Record T>
std::string encodeParams(const T& params) {
  // The result is JSON text rather than a nested object, so the engine receives a string in the
  // Action's data.
  return toJsonText(params);
}
