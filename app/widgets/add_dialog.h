#pragma once

// The add-or-edit dialog of the list and map editors: a value field (1–3 lines, Enter submits)
// and optionally a key field above it (1–3 lines, Enter starts a new line), 16 apart, with the
// action "Confirm". Each field validates once the user has changed it: its own validator first,
// then an empty text gives "<Key|Value> cannot be empty". An invalid form keeps the dialog open.
//
// Result: the value text, or with a key field a QStringList {key, value}; texts as typed.

#include "widgets/dialog.h"

#include "models/widget.h"

#include <optional>

namespace velmora::ui {

class GrowingTextField;
class TextButton;

class AddDialog : public CommonDialog {
  Q_OBJECT
 public:
  AddDialog(const QString& title, std::optional<Field> keyField, Field valueField, QWidget* parent = nullptr);

  static Route* show(QWidget* context, const QString& title, std::optional<Field> keyField, Field valueField,
                     RouteDone done);

  // nullptr without a key field.
  GrowingTextField* keyInput() const { return m_key; }
  GrowingTextField* valueInput() const { return m_value; }
  TextButton* confirmButton() const { return m_confirm; }

  // Validates both fields; closes with the result when they are acceptable.
  void submit();

 private:
  struct Parts {
    GrowingTextField* key = nullptr;
    GrowingTextField* value = nullptr;
    QWidget* form = nullptr;
    TextButton* confirm = nullptr;
  };
  static Parts makeParts(const std::optional<Field>& keyField, const Field& valueField);
  AddDialog(const QString& title, Parts parts, QWidget* parent);

  GrowingTextField* m_key;
  GrowingTextField* m_value;
  TextButton* m_confirm;
};

}  // namespace velmora::ui
