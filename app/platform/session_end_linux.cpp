/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of the watcher's callback on the thread that built
 * it. The handler writes one byte into one end of a socket pair, and a QSocketNotifier on the
 * other end reads it in that thread's event loop and runs the callback. A single process-wide
 * atomic holds the write end, so the most recently built watcher receives the signals. The
 * destructor restores default handling before closing the sockets.
 */
#include "platform/session_end.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace velmora::platform {
namespace {

// The signal handler only writes one byte into a socket pair; the notifier brings it to
// the event loop of the thread that created the watcher.
std::atomic<int> writeEnd{-1};

// Does only an atomic load and write(2). A byte raised while no write end is published (-1) is
// dropped. The negation discards write's result without an unused-result warning.
void onSignal(int) {
  const char c = 1;
  const int fd = writeEnd.load();
  if (fd >= 0) (void)!::write(fd, &c, 1);
}

class LinuxSessionEnd final : public SessionEndWatcher {
 public:
  explicit LinuxSessionEnd(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {
    // If the pair cannot be made, no handler is installed and fds_ stays {-1, -1}, which the
    // destructor checks.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, &owner_);
    QObject::connect(notifier_, &QSocketNotifier::activated, &owner_, [this] {
      char c = 0;
      // Reads one byte per activation, so the callback runs once per signal byte queued in the
      // pair.
      if (::read(fds_[1], &c, 1) <= 0) return;
      if (onEnd_) onEnd_();
    });
    // Published before the handlers are installed, so the first signal already finds a descriptor.
    writeEnd.store(fds_[0]);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  }
  // Handlers go back to default before writeEnd is cleared and the sockets are closed, so the
  // handler does not write to a closed descriptor.
  ~LinuxSessionEnd() override {
    if (fds_[0] < 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
    writeEnd.store(-1);
    delete notifier_;
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

 private:
  std::function<void()> onEnd_;
  int fds_[2] = {-1, -1};
  QObject owner_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

std::unique_ptr<SessionEndWatcher> watchSessionEnd(std::function<void()> onEnd) {
  return std::make_unique<LinuxSessionEnd>(std::move(onEnd));
}

}  // namespace velmora::platform
