#pragma once

// The floating delay-test button of the tab style: pressing it shrinks and fades it out in
// 400 ms, runs the test and brings it back when the test has finished, so one group test runs
// at a time from it.

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>
#include <memory>

namespace velmora::views::proxies {

class DelayTestButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit DelayTestButton(std::function<QCoro::Task<void>()> action, QWidget* parent = nullptr);
  ~DelayTestButton() override;
  static constexpr int kDurationMs = 400;
  // 1: full size and opaque; 0: vanished.
  double value() const;
  bool isBusy() const { return m_busy; }
  // 400 ms along the ease-in-out-back curve, from 1 to 0 (hiding) or back.
  QVariantAnimation* animation() { return &m_animation; }
  QSize sizeHint() const override { return QSize(56, 56); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void run();
  std::function<QCoro::Task<void>()> m_action;
  QVariantAnimation m_animation;
  bool m_busy = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velmora::views::proxies
