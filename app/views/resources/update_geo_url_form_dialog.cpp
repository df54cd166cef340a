/*
 * Builds the address dialog's field, form and buttons before the base dialog exists, because
 * CommonDialog takes the form and the action list in its constructor. A private constructor then
 * keeps pointers to these parts. Submit pops the route with the typed text once it passes the
 * checks, and Reset pops it with the default.
 */
#include "views/resources/update_geo_url_form_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/text.h"
#include "l10n/l10n.h"
#include "widgets/buttons.h"
#include "widgets/dialog_fit.h"
#include "widgets/text_field.h"

namespace velmora::views {

UpdateGeoUrlFormDialog::Parts UpdateGeoUrlFormDialog::makeParts(const QString& url,
                                                                const std::optional<QString>& defaultValue) {
  Parts p;
  // Starts at one line and grows up to five; Enter inserts a newline instead of submitting.
  p.field = new ui::GrowingTextField;
  p.field->setLines(1, 5);
  p.field->setEnterAction(ui::EnterAction::newline);
  p.field->setText(url);
  p.form = new QWidget;
  auto* column = new QVBoxLayout(p.form);
  column->setContentsMargins(0, 4, 0, 0);
  column->addWidget(p.field);
  const auto& l = appLocalizations();
  // Settled once, against the address the dialog opens with.
  if (defaultValue && *defaultValue != url) {
    p.reset = new ui::TextButton(l.reset());
    p.actions << p.reset;
  }
  p.submit = new ui::TextButton(l.submit());
  p.actions << p.submit;
  return p;
}

UpdateGeoUrlFormDialog::UpdateGeoUrlFormDialog(const QString& title, const QString& url,
                                               std::optional<QString> defaultValue, QWidget* parent)
    : UpdateGeoUrlFormDialog(title, makeParts(url, defaultValue), defaultValue, parent) {}

// m_opened is read from the field, which makeParts has already filled with url; m_field is
// declared before it, so it is set by then.
UpdateGeoUrlFormDialog::UpdateGeoUrlFormDialog(const QString& title, Parts parts,
                                               std::optional<QString> defaultValue, QWidget* parent)
    : ui::CommonDialog(title, parts.form, parts.actions, std::nullopt, parent),
      m_field(parts.field),
      m_reset(parts.reset),
      m_submit(parts.submit),
      m_opened(m_field->text()),
      m_default(std::move(defaultValue)) {
  setObjectName(QStringLiteral("UpdateGeoUrlFormDialog"));
  m_field->editor()->setAccessibleName(title);
  // Reset and Submit stand 4 apart.
  if (auto* row = m_submit->parentWidget() ? m_submit->parentWidget()->layout() : nullptr) row->setSpacing(4);
  // The dialog is fitted again whenever the field grows or shrinks by a line.
  connect(m_field, &ui::GrowingTextField::heightChanged, this, [this] { ui::refitDialog(this); });
  connect(m_submit, &QAbstractButton::clicked, this, &UpdateGeoUrlFormDialog::handleUpdate);
  if (m_reset) connect(m_reset, &QAbstractButton::clicked, this, &UpdateGeoUrlFormDialog::handleReset);
  // Focus given to the dialog passes on to the field.
  setFocusProxy(m_field);
}

void UpdateGeoUrlFormDialog::handleUpdate() {
  const QString text = m_field->text();
  // An empty field does nothing, and the dialog stays open without showing an error.
  if (text.isEmpty()) return;
  // A new address that is no URL stays in the field with the error under it, to be corrected.
  if (text != m_opened && !isUrl(text)) {
    m_field->setErrorText(QStringLiteral("Invalid url"));
    return;
  }
  // The unchanged opening text passes here even when it is no URL; the row then ignores it because
  // it matches the current address.
  ui::Route::popOf(this, QVariant(text));
}

void UpdateGeoUrlFormDialog::handleReset() {
  // Without a default there is no Reset button; the check covers a direct call.
  if (m_default) ui::Route::popOf(this, QVariant(*m_default));
}

}  // namespace velmora::views
