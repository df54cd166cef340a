/*
 * Gives the enumerations their behaviour: group types to and from profile texts, log levels to
 * ARGB colours, keyboard modifiers to their physical keys with a test for a held modifier,
 * dashboard tiles to widths and platforms, and the rule kinds that may be added. Lists built from
 * every value follow the declared order through enumValues. Key and platform tables are static
 * arrays, so the spans returned stay valid for the whole run.
 */
#include "enum/enum.h"

#include <algorithm>
#include <array>

// Names in declared order, e.g. Selector gives "Selector", not "select".
std::vector<std::string> groupTypeValueList() {
  std::vector<std::string> out;
  for (auto t : enumValues<GroupType>()) out.emplace_back(enumName(t));
  return out;
}

std::string_view profileText(GroupType t) {
  switch (t) {
    case GroupType::Selector:
      return "select";
    case GroupType::URLTest:
      return "url-test";
    case GroupType::Fallback:
      return "fallback";
    case GroupType::LoadBalance:
      return "load-balance";
    case GroupType::Relay:
      return "relay";
  }
  // Only reached for a value outside the declared cases.
  return "select";
}

GroupType parseProfileType(std::string_view text) {
  // Checked in this order.
  static constexpr std::array<GroupType, 5> order{
      GroupType::URLTest, GroupType::Selector, GroupType::Fallback, GroupType::LoadBalance, GroupType::Relay};
  // Matching is exact, so "url-test" gives URLTest, while "URL-Test" or "Select" throws.
  for (auto t : order)
    if (profileText(t) == text) return t;
  throw UnsupportedGroupType("unsupported group type '" + std::string(text) +
                             "' (accepted: 'url-test', 'select', 'fallback', 'load-balance', 'relay')");
}

std::optional<std::uint32_t> logLevelColor(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return 0xFFBDBDBDu;  // grey 400
    case LogLevel::info:
      return std::nullopt;  // surrounding text colour
    case LogLevel::warning:
      return 0xFFFF950Du;  // orange accent 200 with its lightness lowered by 0.10
    case LogLevel::error:
      return 0xFFFF5252u;  // red accent 200
    case LogLevel::silent:
      return 0xFF616161u;  // grey 700
  }
  // Only reached for a value outside the declared cases.
  return std::nullopt;
}

namespace {
// Puts page 7 in the high 16 bits, e.g. hid(0xE2) is 0x000700E2.
constexpr std::uint32_t hid(std::uint32_t usage) {
  return 0x00070000u | usage;
}
constexpr PhysicalKey kAlt[] = {{hid(0xE2), "Alt Left"}, {hid(0xE6), "Alt Right"}};
constexpr PhysicalKey kCapsLock[] = {{hid(0x39), "Caps Lock"}};
constexpr PhysicalKey kControl[] = {{hid(0xE0), "Control Left"}, {hid(0xE4), "Control Right"}};
constexpr PhysicalKey kFn[] = {{0x00000012u, "Fn"}};
constexpr PhysicalKey kMeta[] = {{hid(0xE3), "Meta Left"}, {hid(0xE7), "Meta Right"}};
constexpr PhysicalKey kShift[] = {{hid(0xE1), "Shift Left"}, {hid(0xE5), "Shift Right"}};

constexpr SupportPlatform kEverywhere[] = {SupportPlatform::Windows, SupportPlatform::MacOS,
                                           SupportPlatform::Linux, SupportPlatform::Android};
constexpr SupportPlatform kDesktop[] = {SupportPlatform::Linux, SupportPlatform::MacOS,
                                        SupportPlatform::Windows};
constexpr SupportPlatform kAndroid[] = {SupportPlatform::Android};
}  // namespace

// Returns an empty span for a value outside the declared cases.
std::span<const PhysicalKey> physicalKeys(KeyboardModifier m) {
  switch (m) {
    case KeyboardModifier::alt:
      return kAlt;
    case KeyboardModifier::capsLock:
      return kCapsLock;
    case KeyboardModifier::control:
      return kControl;
    case KeyboardModifier::fn:
      return kFn;
    case KeyboardModifier::meta:
      return kMeta;
    case KeyboardModifier::shift:
      return kShift;
  }
  return {};
}

// The first key's label, e.g. "Alt Left" for alt; empty when there are no keys.
std::string_view modifierLabel(KeyboardModifier m) {
  auto keys = physicalKeys(m);
  return keys.empty() ? std::string_view{} : keys.front().label;
}

// For shift with pressed holding hid(0xE1) and eventKey hid(0xE5), the result is false at once,
// because the event's key is a shift key. With eventKey hid(0x04) instead, the held Shift Left
// makes it true.
bool hasModifier(KeyboardModifier m, std::span<const std::uint32_t> pressed, std::uint32_t eventKey) {
  bool held = false;
  for (const auto& k : physicalKeys(m)) {
    if (k.usage == eventKey) return false;
    if (std::find(pressed.begin(), pressed.end(), k.usage) != pressed.end()) held = true;
  }
  return held;
}

// networkSpeed and outboundModeV2 take 8 cells; every other tile takes 4.
int dashboardWidgetWidth(DashboardWidget w) {
  return (w == DashboardWidget::networkSpeed || w == DashboardWidget::outboundModeV2) ? 8 : 4;
}

std::span<const SupportPlatform> dashboardWidgetPlatforms(DashboardWidget w) {
  switch (w) {
    case DashboardWidget::tunButton:
    case DashboardWidget::systemProxyButton:
      return kDesktop;
    case DashboardWidget::vpnButton:
      return kAndroid;
    default:
      return kEverywhere;
  }
}

// currentPlatform() is fixed at Windows, so vpnButton, which is Android-only, is left out; the
// other tiles keep declared order.
std::vector<DashboardWidget> offeredDashboardWidgets() {
  std::vector<DashboardWidget> out;
  for (auto w : enumValues<DashboardWidget>()) {
    auto p = dashboardWidgetPlatforms(w);
    if (std::find(p.begin(), p.end(), currentPlatform()) != p.end()) out.push_back(w);
  }
  return out;
}

bool hasParams(RuleAction a) {
  switch (a) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::SRC_IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
      return true;
    default:
      return false;
  }
}

// Every rule kind except MATCH, RULE_SET and SUB_RULE, in declared order.
std::vector<RuleAction> addedRuleActions() {
  std::vector<RuleAction> out;
  for (auto a : enumValues<RuleAction>())
    if (a != RuleAction::MATCH && a != RuleAction::RULE_SET && a != RuleAction::SUB_RULE) out.push_back(a);
  return out;
}
