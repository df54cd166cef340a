#include "pages/home_page_view.h"

#include <algorithm>
#include <cmath>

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

// Gives null when index_ lies outside the current items, as after setItems shrank the list.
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
  // Entries whose QPointer has gone null are skipped.
  for (const auto& [label, nav] : pages_)
    if (nav) out.push_back(nav);
  return out;
}

ui::Navigator* HomePageView::ensurePage(const NavigationItem& item) {
  // A cached navigator is returned, so the factory runs once per label until that page is dropped.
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
    // Motion is off when its scale is zero or below and no manual override is set; then, or
    // without a current page, the view jumps.
    const bool jumps = !ui::motion::manual() && ui::motion::scale() <= 0;
    if (!animate || jumps || !currentNavigator()) {
      showIndex(int(i));
      return;
    }
    // A slide still running goes on from where the strip stands now.
    const double from = position();
    slide_.stop();
    from_ = from;
    index_ = int(i);
    ui::Navigator* page = ensurePage(items_[i]);
    page->show();
    page->raise();
    mountStrip();
    t_ = 0;
    place();
    ui::motion::run(&slide_, kSlideMs);
    return;
  }
}

// from_ 0, index_ 2 and t_ 0.5 give 1.0.
double HomePageView::position() const {
  return from_ + (index_ - from_) * t_;
}

void HomePageView::mountStrip() {
  ui::Navigator* current = currentNavigator();
  // Spans every index between start and target: from_ 0.4 and index_ 3 give lo 0 and hi 3, clamped
  // to the items.
  const int lo = std::max(0, int(std::floor(std::min(from_, double(index_)))));
  const int hi = std::min(int(items_.size()) - 1, int(std::ceil(std::max(from_, double(index_)))));
  std::map<int, QPointer<QWidget>> strip;
  for (int k = lo; k <= hi; ++k) {
    if (k == index_) continue;
    const NavigationItem& item = items_[std::size_t(k)];
    QWidget* w = navigatorOf(item.label);
    if (w == current) w = nullptr;
    if (!w) {
      // A page not built yet passes as bare surface: building it here would hold up the
      // slide's first frame for a page that is only seen going by.
      const auto old = strip_.find(k);
      if (old != strip_.end() && old->second && !qobject_cast<ui::Navigator*>(old->second.data())) {
        w = old->second;
      } else {
        w = new QWidget(this);
        w->setObjectName(QStringLiteral("pageStandIn"));
      }
      w->setProperty("pageLabel", int(item.label));
    }
    w->show();
    strip[k] = w;
  }
  for (const auto& entry : strip_) {
    QWidget* w = entry.second;
    if (!w || w == current) continue;
    if (std::any_of(strip.begin(), strip.end(), [w](const auto& e) { return e.second == w; })) continue;
    if (qobject_cast<ui::Navigator*>(w))
      w->hide();
    else
      delete w;
  }
  strip_ = std::move(strip);
}

void HomePageView::clearStrip() {
  for (const auto& entry : strip_)
    if (entry.second && !qobject_cast<ui::Navigator*>(entry.second.data())) delete entry.second.data();
  strip_.clear();
}

void HomePageView::showIndex(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  slide_.stop();
  clearStrip();
  // t_ 1 with from_ equal to index_ puts position() exactly on the page.
  t_ = 1;
  index_ = index;
  from_ = index;
  ui::Navigator* page = ensurePage(items_[std::size_t(index)]);
  // Pages that are not kept (the dashboard) start afresh the next time they are shown, with
  // whatever they had opened.
  for (auto it = pages_.begin(); it != pages_.end();) {
    ui::Navigator* other = it->second.data();
    // A null QPointer means the navigator is already destroyed, so its entry goes.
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

// The pages lie side by side in one strip, each a view wide; the strip stands at position().
void HomePageView::place() {
  ui::Navigator* page = currentNavigator();
  if (!page) return;
  const int w = width();
  // With width 400, index_ 2 and position 1.0, x is 400, and strip slot 1 lands at 0.
  const int x = int(std::lround((index_ - position()) * w));
  page->setGeometry(x, 0, w, height());
  for (const auto& [k, other] : strip_)
    if (other) other->setGeometry(x + (k - index_) * w, 0, w, height());
}

void HomePageView::resizeEvent(QResizeEvent*) {
  place();
}

}  // namespace velmora::pages
