#pragma once

#include "widgets/scaffold.h"

namespace velmora::views {

class ThemeView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit ThemeView(QWidget* parent = nullptr);
};

}  // namespace velmora::views
