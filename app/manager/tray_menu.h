#pragma once

// What the tray shows for a tray state: the icon's asset, the tooltip and the context menu's
// rows. Pure functions of the state and the current messages.

#include "models/selector_state.h"

#include <QString>

#include <cstdint>
#include <vector>

class AppLocalizations;

namespace velmora::manager {

enum class TrayItemKind { normal, checkbox, separator };

enum class TrayCommand {
  none,
  show,
  startStop,
  rule,
  global,
  direct,
  tun,
  systemProxy,
  autoLaunch,
  copyEnvVar,
  exit
};

struct TrayItem {
  TrayItemKind kind = TrayItemKind::normal;
  QString label;
  bool checked = false;
  bool disabled = false;  // separators only
  TrayCommand command = TrayCommand::none;
  bool operator==(const TrayItem&) const = default;
};

// "assets/images/icon/status_1.ico" stopped, "…status_2.ico" running, "…status_3.ico" running
// with the virtual interface on.
QString trayIconPath(bool isStart, bool tunEnable);

inline QString trayTooltip() {
  return QStringLiteral("Velmora");
}

// The menu rows in order; the TUN and system-proxy rows and their separator only while running.
std::vector<TrayItem> buildTrayMenu(const TrayState& state, const AppLocalizations& messages);

// The text "Copying environment variables" puts on the clipboard (no line end): PowerShell's
// form on Windows, the POSIX shell's `export` elsewhere.
QString envCommand(std::int64_t port);

}  // namespace velmora::manager
