#pragma once

// The basic configuration page: the engine options laid over every profile (log level, user
// agent, keep-alive, ports, hosts, switches) and the test URL. Each row follows its one value
// and writes only that value.

#include <QList>
#include <QWidget>

#include "widgets/scaffold.h"

namespace velmora::views {

class ConfigView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit ConfigView(QWidget* parent = nullptr);
};

// The fourteen rows in page order with a divider between neighbours (row object names are
// LogLevelItem, UaItem, KeepAliveIntervalItem, TestUrlItem, PortItem, HostsItem, Ipv6Item,
// AllowLanItem, UnifiedDelayItem, AppendSystemDNSItem, FindProcessItem, TcpConcurrentItem,
// GeodataLoaderItem, ExternalControllerItem).
QList<QWidget*> generalItems();

// The user-agent presets after "Default".
inline const QStringList& uaPresets() {
  static const QStringList presets{QStringLiteral("clash-verge/v2.4.2"),
                                   QStringLiteral("ClashforWindows/0.19.23")};
  return presets;
}

}  // namespace velmora::views
