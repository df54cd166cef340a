#pragma once

// The dashboard's floating button: a round play button while the proxy is stopped, a wider
// pill with a pause symbol and the run time while it runs. A press turns it at once and asks
// the controller 300 ms after the last press of a burst, with the state the button shows then.
// It also follows starts and stops made elsewhere (tray, hot key, start-up). Like the other
// floating buttons it casts a soft shadow that rises while hovered.

#include <QAbstractButton>
#include <QVariantAnimation>

#include "widgets/floating_action_button.h"

#include <functional>
#include <memory>
#include <optional>

class Debouncer;

namespace velmora::views::dashboard {

class StartButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSize = 56;
  static constexpr int kRadius = 16;
  // Room around the button for its shadow, kept as contents margins (the page places the face).
  static constexpr int kShadow = ui::FloatingActionButton::kShadow;
  static constexpr int kMaxWidth = 200;
  static constexpr int kMorphMs = 200;
  static constexpr int kDebounceMs = 300;

  // `debouncer` nullptr: the process-wide one.
  explicit StartButton(QWidget* parent = nullptr, Debouncer* debouncer = nullptr);

  // What the button shows: running or stopped.
  bool isStart() const { return *m_start; }
  // The morph: 0 stopped, 1 running; ease-out-back, so slightly above 1 near the end.
  double value() const;
  QString timeText() const { return m_time; }
  // The room the run time needs: the width of "00:00:00" in the label style, plus 16.
  double labelWidth() const;
  QVariantAnimation* controller() { return &m_controller; }

  void handleSwitchStart();
  // Where the debounced call goes; none (the default): the controller's updateStatus.
  void setStatusHandler(std::function<void(bool)> handler) { m_handler = std::move(handler); }
  // Applies the store now: shown only once initialised with a profile; the run time; the
  // real run state.
  void refresh();

  // The button itself: the widget less the room for its shadow.
  QRect face() const { return contentsRect(); }
  // The shadow's elevation now: one step higher while hovered.
  double elevation() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void setHovered(bool hovered);
  void updateController();
  // After a start or stop: the shown state follows whether the proxy really runs.
  void syncWithRunState();
  void resizeToHint();

  Debouncer* m_debouncer;
  std::function<void(bool)> m_handler;
  std::shared_ptr<bool> m_start;
  std::optional<bool> m_lastRunning;
  QVariantAnimation m_controller;
  double m_t = 0;
  QString m_time;
  bool m_hovered = false;
};

}  // namespace velmora::views::dashboard
