/*
 * Drives the engine process over a loopback TCP link for the tests. The constructor listens on a
 * free local port. launch hands that port to the engine as its only argument, unless other
 * arguments are given, and passes paths for a record file and an optional scenario file, both in
 * the temporary folder, through environment variables. Each accepted connection becomes current,
 * and onReadable cuts its bytes into lines. takeLine sorts each line into events (empty id),
 * replies keyed by id, or junk. send tags each request with a unique id, and waitReply or call
 * then wait on that id while spinning the event loop, which is what lets the reading happen
 * meanwhile.
 */
#include "engine_client.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

EngineClient::EngineClient(QObject* parent) : QObject(parent) {
  // Port 0 lets the system pick a free port; launch reads it back through serverPort.
  server.listen(QHostAddress::LocalHost, 0);
  connect(&server, &QTcpServer::newConnection, this, [this] {
    // Drains every pending connection, since one signal can stand for several. The newest one
    // becomes the default target of sendRaw.
    while (QTcpSocket* s = server.nextPendingConnection()) {
      sockets.push_back(s);
      current = s;
      connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
    }
  });
  process.setProcessChannelMode(QProcess::SeparateChannels);
}

EngineClient::~EngineClient() {
  // Kills the engine if it is still running and waits a bounded time, so the process does not
  // outlive the test.
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
  }
}

void EngineClient::launch(const QByteArray& scenario, const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The record file always lives in the temporary folder; recordedLines reads it back from the
  // same path.
  env.insert(QStringLiteral("TESSARIC_RECORD"), tempPath(QStringLiteral("record.txt")));
  if (!scenario.isEmpty()) {
    QFile f(tempPath(QStringLiteral("scenario.json")));
    f.open(QIODevice::WriteOnly);
    f.write(scenario);
    f.close();
    env.insert(QStringLiteral("TESSARIC_SCENARIO"), f.fileName());
  } else {
    // With no scenario the variable is removed, so a value inherited from the test's own
    // environment cannot reach the engine.
    env.remove(QStringLiteral("TESSARIC_SCENARIO"));
  }
  process.setProcessEnvironment(env);
  // Without explicit arguments the engine gets just the port number, for example "41235".
  process.start(QStringLiteral(TESSARIC_PATH),
                args.isEmpty() ? QStringList{QString::number(server.serverPort())} : args);
}

bool EngineClient::start(const QByteArray& scenario) {
  launch(scenario);
  return waitForConnections(1);
}

bool EngineClient::waitForConnections(int count, int timeoutMs) {
  // qWaitFor processes events while it polls, so the newConnection handler can add sockets during
  // the wait.
  return QTest::qWaitFor([&] { return sockets.size() >= count; }, timeoutMs);
}

