#pragma once

// The network setting rows shared by the quick-switch sheets and the network settings page:
// each is a settings row that watches its one value and writes it back on a change.

#include "widgets/list_item.h"

namespace velmora::views::dashboard {

// Set the operating system's proxy while running (switch).
class SystemProxyItem : public ui::ListItem {
  Q_OBJECT
 public:
  explicit SystemProxyItem(QWidget* parent = nullptr);

 private:
  void refresh();
};

// The hosts that bypass the system proxy, edited in the list editor.
class BypassDomainItem : public ui::ListItem {
  Q_OBJECT
 public:
  explicit BypassDomainItem(QWidget* parent = nullptr);
  // Stores a list the editor returned (a result that is no list changes nothing).
  static void store(const QVariant& result);
};

// The engine's virtual network interface (switch).
class TunItem : public ui::ListItem {
  Q_OBJECT
 public:
  explicit TunItem(QWidget* parent = nullptr);

 private:
  void refresh();
};

// The TUN stack: gvisor, system or mixed (options dialog; dismissing it changes nothing).
class TunStackItem : public ui::ListItem {
  Q_OBJECT
 public:
  explicit TunStackItem(QWidget* parent = nullptr);

 private:
  void refresh();
};

}  // namespace velmora::views::dashboard
