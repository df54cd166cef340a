#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/cancel_token.h"
#include "models/common.h"
#include "net/http_call.h"
#include "net/http_fetch.h"
#include "net/net_settings.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace velmora::net {

// A failed request, raised to the callers of the update check and the downloads.
class NetError : public std::runtime_error {
 public:
  explicit NetError(const QString& message, int status = 0, bool cancelled = false)
      : std::runtime_error(message.toStdString()), m_status(status), m_cancelled(cancelled) {}
  int status() const { return m_status; }         // the HTTP status when one was received
  bool cancelled() const { return m_cancelled; }  // ended by the caller's token

 private:
  int m_status;
  bool m_cancelled;
};

// A whole response: status, headers (as received) and the body.
struct HttpResponse {
  int status = 0;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // The first header of that name (case-insensitive), or none.
  std::optional<QByteArray> header(QByteArrayView name) const;
};

struct TextResponse : HttpResponse {
  QString text;  // the body decoded as UTF-8
};

// The application's outgoing HTTP: the helper-service calls, the update check, the IP lookup and
// downloads, all with the proxy decision of the HTTP override. The helper calls and the IP lookup
// go through a Qt client; the update check and downloads read connections of their own with
// bounded buffers (net/http_fetch.h). Downloads send the effective user agent, the rest a fixed
// browser one.
class Request : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kBrowserUserAgent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 Safari/537.36";

  explicit Request(NetSettings settings = {}, QObject* parent = nullptr);
  ~Request() override;

  // The process-wide instance, made on first use.
  static Request& instance();

  const NetSettings& settings() const { return m_settings; }
  void setSettings(NetSettings settings) { m_settings = std::move(settings); }
  QString expectedCoreDigest() const;

  // Helper service: each gives false on any failure within the helper limit; nothing is logged.
  QCoro::Task<bool> pingHelper();
  QCoro::Task<bool> startCoreByHelper(QString arg);
  QCoro::Task<bool> stopCoreByHelper();

  // The release object when its version is newer than ours, otherwise none. Raises NetError on
  // a failed request or a reply without a usable "tag_name".
  QCoro::Task<std::optional<ojson>> checkForUpdate();

  // Races the lookup services: the first usable answer; success with no data when all fail;
  // the error "cancelled" when `token` is cancelled first. Never raises. `token` is cancelled
  // once the result is known.
  QCoro::Task<Result<IpInfo>> checkIp(std::shared_ptr<CancelToken> token = nullptr);

  // Downloads of http and https URLs; raise NetError on a refused URL, a network error, a stall,
  // an oversized body or a status outside 200-299. Cancelling `token` ends the download with a
  // NetError whose cancelled() is true.
  QCoro::Task<HttpResponse> getFileResponseForUrl(QUrl url, std::shared_ptr<CancelToken> token = nullptr);
  QCoro::Task<TextResponse> getTextResponseForUrl(QUrl url);

  QNetworkAccessManager* generalClient() const { return m_general; }

 private:
  using Limits = HttpLimits;
  using Raw = HttpCall;
  struct IpRace;

  QCoro::Task<void> lookup(std::size_t index, std::shared_ptr<IpRace> race);
  QCoro::Task<HttpResponse> download(QUrl url, std::shared_ptr<CancelToken> token);
  QNetworkRequest helperRequest(const QString& path) const;
  // The proxy decision of the HTTP override, for the downloads' own connections.
  ProxyChooser proxyChooser() const;
  Limits helperLimits() const;
  Limits lookupLimits() const;
  Limits transferLimits() const;

  NetSettings m_settings;
  QNetworkAccessManager* m_general = nullptr;
};

}  // namespace velmora::net
