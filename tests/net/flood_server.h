#pragma once

// An HTTP/1.1 server on a loopback port and on a thread of its own that answers one request with
// an endless chunked body, written as fast as the client takes it: bytes keep arriving while the
// client's own threads are busy. It counts what the client took and notices when it stops taking.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QUrl>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

class FloodServer {
 public:
  // `onRequest` runs on the server's thread once the request has been read, before the body.
  explicit FloodServer(std::function<void()> onRequest = {}) : m_onRequest(std::move(onRequest)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      qFatal("flood server: no loopback port");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  ~FloodServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
  }
  FloodServer(const FloodServer&) = delete;
  FloodServer& operator=(const FloodServer&) = delete;

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(m_port)); }
  // Body bytes the client has taken off the connection (with the chunk framing).
  qint64 sent() const { return m_sent; }
  // The client has taken nothing for `kHeldAfterMs` while the server had more to give.
  bool held() const { return m_held; }
  // The client closed the connection.
  bool dropped() const { return m_dropped; }

  static constexpr int kHeldAfterMs = 1000;

 private:
  // Waits for `events` on `fd` in short steps so that the destructor is heard; false on stop.
  bool waitFor(int fd, short events, int& idleMs) {
    while (!m_stop) {
      pollfd one{fd, events, 0};
      const int ready = ::poll(&one, 1, 50);
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
      idleMs += 50;
      if (idleMs >= kHeldAfterMs) m_held = true;
    }
    return false;
  }

  void run() {
    int idleMs = 0;
    if (!waitFor(m_listener, POLLIN, idleMs)) return;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    serve(client);
    ::close(client);
  }

  void serve(int client) {
    QByteArray request;
    char buffer[4096];
    int idleMs = 0;
    while (!request.contains("\r\n\r\n")) {
      if (!waitFor(client, POLLIN, idleMs)) return;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n == 0) return;
      if (n > 0) request.append(buffer, n);
    }
    if (m_onRequest) m_onRequest();
    const QByteArray head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'y') + "\r\n";
    QByteArray pending = head;
    bool counting = false;
    while (true) {
      const ssize_t n = ::send(client, pending.constData(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        if (counting) m_sent += n;
        idleMs = 0;
        m_held = false;
        pending.remove(0, n);
        if (pending.isEmpty()) {
          pending = chunk;
          counting = true;
        }
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      if (!waitFor(client, POLLOUT, idleMs)) return;
    }
    m_dropped = true;
  }

  std::function<void()> m_onRequest;
  int m_listener = -1;
  quint16 m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<qint64> m_sent{0};
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_dropped{false};
};
