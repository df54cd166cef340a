#pragma once

// The application's own switches, each on one field of the application settings. The page only
// writes the field; the parts that read it act on it (launch at login through the shell's
// debounce, the engine's log stream, the close request, and so on).

#include <QList>

#include "models/config.h"
#include "widgets/scaffold.h"

namespace velmora::ui {
class ListItem;
}

namespace velmora::views {

// One row: its title and description keys and the field it shows and writes.
struct AppSettingRow {
  const char* titleKey;
  const char* descKey;
  bool AppSettingProps::*field;
};

// The nine rows, in the order shown.
const QList<AppSettingRow>& appSettingRows();

class ApplicationSettingView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit ApplicationSettingView(QWidget* parent = nullptr);
  const QList<ui::ListItem*>& rows() const { return m_rows; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  QList<ui::ListItem*> m_rows;
};

}  // namespace velmora::views
