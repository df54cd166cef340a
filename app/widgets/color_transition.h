#pragma once

// A painted colour that moves to each new target over a set time instead of jumping (a
// surface whose colour animates when the scheme changes). The owner asks for the colour to
// paint at paint time; a target that differs from the last one starts the move from the
// colour shown now, and every step repaints the owner. While the theme itself moves from one
// scheme to another, the colour follows the theme's steps (a move of its own on top would trail
// behind every other colour of the window).

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>
#include <optional>

class QWidget;

namespace velmora::ui {

class ColorTransition : public QObject {
  Q_OBJECT
 public:
  ColorTransition(QWidget* owner, int ms, QEasingCurve curve = QEasingCurve::Linear);
  // The owner's transition, made on its first use.
  static ColorTransition& of(QWidget* owner, int ms, QEasingCurve curve = QEasingCurve::Linear);
  QColor current(const QColor& target);
  QVariantAnimation* animation() { return &m_animation; }
  int durationMs() const { return m_ms; }

 private:
  // Shows target at once (the theme moves the colour), ending a running move.
  QColor settle(const QColor& target);

  QWidget* m_owner;
  int m_ms;
  QVariantAnimation m_animation;
  std::optional<QColor> m_target;
  quint64 m_themeSteps = 0;
  QColor m_from;
};

}  // namespace velmora::ui
