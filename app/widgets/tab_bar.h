#pragma once

// A sliding segmented tab bar: equal-width segments with a thumb behind the current one. The
// user taps a segment, or presses the current one and drags the thumb; the thumb slides on a
// critically damped spring and shrinks a little while held. The bar keeps no value of its
// own: it reports the choice through valueChanged() and moves the thumb when the owner
// passes the new current value.

#include <cstdint>

#include <QColor>
#include <QMargins>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::ui {

// The segment sizes for width limits (minimum, maximum) and the widest and tallest labels.
struct TabBarMetrics {
  double segmentWidth = 0;
  double segmentHeight = 0;
  QSizeF size;  // of the segment row, clamped to the limits
};
TabBarMetrics tabBarMetrics(double minWidth, double maxWidth, double maxHeight, int count, double labelWidth,
                            double labelHeight);

// The critically damped spring of the thumb (mass 1, stiffness 503.551, damping 44.8799), from
// 0 to 1 at a time in seconds; settles (within 1e-3) by 412 ms.
double thumbSpring(double seconds);

class CommonTabBar : public QWidget {
  Q_OBJECT
 public:
  using Entry = std::pair<QVariant, QString>;  // value, label

  explicit CommonTabBar(std::vector<Entry> children = {}, QWidget* parent = nullptr);
  ~CommonTabBar() override;

  void setChildren(std::vector<Entry> children);
  const std::vector<Entry>& children() const { return m_children; }
  // An invalid value, or one that is not among the entries, shows no thumb.
  void setGroupValue(const QVariant& value);
  QVariant groupValue() const { return m_groupValue; }
  void setThumbColor(const QColor& color);  // invalid: the scheme's surface container lowest
  // The current value's label colour; invalid: the scheme's on-surface, like the others.
  void setSelectedLabelColor(const QColor& color);
  void setPadding(const QMargins& padding);
  // Segments at least this tall (a label box taller than its text); 0: the label's height.
  void setSegmentHeight(double height);
  // The labels' size before the text scale (13 by default).
  void setLabelPixelSize(double size);
  double labelPixelSize() const { return m_labelPixelSize; }

  // Inspection (tests, accessibility): the state of the current gesture and the geometry.
  QVariant highlighted() const { return valueAt(m_highlighted); }
  QVariant pressed() const { return valueAt(m_pressed); }
  bool isDraggingThumb() const { return m_startedOnSelected == true; }
  int count() const { return int(m_children.size()); }
  // Segment i (map order) in widget coordinates.
  QRectF segmentRect(int index) const;
  // The thumb as it is drawn now (before the press scale), empty without a thumb.
  QRectF thumbRect();
  double thumbScale() const;
  double labelOpacity(int index) const;
  double labelScale(int index) const;
  // The label's weight: 600 highlighted, 500 otherwise, changing in 200 ms (ease).
  double labelWeight(int index) const;
  QVariantAnimation* labelWeightAnimation(int index);
  // Display position of an x in the segment row, and the entry (map order) there.
  int closestSegmentIndex(double x) const;
  int segmentForXPosition(double x) const;
  QVariantAnimation* thumbController() { return &m_thumbController; }
  QVariantAnimation* thumbScaleController() { return &m_thumbScaleController; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The focus ring shows for focus from the keyboard, not for the focus a press gives.
  bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

 signals:
  // The user chose a value (by gesture, key or accessibility action), never on set-up.
  void valueChanged(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Segment;
  struct Tween {
    QRectF from, to;
    double startValue = 0;
  };

  QVariant valueAt(std::optional<int> index) const;
  std::optional<int> indexOf(const QVariant& value) const;
  void choose(int index);
  bool rtl() const { return layoutDirection() == Qt::RightToLeft; }
  int displayIndex(int index) const { return rtl() ? count() - 1 - index : index; }
  TabBarMetrics metrics() const;
  QPointF rowOrigin() const;
  QRectF segmentBox(int displayIndex) const;  // in segment-row coordinates
  QRectF moveThumbRectInBound(const QRectF& rect) const;

  // Gesture handlers (x, y in segment-row coordinates).
  void onDown(double x);
  void onUpdate(QPointF at);
  void onEnd();
  void onCancel();
  void onTapUp(double x);
  void acceptDrag(QPointF at);
  void setPressed(std::optional<int> index);
  void setHighlighted(std::optional<int> index);
  bool hasDraggedTooFar(QPointF at) const;
  void playThumbScaleAnimation(double target);
  void startSpring(QVariantAnimation& controller);
  void refreshSegments();
  void cancelLongPress();
  // Ends the gesture in progress without a choice, the thumb back on the owner's value.
  void abandonGesture();

  std::vector<Entry> m_children;
  std::vector<std::unique_ptr<Segment>> m_segments;
  QVariant m_groupValue;
  QColor m_thumbColor;
  QColor m_selectedLabelColor;
  double m_segmentHeight = 0;
  double m_labelPixelSize = 13;
  QMargins m_padding{0, 0, 0, 0};

  bool m_keyboardFocus = false;
  std::optional<int> m_highlighted;
  std::optional<int> m_pressed;
  std::optional<bool> m_startedOnSelected;

  QVariantAnimation m_thumbController;
  QVariantAnimation m_thumbScaleController;
  double m_scaleFrom = 1.0, m_scaleTo = 0.95;
  std::optional<Tween> m_tween;
  std::optional<QRectF> m_currentThumbRect;

  enum class Gesture { none, pending, drag };
  Gesture m_gesture = Gesture::none;
  QPointF m_downPos;
  std::uint64_t m_longPress = 0;
};

}  // namespace velmora::ui
