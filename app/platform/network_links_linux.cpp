#include "platform/network_links.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::platform {
namespace {

// The kernel multicasts link and address changes on the routing socket; nothing is sent while
// nothing changes, so an idle machine never wakes the program for this.
class LinuxLinkWatch final : public NetworkLinkWatch {
 public:
  LinuxLinkWatch(int fd, std::function<void()> onChange) : fd_(fd), onChange_(std::move(onChange)) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, &owner_);
    QObject::connect(notifier_, &QSocketNotifier::activated, &owner_, [this] { drain(); });
  }
  ~LinuxLinkWatch() override {
    delete notifier_;
    ::close(fd_);
  }

 private:
  // Everything queued is read at once: bringing a link up sends several messages. An overrun
  // of the socket's buffer (ENOBUFS) lost some: a change all the same.
  void drain() {
    bool changed = false;
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0 || (n < 0 && errno == ENOBUFS)) {
        changed = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    if (changed && onChange_) onChange_();
  }

  int fd_;
  std::function<void()> onChange_;
  QObject owner_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

std::unique_ptr<NetworkLinkWatch> watchNetworkLinks(std::function<void()> onChange) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return nullptr;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<LinuxLinkWatch>(fd, std::move(onChange));
}

}  // namespace velmora::platform
