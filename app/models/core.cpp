/*
 * Reads the engine's subscription info from its capitalised JSON form, and turns an engine reply
 * into a Result.
 */
#include "models/core.h"

std::optional<SubscriptionInfo> subscriptionInfoFromCore(const ojson& j) {
  if (!j.is_object()) return std::nullopt;
  const rec::PathNode root{nullptr, "SubscriptionInfo", -1};
  return rec::CoreSubscriptionInfoCodec::read(j, root);
}

Result<JsonValue> toResult(const ActionResult& r) {
  if (r.code == ResultType::success) return Result<JsonValue>::success(r.data);
  const ojson& d = r.data.json();
  // A string message is used bare, without the quotes that safeDump would add around it.
  return Result<JsonValue>::error(d.is_string() ? d.get<std::string>() : safeDump(d));
}
