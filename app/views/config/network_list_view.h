#pragma once

// The body of the network page: the section "System" (the system proxy switch and the bypass
// list) and the section "Options" (the TUN switch and the TUN stack).

#include <QWidget>

namespace velmora::views {

class NetworkListView : public QWidget {
  Q_OBJECT
 public:
  explicit NetworkListView(QWidget* parent = nullptr);
};

}  // namespace velmora::views
