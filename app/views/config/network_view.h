#pragma once

// The network page of the advanced configuration: "Network" over the network settings rows.

#include <QWidget>

#include "widgets/scaffold.h"

namespace velmora::views {

class NetworkView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit NetworkView(QWidget* parent = nullptr);
};

}  // namespace velmora::views
