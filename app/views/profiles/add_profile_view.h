#pragma once

// The three ways of adding a profile: a QR code in a picked image, a picked file, or a URL
// typed into a dialog. The application core does the adding and shows the profiles page.

#include <QWidget>

namespace velmora::ui {
class ListItem;
}

namespace velmora::views {

class AddProfileView : public QWidget {
  Q_OBJECT
 public:
  explicit AddProfileView(QWidget* parent = nullptr);

  ui::ListItem* qrCodeRow() const { return m_qr; }
  ui::ListItem* fileRow() const { return m_file; }
  ui::ListItem* urlRow() const { return m_url; }

  void toScan();
  void handleAddProfileFormFile();
  // Asks for the URL; a submitted text is added as typed.
  void toAdd();
  void handleAddProfileFormURL(const QString& url);

 private:
  ui::ListItem* m_qr;
  ui::ListItem* m_file;
  ui::ListItem* m_url;
};

}  // namespace velmora::views
