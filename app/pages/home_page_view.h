#pragma once

// The page area of the home frame: one page per navigation item, created when first shown.
// Pages marked to be kept live on while another page shows; the others (the dashboard) are
// made anew each time they come back. The page changes only when asked, never by a gesture.
// Each page sits in a navigator of its own: in wide windows a page it opens stays inside its
// area, beside the navigation rail.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "models/widget.h"

namespace velmora::ui {
class Navigator;
}

namespace velmora::pages {

class HomePageView : public QWidget {
  Q_OBJECT
 public:
  // Makes the page of a label (a stand-in when its screen is not registered).
  using PageFactory = std::function<QWidget*(const NavigationItem&)>;
  explicit HomePageView(PageFactory factory, QWidget* parent = nullptr);

  void setItems(const std::vector<NavigationItem>& items);
  const std::vector<NavigationItem>& items() const { return items_; }

  // Shows the page of `label` (nothing when it is not among the items). With `animate` the
  // pages move as one strip over 300 ms, ease-out: every page between the old position and
  // the new one passes through the view on the way (a page not built yet passes as bare
  // surface, so starting the slide builds nothing but the target).
  void toPage(PageLabel label, bool animate);
  // Shows the page at `index` at once.
  void showIndex(int index);

  int currentIndex() const { return index_; }
  QWidget* currentPage() const;
  // The mounted page of a label, or nullptr.
  QWidget* pageOf(PageLabel label) const;
  // The navigator that holds the page of a label, or nullptr.
  ui::Navigator* navigatorOf(PageLabel label) const;
  // Every mounted page's navigator.
  std::vector<ui::Navigator*> navigators() const;
  QVariantAnimation* animation() { return &slide_; }
  // The strip position shown (fractional while sliding).
  double position() const;

  static constexpr int kSlideMs = 300;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ui::Navigator* ensurePage(const NavigationItem& item);
  ui::Navigator* currentNavigator() const;
  void place();
  void mountStrip();
  void clearStrip();

  PageFactory factory_;
  std::vector<NavigationItem> items_;
  std::map<PageLabel, QPointer<ui::Navigator>> pages_;
  int index_ = -1;
  // While sliding: the other pages in the strip by index (built pages, or bare stand-ins).
  std::map<int, QPointer<QWidget>> strip_;
  double from_ = 0;
  double t_ = 1;
  QVariantAnimation slide_;
};

}  // namespace velmora::pages
