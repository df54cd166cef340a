#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QObject;

// What the proxy decision reads: whether the proxy runs and the engine's mixed port.
struct ProxyRunState {
  bool running = false;
  int mixedPort = 7890;
};
using ProxyRunStateSource = std::function<ProxyRunState()>;

// "DIRECT" or "PROXY localhost:<mixed port>" for one request. Only the host
// "127.0.0.1" is always direct (and not logged); everything else, "localhost"
// included, goes through the engine while the proxy runs.
QString handleFindProxy(const QUrl& url, const ProxyRunState& state);

// scheme://host[:port] of a URL, without user information, path or query.
QString urlOrigin(const QUrl& url);

// The application's proxy factory, installed per QNetworkAccessManager (not
// application-wide: Qt's global path exempts localhost before asking the factory).
// The decision is taken for every request, so a client made while the proxy was
// stopped goes through the engine once it runs.
class VelmoraHttpOverrides final : public QNetworkProxyFactory {
 public:
  // Empty `source`: the process-wide source set with setStateSource().
  explicit VelmoraHttpOverrides(ProxyRunStateSource source = {});

  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

  // Process-wide source of the run state (set once at start-up by the global state).
  // It is called on the thread of the client asking.
  static void setStateSource(ProxyRunStateSource source);
  static ProxyRunState currentState();

  // A client with the decision installed; certificates are verified as usual.
  static QNetworkAccessManager* createHttpClient(QObject* parent = nullptr);

  // The decision text in Qt's terms.
  static QNetworkProxy toProxy(const QString& decision);

 private:
  ProxyRunStateSource source_;
};

// The running system as servers know it: "windows", "macos", "android" or "linux".
QString platformName();
// "Velmora/v<version> clash-verge Platform/<platformName()>".
QString packageUserAgent(const QString& version);
// The user's global user agent when set (non-empty), otherwise the package one.
QString effectiveUserAgent(const QString& globalUa, const QString& version);
