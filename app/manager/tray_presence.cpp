#include "manager/tray_presence.h"

#include "base/guarded.h"
#include "base/print.h"
#include "base/scheduler.h"

#include <QSystemTrayIcon>

namespace velmora::manager {

bool systemTrayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayPresence::TrayPresence(Probe probe, Scheduler* scheduler, QObject* parent)
    : QObject(parent), probe_(probe ? std::move(probe) : Probe(&systemTrayAvailable)), scheduler_(scheduler) {
  available_ = probe_();
  arm();
}

TrayPresence::~TrayPresence() {
  if (timer_) scheduler().cancel(*timer_);
}

Scheduler& TrayPresence::scheduler() const {
  return scheduler_ ? *scheduler_ : Scheduler::instance();
}

void TrayPresence::arm() {
  timer_ = scheduler().start(kPollInterval, [this] {
    timer_.reset();
    runGuarded(QStringLiteral("tray presence"), [this] {
      const bool now = probe_();
      if (now == available_) return;
      available_ = now;
      commonPrint().log(QStringLiteral("system tray available: ") +
                        (now ? QStringLiteral("true") : QStringLiteral("false")));
      emit changed(now);
    });
    arm();
  });
}

}  // namespace velmora::manager
