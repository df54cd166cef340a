/*
 * Carries out the application's HTTP work over two routes: helper calls and the address-lookup
 * race use one Qt client built here, while the update check and downloads go through fetch with
 * the proxy chooser and per-call limits. Each call yields an HttpCall record, and describe turns
 * its flags into a localized message for NetError. The lookup race starts one lookup per service,
 * all sharing an IpRace whose one-shot outcome takes the first usable reply or the last failure.
 * Settings are read at each call, so setSettings affects later requests.
 */
#include "net/request.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <vector>

#include "base/one_shot.h"
#include "common/path.h"
#include "common/utils.h"
#include "l10n/l10n.h"

namespace velmora::net {

namespace {

// The client owns the proxy factory; this redirect policy refuses https-to-http redirects, which
// end as InsecureRedirectError.
QNetworkAccessManager* makeClient(QObject* parent, const ProxyRunStateSource& source) {
  auto* client = new QNetworkAccessManager(parent);
  client->setProxyFactory(new VelmoraHttpOverrides(source));  // the client owns it
  client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  return client;
}

// Formats a limit for messages: 2500 ms gives "2.5", 30000 ms gives "30".
QString seconds(std::chrono::milliseconds limit) {
  return QString::number(double(limit.count()) / 1000.0);
}

// Checks causes in a fixed order so the most specific wins: cancellation, the slow and overall
// limits, stalls, size, redirects, a non-2xx status, and last the network error text. The shown
// address drops user info and query.
QString describe(const HttpCall& raw, const QUrl& url, const HttpLimits& limits) {
  const QString where = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
  if (raw.cancelled) return QStringLiteral("cancelled");
  const auto& l = appLocalizations();
  if (raw.tooSlow) return l.downloadTooSlow(where);
  if (raw.timedOut) return l.requestTookTooLong(where);
  // Before the answer's header the connect limit runs, after it the inactivity limit.
  if (raw.stalled && raw.status == 0 && limits.connect)
    return l.requestNoAnswer(where, seconds(*limits.connect));
  if (raw.stalled && limits.inactivity) return l.transferNoData(where, seconds(*limits.inactivity));
  if (raw.stalled) return l.transferStalled(where);
  if (raw.tooLarge) return l.replyTooLarge(where);
  // A redirect's own status says nothing of why it was not followed.
  if (raw.error == QNetworkReply::TooManyRedirectsError && raw.redirectLoop) return l.redirectLoop(where);
  if (raw.error == QNetworkReply::TooManyRedirectsError) return l.redirectTooMany(where);
  if (raw.error == QNetworkReply::InsecureRedirectError) return l.redirectNotAllowed(where);
  // Status 0 means no response header arrived, so it falls through to the error text instead.
  if (raw.status != 0 && (raw.status < 200 || raw.status > 299))
    return l.requestHttpStatus(where, QString::number(raw.status));
  return l.requestFailed(where, raw.errorText);
}

}  // namespace

// Linear scan in received order, so of two headers with one name the earlier wins.
std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

// Shared through shared_ptr by checkIp and every lookup, so it lives until the last lookup ends;
// userCancelled tells the caller's cancel apart from the race's own stop.
struct Request::IpRace {
  std::shared_ptr<core::OneShot<Result<IpInfo>>> outcome = core::OneShot<Result<IpInfo>>::create();
  std::shared_ptr<CancelToken> stop = CancelToken::create();  // ends the lookups still running
  std::size_t failures = 0;
  std::size_t total = 0;
  bool userCancelled = false;
};

// The lambda captures this and reads m_settings on every call, so it must not outlive this object;
// the client, a child of this, does not.
Request::Request(NetSettings settings, QObject* parent) : QObject(parent), m_settings(std::move(settings)) {
  // The settings' source is read at every decision, so later changes of it take effect.
  ProxyRunStateSource source = [this]() {
    return m_settings.proxyState ? m_settings.proxyState() : VelmoraHttpOverrides::currentState();
  };
  m_general = makeClient(this, source);
}

Request::~Request() = default;

// A function-local static is initialised once and never deleted; each variable replaces its
// setting only when set and usable.
Request& Request::instance() {
  // Lives for the whole process. VELMORA_UPDATE_URL points the update check elsewhere and
  // VELMORA_IP_URL replaces the address-lookup services by one (the tests keep both on loopback).
  static Request* request = [] {
    NetSettings settings;
    const QString update = qEnvironmentVariable("VELMORA_UPDATE_URL");
    if (!update.isEmpty()) settings.updateBase = QUrl(update);
    // VELMORA_HELPER_PORT moves the helper service to another loopback port (tests run their
    // own); the address stays 127.0.0.1.
    bool portOk = false;
    // Only 1 to 65535 is accepted; "0", "70000" or text keep the default address.
    const uint helperPort = qEnvironmentVariable("VELMORA_HELPER_PORT").toUInt(&portOk);
    if (portOk && helperPort > 0 && helperPort < 65536)
      settings.helperBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(helperPort));
    const QString ip = qEnvironmentVariable("VELMORA_IP_URL");
    // The replacement keeps the first default service's reader, so it must answer in that JSON
    // shape.
    if (!ip.isEmpty()) settings.ipServices = {IpService{QUrl(ip), defaultIpServices().front().reader}};
    return new Request(std::move(settings));
  }();
  return *request;
}

