#pragma once

// The WebDAV account form: address, account and password (masked until the eye is pressed),
// validated when Save is pressed. Save stores a new account (its file name back to
// "backup.zip"); Delete, offered only when editing, removes it. Both close the dialog.

#include <functional>
#include <optional>

#include "models/config.h"
#include "widgets/dialog.h"

class QLineEdit;

namespace velmora::ui {
class GrowingTextField;
class IconButton;
class TextButton;
}  // namespace velmora::ui

namespace velmora::views {

class WebDAVFormDialog : public ui::CommonDialog {
  Q_OBJECT
 public:
  // `setDav` stores the account (none removes it).
  WebDAVFormDialog(std::optional<DAV> dav, std::function<void(std::optional<DAV>)> setDav,
                   QWidget* parent = nullptr);

  ui::GrowingTextField* uriField() const { return uri_; }
  ui::GrowingTextField* userField() const { return user_; }
  ui::GrowingTextField* passwordField() const { return password_; }
  QLineEdit* passwordEdit() const { return passwordEdit_; }
  ui::IconButton* visibilityButton() const { return visibility_; }
  ui::TextButton* saveButton() const { return save_; }
  ui::TextButton* deleteButton() const { return delete_; }
  bool showPassword() const { return showPassword_; }

  void submit();
  void remove();
  void toggleShowPassword();

 private:
  struct Parts;
  WebDAVFormDialog(std::optional<DAV> dav, std::function<void(std::optional<DAV>)> setDav, Parts parts,
                   QWidget* parent);

  std::function<void(std::optional<DAV>)> setDav_;
  ui::GrowingTextField* uri_;
  ui::GrowingTextField* user_;
  ui::GrowingTextField* password_;
  QLineEdit* passwordEdit_;
  ui::IconButton* visibility_;
  ui::TextButton* save_;
  ui::TextButton* delete_;
  bool showPassword_ = false;
};

}  // namespace velmora::views
