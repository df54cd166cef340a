#pragma once

// The content of the main window: the navigator whose first page is the home frame, with
// the notice layer and the pre-release banner over it. Until a window of its own holds it,
// it is the window: closing it asks the application's back-or-exit instead of closing.

#include <QWidget>

#include "pages/home_page.h"

class GlobalState;

namespace velmora::ui {
class Navigator;
}

namespace velmora::manager {
class AppEnvManager;
class StatusManager;
class StatusManagerState;
}  // namespace velmora::manager

namespace velmora::app {

class AppFrame : public QWidget {
  Q_OBJECT
 public:
  AppFrame(GlobalState& global, manager::StatusManagerState& status, pages::HomeActions actions,
           QWidget* parent = nullptr);

  ui::Navigator* navigator() const { return navigator_; }
  pages::HomePage* homePage() const { return home_; }
  manager::StatusManager* statusManager() const { return status_; }
  manager::AppEnvManager* envManager() const { return env_; }

  // Closes every page and dialog above the home page, also those inside its pages.
  void popToFirstRoute();

 signals:
  void closeRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ui::Navigator* navigator_;
  pages::HomePage* home_;
  manager::StatusManager* status_;
  manager::AppEnvManager* env_;
};

}  // namespace velmora::app