QString Request::expectedCoreDigest() const {
  return m_settings.expectedCoreDigest.isEmpty() ? buildEngineDigest() : m_settings.expectedCoreDigest;
}

ProxyChooser Request::proxyChooser() const {
  return [this](const QUrl& url) {
    const ProxyRunState state =
        m_settings.proxyState ? m_settings.proxyState() : VelmoraHttpOverrides::currentState();
    return VelmoraHttpOverrides::toProxy(handleFindProxy(url, state));
  };
}

// Only the path is replaced; scheme, host and port come from helperBase.
QNetworkRequest Request::helperRequest(const QString& path) const {
  QUrl url = m_settings.helperBase;
  url.setPath(path);
  QNetworkRequest request(url);
  request.setRawHeader("User-Agent", kBrowserUserAgent);
  return request;
}

// A helper running a different engine answers another digest and counts as absent.
QCoro::Task<bool> Request::pingHelper() {
  QCoro::Task<Raw> call =
      perform(m_general, helperRequest(QStringLiteral("/ping")), "GET", {}, helperLimits(), nullptr);
  const Raw raw = co_await std::move(call);
  co_return !raw.failed() && raw.status == 200 && QString::fromUtf8(raw.body) == expectedCoreDigest();
}

// Success is status 200 with an empty body; any body counts as failure.
QCoro::Task<bool> Request::startCoreByHelper(QString arg) {
  const QString path = m_settings.corePath.isEmpty() ? AppPath::instance().corePath() : m_settings.corePath;
  ojson params = ojson::object();
  params["path"] = path.toStdString();
  params["arg"] = arg.toStdString();
  QNetworkRequest request = helperRequest(QStringLiteral("/start"));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QCoro::Task<Raw> call =
      perform(m_general, request, "POST", QByteArray::fromStdString(params.dump()), helperLimits(), nullptr);
  const Raw raw = co_await std::move(call);
  co_return !raw.failed() && raw.status == 200 && raw.body.isEmpty();
}

QCoro::Task<bool> Request::stopCoreByHelper() {
  QCoro::Task<Raw> call =
      perform(m_general, helperRequest(QStringLiteral("/stop")), "POST", {}, helperLimits(), nullptr);
  const Raw raw = co_await std::move(call);
  co_return !raw.failed() && raw.status == 200 && raw.body.isEmpty();
}

Request::Limits Request::helperLimits() const {
  Limits limits;
  limits.overall = m_settings.helperLimit;
  return limits;
}

