#pragma once

// What a restore brings back: only the profiles, or all data. Closes with the chosen
// RecoveryOption (as its int value); dismissing it gives none.

#include <QVariant>
#include <optional>

#include "enum/enum.h"
#include "widgets/dialog.h"

namespace velmora::views {

class RecoveryOptionsDialog : public ui::CommonDialog {
  Q_OBJECT
 public:
  explicit RecoveryOptionsDialog(QWidget* parent = nullptr);

  static std::optional<RecoveryOption> optionOf(const std::optional<QVariant>& result);
};

}  // namespace velmora::views
