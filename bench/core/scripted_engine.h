#pragma once

// What the data-path benches share: a task run to its end, a proxy table shaped like a large
// subscription's, and a scripted engine that answers over the real loopback socket.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/run_task.h"

namespace benchdata {

using json = nlohmann::ordered_json;

using benchsupport::run;

// A proxy table shaped like a large subscription's: `proxies` proxies with the engine's fields,
// `groups` groups of `perGroup` members each, and GLOBAL over all of them.
inline json proxyTable(int proxies, int groups, int perGroup) {
  json table = json::object();
  json global = json::array();
  for (int g = 0; g < groups; ++g) global.push_back("Group " + std::to_string(g));
  for (int p = 0; p < proxies; ++p) global.push_back("proxy-" + std::to_string(p) + " 🇯🇵 Tokyo");
  global.push_back("DIRECT");
  auto entry = [](const std::string& name, const std::string& type) {
    return json{{"alive", true},
                {"all", json::array()},
                {"extra", json::object()},
                {"hidden", false},
                {"history", json::array({{{"time", "2024-05-01T10:00:00Z"}, {"delay", 123}}})},
                {"icon", ""},
                {"id", "0f7e9b3a-3c1b-4f7e-9c2a-" + name},
                {"interface", ""},
                {"mptcp", false},
                {"name", name},
                {"now", ""},
                {"provider-name", "subscription-provider"},
                {"routing-mark", 0},
                {"smux", false},
                {"testUrl", ""},
                {"tfo", false},
                {"type", type},
                {"udp", true},
                {"xudp", false}};
  };
  table["GLOBAL"] = entry("GLOBAL", "Selector");
  table["GLOBAL"]["all"] = global;
  for (int g = 0; g < groups; ++g) {
    const std::string name = "Group " + std::to_string(g);
    json e = entry(name, g % 2 ? "URLTest" : "Selector");
    for (int m = 0; m < perGroup; ++m)
      e["all"].push_back("proxy-" + std::to_string((g * 97 + m) % proxies) + " 🇯🇵 Tokyo");
    e["now"] = e["all"][0];
    table[name] = e;
  }
  for (int p = 0; p < proxies; ++p) {
    const std::string name = "proxy-" + std::to_string(p) + " 🇯🇵 Tokyo";
    table[name] = entry(name, "Shadowsocks");
  }
  table["DIRECT"] = entry("DIRECT", "Direct");
  return table;
}

// Connects to the link like the engine and answers getProxies and getConnections with
// prepared lines, on its own thread.
class ScriptedEngine : public QObject {
 public:
  ScriptedEngine(quint16 port, QByteArray proxies, QByteArray connections = "null")
      : m_port(port), m_proxies(std::move(proxies)), m_connections(std::move(connections)) {}

  void start() {
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
      m_buffer += m_socket->readAll();
      for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0;) {
        const json request = json::parse(m_buffer.left(end).toStdString());
        m_buffer.remove(0, end + 1);
        const std::string method = request["method"];
        QByteArray data = "null";
        if (method == "getProxies")
          data = m_proxies;
        else if (method == "getConnections")
          data = m_connections;
        else if (method == "getIsInit")
          data = "true";
        m_socket->write(R"({"method":")" + QByteArray::fromStdString(method) + R"(","data":)" + data +
                        R"(,"id":)" + QByteArray::fromStdString(request["id"].dump()) + R"(,"code":0})" +
                        "\n");
      }
    });
    m_socket->connectToHost(QHostAddress::LocalHost, m_port);
  }

 private:
  quint16 m_port;
  QByteArray m_proxies, m_connections, m_buffer;
  QTcpSocket* m_socket = nullptr;
};
}  // namespace benchdata
