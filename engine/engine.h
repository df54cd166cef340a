/*
 * Declares the engine's types. Reply pairs a JSON payload with a result code, Respond is the
 * callback that delivers it later or at once, and Link bundles one connection's socket, writer and
 * line splitter. Engine owns the scenario, all links and the proxy state. start() is its only
 * public entry, and everything after that runs from socket signals and timers in the Qt event
 * loop. The method handlers return a Reply directly, while asyncTestDelay, updateProvider and
 * updateGeoData take a Respond to call later.
 */
#pragma once

#include "mixed_proxy.h"
#include "profile.h"
#include "scenario.h"
#include "wire.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaric {

struct Reply {
  json data;
  // 0 is the default code. dispatch answers unknown methods with -1.
  int code = 0;
};
using Respond = std::function<void(Reply)>;

// One connection back to the application.
struct Link {
  // A null socket marks a closed link: onClosed clears it, and the exit check, pushEvent and the
  // log burst all skip such links.
  QPointer<QTcpSocket> socket;
  LineWriter* writer = nullptr;
  LineSplitter splitter;
  // Tells errors during connecting, which end the link, from errors after it, which are left to
  // disconnected.
  bool connected = false;
};

// The stand-in engine: connects back to the application and answers its requests.
class Engine : public QObject {
  Q_OBJECT
 public:
  // An empty recordPath means no request lines are recorded.
  Engine(quint16 port, Scenario scenario, QString recordPath, QObject* parent = nullptr);

  // Connects to 127.0.0.1:port; the process exits when no connection is left.
  void start();

 private:
  void openLink();
  void onReadable(Link* link);
  void onClosed(Link* link);
  void handleLine(Link* link, const QByteArray& line);
  void dispatch(const std::string& method, const json& data, Respond respond);
  void sendReply(Link* link, const std::string& method, const json& id, const Reply& reply, int cutAfter = 0);
  void pushEvent(const std::string& type, const json& data);
  void log(const std::string& level, const std::string& text);
  void afterConnect(Link* link);
  void runLogBurst();
  void writeLogBurst();

  // Methods.
  Reply initClash(const json& data);
  Reply validateConfig(const json& data);
  Reply getConfig(const json& data);
  Reply setupConfig(const json& data);
  Reply updateConfig(const json& data);
  Reply getProxies();
  Reply changeProxy(const json& data);
  Reply traffic(const json& data, bool total);
  void asyncTestDelay(const json& data, Respond respond);
  Reply getConnections();
  json madeUpConnections();
  Reply providersList();
  Reply providerOne(const json& data);
  void updateProvider(const json& data, Respond respond);
  QString insideHome(const QString& path) const;
  Reply loadProviderBytes(ProviderEntry& provider, const QByteArray& bytes);
  Reply sideLoadProvider(const json& data);
  void updateGeoData(const json& data, Respond respond);
  Reply startListener();
  Reply stopListener();
  Reply deleteFile(const json& data);

  // Proxy state helpers.
  std::string nowOf(const std::string& group) const;
  std::vector<std::string> globalMembers() const;
  Route route(const QString& host, quint16 port) const;
  std::vector<std::string> chainFrom(const std::string& target) const;
  json providerJson(const ProviderEntry& p) const;
  QString resolvePath(const json& data, QString& error) const;
  void applyListener();

  quint16 port_;
  Scenario scenario_;
  QFile record_;
  std::vector<std::unique_ptr<Link>> links_;
  // Counts connection attempts, so connectTwice can tell the first link from the second.
  int linksOpened_ = 0;
  // Set on the first successful connection. It makes the final exit code 0 instead of 1.
  bool everConnected_ = false;
  // Counts well-formed requests across all links, for the exitAfterRequests and dropAfterRequests
  // thresholds.
  int requests_ = 0;
  bool hung_ = false;  // a `hang` method came: nothing is answered any more
  int connectionRounds_ = 0;
  bool dropping_ = false;
  // Held requests by the method whose request ends their hold (see MethodScript::holdUntil).
  std::map<std::string, std::vector<std::function<void()>>> holds_;

  QString homeDir_;
  bool initialised_ = false;
  Model model_;
  bool modelLoaded_ = false;
  std::map<std::string, std::string> selected_;
  std::map<std::string, int> delays_;
  std::string testUrl_ = "https://www.gstatic.com/generate_204";
  // Used by log() as the minimum level to pass.
  std::string logLevel_ = "info";
  std::string mode_ = "rule";
  int mixedPort_ = 0;
  bool listening_ = false;
  // Stays false until startLog, so proxy log lines are dropped before that.
  bool logging_ = false;
  // Ensures the scenario's log burst runs at most once per process.
  bool burstDone_ = false;
  // Its router, onFinished and onLog hooks are set in the constructor to call back into this
  // engine.
  MixedProxy proxy_;
  // Set to NoProxy in the constructor, so its requests connect directly.
  QNetworkAccessManager network_;
  TrafficCounters lastRate_;
};

}  // namespace tessaric
