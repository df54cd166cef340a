#pragma once

// The Material 3 switch: a 52 × 32 track with a round thumb that is 16 across when off, 24 when
// on and 28 while pressed. On: primary track, on-primary thumb. Off: highest surface container
// track with an outline, outline-coloured thumb. The thumb slides when the value changes.
// Given less room than it asks for, it draws itself smaller as a whole.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace velmora::ui {

class CommonSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CommonSwitch(QWidget* parent = nullptr);

  static constexpr int kTrackWidth = 52;
  static constexpr int kTrackHeight = 32;
  static constexpr int kDurationMs = 150;

  // Where the thumb is now: 0 off, 1 on (between the two while it slides).
  double thumbPosition() const { return m_position; }
  // Diameter of the thumb as drawn now.
  double thumbDiameter() const;
  QVariantAnimation* animation() { return &m_animation; }

  // The hover halo (40 across, centred on the thumb 16 px inside either end of the track)
  // reaches 4 px past the track on every side; the room also holds the focus ring.
  static constexpr int kHaloRadius = 20;
  static constexpr int kRoom = 4;
  QSize sizeHint() const override { return QSize(kTrackWidth + 2 * kRoom, kTrackHeight + 2 * kRoom); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  // Also when the value is set without signals: the thumb then stands at its end.
  void checkStateSet() override;

 private:
  QVariantAnimation m_animation;
  double m_position = 0;
  bool m_hovered = false;
};

}  // namespace velmora::ui
