#pragma once

// The small selectable cards of the display-settings sheets: an icon and a label
// (SettingInfoCard) or a text alone (SettingTextCard), on a plain card with 12 px padding.

#include "widgets/card.h"

namespace velmora::ui {

class SettingInfoCard : public CommonCard {
  Q_OBJECT
 public:
  SettingInfoCard(const Info& info, bool isSelected, std::function<void()> onPressed,
                  QWidget* parent = nullptr);
};

class SettingTextCard : public CommonCard {
  Q_OBJECT
 public:
  SettingTextCard(const QString& text, bool isSelected, std::function<void()> onPressed,
                  QWidget* parent = nullptr);
};

}  // namespace velmora::ui
