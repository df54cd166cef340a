/*
 * Places the side bar and the content by hand: relayout runs on every resize and setState. It puts
 * the content to the right of a 96-wide side column, the icon at the top, the menu button at the
 * bottom, the rail between them and the busy bar on the side's right edge. setState pushes the
 * entries, the selection and the label mode into the rail. sideWidthChanged fires only when the
 * side width actually changes. In the mobile state the side is hidden and the content takes the
 * full width.
 */
#include "widgets/app_sidebar_container.h"

#include <QPainter>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/app_icon.h"
#include "widgets/buttons.h"
#include "widgets/color_transition.h"
#include "widgets/linear_progress.h"
#include "widgets/navigation_destination.h"
#include "widgets/retranslate.h"

namespace velmora::ui {

namespace {
constexpr int kTop = 10;
constexpr int kIconGap = 12;
constexpr int kMenuGap = 16;
constexpr int kSideWidth = 96;  // the rail and a margin on both sides
constexpr int kRailColorMs = 200;
}  // namespace

AppSidebarContainer::AppSidebarContainer(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  setObjectName(QStringLiteral("appSidebarContainer"));
  side_ = new QWidget(this);
  side_->setObjectName(QStringLiteral("sideBar"));
  icon_ = new AppIcon(side_);
  rail_ = new NavigationRail(side_);
  menu_ = new IconButton("menu", side_);
  bindTexts(menu_, [this] { menu_->setAccessibleName(appLocalizations().toggleLabels()); });
  menu_->setFocusPolicy(Qt::TabFocus);  // from the keyboard: a click leaves no focus ring
  busy_ = new LinearProgress(Qt::Vertical, side_);
  busy_->hide();
  child_->setParent(this);
  connect(rail_, &NavigationRail::destinationSelected, this, &AppSidebarContainer::destinationSelected);
  connect(menu_, &QAbstractButton::clicked, this, &AppSidebarContainer::menuPressed);
  relayout();
}

void AppSidebarContainer::setState(const State& state) {
  state_ = state;
  rail_->setEntries(state_.entries);
  rail_->setSelectedIndex(state_.currentIndex);
  rail_->setShowLabels(state_.showLabel);
  relayout();
}

int AppSidebarContainer::sideWidth() const {
  return width() - child_->width();
}

void AppSidebarContainer::resizeEvent(QResizeEvent*) {
  relayout();
}

void AppSidebarContainer::relayout() {
  const bool mobile = state_.mobile;
  side_->setVisible(!mobile);
  // The content starts at sw: 96 beside the side bar, 0 in the mobile layout.
  const int sw = mobile ? 0 : kSideWidth;
  child_->setGeometry(sw, 0, width() - sw, height());
  if (!mobile) {
    side_->setGeometry(0, 0, sw, height());
    const QSize is = icon_->sizeHint();
    icon_->move((sw - is.width()) / 2, kTop);
    const QSize ms = menu_->sizeHint();
    // Example: height 600 with a 40-high menu button gives menuTop 600 - 16 - 40 = 544.
    const int menuTop = height() - kMenuGap - ms.height();
    menu_->setGeometry((sw - ms.width()) / 2, menuTop, ms.width(), ms.height());
    // With the 50-high icon, railTop is 10 + 50 + 12 = 72, so at height 600 the rail gets 544 - 16
    // - 72 = 456.
    const int railTop = kTop + is.height() + kIconGap;
    // Clamped to 0 when the window is too short for the icon and the menu.
    const int railHeight = std::max(0, menuTop - kMenuGap - railTop);
    rail_->setGeometry((sw - NavigationDestination::kRailWidth) / 2, railTop,
                       NavigationDestination::kRailWidth, railHeight);
    busy_->setGeometry(sw - LinearProgress::kThickness, 0, LinearProgress::kThickness, height());
  }
  // Hidden in the mobile layout even while loading.
  busy_->setVisible(!mobile && state_.loading);
  const int side = sideWidth();
  // lastSideWidth_ starts at -1, so the first relayout always emits.
  if (side != lastSideWidth_) {
    lastSideWidth_ = side;
    emit sideWidthChanged(side);
  }
  update();
}

void AppSidebarContainer::paintEvent(QPaintEvent*) {
  // The mobile layout has no side column to paint.
  if (state_.mobile) return;
  QPainter p(this);
  // Colour changes take 200 ms.
  p.fillRect(QRect(0, 0, kSideWidth, height()),
             ColorTransition::of(this, kRailColorMs).current(theme::colorScheme(this).surfaceContainer));
}

}  // namespace velmora::ui
