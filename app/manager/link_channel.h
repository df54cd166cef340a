#pragma once

// How a second start hands its links to the running instance: the first instance listens on
// a local socket that only this user can reach, named after the data folder; a second one
// writes its links there (UTF-8, one per line) and ends. Only links of the two schemes pass,
// and a message larger than kMaxLinkMessage is dropped whole.

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

#include "common/app_link.h"

class QLocalServer;

namespace velmora {

inline constexpr std::chrono::milliseconds kLinkForwardTimeout{1000};

// The arguments that are such links, in order.
QStringList appLinksOf(const QStringList& arguments);

// The socket's name for the instance that holds the lock file at `lockFilePath`.
QString linkChannelName(const QString& lockFilePath);

class LinkChannelServer : public QObject {
  Q_OBJECT
 public:
  explicit LinkChannelServer(QObject* parent = nullptr);
  ~LinkChannelServer() override;

  // Only after the single-instance lock is held: a socket left by a crashed instance is
  // removed first. Gives an error text, empty on success.
  QString listen(const QString& name);

 signals:
  void linkReceived(const QString& link);

 private:
  void accept();
  QLocalServer* server_ = nullptr;
};

// The second instance's side: writes `links` to the running instance; true when they were
// handed over within `timeout`.
bool forwardLinks(const QString& name, const QStringList& links,
                  std::chrono::milliseconds timeout = kLinkForwardTimeout);

}  // namespace velmora
