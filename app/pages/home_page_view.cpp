#include "pages/home_page_view.h"

#include "widgets/motion.h"
#include "widgets/navigator.h"

namespace velmora::pages {

HomePageView::HomePageView(PageFactory factory, QWidget* parent)
    : QWidget(parent), factory_(std::move(factory)) {
  setObjectName(QStringLiteral("homePageView"));
  slide_.setStartValue(0.0);
  slide_.setEndValue(1.0);
  slide_.setEasingCurve(ui::curves::easeOut());
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    t_ = v.toDouble();
    place();
  });
  // Once the new page is in place the old one goes (or is dropped when it is not kept).
  connect(&slide_, &QVariantAnimation::finished, this, [this] { showIndex(index_); });
}

void HomePageView::setItems(const std::vector<NavigationItem>& items) {
  items_ = items;
}

QWidget* HomePageView::currentPage() const {
  ui::Navigator* nav = currentNavigator();
  return nav ? nav->root() : nullptr;
}

ui::Navigator* HomePageView::currentNavigator() const {
  if (index_ < 0 || index_ >= int(items_.size())) return nullptr;
  return navigatorOf(items_[std::size_t(index_)].label);
}

QWidget* HomePageView::pageOf(PageLabel label) const {
  ui::Navigator* nav = navigatorOf(label);
  return nav ? nav->root() : nullptr;
}

ui::Navigator* HomePageView::navigatorOf(PageLabel label) const {
  const auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second.data();
}

std::vector<ui::Navigator*> HomePageView::navigators() const {
  std::vector<ui::Navigator*> out;
  for (const auto& [label, nav] : pages_)
    if (nav) out.push_back(nav);
  return out;
}

ui::Navigator* HomePageView::ensurePage(const NavigationItem& item) {
  if (ui::Navigator* nav = navigatorOf(item.label)) return nav;
  QWidget* page = factory_(item);
  page->setProperty("pageLabel", int(item.label));
  auto* nav = new ui::Navigator(this);
  nav->setObjectName(QStringLiteral("pageNavigator"));
  nav->setPageScope(true);
  nav->setProperty("pageLabel", int(item.label));
  nav->setProperty("keepAlive", item.keep);
  nav->setRoot(page);
  pages_[item.label] = nav;
  return nav;
}

void HomePageView::toPage(PageLabel label, bool animate) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].label != label) continue;
    if (int(i) == index_ && currentPage()) return;
    ui::Navigator* before = currentNavigator();
    direction_ = int(i) >= index_ ? 1 : -1;
    if (!animate || !before) {
      showIndex(int(i));
      return;
    }
    slide_.stop();
    index_ = int(i);
    outgoing_ = before;
    ui::Navigator* page = ensurePage(items_[i]);
    page->show();
    page->raise();
    t_ = 0;
    place();
    ui::motion::run(&slide_, kSlideMs);
    return;
  }
}

void HomePageView::showIndex(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  slide_.stop();
  outgoing_.clear();
  t_ = 1;
  index_ = index;
  ui::Navigator* page = ensurePage(items_[std::size_t(index)]);
  // Pages that are not kept (the dashboard) start afresh the next time they are shown, with
  // whatever they had opened.
  for (auto it = pages_.begin(); it != pages_.end();) {
    ui::Navigator* other = it->second.data();
    if (!other) {
      it = pages_.erase(it);
      continue;
    }
    if (other != page) {
      other->hide();
      if (!other->property("keepAlive").toBool()) {
        other->deleteLater();
        it = pages_.erase(it);
        continue;
      }
    }
    ++it;
  }
  page->show();
  place();
}

void HomePageView::place() {
  ui::Navigator* page = currentNavigator();
  if (!page) return;
  const int w = width();
  if (outgoing_ && t_ < 1) {
    const int shift = int((1 - t_) * w) * direction_;
    page->setGeometry(shift, 0, w, height());
    outgoing_->setGeometry(shift - direction_ * w, 0, w, height());
    return;
  }
  page->setGeometry(rect());
}

void HomePageView::resizeEvent(QResizeEvent*) {
  place();
}

}  // namespace velmora::pages
