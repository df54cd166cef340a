#pragma once

#include <QPointer>
#include <QWidget>

#include "common/picker.h"

// The platform's open and save dialogs (QFileDialog, shown without blocking the
// event loop) for the picker.
class WidgetFileDialogs final : public FileDialogs {
 public:
  explicit WidgetFileDialogs(QWidget* parent = nullptr);

  QCoro::Task<std::optional<QString>> openFile(QString startDir, Kind kind) override;
  QCoro::Task<std::optional<QString>> saveFile(QString startDir, QString suggestedName) override;

 private:
  QPointer<QWidget> parent_;
};
