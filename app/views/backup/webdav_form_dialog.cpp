/*
 * Builds the WebDAV account form and handles its three buttons. The public constructor creates
 * every widget into a Parts bundle inside an immediately run lambda, then delegates to the private
 * constructor. That one hands the form and the action buttons to CommonDialog and keeps pointers
 * to the fields, which is why the widgets must exist before the base class is built. Save
 * validates all three fields and passes a new DAV to setDav before closing, while Delete passes
 * none. The password field lays a masked QLineEdit over its own hidden editor and copies each edit
 * into the field's text.
 */
#include "views/backup/webdav_form_dialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/text.h"
#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/icon_glyph.h"
#include "widgets/overlay.h"
#include "widgets/text_field.h"

namespace velmora::views {

namespace {

// The outlined field with a masked one-line editor in place of the field's own, which keeps
// the same text (hidden) so validation and text() work unchanged.
class PasswordTextField : public ui::GrowingTextField {
 public:
  // The line edit copies the hidden editor's font and palette so it looks the same. As the focus
  // proxy, it receives focus whenever the field is focused.
  PasswordTextField() {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setEchoMode(QLineEdit::Password);
    line_->setAttribute(Qt::WA_MacShowFocusRect, false);
    line_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    line_->setFont(editor()->font());
    line_->setPalette(editor()->palette());
    line_->installEventFilter(this);
    editor()->hide();
    setFocusProxy(line_);
    // Each edit is mirrored into the field with setText, and that field text is what validate()
    // and text() read.
    connect(line_, &QLineEdit::textChanged, this, [this](const QString& text) { setText(text); });
  }
  QLineEdit* line() const { return line_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    ui::GrowingTextField::resizeEvent(event);
    // After each resize the line edit is placed over the hidden editor's geometry. The check skips
    // this while line_ is still unset.
    if (line_) line_->setGeometry(editor()->geometry());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The field is repainted when the line edit gains or loses focus, and the event is still
    // passed on to the base filter.
    if (watched == line_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return ui::GrowingTextField::eventFilter(watched, event);
  }

 private:
  QLineEdit* line_ = nullptr;
};

// Gives a plain outlined field with a label, a leading icon and its starting text.
ui::GrowingTextField* makeField(const QString& label, const std::string& icon, const QString& text) {
  auto* field = new ui::GrowingTextField;
  field->setLabel(label);
  field->setLeading(new ui::IconGlyph(icon));
  field->setText(text);
  return field;
}

// Reads one string member of the account through a pointer to member, and gives empty text when
// there is no account, as when a new one is being added.
QString fieldText(const std::optional<DAV>& dav, std::string DAV::*member) {
  return dav ? QString::fromStdString((*dav).*member) : QString();
}

}  // namespace

struct WebDAVFormDialog::Parts {
  QWidget* form = nullptr;
  ui::GrowingTextField* uri = nullptr;
  ui::GrowingTextField* user = nullptr;
  PasswordTextField* password = nullptr;
  ui::IconButton* visibility = nullptr;
  ui::TextButton* save = nullptr;
  ui::TextButton* remove = nullptr;
  QList<QWidget*> actions;
};

WebDAVFormDialog::WebDAVFormDialog(std::optional<DAV> dav, std::function<void(std::optional<DAV>)> setDav,
                                   QWidget* parent)
    : WebDAVFormDialog(
          dav, std::move(setDav),
          [&dav] {
            // This lambda runs at once, while the constructor's dav argument is still alive, so
            // capturing dav by reference is enough.
            const auto& l = appLocalizations();
            Parts parts;
            parts.form = new QWidget;
            auto* column = new QVBoxLayout(parts.form);
            column->setContentsMargins(0, 8, 0, 0);
            column->setSpacing(16);
            parts.uri = makeField(l.address(), "link", fieldText(dav, &DAV::uri));
            parts.uri->setObjectName(QStringLiteral("davAddress"));
            parts.uri->setLines(1, 5);
            parts.uri->setHint(l.addressHelp());
            parts.uri->setValidator([](const QString& text) -> std::optional<QString> {
              // Empty text and text that fails isUrl both get the same address tip.
              if (text.isEmpty() || !isUrl(text)) return appLocalizations().addressTip();
              return std::nullopt;
            });
            parts.user = makeField(l.account(), "account_circle", fieldText(dav, &DAV::user));
            parts.user->setObjectName(QStringLiteral("davAccount"));
            parts.user->setValidator([](const QString& text) -> std::optional<QString> {
              if (text.isEmpty()) return appLocalizations().emptyTip(appLocalizations().account());
              return std::nullopt;
            });
            parts.password = new PasswordTextField;
            parts.password->setObjectName(QStringLiteral("davPassword"));
            parts.password->setLabel(l.password());
            parts.password->line()->setAccessibleName(l.password());
            parts.password->setLeading(new ui::IconGlyph("password"));
            // A switch of its own name: checked while the password shows.
            parts.visibility = new ui::IconButton("visibility");
            parts.visibility->setCheckable(true);
            parts.visibility->setAccessibleName(l.showPassword());
            parts.password->setTrailing(parts.visibility);
            // The stored password is set through the line edit, whose textChanged copies it into
            // the field, so both start out holding it.
            parts.password->line()->setText(fieldText(dav, &DAV::password));
            parts.password->setValidator([](const QString& text) -> std::optional<QString> {
              if (text.isEmpty()) return appLocalizations().emptyTip(appLocalizations().password());
              return std::nullopt;
            });
            column->addWidget(parts.uri);
            column->addWidget(parts.user);
            column->addWidget(parts.password);
            // Delete exists only when an existing account is being edited. It is added before
            // Save, so Save is always the last action.
            if (dav) {
              parts.remove = new ui::TextButton(l.delete_());
              parts.remove->setObjectName(QStringLiteral("davDelete"));
              parts.actions << parts.remove;
            }
            parts.save = new ui::TextButton(l.save());
            parts.save->setObjectName(QStringLiteral("davSave"));
            parts.actions << parts.save;
            return parts;
          }(),
          parent) {}

// The account argument is unnamed and never read; the Parts already hold its values.
WebDAVFormDialog::WebDAVFormDialog(std::optional<DAV>, std::function<void(std::optional<DAV>)> setDav,
                                   Parts parts, QWidget* parent)
    : ui::CommonDialog(appLocalizations().webDAVConfiguration(), parts.form, parts.actions, std::nullopt,
                       parent),
      setDav_(std::move(setDav)),
      uri_(parts.uri),
      user_(parts.user),
      password_(parts.password),
      passwordEdit_(parts.password->line()),
      visibility_(parts.visibility),
      save_(parts.save),
      delete_(parts.remove) {
  setObjectName(QStringLiteral("webDAVFormDialog"));
  connect(save_, &QAbstractButton::clicked, this, &WebDAVFormDialog::submit);
  // delete_ is null for a new account, so it is connected only when it exists.
  if (delete_) connect(delete_, &QAbstractButton::clicked, this, &WebDAVFormDialog::remove);
  connect(visibility_, &QAbstractButton::clicked, this, &WebDAVFormDialog::toggleShowPassword);
}

void WebDAVFormDialog::toggleShowPassword() {
  showPassword_ = !showPassword_;
  // The echo mode, the icon and the checked state all follow showPassword_, so the button's check
  // stays in step with the flag after each click.
  passwordEdit_->setEchoMode(showPassword_ ? QLineEdit::Normal : QLineEdit::Password);
  // An open eye while the password is masked, a crossed-out one while it is shown.
  visibility_->setIcon(showPassword_ ? "visibility_off" : "visibility");
  visibility_->setChecked(showPassword_);
}

void WebDAVFormDialog::submit() {
  // All three fields are validated before any result is checked, so each field shows its own
  // message at once instead of stopping at the first failure.
  const bool uriOk = uri_->validate();
  const bool userOk = user_->validate();
  const bool passwordOk = password_->validate();
  if (!uriOk || !userOk || !passwordOk) return;
  DAV dav;
  dav.uri = uri_->text().toStdString();
  dav.user = user_->text().toStdString();
  dav.password = password_->text().toStdString();
  // The file name is always reset to backup.zip, whatever the previous account used.
  dav.fileName = "backup.zip";
  // setDav may be empty; in that case the dialog just closes without storing anything.
  if (setDav_) setDav_(std::move(dav));
  ui::Route::popOf(this);
}

void WebDAVFormDialog::remove() {
  // Passing none asks the owner to drop the stored account, and then the dialog closes.
  if (setDav_) setDav_(std::nullopt);
  ui::Route::popOf(this);
}

}  // namespace velmora::views
