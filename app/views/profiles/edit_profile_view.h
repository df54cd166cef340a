#pragma once

// Editing one profile: its name, for a subscription its URL, automatic update and interval,
// and its content (edited in the text editor or replaced by an uploaded file). Nothing is
// stored before Save, except by the download that a changed URL starts.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/common.h"
#include "models/profile.h"

namespace velmora::ui {
class CommonChip;
class FloatingActionButton;
class GrowingTextField;
class ListItem;
class TooltipText;
}  // namespace velmora::ui

namespace velmora::views {

class EditProfileView : public QWidget {
  Q_OBJECT
 public:
  explicit EditProfileView(Profile profile, QWidget* parent = nullptr);

  const Profile& profile() const { return m_profile; }
  ui::GrowingTextField* nameField() const { return m_name; }
  ui::GrowingTextField* urlField() const { return m_url; }
  ui::ListItem* autoUpdateRow() const { return m_autoUpdateRow; }
  ui::GrowingTextField* intervalField() const { return m_interval; }
  QWidget* contentRow() const { return m_contentRow; }
  ui::CommonChip* editChip() const { return m_editChip; }
  ui::CommonChip* uploadChip() const { return m_uploadChip; }
  ui::FloatingActionButton* saveButton() const { return m_save; }
  const std::optional<FileInfo>& fileInfo() const { return m_fileInfo; }
  const std::optional<QByteArray>& fileData() const { return m_fileData; }
  bool autoUpdate() const { return m_autoUpdate; }

  void setAutoUpdate(bool value);
  // Upload: a picked file becomes the pending content.
  void uploadProfileFile();
  // Edit: the content in the text editor; a saved text becomes the pending content.
  void editProfileFile();
  // Save: validates, stores and closes.
  void handleConfirm();
  // Leaving with pending content asks first.
  void handleBack(std::function<void(bool)> answer);

 private:
  QCoro::Task<void> upload();
  QCoro::Task<void> edit();
  QCoro::Task<void> confirm();
  QCoro::Task<void> back(std::function<void(bool)> answer);
  void closePage();
  void refreshContentRow();
  // The pending content from an upload or an edit.
  void takeContent(QByteArray bytes);

  Profile m_profile;
  bool m_autoUpdate;
  std::optional<FileInfo> m_fileInfo;
  std::optional<QString> m_rawText;
  std::optional<QByteArray> m_fileData;
  bool m_confirming = false;

  ui::GrowingTextField* m_name;
  ui::GrowingTextField* m_url = nullptr;
  ui::ListItem* m_autoUpdateRow = nullptr;
  ui::GrowingTextField* m_interval = nullptr;
  QWidget* m_contentRow;
  ui::TooltipText* m_contentDesc;
  ui::CommonChip* m_editChip;
  ui::CommonChip* m_uploadChip;
  ui::FloatingActionButton* m_save;
};

}  // namespace velmora::views
