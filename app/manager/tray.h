#pragma once

// The tray icon with its tooltip and context menu, built from a tray state. It keeps no state
// of its own beyond what it shows: clicks are reported, never acted on here.

#include "manager/tray_menu.h"
#include "models/selector_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace velmora::manager {

class Tray : public QObject {
  Q_OBJECT
 public:
  explicit Tray(QObject* parent = nullptr);
  ~Tray() override;

  // Sets the icon, the tooltip and the menu for `state`. While the menu is open it keeps its
  // rows; the last state sent is shown once it closes.
  void update(const TrayState& state);

  const std::vector<TrayItem>& items() const { return items_; }
  QString iconPath() const { return iconPath_; }
  QMenu* menu() const { return menu_.get(); }
  QSystemTrayIcon* trayIcon() const { return icon_; }
  int updates() const { return updates_; }

 signals:
  void leftClicked();
  void commandTriggered(velmora::manager::TrayCommand command);

 private:
  void rebuildMenu();

  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  std::vector<TrayItem> items_;
  std::optional<std::vector<TrayItem>> pending_;
  QString iconPath_;
  int updates_ = 0;
};

}  // namespace velmora::manager
