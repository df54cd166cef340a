#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <stdexcept>

#include "base/one_shot.h"
#include "models/config.h"
#include "net/http_call.h"

class QNetworkAccessManager;

namespace velmora::net {

// The parameters of one authentication challenge ("Digest realm=\"x\", nonce=\"y\"", names in
// lower case); a quoted value has its escapes undone (realm="a\\b" is a\b).
std::map<QByteArray, QByteArray> readChallengeParams(const QByteArray& text);

// A failed WebDAV step: the text the backup screen shows.
class DavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's WebDAV server: a reachability check that starts when the client is made, the
// backup upload into "/Velmora/<fileName>" and its download. Each client has a network
// manager of its own, so the negotiated authentication lives and dies with it; its requests
// take the application's proxy decision (through the engine while the proxy runs).
//
// Credentials are sent only after the server asks (Basic or Digest) and only to the origin
// the user typed: a redirect elsewhere, or from https to http, is followed without them.
class DAVClient : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kFolder = "/Velmora";
  // Backups hold a few profiles; a download larger than this is refused before recovery.
  static constexpr qint64 kMaxArchiveBytes = 512ll * 1024 * 1024;

  struct Timeouts {
    std::chrono::milliseconds connect{8000};
    std::chrono::milliseconds transfer{60000};
  };

  explicit DAVClient(const DAV& dav, QObject* parent = nullptr);
  DAVClient(const DAV& dav, Timeouts timeouts, QObject* parent = nullptr);
  ~DAVClient() override;

  // The result of the reachability check started on construction; never raises.
  QCoro::Task<bool> pingResult();
  // "/Velmora/<fileName>", the name as typed (encoded as one path segment when sent).
  QString backupFile() const;
  // Makes the folder, then writes the bytes as the backup file; raises DavError.
  QCoro::Task<bool> backup(QByteArray bytes);
  // Makes the folder, then reads the backup file; raises DavError.
  QCoro::Task<QByteArray> recovery();

 private:
  // Everything a request needs; shared with the coroutines in flight, so a client dropped
  // with its page never leaves them pointing at freed memory.
  struct Session;
  std::shared_ptr<Session> session_;
  std::shared_ptr<core::OneShot<bool>> pingCompleter_ = core::OneShot<bool>::create();
};

}  // namespace velmora::net
