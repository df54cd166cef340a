#pragma once

// The advanced configuration page: four rows opening the network page, the DNS page, the global
// added rules and the override scripts.

#include <QWidget>

#include "widgets/scaffold.h"

namespace velmora::views {

class AdvancedConfigView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit AdvancedConfigView(QWidget* parent = nullptr);
};

}  // namespace velmora::views