// Lookup replies are small JSON objects, so they are capped at 1 MiB.
Request::Limits Request::lookupLimits() const {
  Limits limits;
  limits.overall = m_settings.ipLimit;
  limits.sizeCap = 1024 * 1024;
  return limits;
}

// Without an overall limit a transfer ends only by connect, inactivity, size or the slow rule, by
// default fewer than 1024 bytes in 60 seconds.
Request::Limits Request::transferLimits() const {
  return Limits{.overall = std::nullopt,
                .connect = m_settings.connectLimit,
                .inactivity = m_settings.inactivityLimit,
                .sizeCap = m_settings.sizeCap,
                .slowWindow = m_settings.slowWindow,
                .slowBytes = m_settings.slowBytes};
}

// Trailing slashes are trimmed before appending: base path "/api//" gives "/api/update/check". Any
// status outside 2xx raises; a 2xx other than 200, such as 204, means no update.
QCoro::Task<std::optional<ojson>> Request::checkForUpdate() {
  QUrl url = m_settings.updateBase;
  QString base = url.path();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  url.setPath(base + QStringLiteral("/update/check"));
  if (!isWebUrl(url)) throw NetError(appLocalizations().updateAddressNotWeb());
  QList<QPair<QByteArray, QByteArray>> headers;
  headers.append(qMakePair(QByteArray("User-Agent"), QByteArray(kBrowserUserAgent)));
  headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
  QCoro::Task<Raw> call = fetch(url, headers, transferLimits(), proxyChooser(), nullptr);
  const Raw raw = co_await std::move(call);
  if (raw.failed() || raw.status < 200 || raw.status > 299)
    throw NetError(describe(raw, url, transferLimits()), raw.status);
  if (raw.status != 200) co_return std::nullopt;

  ojson release;
  try {
    release = ojson::parse(raw.body.constData(), raw.body.constData() + raw.body.size());
  } catch (const std::exception&) {
    throw NetError(appLocalizations().updateReplyNotJson(), raw.status);
  }
  if (!release.is_object() || !release.contains("tag_name") || !release["tag_name"].is_string())
    throw NetError(appLocalizations().updateReplyNoTag(), raw.status);
  QString tag = QString::fromStdString(release["tag_name"].get<std::string>());
  // Removes every "v", not only a leading one: "v1.4.0" becomes "1.4.0".
  tag.remove(QLatin1Char('v'));
  const QString ours =
      m_settings.appVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_settings.appVersion;
  int order = 0;
  try {
    // Only a positive result returns the release; a throwing comparison becomes
    // releaseTagNotVersion.
    order = Utils::compareVersions(tag, ours);
  } catch (const std::exception&) {
    throw NetError(appLocalizations().releaseTagNotVersion(tag), raw.status);
  }
  if (order > 0) co_return release;
  co_return std::nullopt;
}

// The reader is copied before the await; a reply counts only with status 200, a non-empty body, a
// reader, and a parse and read that do not throw.
QCoro::Task<void> Request::lookup(std::size_t index, std::shared_ptr<IpRace> race) {
  const IpService& service = m_settings.ipServices[index];
  const auto reader = service.reader;
  QNetworkRequest request(service.url);
  request.setRawHeader("User-Agent", kBrowserUserAgent);
  request.setRawHeader("Accept", "application/json");
  QCoro::Task<Raw> call = perform(m_general, request, "GET", {}, lookupLimits(), race->stop);
  const Raw raw = co_await std::move(call);
  if (!raw.failed() && raw.status == 200 && !raw.body.isEmpty() && reader) {
    try {
      const ojson body = ojson::parse(raw.body.constData(), raw.body.constData() + raw.body.size());
      race->outcome->complete(Result<IpInfo>::success(reader(body)));
      co_return;
    } catch (const std::exception&) {
      // A body the reader rejects counts as a failure.
    }
  }
  // An abort caused by the race's own stop only counts; with seven services the seventh failure
  // completes the race with an empty result.
  ++race->failures;
  if (raw.cancelled && race->userCancelled) race->outcome->complete(Result<IpInfo>::error("cancelled"));
  if (race->failures == race->total) race->outcome->complete(Result<IpInfo>{});
}

