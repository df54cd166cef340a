#pragma once

// Scrolling parts: the application's scroll bar (6 px, fully rounded thumb, draggable, track
// clicks page) and ScrollToEndBox, which keeps a list at its end while new items arrive until
// the user scrolls by hand. Scrolling is clamped at the ends (no overscroll); only a mouse drag
// let go while moving glides on (installScrollBehavior).

#include <QAbstractScrollArea>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <any>
#include <functional>
#include <vector>

class QTimer;

namespace velmora::ui {

class CommonScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  explicit CommonScrollBar(Qt::Orientation orientation, bool trackVisibility = false,
                           bool thumbVisibility = false, QWidget* parent = nullptr);

  // Gives area a vertical CommonScrollBar; returns it.
  static CommonScrollBar* attach(QAbstractScrollArea* area, bool trackVisibility = false,
                                 bool thumbVisibility = false);

  static constexpr int kThickness = 6;
  static constexpr int kRadius = 6;

  // The thumb in the bar's coordinates (empty when nothing scrolls).
  QRect thumbRect() const;
  // Whether the thumb is drawn now (always with thumbVisibility, else as every bar of the
  // program shows it: while scrolling, hovered or held).
  bool thumbShown() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int valueAt(double thumbStart) const;

  bool m_track;
  bool m_thumb;
  bool m_hovered = false;
  double m_dragOffset = -1;
};

// The application's scroll behaviour, installed once by the root view: every scroll area of
// the program can be dragged with the mouse as with a finger (a press moved past the drag
// distance scrolls the content along with the pointer, and the control pressed is let go
// without acting). Let go while still moving (at 50 px/s or more), the content glides on and
// decelerates to rest, stopping at the ends; a press, wheel or key on the area stops it (such a
// press only stops it). Where a press-and-drag already means something else, that meaning
// wins: selecting text, sliders and scroll bars, item views that select or drag by mouse, and
// widgets marked with setOwnsDrag (reordering rows, moving tiles).
void installScrollBehavior();
// The glide of area under way (none when it rests); it runs on the motion scale.
QAbstractAnimation* flingOf(QAbstractScrollArea* area);
// Marks a widget (and what lies inside it) whose press-and-drag means something else.
void setOwnsDrag(QWidget* widget, bool owns = true);
// The hidden-bar behaviour: the area draws no scroll bar at all and still scrolls by wheel,
// keyboard focus and drag.
void useHiddenBarScrollBehavior(QAbstractScrollArea* area);
bool hasHiddenBars(const QAbstractScrollArea* area);
// A horizontal scrollable (a row of cards): like every horizontal one of the program it shows
// no scroll bar, and scrolls by a sideways wheel or touchpad, drag and keyboard focus; a
// vertical wheel passes on to the page around it.
void useHorizontalScrollBehavior(QAbstractScrollArea* area);

class ScrollToEndBox : public QObject {
  Q_OBJECT
 public:
  // cancel runs when the user scrolls by hand (not during the box's own jump to the end).
  ScrollToEndBox(QAbstractScrollArea* area, std::function<void()> cancel, QObject* parent = nullptr);

  static constexpr int kDurationMs = 200;

  // The owner's new values: the items now shown and the auto-scroll flag.
  template <class T>
  void update(const std::vector<T>& items, bool autoScrollToEnd) {
    bool differ = true;
    if (const auto* old = std::any_cast<std::vector<T>>(&m_items)) differ = *old != items;
    m_items = items;
    apply(differ, autoScrollToEnd);
  }

  // Lists laid out from the bottom up (the newest entry first) have their end at the top.
  void setEndAtTop(bool top) { m_endAtTop = top; }
  bool endAtTop() const { return m_endAtTop; }
  // Whether a press in the area counts as a scroll by hand (it starts a drag); lists whose rows
  // take presses turn it off.
  void setPressCancels(bool cancels) { m_pressCancels = cancels; }

  bool isFastToEnd() const { return m_fastToEnd; }
  QPropertyAnimation* animation() { return &m_animation; }
  // Scrolls to the end after layout unless already there; done runs afterwards in any case.
  void tryToEnd(std::function<void()> done = {});

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply(bool itemsDiffer, bool autoScroll);
  void userScrolled();

  QPointer<QAbstractScrollArea> m_area;
  // The viewport the filter watches, known apart from the area: while the area is being
  // destroyed its viewport still sends events, but the area is no scroll area any more.
  QPointer<QWidget> m_viewport;
  std::function<void()> m_cancel;
  std::any m_items;
  bool m_autoScroll = false;
  bool m_fastToEnd = false;
  bool m_endAtTop = false;
  bool m_pressCancels = true;
  QPropertyAnimation m_animation;
};

}  // namespace velmora::ui
