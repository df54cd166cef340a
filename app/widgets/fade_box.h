#pragma once

// Animated wrappers around one child: switchers that animate the replacement of their child
// (fade-through, fade-scale, fade-rotation-scale), a one-time entrance, a press-shrink effect
// and a turning expand chevron. Live widgets cannot be scaled or partly faded, so transitions
// paint pictures of the children and show the live child again when they end.

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::ui {

class AnimatedSwitcher : public QWidget {
  Q_OBJECT
 public:
  explicit AnimatedSwitcher(Qt::Alignment alignment, QWidget* parent = nullptr);
  ~AnimatedSwitcher() override;

  // Shows child under key. The same key replaces the child at once; another key animates
  // from the old child to the new one. The switcher owns its children.
  void setChild(QWidget* child, const QString& key);
  QWidget* child() const { return m_child; }
  QString key() const { return m_key; }
  void setAlignment(Qt::Alignment alignment);
  Qt::Alignment alignment() const { return m_alignment; }

  // The entries now animating (incoming and outgoing), for inspection.
  struct Entry {
    QPointer<QWidget> widget;
    QPixmap picture;
    std::unique_ptr<QVariantAnimation> animation;
    bool leaving = false;
    double value() const;
  };
  const std::vector<std::unique_ptr<Entry>>& entries() const { return m_entries; }
  int outgoingCount() const;
  static constexpr int kDurationMs = 300;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // Opacity, scale and turns of a child at animation value v (entering or leaving).
  struct Look {
    double opacity = 1;
    double scale = 1;
    double turns = 0;
  };
  virtual Look look(double v, bool leaving) const = 0;
  // Outgoing children run their own animation backwards from where they are (switchers), or
  // a fresh one forwards (fade-through).
  virtual bool leavingRunsBackward() const { return true; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect childRect(const QSize& hint, bool expanding) const;
  void finish(Entry* entry);

  Qt::Alignment m_alignment;
  QPointer<QWidget> m_child;
  QString m_key;
  std::vector<std::unique_ptr<Entry>> m_entries;
};

// 300 ms: the old child fades out in the first 30 %; the new one fades in and grows from 92 %
// over the remaining 70 %. Aligned centre-left by default.
class FadeThroughBox : public AnimatedSwitcher {
  Q_OBJECT
 public:
  explicit FadeThroughBox(Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeft,
                          QWidget* parent = nullptr);
  static Look fadeThrough(double v, bool leaving);

 protected:
  Look look(double v, bool leaving) const override { return fadeThrough(v, leaving); }
  bool leavingRunsBackward() const override { return false; }
};

// 300 ms: opacity a and scale 0.4 + 0.6a (in: ease-in-back, out: ease-out-back); centre-right.
class FadeScaleBox : public AnimatedSwitcher {
  Q_OBJECT
 public:
  explicit FadeScaleBox(QWidget* parent = nullptr);

 protected:
  Look look(double v, bool leaving) const override;
};

// 300 ms: turns 0.8 + 0.2a, opacity 0.6 + 0.4a, scale a (in: ease-out-back, out: ease-in-back).
class FadeRotationScaleBox : public AnimatedSwitcher {
  Q_OBJECT
 public:
  explicit FadeRotationScaleBox(Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

 protected:
  Look look(double v, bool leaving) const override;
};

// Plays its entrance once, when first shown: opacity min(1, t/0.3), scale 0.7 + 0.3·decelerate.
class FadeScaleEnterBox : public QWidget {
  Q_OBJECT
 public:
  explicit FadeScaleEnterBox(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return m_child; }
  QVariantAnimation* animation() { return &m_animation; }
  bool played() const { return m_played; }
  static constexpr int kDurationMs = 300;
  // Opacity and scale at eased value t.
  static std::pair<double, double> transition(double t);

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* m_child;
  QVariantAnimation m_animation;
  QPixmap m_picture;
  bool m_played = false;
};

// Draws its widget scaled about the centre (a single-level effect, so it stays live).
class ScaleEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit ScaleEffect(QObject* parent = nullptr);
  double scale() const { return m_scale; }
  void setScale(double scale);

 protected:
  void draw(QPainter* painter) override;

 private:
  double m_scale = 1;
};

// A long press (the platform's press-and-hold time) on the child or anything in it shrinks the
// child to 95 % (200 ms, ease-out) and runs the long-press action; releasing restores it, and
// that release is no click. A context-menu request (the keyboard's menu key) runs the action
// too. Taps are left to the child.
class EffectGestureDetector : public QWidget {
  Q_OBJECT
 public:
  explicit EffectGestureDetector(QWidget* child, std::function<void()> onLongPress = {},
                                 QWidget* parent = nullptr);
  ~EffectGestureDetector() override;
  QWidget* child() const { return m_child; }
  double scale() const { return m_effect->scale(); }
  double targetScale() const { return m_target; }
  QVariantAnimation* animation() { return &m_animation; }
  static int longPressMs();
  static constexpr int kDurationMs = 200;
  static constexpr double kPressedScale = 0.95;

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QObject* object);
  void animateTo(double scale);
  void cancelTimer();
  void fire();

  QWidget* m_child;
  ScaleEffect* m_effect;
  std::function<void()> m_onLongPress;
  QVariantAnimation m_animation;
  std::optional<std::uint64_t> m_timer;
  double m_target = 1;
  bool m_longPressed = false;
};

// The expand-more chevron, turned half a turn in 200 ms (legacy curve) while expanded.
class CommonExpandIcon : public QWidget {
  Q_OBJECT
 public:
  explicit CommonExpandIcon(bool expanded, QWidget* parent = nullptr);
  void setExpanded(bool expanded);
  bool expanded() const { return m_expanded; }
  // Current turn in degrees (0 collapsed, 180 expanded).
  double angle() const;
  QVariantAnimation* animation() { return &m_animation; }
  static constexpr int kDurationMs = 200;

  QSize sizeHint() const override { return QSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_expanded;
  double m_value;
  QVariantAnimation m_animation;
};

// The scale of a dragged row at lift animation value v: 1 + 0.02·ease-in-out(v).
double proxyDecoratorScale(double v);

}  // namespace velmora::ui
