#pragma once

#include <nlohmann/json.hpp>

#include <QObject>
#include <QTcpServer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaric {

using json = nlohmann::ordered_json;

// Where a connection goes, as the loaded rules decide.
struct Route {
  std::vector<std::string> chains;  // the chosen proxy first, then the groups that led to it
  std::string rule = "Match";
  std::string rulePayload;
  bool reject = false;
  bool proxied = false;  // not DIRECT: counted when only proxy traffic is wanted
};

struct TrafficCounters {
  std::uint64_t up = 0;
  std::uint64_t down = 0;
  std::uint64_t proxiedUp = 0;
  std::uint64_t proxiedDown = 0;
};

class ProxySession;

// HTTP proxy with CONNECT on 127.0.0.1 that forwards only to loopback targets and tracks
// every connection it carries.
class MixedProxy : public QObject {
  Q_OBJECT
 public:
  using Router = std::function<Route(const QString& host, quint16 port)>;

  explicit MixedProxy(QObject* parent = nullptr);
  ~MixedProxy() override;

  Router router;
  std::function<void(const json& tracker)> onFinished;
  std::function<void(const std::string& level, const std::string& text)> onLog;

  bool listen(quint16 port, QString& error);
  void close();
  bool isListening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }

  json connections() const;
  bool closeConnection(const std::string& id);
  void closeAll();

  const TrafficCounters& counters() const { return counters_; }
  void resetCounters() { counters_ = {}; }

 private:
  friend class ProxySession;
  void accept();
  void finished(ProxySession* session);

  QTcpServer server_;
  std::map<std::string, ProxySession*> active_;  // by connection id, in id order
  std::vector<ProxySession*> order_;             // in start order
  TrafficCounters counters_;
};

}  // namespace tessaric