bool EngineClient::waitForDisconnect(QTcpSocket* socket, int timeoutMs) {
  return QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

bool EngineClient::waitForExit(int timeoutMs) {
  return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

QString EngineClient::send(const std::string& method, const json& data, QTcpSocket* via) {
  // Builds ids such as "getProxies#t3" from the method name and a per-client counter, so two
  // requests never share an id.
  const QString id = QString::fromStdString(method) + QStringLiteral("#t%1").arg(++counter_);
  json req = json::object();
  req["method"] = method;
  req["data"] = data;
  req["id"] = id.toStdString();
  // One compact JSON object per line, ended by a newline, as takeLine expects on the way back.
  sendRaw(QByteArray::fromStdString(req.dump()) + '\n', via);
  return id;
}

void EngineClient::sendRaw(const QByteArray& bytes, QTcpSocket* via) {
  // Falls back to the newest connection; before any connection exists, nothing is sent.
  QTcpSocket* s = via ? via : current;
  if (!s) return;
  s->write(bytes);
  s->flush();
}

std::optional<json> EngineClient::waitReply(const QString& id, int timeoutMs) {
  // Returns nullopt on timeout. Replies stay in the map, so a second wait on the same id returns
  // at once.
  if (!QTest::qWaitFor([&] { return replies_.count(id) > 0; }, timeoutMs)) return std::nullopt;
  return replies_[id];
}

json EngineClient::call(const std::string& method, const json& data, int timeoutMs) {
  const auto reply = waitReply(send(method, data), timeoutMs);
  // A timed-out call yields a null json, so the tests' checks on its "data" fail rather than hang.
  return reply ? *reply : json();
}

bool EngineClient::waitForEvents(size_t count, int timeoutMs) {
  return QTest::qWaitFor([&] { return events.size() >= count; }, timeoutMs);
}

// Events carry {"data":{"type":..., "data":...}}; this returns the inner payloads of one type in
// arrival order.
std::vector<json> EngineClient::eventsOfType(const std::string& type) const {
  std::vector<json> out;
  for (const auto& e : events)
    if (e["data"].value("type", std::string()) == type) out.push_back(e["data"]["data"]);
  return out;
}

void EngineClient::onReadable(QTcpSocket* socket) {
  const QByteArray bytes = socket->readAll();
  // rawBytes keeps the unsplit stream per socket; pending_ holds a partial line until its end
  // arrives in a later read.
  rawBytes[socket] += bytes;
  QByteArray& buf = pending_[socket];
  // skip swallows the \n after a \r, so "a\r\nb\n" gives the two lines "a" and "b", not an empty
  // third one.
  bool& skip = skipLf_[socket];
  for (char c : bytes) {
    if (skip) {
      skip = false;
      if (c == '\n') continue;
    }
    if (c == '\n' || c == '\r') {
      takeLine(buf);
      buf.clear();
      skip = c == '\r';
    } else {
      buf += c;
    }
  }
}

// Empty or unparsable lines, and JSON that is not an object with an id, go to junk.
void EngineClient::takeLine(const QByteArray& line) {
  const QByteArray t = line.trimmed();
  json obj;
  try {
    obj = json::parse(t.constData(), t.constData() + t.size());
  } catch (const json::exception&) {
    junk.push_back(line);
    return;
  }
  if (!obj.is_object() || !obj.contains("id")) {
    junk.push_back(line);
    return;
  }
  // An empty id marks an event pushed by the engine rather than a reply.
  if (obj["id"] == "") {
    events.push_back(obj);
    return;
  }
  // Every reply goes to allReplies, but only string ids are keyed; a later reply with the same id
  // overwrites the earlier one.
  allReplies.push_back(obj);
  if (obj["id"].is_string()) replies_[QString::fromStdString(obj["id"].get<std::string>())] = obj;
}

bool EngineClient::init() {
  const json params = json::object({{"home-dir", homeDir().toStdString()}, {"version", 12}});
  // The parameters go as a JSON text string, not as an object; success means the reply's data is
  // boolean true.
  return call("initClash", params.dump())["data"] == true;
}

std::string EngineClient::setup(const QByteArray& yaml, const json& selectedMap, const std::string& testUrl) {
  QDir().mkpath(homeDir());
  QFile f(QDir(homeDir()).filePath(QStringLiteral("config.yaml")));
  // Truncate makes each setup replace config.yaml completely.
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(yaml);
  f.close();
  const json params = json::object({{"selected-map", selectedMap}, {"test-url", testUrl}});
  const json reply = call("setupConfig", params.dump());
  // A non-text reply, including a timeout, becomes a marker text, so QCOMPARE against an empty
  // string shows it.
  return reply["data"].is_string() ? reply["data"].get<std::string>() : std::string("<no text reply>");
}

QList<QByteArray> EngineClient::recordedLines() const {
  QFile f(tempPath(QStringLiteral("record.txt")));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = f.readAll().split('\n');
  // The final newline leaves an empty last piece, which is dropped; a missing file gives an empty
  // list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString EngineClient::homeDir() const {
  return tempPath(QStringLiteral("home"));
}

QString EngineClient::tempPath(const QString& name) const {
  // Every path sits inside the QTemporaryDir, which is removed together with the client.
  return dir.filePath(name);
}
