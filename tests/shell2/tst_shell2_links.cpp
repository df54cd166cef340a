// Link news from the real kernel: the test runs in a network namespace of its own, where it
// may bring the loopback link up and down without touching the machine's own links.

#include <QTest>

#include <QCoreApplication>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "base/scheduler.h"
#include "manager/connectivity_manager.h"
#include "platform/network_links.h"

using namespace velmora;
using manager::ConnectionKind;

namespace {

bool ownNamespace = false;

// Called first thing in main(), before any thread exists (a user namespace needs that).
bool enterNetworkNamespace() {
  return ::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

bool setLoopbackUp(bool up) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool done = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (done) {
    request.ifr_flags = short(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
    done = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

class TestShell2Links : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (!ownNamespace) QSKIP("no network namespace of our own here");
    QVERIFY(setLoopbackUp(false));
  }

  // The kernel's news of a link brings a fresh reading and the new kinds, with no timer.
  void kindsFollowTheKernel() {
    VirtualScheduler clock;
    QList<QList<ConnectionKind>> reports;
    int reads = 0;
    // The loopback link stands in for a network card: counted like one.
    manager::ConnectivityManager manager([&](const QList<ConnectionKind>& kinds) { reports << kinds; },
                                         [&] {
                                           ++reads;
                                           auto links = manager::currentInterfaces();
                                           for (auto& link : links) link.loopback = false;
                                           return links;
                                         },
                                         {}, &clock);
    QCOMPARE(clock.pending(), std::size_t(0));
    QVERIFY(setLoopbackUp(true));
    QTRY_COMPARE(reports, (QList<QList<ConnectionKind>>{{ConnectionKind::other}}));
    QVERIFY(setLoopbackUp(false));
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.last(), QList<ConnectionKind>{ConnectionKind::none});
    // Each burst of news read the links once at most, and nothing came between.
    QVERIFY2(reads <= 3, qPrintable(QString::number(reads)));
  }

  // The watch stops with its object: later news reaches nobody.
  void endsWithItsObject() {
    int news = 0;
    auto watch = platform::watchNetworkLinks([&] { ++news; });
    QVERIFY(watch);
    QVERIFY(setLoopbackUp(true));
    QTRY_VERIFY(news > 0);
    watch.reset();
    const int before = news;
    QVERIFY(setLoopbackUp(false));
    QTest::qWait(200);
    QCOMPARE(news, before);
  }
};

int main(int argc, char** argv) {
  ownNamespace = enterNetworkNamespace();
  QCoreApplication app(argc, argv);
  TestShell2Links test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_shell2_links.moc"
