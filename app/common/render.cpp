/*
 * Implements the delayed drawing pause. pause() schedules doPause through the throttler under one
 * tag, resume() cancels that tag and resumes at once, and doPause and doResume change paused_ only
 * when it differs, logging and emitting pausedChanged. follow() ties an animation to that signal
 * and marks the animations it paused with a dynamic property, so a resume restarts only those.
 */
#include "common/render.h"

#include "base/function.h"
#include "base/print.h"

#include <QAbstractAnimation>
#include <QVariant>

namespace velmora {

Render::Render(Throttler* throttler, QObject* parent) : QObject(parent), throttler_(throttler) {}

Render& Render::instance() {
  static Render* render = new Render();  // lives as long as the process
  return *render;
}

Throttler& Render::throttler() const {
  // Without an injected throttler the process-wide one is used.
  return throttler_ ? *throttler_ : Throttler::instance();
}

void Render::pause() {
  throttler().call(
      FunctionTag::renderPause, [this] { doPause(); }, kRenderPauseDelay);
}

void Render::resume() {
  throttler().cancel(FunctionTag::renderPause);
  doResume();
}

void Render::active() {
  // Resuming first cancels any pending pause, so the pause that follows is scheduled a full 5 s
  // from now instead of being skipped as already pending.
  resume();
  pause();
}

void Render::doPause() {
  if (paused_) return;
  paused_ = true;
  commonPrint().log(QStringLiteral("pause"));
  emit pausedChanged(true);
}

void Render::doResume() {
  if (!paused_) return;
  paused_ = false;
  commonPrint().log(QStringLiteral("resume"));
  emit pausedChanged(false);
}

namespace {
// Marks an animation paused by the drawing pause, so a resume never restarts one that its
// owner paused.
constexpr char kPausedHere[] = "velmoraRenderPaused";

void apply(QAbstractAnimation* animation, bool paused) {
  if (paused && animation->state() == QAbstractAnimation::Running) {
    animation->pause();
    // Only animations that were running get the mark; ones already paused or stopped are left to
    // their owner.
    animation->setProperty(kPausedHere, true);
  } else if (!paused && animation->property(kPausedHere).toBool()) {
    animation->setProperty(kPausedHere, QVariant());
    if (animation->state() == QAbstractAnimation::Paused) animation->resume();
  }
}
}  // namespace

void Render::follow(QAbstractAnimation* animation) {
  if (!animation) return;
  if (paused_) apply(animation, true);
  // The animation is the connection's context object, so Qt drops the connection when the
  // animation is destroyed.
  connect(this, &Render::pausedChanged, animation, [animation](bool paused) { apply(animation, paused); });
  // An animation started while paused waits for the resume.
  connect(animation, &QAbstractAnimation::stateChanged, this,
          [this, animation](QAbstractAnimation::State now) {
            // Catches an animation started while drawing is paused and pauses it at once.
            if (paused_ && now == QAbstractAnimation::Running) apply(animation, true);
          });
}

}  // namespace velmora
