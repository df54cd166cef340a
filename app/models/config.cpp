/*
 * Defaults for the settings document, lookups over its scripts, and two steps around reading and
 * writing it. compatibleFromJson rewrites an older document layout into the current one before the
 * usual read. toJsonWithDavPassword puts the WebDAV password back into a written form that
 * otherwise holds the empty text.
 */
#include "models/config.h"

#include "base/ids.h"

std::vector<DashboardWidget> defaultDashboardWidgets() {
  return {DashboardWidget::networkSpeed, DashboardWidget::systemProxyButton, DashboardWidget::tunButton,
          DashboardWidget::outboundMode, DashboardWidget::networkDetection,  DashboardWidget::trafficUsage,
          DashboardWidget::intranetIp};
}

std::vector<std::string> defaultBypassDomain() {
  return {"*baidu.com", "*qq.com", "*taobao.com", "*bilibili.com", "music.163.com", "localhost",
          "*.local",    "127.*",   "10.*",        "172.16.*",      "172.17.*",      "172.18.*",
          "172.19.*",   "172.2*",  "172.30.*",    "172.31.*",      "192.168.*"};
}

std::vector<std::int64_t> defaultPrimaryColors() {
  return {0xFF795548, 0xFF03A9F4, 0xFFFFFF00, 0xFFBBC9CC, 0xFFABD397, 0xFFD8C0C3, 0xFF665390};
}

const ThemeProps& defaultThemeProps() {
  // Built once on first use; every field except the primary colour keeps ThemeProps' defaults.
  static const ThemeProps props = [] {
    ThemeProps t;
    t.primaryColor = 0xFFD8C0C3;
    return t;
  }();
  return props;
}

WindowSize WindowProps::size() const {
  // Both sides must be positive, so 900 x 0 gives 680 x 580, not 900 x 580.
  if (width > 0 && height > 0) return {width, height};
  return {680, 580};
}

Script Script::create(std::string label, std::string content) {
  // A fresh id on each call, so two scripts with the same label and content still differ.
  return Script{Utils::uuidV4(), std::move(label), std::move(content)};
}

const Script* getScript(const std::vector<Script>& scripts, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& s : scripts)
    if (s.id == *id) return &s;
  return nullptr;
}

// The document is taken by value, so the upgrade edits never reach the caller's copy.
Config Config::compatibleFromJson(ojson doc) {
  if (doc.is_object()) {
    try {
      auto ac = doc.find("accessControl");
      if (ac != doc.end() && !ac->is_null()) {
        // The old top-level isAccessControl flag becomes accessControl.enable, and the whole
        // object is then copied into vpnProps, but only when vpnProps is present and not null.
        auto isAc = doc.find("isAccessControl");
        (*ac)["enable"] = (isAc != doc.end()) ? *isAc : ojson(nullptr);
        auto vpn = doc.find("vpnProps");
        if (vpn != doc.end() && !vpn->is_null()) (*vpn)["accessControl"] = *ac;
      }
      auto scripts = doc.find("scripts");
      auto scriptProps = doc.find("scriptProps");
      // Scripts are moved only when the current key is missing or null, so an already upgraded
      // document keeps its own list.
      if ((scripts == doc.end() || scripts->is_null()) && scriptProps != doc.end() &&
          scriptProps->is_object()) {
        auto inner = scriptProps->find("scripts");
        doc["scripts"] = (inner != scriptProps->end()) ? *inner : ojson(nullptr);
      }
    } catch (const nlohmann::json::exception&) {
      // A value of the wrong type ends the upgrade quietly; what was changed stays.
    }
  }
  // Reached even for a non-object document, so fromJson reports the error.
  return fromJson<Config>(doc);
}

ojson toJsonWithDavPassword(const Config& config) {
  ojson j = toJson(config);
  // Written after toJson has stored the empty text, and only when an account exists.
  if (config.dav) j["dav"]["password"] = config.dav->password;
  return j;
}
