/*
 * Owns the tray icon and its context menu. update builds the icon path, tooltip and menu rows from
 * a state, creating the icon on the first call. If the menu is open, the new rows wait in pending_
 * and a queued call after the menu hides applies them, so an open menu is never cleared under the
 * user. Left clicks and menu rows are only re-emitted as signals.
 */
#include "manager/tray.h"

#include "l10n/l10n.h"
#include "manager/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace velmora::manager {

Tray::Tray(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
  menu_->setAccessibleName(trayTooltip());
  connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
    // Rebuilt after the menu's own closing work, with the last state sent meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The menu may have been reopened before this queued call runs. The pending rows then
          // stay until it closes again, or until the next update with the menu closed replaces
          // them.
          if (!pending_ || menu_->isVisible()) return;
          items_ = std::move(*pending_);
          pending_.reset();
          rebuildMenu();
        },
        Qt::QueuedConnection);
  });
}

Tray::~Tray() {
  // The menu is held by unique_ptr, apart from the icon, so the icon's reference to it is cleared
  // first.
  if (icon_) icon_->setContextMenu(nullptr);
}

void Tray::update(const TrayState& state) {
  ++updates_;
  iconPath_ = trayIconPath(state.isStart, state.tunEnable);
  if (!icon_) {
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) emit leftClicked();
    });
  }
  icon_->setIcon(manager::trayIcon(iconPath_));
  icon_->setToolTip(trayTooltip());
  auto items = buildTrayMenu(state, appLocalizations());
  if (menu_->isVisible()) {
    pending_ = std::move(items);
  } else {
    pending_.reset();
    items_ = std::move(items);
    rebuildMenu();
  }
  icon_->show();
}

void Tray::rebuildMenu() {
  menu_->clear();
  for (const TrayItem& item : items_) {
    if (item.kind == TrayItemKind::separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(item.label);
    action->setCheckable(item.kind == TrayItemKind::checkbox);
    action->setChecked(item.checked);
    action->setEnabled(!item.disabled);
    const TrayCommand command = item.command;
    const bool checked = item.checked;
    connect(action, &QAction::triggered, this, [this, action, command, checked] {
      // A checkable action flips its own tick; ticks follow the state alone.
      action->setChecked(checked);
      emit commandTriggered(command);
    });
  }
}

}  // namespace velmora::manager
