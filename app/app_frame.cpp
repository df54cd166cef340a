#include "app_frame.h"

#include <QCloseEvent>

#include "manager/app_env_manager.h"
#include "manager/notice_card.h"
#include "manager/status_manager.h"
#include "pages/home_page.h"
#include "providers/global_state.h"
#include "widgets/navigator.h"
#include "widgets/pop_scope.h"
#include "widgets/scroll.h"

namespace velmora::app {

AppFrame::AppFrame(GlobalState& global, manager::StatusManagerState& status, pages::HomeActions actions,
                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("appFrame"));
  setWindowTitle(QStringLiteral("Velmora"));
  setMinimumSize(380, 400);
  // Every scroll area of the program can be dragged with the mouse.
  ui::installScrollBehavior();
  navigator_ = new ui::Navigator(this);
  home_ = new pages::HomePage(global.store(), std::move(actions));
  navigator_->setRoot(home_);
  // Over the content, outermost last: notices, then the banner.
  status_ = new manager::StatusManager(status, global.store(), this);
  env_ = new manager::AppEnvManager(global.isPre, this);
}

void AppFrame::resizeEvent(QResizeEvent*) {
  navigator_->setGeometry(rect());
}

void AppFrame::popToFirstRoute() {
  while (navigator_->canPop()) navigator_->pop();
  // Pages opened inside a page of the frame close as well.
  for (ui::Navigator* page : home_->pageView()->navigators())
    while (page->canPop()) page->pop();
}

void AppFrame::closeEvent(QCloseEvent* event) {
  // The application decides: hide (minimise on exit) or the exit sequence.
  event->ignore();
  emit closeRequested();
  ui::back::requestClose(this);
}

}  // namespace velmora::app
