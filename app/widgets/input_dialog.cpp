/*
 * Builds the text-input dialog. The field, its padded form and the action buttons are made before
 * the dialog, because the dialog base takes the form and the actions as arguments. The buttons and
 * the field are then wired to two handlers, which close the route with a value.
 */
#include "widgets/input_dialog.h"

#include "widgets/buttons.h"
#include "widgets/dialog_fit.h"

#include "l10n/l10n.h"

#include <QVBoxLayout>

namespace velmora::ui {

namespace {

GrowingTextField* inputField(const InputDialogProps& props) {
  auto* field = new GrowingTextField;
  field->setLabel(props.labelText.value_or(QString()));
  // Without a visible label, the title names the editor for assistive tools.
  if (props.labelText.value_or(QString()).isEmpty()) field->editor()->setAccessibleName(props.title);
  field->setHint(props.hintText.value_or(QString()));
  field->setSuffix(props.suffixText.value_or(QString()));
  field->setLines(1, 5);
  field->setEnterAction(EnterAction::submit);
  field->setValidator(props.validator);
  field->setAutovalidateMode(props.autovalidateMode);
  field->setText(props.value);
  return field;
}

QWidget* form(QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 4, 0, 0);
  column->addWidget(field);
  return box;
}

}  // namespace

InputDialog::Parts InputDialog::makeParts(const InputDialogProps& props) {
  Parts parts{};
  parts.field = inputField(props);
  parts.form = form(parts.field);
  // Whether Reset is offered is settled once, against the text the dialog opens with.
  if (props.resetValue && *props.resetValue != props.value) {
    parts.reset = new TextButton(appLocalizations().reset());
    // 4 px more between Reset and Submit than between other actions.
    auto* gap = new QWidget;
    gap->setFixedWidth(4);
    parts.actions << parts.reset << gap;
  }
  parts.submit = new TextButton(appLocalizations().submit());
  parts.actions << parts.submit;
  return parts;
}

// Delegates so that makeParts runs before the CommonDialog base is built, which receives the
// parts.
InputDialog::InputDialog(const InputDialogProps& props, QWidget* parent)
    : InputDialog(props, makeParts(props), parent) {}

InputDialog::InputDialog(const InputDialogProps& props, Parts parts, QWidget* parent)
    : CommonDialog(props.title, parts.form, parts.actions, std::nullopt, parent),
      m_props(props),
      m_field(parts.field),
      m_reset(parts.reset),
      m_submit(parts.submit) {
  connect(m_field, &GrowingTextField::submitted, this, &InputDialog::handleUpdate);
  // When the field grows or shrinks by a line, the dialog is refitted to its new height.
  connect(m_field, &GrowingTextField::heightChanged, this, [this] { refitDialog(this); });
  connect(m_submit, &QAbstractButton::clicked, this, &InputDialog::handleUpdate);
  if (m_reset) connect(m_reset, &QAbstractButton::clicked, this, &InputDialog::handleReset);
  setFocusProxy(m_field);
}

void InputDialog::handleUpdate() {
  // Without a validator the text is taken as typed; with one, a failed validation keeps the dialog
  // open.
  if (m_props.validator && !m_field->validate()) return;
  Route::popOf(this, QVariant(m_field->text()));
}

void InputDialog::handleReset() {
  // Closes with the reset value and never validates it; with no reset value it closes with an
  // empty string.
  Route::popOf(this, QVariant(m_props.resetValue.value_or(QString())));
}

Route* InputDialog::show(QWidget* context, const InputDialogProps& props,
                         std::function<void(std::optional<QString>)> done) {
  auto* dialog = new InputDialog(props);
  return showCommonDialog(context, dialog, {}, [done = std::move(done)](RouteResult result) {
    if (!done) return;
    // Any result that is not a string, a dismissal included, reaches done as none.
    if (result && result->canConvert<QString>())
      done(result->toString());
    else
      done(std::nullopt);
  });
}

}  // namespace velmora::ui