// Without the empty-list return the race would wait for a completion no lookup could give.
QCoro::Task<Result<IpInfo>> Request::checkIp(std::shared_ptr<CancelToken> token) {
  if (token && token->isCancelled()) co_return Result<IpInfo>::error("cancelled");
  if (m_settings.ipServices.empty()) co_return Result<IpInfo>{};
  auto race = std::make_shared<IpRace>();
  race->total = m_settings.ipServices.size();
  QMetaObject::Connection onCancel;
  // Setting userCancelled before stopping makes the aborted lookups complete with "cancelled".
  if (token)
    onCancel = QObject::connect(token.get(), &CancelToken::cancelled, this, [race] {
      race->userCancelled = true;
      race->stop->cancel();
    });

  std::vector<QCoro::Task<void>> lookups;
  lookups.reserve(race->total);
  for (std::size_t i = 0; i < race->total; ++i) {
    QCoro::Task<void> one = lookup(i, race);
    lookups.push_back(std::move(one));
  }

  auto first = race->outcome->wait();
  const std::optional<Result<IpInfo>> result = co_await first;
  // Disconnecting first keeps the following cancel of the caller's token from marking
  // userCancelled.
  QObject::disconnect(onCancel);
  if (token) token->cancel();
  race->stop->cancel();
  // The aborted lookups end at once; wait for them so none outlives this call.
  for (auto& task : lookups) co_await std::move(task);
  co_return result.value_or(Result<IpInfo>{});
}

// The userAgent callback's value is used when set and non-empty, else the package agent for
// appVersion or the application version.
QCoro::Task<HttpResponse> Request::download(QUrl url, std::shared_ptr<CancelToken> token) {
  if (!isWebUrl(url))
    throw NetError(
        appLocalizations().downloadNotWeb(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
  const QString ua = m_settings.userAgent ? m_settings.userAgent() : QString();
  const QByteArray agent = (ua.isEmpty() ? packageUserAgent(m_settings.appVersion.isEmpty()
                                                                ? QCoreApplication::applicationVersion()
                                                                : m_settings.appVersion)
                                         : ua)
                               .toUtf8();
  QList<QPair<QByteArray, QByteArray>> headers;
  headers.append(qMakePair(QByteArray("User-Agent"), agent));
  QCoro::Task<Raw> call = fetch(url, headers, transferLimits(), proxyChooser(), std::move(token));
  const Raw raw = co_await std::move(call);
  // Tested before failure so the NetError carries cancelled() true.
  if (raw.cancelled) throw NetError(describe(raw, url, transferLimits()), raw.status, true);
  if (raw.failed() || raw.status < 200 || raw.status > 299)
    throw NetError(describe(raw, url, transferLimits()), raw.status);
  HttpResponse response;
  response.status = raw.status;
  response.headers = raw.headers;
  response.body = raw.body;
  co_return response;
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QUrl url, std::shared_ptr<CancelToken> token) {
  QCoro::Task<HttpResponse> fetch = download(std::move(url), std::move(token));
  HttpResponse response = co_await std::move(fetch);
  co_return response;
}

// Downloads without a token, moves the response into the base part and decodes the body as UTF-8.
QCoro::Task<TextResponse> Request::getTextResponseForUrl(QUrl url) {
  QCoro::Task<HttpResponse> fetch = download(std::move(url), nullptr);
  HttpResponse response = co_await std::move(fetch);
  TextResponse text;
  static_cast<HttpResponse&>(text) = std::move(response);
  text.text = QString::fromUtf8(text.body);
  co_return text;
}

}  // namespace velmora::net
