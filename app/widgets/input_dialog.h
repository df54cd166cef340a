#pragma once

// A dialog with one validated text field (one to five lines; Enter submits). Actions: "Reset",
// offered only when the reset value differs from the text the dialog opened with, which closes
// with the reset value without validating; then "Submit", which closes with the text as typed
// unless the validator objects. Dismissing it gives no value.

#include "widgets/dialog.h"
#include "widgets/text_field.h"

#include <functional>
#include <optional>

namespace velmora::ui {

class TextButton;

struct InputDialogProps {
  QString title;
  QString value;
  std::optional<QString> suffixText;
  std::optional<QString> labelText;
  std::optional<QString> resetValue;
  std::optional<QString> hintText;
  TextValidator validator;
  AutovalidateMode autovalidateMode = AutovalidateMode::onUserInteraction;
};

class InputDialog : public CommonDialog {
  Q_OBJECT
 public:
  explicit InputDialog(const InputDialogProps& props, QWidget* parent = nullptr);

  // Shows the dialog over the window of context; done gets the text, or none when dismissed.
  static Route* show(QWidget* context, const InputDialogProps& props,
                     std::function<void(std::optional<QString>)> done);

  GrowingTextField* field() const { return m_field; }
  TextButton* resetButton() const { return m_reset; }
  TextButton* submitButton() const { return m_submit; }

  // Submit: closes with the text unless validation fails.
  void handleUpdate();
  // Reset: closes with the reset value.
  void handleReset();

 private:
  struct Parts {
    GrowingTextField* field;
    QWidget* form;
    TextButton* reset;
    TextButton* submit;
    QList<QWidget*> actions;
  };
  static Parts makeParts(const InputDialogProps& props);
  InputDialog(const InputDialogProps& props, Parts parts, QWidget* parent);

  InputDialogProps m_props;
  GrowingTextField* m_field;
  TextButton* m_reset;
  TextButton* m_submit;
};

}  // namespace velmora::ui
