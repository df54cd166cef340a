/*
 * Decides per request whether Qt traffic goes direct or through the engine's mixed port, and
 * builds the user agent text. queryProxy reads the run state from its own source or the
 * process-wide one, handleFindProxy turns host and state into "DIRECT" or "PROXY
 * localhost:<port>", and toProxy parses that text back into a QNetworkProxy. The process-wide
 * source is shared across threads under a mutex.
 */
#include "common/http.h"

#include <QNetworkAccessManager>
#include <mutex>

#include "base/print.h"

namespace {
std::mutex g_sourceMutex;
ProxyRunStateSource g_source;
}  // namespace

QString urlOrigin(const QUrl& url) {
  QString origin = url.scheme() + QStringLiteral("://");
  const QString host = url.host(QUrl::FullyEncoded);
  // A host with a colon is an IPv6 literal and gets brackets, e.g. ::1 becomes [::1].
  origin += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  const int port = url.port();
  const bool defaultPort = (url.scheme() == QLatin1String("http") && port == 80) ||
                           (url.scheme() == QLatin1String("https") && port == 443);
  if (port >= 0 && !defaultPort) origin += QLatin1Char(':') + QString::number(port);
  return origin;
}

QString handleFindProxy(const QUrl& url, const ProxyRunState& state) {
  if (url.host() == QLatin1String("127.0.0.1")) return QStringLiteral("DIRECT");
  CommonPrint::instance().log(QStringLiteral("find ") + urlOrigin(url) + QStringLiteral(" proxy:") +
                              (state.running ? QStringLiteral("true") : QStringLiteral("false")));
  if (state.running) return QStringLiteral("PROXY localhost:") + QString::number(state.mixedPort);
  return QStringLiteral("DIRECT");
}

VelmoraHttpOverrides::VelmoraHttpOverrides(ProxyRunStateSource source) : source_(std::move(source)) {}

void VelmoraHttpOverrides::setStateSource(ProxyRunStateSource source) {
  std::lock_guard lock(g_sourceMutex);
  g_source = std::move(source);
}

ProxyRunState VelmoraHttpOverrides::currentState() {
  ProxyRunStateSource source;
  {
    std::lock_guard lock(g_sourceMutex);
    // The function is copied under the lock and called outside it, so a slow source never holds
    // the mutex and setStateSource can run meanwhile.
    source = g_source;
  }
  return source ? source() : ProxyRunState{};
}

QNetworkProxy VelmoraHttpOverrides::toProxy(const QString& decision) {
  static const QString prefix = QStringLiteral("PROXY ");
  if (!decision.startsWith(prefix)) return QNetworkProxy(QNetworkProxy::NoProxy);
  const QString hostPort = decision.mid(prefix.size());
  // The last colon splits host from port; no colon gives -1, and colon <= 0 rejects that along
  // with an empty host.
  const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
  bool ok = false;
  const int port = hostPort.mid(colon + 1).toInt(&ok);
  if (colon <= 0 || !ok || port <= 0 || port > 65535) return QNetworkProxy(QNetworkProxy::NoProxy);
  return QNetworkProxy(QNetworkProxy::HttpProxy, hostPort.left(colon), static_cast<quint16>(port));
}

QList<QNetworkProxy> VelmoraHttpOverrides::queryProxy(const QNetworkProxyQuery& query) {
  // A source given to the constructor takes precedence over the process-wide one.
  const ProxyRunState state = source_ ? source_() : currentState();
  return {toProxy(handleFindProxy(query.url(), state))};
}

QNetworkAccessManager* VelmoraHttpOverrides::createHttpClient(QObject* parent) {
  auto* manager = new QNetworkAccessManager(parent);
  // Made with no source, so it follows setStateSource.
  manager->setProxyFactory(new VelmoraHttpOverrides());  // the manager owns it
  return manager;
}

QString platformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_ANDROID)
  return QStringLiteral("android");
#else
  return QStringLiteral("linux");
#endif
}

QString packageUserAgent(const QString& version) {
  return QStringLiteral("Velmora/v") + version + QStringLiteral(" clash-verge Platform/") + platformName();
}

QString effectiveUserAgent(const QString& globalUa, const QString& version) {
  return globalUa.isEmpty() ? packageUserAgent(version) : globalUa;
}
