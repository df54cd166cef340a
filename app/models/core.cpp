#include "models/core.h"

namespace rec {

ResultType ResultTypeCodec::read(const ojson& v, const PathNode& p) {
  if (!v.is_number()) failType(p, "0 or -1", v);
  const double d = v.get<double>();
  if (d == 0) return ResultType::success;
  if (d == -1) return ResultType::error;
  fail(p, "unknown result code " + safeDump(v) + " (accepted: 0, -1)");
}

std::optional<SubscriptionInfo> CoreSubscriptionInfoCodec::read(const ojson& v, const PathNode& p) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) failType(p, "an object", v);
  SubscriptionInfo s;
  auto take = [&](const char* key, std::int64_t& out) {
    auto it = v.find(key);
    if (it == v.end() || it->is_null()) return;
    out = JsonCodec<std::int64_t>::read(*it, p.child(key));
  };
  take("Upload", s.upload);
  take("Download", s.download);
  take("Total", s.total);
  take("Expire", s.expire);
  return s;
}

}  // namespace rec

std::optional<SubscriptionInfo> subscriptionInfoFromCore(const ojson& j) {
  if (!j.is_object()) return std::nullopt;
  const rec::PathNode root{nullptr, "SubscriptionInfo", -1};
  return rec::CoreSubscriptionInfoCodec::read(j, root);
}

Result<JsonValue> toResult(const ActionResult& r) {
  if (r.code == ResultType::success) return Result<JsonValue>::success(r.data);
  const ojson& d = r.data.json();
  return Result<JsonValue>::error(d.is_string() ? d.get<std::string>() : safeDump(d));
}
