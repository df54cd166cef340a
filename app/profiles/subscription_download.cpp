/*
 * Downloads a subscription over http or https into memory, within a size cap and time limits. The
 * URL is checked first, then a GET goes out through the application's client. Each received chunk
 * is counted against sizeCap, while one single-shot timer guards first the wait for headers and
 * then each gap between chunks. A timeout or an overflow aborts the reply and sets a flag in the
 * shared Transfer. After the reply finishes, the flags, the HTTP status and the network error are
 * checked in that order, and only a 2xx answer yields status, headers and body.
 */
#include "profiles/subscription_download.h"

#include "common/http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace velmora::profiles {

// A linear scan in arrival order, so among repeated headers the first one wins;
// "Subscription-Userinfo" matches "subscription-userinfo".
std::optional<QByteArray> DownloadResponse::header(QByteArrayView name) const {
  for (const auto& [key, value] : headers)
    if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

namespace {

// Written by the signal handlers and read by the coroutine after the wait; a shared pointer lets
// the lambdas and the coroutine each keep it.
struct Transfer {
  QByteArray body;
  bool stalled = false;
  bool tooLarge = false;
  bool headersSeen = false;
};

}  // namespace

QCoro::Task<DownloadResponse> downloadSubscription(QUrl url, DownloadOptions options) {
  // The scheme is compared lower-cased, so "HTTPS" passes; a URL with no host is refused before
  // any network use.
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    throw DownloadError(QStringLiteral("Only http and https addresses can be downloaded: ") +
                        url.toDisplayString(QUrl::RemoveUserInfo));

  std::unique_ptr<QNetworkAccessManager> client(VelmoraHttpOverrides::createHttpClient());
  QNetworkRequest request(url);
  // A redirect from https to http is not followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(10);
  if (!options.userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);

  QNetworkReply* reply = client->get(request);
  auto transfer = std::make_shared<Transfer>();
  // One watchdog: first the connect limit (until headers), then the inactivity limit.
  auto* watchdog = new QTimer(reply);
  watchdog->setSingleShot(true);
  // The first period is connectLimit, 30000 ms by default.
  watchdog->start(options.connectLimit);
  // Aborting finishes the reply; the flag lets the checks after the wait tell a timeout from other
  // errors.
  QObject::connect(watchdog, &QTimer::timeout, reply, [reply, transfer] {
    transfer->stalled = true;
    reply->abort();
  });
  // Headers have arrived, so from here on the timer measures inactivity.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [watchdog, transfer, options] {
    transfer->headersSeen = true;
    watchdog->start(options.inactivityLimit);
  });
  // Every chunk restarts the inactivity timer; once the cap is exceeded, later chunks are ignored.
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, watchdog, transfer, options] {
    watchdog->start(options.inactivityLimit);
    if (transfer->tooLarge) return;
    const QByteArray chunk = reply->readAll();
    // Checked before appending, so the body never grows past sizeCap; clearing it frees the
    // partial body at once.
    if (transfer->body.size() + chunk.size() > options.sizeCap) {
      transfer->tooLarge = true;
      transfer->body.clear();
      reply->abort();
      return;
    }
    transfer->body.append(chunk);
  });

  // No time limit of its own: the watchdog is the only one.
  if (!reply->isFinished()) co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
  // Stopped so it cannot abort a reply that has already completed.
  watchdog->stop();

  // User info and query are left out of every message that names the address.
  const QString where = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
  if (transfer->tooLarge)
    throw DownloadError(QStringLiteral("The download from %1 is larger than %2 bytes").arg(where).arg(options.sizeCap));
  if (transfer->stalled)
    throw DownloadError(transfer->headersSeen ? QStringLiteral("The download from %1 stalled").arg(where)
                                              : QStringLiteral("No answer from %1 in time").arg(where));

  DownloadResponse response;
  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Status 0 means no HTTP answer arrived (refused connection, unknown host), so the network's own
  // text is used.
  if (reply->error() != QNetworkReply::NoError && response.status == 0) {
    const QString text = reply->errorString();
    reply->deleteLater();
    throw DownloadError(text);
  }
  // A 404 with reason "Not Found" gives "<where> answered with status 404 Not Found"; an empty
  // reason adds no trailing space.
  if (response.status < 200 || response.status > 299) {
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    reply->deleteLater();
    throw DownloadError(QStringLiteral("%1 answered with status %2%3")
                            .arg(where)
                            .arg(response.status)
                            .arg(reason.isEmpty() ? QString() : QStringLiteral(" ") + reason),
                        response.status);
  }
  // A 2xx answer that still ended in an error, for example one cut off during the body.
  if (reply->error() != QNetworkReply::NoError) {
    const QString text = reply->errorString();
    reply->deleteLater();
    throw DownloadError(text);
  }
  // Bytes not yet drained by readyRead are appended, then the cap is checked on the total.
  transfer->body.append(reply->readAll());
  if (transfer->body.size() > options.sizeCap)
    throw DownloadError(QStringLiteral("The download from %1 is larger than %2 bytes").arg(where).arg(options.sizeCap));
  response.headers = reply->rawHeaderPairs();
  response.body = std::move(transfer->body);
  reply->deleteLater();
  co_return response;
}

}  // namespace velmora::profiles
