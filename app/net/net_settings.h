#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <vector>

#include "common/http.h"
#include "models/common.h"

namespace velmora::net {

// One what-is-my-address service and the reader that understands its answer.
struct IpService {
  QUrl url;
  IpInfo (*reader)(const ojson&) = nullptr;
};

// The seven lookup services in the order they are raced.
std::vector<IpService> defaultIpServices();

// Everything the outgoing requests depend on; the defaults are the shipped values and tests
// point the addresses at loopback servers.
struct NetSettings {
  // The helper service.
  QUrl helperBase = QUrl(QStringLiteral("http://127.0.0.1:47890"));
  QString expectedCoreDigest;  // empty: the digest this build was made with
  QString corePath;            // empty: the engine beside the executable
  std::chrono::milliseconds helperLimit{2000};

  // The release service, queried at "/update/check".
  QUrl updateBase = QUrl(QStringLiteral("https://releases.velmora.app"));
  QString appVersion;  // empty: the application's version

  std::vector<IpService> ipServices = defaultIpServices();
  std::chrono::milliseconds ipLimit{10000};

  // Downloads (and the update check): no overall limit, so slow but moving transfers finish;
  // a stalled one ends.
  std::chrono::milliseconds connectLimit{30000};     // until the response headers arrive
  std::chrono::milliseconds inactivityLimit{30000};  // no byte of the body for this long
  qint64 sizeCap = qint64(64) * 1024 * 1024;         // bytes in one reply body
  // A body that drips ends: fewer than slowBytes received in slowWindow.
  std::chrono::milliseconds slowWindow{60000};
  qint64 slowBytes = 1024;

  // The effective user agent for downloads, read before every download; empty: the package one.
  std::function<QString()> userAgent;
  // The proxy decision's inputs; empty: the process-wide source of the HTTP override.
  ProxyRunStateSource proxyState;
};

// The digest of the engine file compiled into this build.
QString buildEngineDigest();

// True for http and https URLs with a host: the only ones fetched or opened from outside data.
bool isWebUrl(const QUrl& url);

}  // namespace velmora::net
