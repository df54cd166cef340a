/*
 * Pure builders of what the tray shows. They give the icon's asset path from the running and TUN
 * flags, the ordered menu rows from a state and the localized messages, and the proxy command for
 * the clipboard.
 */
#include "manager/tray_menu.h"

#include "l10n/l10n.h"

namespace velmora::manager {

QString trayIconPath(bool isStart, bool tunEnable) {
  if (!isStart) return QStringLiteral("assets/images/icon/status_1.ico");
  if (!tunEnable) return QStringLiteral("assets/images/icon/status_2.ico");
  // The two pieces join to ".../status_3.ico", the suffix trayIcon matches to draw the badge.
  return QStringLiteral("assets/images/icon/status_3.") + QStringLiteral("ico");
}

std::vector<TrayItem> buildTrayMenu(const TrayState& state, const AppLocalizations& messages) {
  // Separators are marked disabled and carry the command none, so clicking one does nothing.
  const TrayItem separator{TrayItemKind::separator, QString(), false, true, TrayCommand::none};
  auto checkbox = [](QString label, bool checked, TrayCommand command) {
    return TrayItem{TrayItemKind::checkbox, std::move(label), checked, false, command};
  };
  auto normal = [](QString label, TrayCommand command) {
    return TrayItem{TrayItemKind::normal, std::move(label), false, false, command};
  };
  auto modeLabel = [&messages](Mode mode) {
    // Mode labels are looked up by the enum value's name, converted with the view's explicit
    // length.
    return messages.byName(QString::fromUtf8(enumName(mode).data(), qsizetype(enumName(mode).size())));
  };

  std::vector<TrayItem> items;
  items.push_back(normal(messages.show(), TrayCommand::show));
  items.push_back(
      checkbox(state.isStart ? messages.stop() : messages.start(), false, TrayCommand::startStop));
  items.push_back(separator);
  items.push_back(checkbox(modeLabel(Mode::rule), state.mode == Mode::rule, TrayCommand::rule));
  items.push_back(checkbox(modeLabel(Mode::global), state.mode == Mode::global, TrayCommand::global));
  items.push_back(checkbox(modeLabel(Mode::direct), state.mode == Mode::direct, TrayCommand::direct));
  items.push_back(separator);
  // A stopped state gives 11 rows; running adds TUN, system proxy and a separator, for 14 rows.
  if (state.isStart) {
    items.push_back(checkbox(messages.tun(), state.tunEnable, TrayCommand::tun));
    items.push_back(checkbox(messages.systemProxy(), state.systemProxy, TrayCommand::systemProxy));
    items.push_back(separator);
  }
  items.push_back(checkbox(messages.autoLaunch(), state.autoLaunch, TrayCommand::autoLaunch));
  items.push_back(normal(messages.copyEnvVar(), TrayCommand::copyEnvVar));
  items.push_back(separator);
  items.push_back(normal(messages.exit(), TrayCommand::exit));
  return items;
}

QString envCommand(std::int64_t port) {
  const QString address = QStringLiteral("http://127.0.0.1:") + QString::number(port);
#ifdef Q_OS_WIN
  return QStringLiteral("set $env:all_proxy=") + address;
#else
  // A POSIX shell's form: pasted into a terminal, the programs started from it use the proxy.
  return QStringLiteral("export http_proxy=%1 https_proxy=%1 all_proxy=%1").arg(address);
#endif
}

}  // namespace velmora::manager
