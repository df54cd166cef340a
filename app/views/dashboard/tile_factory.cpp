// Which tile each kind is.

#include "l10n/l10n.h"
#include "views/dashboard/dashboard_tile.h"
#include "views/dashboard/intranet_ip.h"
#include "views/dashboard/memory_info.h"
#include "views/dashboard/network_detection.h"
#include "views/dashboard/network_speed.h"
#include "views/dashboard/outbound_mode.h"
#include "views/dashboard/quick_options.h"
#include "views/dashboard/traffic_usage.h"

namespace velmora::views::dashboard {

// Maps each kind to its localised title. Both outbound mode kinds share one title, and the VPN
// kind falls through to an empty string.
QString tileTitle(DashboardWidget kind) {
  const auto& l = appLocalizations();
  switch (kind) {
    case DashboardWidget::networkSpeed:
      return l.networkSpeed();
    case DashboardWidget::outboundModeV2:
    case DashboardWidget::outboundMode:
      return l.outboundMode();
    case DashboardWidget::trafficUsage:
      return l.trafficUsage();
    case DashboardWidget::networkDetection:
      return l.networkDetection();
    case DashboardWidget::tunButton:
      return l.tun();
    case DashboardWidget::systemProxyButton:
      return l.systemProxy();
    case DashboardWidget::intranetIp:
      return l.intranetIP();
    case DashboardWidget::memoryInfo:
      return l.memoryInfo();
    case DashboardWidget::vpnButton:
      break;
  }
  // Reached for vpnButton and for any value not listed in the switch.
  return {};
}

// Builds a new tile of the class that matches the kind, parented to parent.
DashboardTile* buildTile(DashboardWidget kind, QWidget* parent) {
  switch (kind) {
    case DashboardWidget::networkSpeed:
      return new NetworkSpeedTile(parent);
    case DashboardWidget::outboundModeV2:
      return new OutboundModeV2Tile(parent);
    case DashboardWidget::outboundMode:
      return new OutboundModeTile(parent);
    case DashboardWidget::trafficUsage:
      return new TrafficUsageTile(parent);
    case DashboardWidget::networkDetection:
      return new NetworkDetectionTile(parent);
    case DashboardWidget::tunButton:
      return new TunButtonTile(parent);
    case DashboardWidget::systemProxyButton:
      return new SystemProxyButtonTile(parent);
    case DashboardWidget::intranetIp:
      return new IntranetIpTile(parent);
    case DashboardWidget::memoryInfo:
      return new MemoryInfoTile(parent);
    case DashboardWidget::vpnButton:
      // The phone-only VPN tile is never shown on a desktop; the page filters it out first.
      break;
  }
  // Kinds without a case, such as vpnButton, get a plain base tile, so the caller never receives
  // null.
  return new DashboardTile(kind, parent);
}

}  // namespace velmora::views::dashboard
