#pragma once

// The drawing pause: while the window is hidden or minimised nothing is drawn. A pause
// request takes effect 5 s later unless a resume cancels it; a resume is immediate. The
// window stops and restarts its updates on pausedChanged, and every endless animation
// follows it through follow().

#include <QObject>

#include <chrono>

class QAbstractAnimation;
class Throttler;

namespace velmora {

inline constexpr std::chrono::milliseconds kRenderPauseDelay{5000};

class Render : public QObject {
  Q_OBJECT
 public:
  // `throttler` nullptr: the process-wide one.
  explicit Render(Throttler* throttler = nullptr, QObject* parent = nullptr);

  // The process-wide instance.
  static Render& instance();

  // Pauses 5 s from now, unless a pause is already pending.
  void pause();
  // Cancels a pending pause and, when paused, draws again at once.
  void resume();
  // Draws now and pauses again 5 s later (after a tray click).
  void active();

  bool isPaused() const { return paused_; }

  // Pauses `animation` while drawing is paused and lets it run on afterwards, for as long as
  // the animation lives.
  void follow(QAbstractAnimation* animation);

 signals:
  void pausedChanged(bool paused);

 private:
  Throttler& throttler() const;
  void doPause();
  void doResume();

  Throttler* throttler_;
  bool paused_ = false;
};

inline Render& render() {
  return Render::instance();
}

}  // namespace velmora
