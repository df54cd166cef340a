#pragma once

// The hidden switch into the developer mode: five taps on the wrapped header, each within 1 s
// of the one before, call the callback; a pause of 1 s or more starts the count anew. Taps are
// pointer clicks, or Space and Enter while it has the focus.

#include <QWidget>

#include <chrono>

#include <cstdint>
#include <functional>
#include <optional>

class Scheduler;

namespace velmora::views {

class DeveloperModeDetector : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTaps = 5;
  static constexpr std::chrono::milliseconds kResetDelay{1000};

  // `scheduler` nullptr: the process-wide one. The detector owns child.
  DeveloperModeDetector(QWidget* child, std::function<void()> callback, Scheduler* scheduler = nullptr,
                        QWidget* parent = nullptr);
  ~DeveloperModeDetector() override;

  void handleTap();
  void resetCounter();
  int count() const { return m_count; }
  bool timerPending() const { return m_timer.has_value(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Scheduler& scheduler() const;
  void cancelTimer();

  std::function<void()> m_callback;
  Scheduler* m_scheduler;
  int m_count = 0;
  std::optional<std::uint64_t> m_timer;
};

}  // namespace velmora::views
