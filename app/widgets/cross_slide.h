#pragma once

// Switches between two children with a horizontal slide: showing the second pushes the first
// out to the left while the second comes in from the right; going back reverses it. Both
// children keep their state; the one underneath takes no input.

#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora::ui {

enum class CrossSlideState { showFirst, showSecond };

class AnimatedCrossSlide : public QWidget {
  Q_OBJECT
 public:
  AnimatedCrossSlide(QWidget* first, QWidget* second, CrossSlideState state = CrossSlideState::showFirst,
                     int durationMs = 250, QWidget* parent = nullptr);

  void setFirstCurve(const QEasingCurve& curve) { m_firstCurve = curve; }
  void setSecondCurve(const QEasingCurve& curve) { m_secondCurve = curve; }
  void setSizeCurve(const QEasingCurve& curve) { m_sizeCurve = curve; }
  void setDuration(int ms) { m_duration = ms; }

  CrossSlideState state() const { return m_state; }
  void setState(CrossSlideState state);
  QWidget* first() const { return m_first; }
  QWidget* second() const { return m_second; }
  QWidget* topChild() const;
  // 0: first shown .. 1: second shown.
  double value() const { return m_value; }
  QVariantAnimation* animation() { return &m_animation; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void settle();
  QSize childSize(QWidget* child) const;

  QPointer<QWidget> m_first;
  QPointer<QWidget> m_second;
  CrossSlideState m_state;
  int m_duration;
  QEasingCurve m_firstCurve{QEasingCurve::Linear};
  QEasingCurve m_secondCurve{QEasingCurve::Linear};
  QEasingCurve m_sizeCurve{QEasingCurve::Linear};
  QVariantAnimation m_animation;
  double m_value;
  QPixmap m_firstShot;
  QPixmap m_secondShot;
};

}  // namespace velmora::ui
