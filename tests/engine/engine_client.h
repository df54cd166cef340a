#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

using json = nlohmann::ordered_json;

// Test side of the engine link: listens on 127.0.0.1, starts Tessaric with the port, and
// speaks the line protocol with it.
class EngineClient : public QObject {
 public:
  explicit EngineClient(QObject* parent = nullptr);
  ~EngineClient() override;

  // Starts the engine (with an optional scenario JSON text) and waits for its connection.
  bool start(const QByteArray& scenario = {});
  // Starts the engine without waiting for anything.
  void launch(const QByteArray& scenario = {}, const QStringList& args = {});

  QString send(const std::string& method, const json& data = nullptr, QTcpSocket* via = nullptr);
  std::optional<json> waitReply(const QString& id, int timeoutMs = 20000);
  json call(const std::string& method, const json& data = nullptr, int timeoutMs = 20000);
  void sendRaw(const QByteArray& bytes, QTcpSocket* via = nullptr);

  bool waitForEvents(size_t count, int timeoutMs = 20000);
  std::vector<json> eventsOfType(const std::string& type) const;
  bool waitForExit(int timeoutMs = 20000);
  bool waitForConnections(int count, int timeoutMs = 20000);
  bool waitForDisconnect(QTcpSocket* socket, int timeoutMs = 20000);

  // Convenience: initClash with the temporary home folder; true on success.
  bool init();
  // Writes config.yaml into the home folder and runs setupConfig; gives the reply text.
  std::string setup(const QByteArray& yaml, const json& selectedMap = json::object(),
                    const std::string& testUrl = "http://127.0.0.1:9/generate_204");

  QList<QByteArray> recordedLines() const;
  QString homeDir() const;
  QString tempPath(const QString& name) const;

  QTcpServer server;
  QProcess process;
  QTemporaryDir dir;
  QList<QTcpSocket*> sockets;     // in accept order
  QTcpSocket* current = nullptr;  // the newest connection
  std::vector<json> events;
  std::vector<QByteArray> junk;  // received lines that are not JSON objects
  std::map<const QTcpSocket*, QByteArray> rawBytes;
  std::vector<json> allReplies;

 private:
  void onReadable(QTcpSocket* socket);
  void takeLine(const QByteArray& line);

  std::map<const QTcpSocket*, QByteArray> pending_;
  std::map<const QTcpSocket*, bool> skipLf_;
  std::map<QString, json> replies_;
  int counter_ = 0;
};

// QCOMPARE cannot take nlohmann values directly; compare their compact texts instead.
#define JSON_COMPARE(actual, expected) \
  QCOMPARE(QString::fromStdString(json(actual).dump()), QString::fromStdString(json(expected).dump()))
