/*
 * Builds the home frame and keeps it in step with the store: a watch on the navigation slices
 * calls refresh, which derives the item list, layout mode and current page and hands them to the
 * page view, the side bar and the bottom bar. Selections from either control go through choose to
 * the toPage action rather than switching pages themselves, so the store stays the one source of
 * the current page. relayout sizes the view and bar from the column's size.
 */
#include "pages/home_page.h"

#include <QEvent>
#include <QPainter>

#include "base/guarded.h"
#include "l10n/l10n.h"
#include "pages/empty_page.h"
#include "providers/selectors.h"
#include "providers/store.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "widgets/app_sidebar_container.h"
#include "widgets/color_transition.h"
#include "widgets/motion.h"
#include "widgets/navigation_bar.h"
#include "widgets/pop_scope.h"

namespace velmora::pages {

QWidget* defaultPage(const NavigationItem& item) {
  if (item.builder) return item.builder();
  return makeEmptyPage(item.label);
}

namespace {
QString pageText(PageLabel label) {
  const auto name = enumName(label);
  return appLocalizations().byName(QString::fromUtf8(name.data(), qsizetype(name.size())));
}
}  // namespace

HomePage::HomePage(Store& store, HomeActions actions, HomePageView::PageFactory factory, QWidget* parent)
    : QWidget(parent), store_(store), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("homePage"));
  column_ = new QWidget;
  view_ = new HomePageView(factory ? std::move(factory) : HomePageView::PageFactory(&defaultPage), column_);
  bar_ = new ui::NavigationBar(column_);
  sidebar_ = new ui::AppSidebarContainer(column_, this);
  connect(sidebar_, &ui::AppSidebarContainer::destinationSelected, this, &HomePage::choose);
  connect(bar_, &ui::NavigationBar::destinationSelected, this, &HomePage::choose);
  // Flips showLabel in the stored settings; the side bar picks it up on the next refresh.
  connect(sidebar_, &ui::AppSidebarContainer::menuPressed, this, [this] {
    store_.update<Slice::AppSetting>([](AppSettingProps s) {
      s.showLabel = !s.showLabel;
      return s;
    });
  });
  connect(sidebar_, &ui::AppSidebarContainer::sideWidthChanged, this,
          [this](int w) { store_.set<Slice::SideWidth>(double(w)); });
  // The column can resize without this widget resizing, so its Resize events also trigger
  // relayout.
  column_->installEventFilter(this);
  // The frame never lets the window close by itself: a back request that no open page
  // takes ends here.
  ui::back::setRootHandler([this] {
    if (actions_.backOrExit) actions_.backOrExit();
  });
  watch(this, store_,
        slices({Slice::CurrentPageLabel, Slice::ViewSize, Slice::Profiles, Slice::Groups, Slice::Init,
                Slice::AppSetting, Slice::Loading, Slice::PatchClashConfig, Slice::CurrentProfileId}),
        [this] { refresh(); });
  refresh();
}

// Clears the root handler so a later back request does not call into a destroyed frame.
HomePage::~HomePage() {
  ui::back::setRootHandler({});
}

void HomePage::back() {
  ui::back::request(this);
}

void HomePage::choose(int index) {
  // Indexes outside the current item list are ignored.
  if (index < 0 || index >= int(items_.size())) return;
  if (actions_.toPage)
    runGuarded(QStringLiteral("toPage"), [&] { actions_.toPage(items_[std::size_t(index)].label); });
}

void HomePage::refresh() {
  const NavigationState nav = sel::navigationState(store_);
  // Both comparisons need the old items_, so they precede the assignment; a reorder changes the
  // items but not the count.
  const bool itemsChanged = nav.navigationItems != items_;
  const bool countChanged = nav.navigationItems.size() != items_.size();
  items_ = nav.navigationItems;
  mobile_ = nav.viewMode == ViewMode::mobile;
  std::vector<ui::NavigationEntry> entries;
  for (const auto& item : items_) entries.push_back({item.icon, pageText(item.label)});
  view_->setItems(items_);

  bool listed = false;
  for (const auto& item : items_) listed = listed || item.label == nav.pageLabel;
  int selected = int(nav.currentIndex);
  if (listed) {
    const bool labelChanged = shownLabel_ != nav.pageLabel;
    // Slides only when the label changed, the item count is unchanged, a page was shown before,
    // the setting is on and the layout is mobile; a first refresh or a wide layout jumps.
    const bool animate = labelChanged && !countChanged && shownLabel_.has_value() &&
                         store_.config().appSetting.isAnimateToPage && mobile_;
    if (labelChanged || itemsChanged || !view_->currentPage()) {
      // After the list changed, the view's index may point at another label, so it is reset to the
      // selection first.
      if (itemsChanged) view_->showIndex(selected);
      view_->toPage(nav.pageLabel, animate);
    }
    shownLabel_ = nav.pageLabel;
  } else {
    // The current page is not offered in this layout: the controls and the page agree on
    // the first item, and the stored page comes back when the layout offers it again.
    selected = 0;
    view_->showIndex(0);
    shownLabel_.reset();
  }

  ui::AppSidebarContainer::State side;
  side.entries = entries;
  side.currentIndex = selected;
  side.mobile = mobile_;
  side.showLabel = store_.config().appSetting.showLabel;
  side.loading = store_.app().loading;
  sidebar_->setState(side);
  bar_->setEntries(entries);
  bar_->setSelectedIndex(selected);
  bar_->setVisible(mobile_);
  relayout();
}

void HomePage::relayout() {
  if (sidebar_->geometry() != rect()) sidebar_->setGeometry(rect());
  // Outside the mobile layout the bar gets zero height and the page view takes the full column
  // height.
  const int barHeight = mobile_ ? ui::NavigationBar::kHeight : 0;
  view_->setGeometry(0, 0, column_->width(), column_->height() - barHeight);
  bar_->setGeometry(0, column_->height() - barHeight, column_->width(), barHeight);
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
  // Returns the base result, so the resize still reaches the column.
  if (watched == column_ && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

void HomePage::resizeEvent(QResizeEvent*) {
  relayout();
}

void HomePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The frame's surface layer moves to a new scheme's colour as a material surface does; while
  // the whole theme moves, it moves with it.
  p.fillRect(rect(), ui::ColorTransition::of(this, kSurfaceColorMs, ui::curves::legacy())
                         .current(theme::colorScheme(this).surface));
}

}  // namespace velmora::pages
