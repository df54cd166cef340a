#pragma once

// The tray's three status icons, drawn by the application (no image files): stopped, running,
// and running with the virtual network interface on.

#include <QIcon>
#include <QString>

namespace velmora::manager {

// The icon for one of the asset paths of trayIconPath(); an unknown path gives the stopped one.
QIcon trayIcon(const QString& assetPath);

}  // namespace velmora::manager
