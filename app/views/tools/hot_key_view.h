#pragma once

#include "widgets/scaffold.h"

namespace velmora::views {

class HotKeyView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit HotKeyView(QWidget* parent = nullptr);
};

}  // namespace velmora::views
