#pragma once

// The pages of the tab style slide when the tab changes: the page holds the live grid, and
// while a switch runs it draws a picture of the page left beside it; both move by the page's
// width in 300 ms (ease), the new one coming in from the side of its tab.

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora::views::proxies {

class PageSlide : public QWidget {
  Q_OBJECT
 public:
  // Takes `page` as its only child, filling it.
  explicit PageSlide(QWidget* page, QWidget* parent = nullptr);
  // Slides from `before` (a picture of the page left) to the page as it is now; forward: the new
  // page comes in from the trailing side.
  void slide(QPixmap before, bool forward);
  // The running slide, or nullptr.
  QVariantAnimation* animation() {
    return m_animation.state() == QAbstractAnimation::Stopped ? nullptr : &m_animation;
  }
  // Where the live page stands now (0 at rest).
  int pageOffset() const;
  static constexpr int kDurationMs = 300;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QWidget* m_page;
  QPixmap m_before;
  int m_direction = 1;  // +1: the new page comes from the right
  QVariantAnimation m_animation;
};

}  // namespace velmora::views::proxies
