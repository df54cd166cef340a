/*
 * Tracks whether a system tray is available and emits changed each time that flips. It uses the
 * given probe, or Qt's check by default. Change notices come from a watch hook, the platform's by
 * default. If the hook gives no handle back, it polls every kPollInterval instead. Only real
 * changes are logged and signalled.
 */
#include "manager/tray_presence.h"

#include "base/guarded.h"
#include "base/print.h"
#include "base/scheduler.h"
#include "platform/tray_hosts.h"

#include <QSystemTrayIcon>

namespace velmora::manager {

bool systemTrayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayPresence::TrayPresence(Probe probe, Watch watch, Scheduler* scheduler, QObject* parent)
    : QObject(parent), probe_(probe ? std::move(probe) : Probe(&systemTrayAvailable)), scheduler_(scheduler) {
  // Asked first: on X11 the question is what makes Qt follow the tray selection.
  available_ = probe_();
  if (!watch) watch = &platform::watchTrayHosts;
  watch_ = watch([this] { check(); });
  if (!watch_) arm();
}

TrayPresence::~TrayPresence() {
  if (timer_) scheduler().cancel(*timer_);
}

Scheduler& TrayPresence::scheduler() const {
  return scheduler_ ? *scheduler_ : Scheduler::instance();
}

void TrayPresence::arm() {
  timer_ = scheduler().start(kPollInterval, [this] {
    // The timer has already fired, so its handle is dropped first. The destructor then never
    // cancels a spent timer, and arm stores a fresh handle.
    timer_.reset();
    check();
    arm();
  });
}

void TrayPresence::check() {
  runGuarded(QStringLiteral("tray presence"), [this] {
    const bool now = probe_();
    if (now == available_) return;
    available_ = now;
    commonPrint().log(QStringLiteral("system tray available: ") +
                      (now ? QStringLiteral("true") : QStringLiteral("false")));
    emit changed(now);
  });
}

}  // namespace velmora::manager
