#pragma once

// The about page: the program's mark, name, version and description, the manual update check,
// and the header's five-tap switch into the developer mode.

#include "widgets/scaffold.h"

class Scheduler;

namespace velmora::ui {
class ListItem;
}

namespace velmora::views {

class DeveloperModeDetector;

class AboutView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  // `scheduler` nullptr: the process-wide one (the detector's reset timer).
  explicit AboutView(Scheduler* scheduler = nullptr, QWidget* parent = nullptr);

  DeveloperModeDetector* detector() const { return m_detector; }
  ui::ListItem* checkUpdateRow() const { return m_checkUpdate; }

 private:
  DeveloperModeDetector* m_detector;
  ui::ListItem* m_checkUpdate;
};

}  // namespace velmora::views
