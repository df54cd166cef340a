#pragma once

// Developer options, reachable while the developer mode is on: the mode's switch, a notice, a
// burst of 1,000 log lines, clearing all data (only on an explicit confirmation) and the busy
// indicator on and off.

#include <QList>

#include "widgets/scaffold.h"

namespace velmora::ui {
class ListItem;
}

namespace velmora::views {

class DeveloperView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit DeveloperView(QWidget* parent = nullptr);

  ui::ListItem* modeRow() const { return m_mode; }
  // Message test, logs test, clear data, load test.
  const QList<ui::ListItem*>& options() const { return m_options; }

  // The 1,000 test lines, appended to the live log list without telling its watchers.
  static void addTestLogs();

 private:
  ui::ListItem* m_mode;
  QList<ui::ListItem*> m_options;
};

}  // namespace velmora::views
