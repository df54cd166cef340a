#pragma once

// The address dialog of one geo data file: a field of one to five lines holding the current
// address; Submit closes with the text as typed (nothing while it is empty; a changed text that
// is no URL shows "Invalid url" under the field and the dialog stays); Reset, offered when
// a default exists and differs from the address the dialog opened with, closes with the default.

#include <optional>

#include "widgets/dialog.h"

namespace velmora::ui {
class GrowingTextField;
class TextButton;
}  // namespace velmora::ui

namespace velmora::views {

class UpdateGeoUrlFormDialog : public ui::CommonDialog {
  Q_OBJECT
 public:
  UpdateGeoUrlFormDialog(const QString& title, const QString& url, std::optional<QString> defaultValue,
                         QWidget* parent = nullptr);

  ui::GrowingTextField* urlController() const { return m_field; }
  ui::TextButton* resetButton() const { return m_reset; }
  ui::TextButton* submitButton() const { return m_submit; }

  void handleUpdate();
  void handleReset();

 private:
  struct Parts {
    ui::GrowingTextField* field = nullptr;
    QWidget* form = nullptr;
    ui::TextButton* reset = nullptr;
    ui::TextButton* submit = nullptr;
    QList<QWidget*> actions;
  };
  static Parts makeParts(const QString& url, const std::optional<QString>& defaultValue);
  UpdateGeoUrlFormDialog(const QString& title, Parts parts, std::optional<QString> defaultValue,
                         QWidget* parent);

  ui::GrowingTextField* m_field;
  ui::TextButton* m_reset;
  ui::TextButton* m_submit;
  QString m_opened;  // the address the dialog opened with
  std::optional<QString> m_default;
};

}  // namespace velmora::views
