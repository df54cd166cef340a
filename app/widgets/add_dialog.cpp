/*
 * AddDialog asks for a value, and optionally a key, in growing text fields. makeParts builds the
 * form, the fields and the confirm button first, because the CommonDialog base needs them when it
 * is constructed. The confirm button, or Enter in the value field, calls submit. submit validates
 * the fields and pops the route with either the value alone or a key-value list.
 */
#include "widgets/add_dialog.h"

#include "widgets/buttons.h"
#include "widgets/dialog_fit.h"
#include "widgets/text_field.h"

#include "l10n/l10n.h"

#include <QVBoxLayout>

namespace velmora::ui {

namespace {

// The field's own validator first, then the empty check with the field's name.
TextValidator fieldValidator(const Field& field, const QString& name) {
  auto own = field.validator;
  // The field's own message comes first. Empty text with no own validator gives emptyTip with the
  // field's name.
  return [own, name](const QString& text) -> std::optional<QString> {
    if (own) {
      if (auto message = own(text.toStdString())) return QString::fromStdString(*message);
    }
    if (text.isEmpty()) return appLocalizations().emptyTip(name);
    return std::nullopt;
  };
}

GrowingTextField* makeField(const Field& field, const QString& name, EnterAction enter) {
  auto* input = new GrowingTextField;
  input->setLabel(QString::fromStdString(field.label));
  // The field grows from one to three lines. Each change in height refits the dialog.
  input->setLines(1, 3);
  input->setEnterAction(enter);
  input->setValidator(fieldValidator(field, name));
  input->setAutovalidateMode(AutovalidateMode::onUserInteraction);
  input->setText(QString::fromStdString(field.value));
  return input;
}

}  // namespace

AddDialog::Parts AddDialog::makeParts(const std::optional<Field>& keyField, const Field& valueField) {
  Parts parts;
  parts.form = new QWidget;
  auto* column = new QVBoxLayout(parts.form);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(16);
  if (keyField) {
    // Enter in the key field adds a new line; only the value field submits.
    parts.key = makeField(*keyField, appLocalizations().key(), EnterAction::newline);
    column->addWidget(parts.key);
  }
  parts.value = makeField(valueField, appLocalizations().value(), EnterAction::submit);
  column->addWidget(parts.value);
  parts.confirm = new TextButton(appLocalizations().confirm());
  return parts;
}

// The delegating constructor makes sure the parts exist before the base class is built from them.
AddDialog::AddDialog(const QString& title, std::optional<Field> keyField, Field valueField, QWidget* parent)
    : AddDialog(title, makeParts(keyField, valueField), parent) {}

AddDialog::AddDialog(const QString& title, Parts parts, QWidget* parent)
    : CommonDialog(title, parts.form, {parts.confirm}, std::nullopt, parent),
      m_key(parts.key),
      m_value(parts.value),
      m_confirm(parts.confirm) {
  connect(m_confirm, &QAbstractButton::clicked, this, &AddDialog::submit);
  connect(m_value, &GrowingTextField::submitted, this, &AddDialog::submit);
  for (GrowingTextField* f : {m_key, m_value})
    if (f) connect(f, &GrowingTextField::heightChanged, this, [this] { refitDialog(this); });
  // Focus given to the dialog goes to the first field.
  setFocusProxy(m_key ? m_key : m_value);
}

void AddDialog::submit() {
  // Both fields are always validated, with no short-circuit, so each one shows its own error at
  // once.
  bool ok = m_value->validate();
  if (m_key) ok = m_key->validate() && ok;
  if (!ok) return;
  // With a key, the result is the list {key, value}; without one, it is the value string.
  if (m_key)
    Route::popOf(this, QVariant(QStringList{m_key->text(), m_value->text()}));
  else
    Route::popOf(this, QVariant(m_value->text()));
}

Route* AddDialog::show(QWidget* context, const QString& title, std::optional<Field> keyField,
                       Field valueField, RouteDone done) {
  return showCommonDialog(context, new AddDialog(title, std::move(keyField), std::move(valueField)), {},
                          std::move(done));
}

}  // namespace velmora::ui
