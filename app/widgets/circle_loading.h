#pragma once

// The busy indicator: a filled star in the primary colour that turns once every 3 s while its
// number of points swells from 3 to 9 and back (1 s each way, ease-in-out). It fills its box
// (callers give it a square). The animations run while it is shown; in tests they are driven
// with setCurrentTime().

#include <QVariantAnimation>
#include <QWidget>

namespace velmora::ui {

class CommonCircleLoading : public QWidget {
  Q_OBJECT
 public:
  explicit CommonCircleLoading(QWidget* parent = nullptr);

  static constexpr int kTurnMs = 3000;
  static constexpr int kSwellMs = 1000;

  // Point count and angle (degrees) now.
  double pointCount() const;
  double angle() const;
  // Point count and angle at a time since the start (ms).
  static double pointCountAt(int ms);
  static double angleAt(int ms);

  // Drawn with this opacity and scaled about its centre (a transition's frame).
  void setLook(double opacity, double scale);
  double opacity() const { return m_opacity; }

  QVariantAnimation* rotation() { return &m_rotation; }
  QVariantAnimation* points() { return &m_points; }

  QSize sizeHint() const override { return QSize(32, 32); }

 signals:
  // A frame is asked for where it can be seen, the first since the indicator was made, shown
  // again or stopped out of sight.
  void turningInSight();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void start();
  // A frame of the animations: drawn when some of the indicator can be seen; otherwise they
  // stop until a paint shows it again.
  void frame();

  // turningInSight was told since it was made, shown or stopped out of sight; false while it
  // stands out of sight
  bool m_seen = false;
  QVariantAnimation m_rotation;
  QVariantAnimation m_points;
  double m_opacity = 1;
  double m_scale = 1;
};

}  // namespace velmora::ui
