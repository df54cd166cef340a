/*
 * Runs a scripted engine process that connects back to the application over local TCP and answers
 * its newline-delimited JSON requests. Each connection is a Link whose splitter turns incoming
 * bytes into lines for handleLine. handleLine records each line, parses it, applies the Scenario's
 * rules (exit, silence, hang, busy, scripted reply, hold), then calls dispatch with a respond
 * callback that writes through sendReply after any junk, delay or cut. Events such as finished
 * requests, log lines and scripted events go through pushEvent to the newest connected link. The
 * process ends with QCoreApplication::exit once no link has a socket left, unless a scenario rule
 * calls _Exit first.
 */
#include "engine.h"

#include "engine_internal.h"

#include "system_info.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tessaric {

Engine::Engine(quint16 port, Scenario scenario, QString recordPath, QObject* parent)
    : QObject(parent), port_(port), scenario_(std::move(scenario)) {
  // An empty path turns recording off: handleLine checks isOpen before each write.
  if (!recordPath.isEmpty()) {
    record_.setFileName(recordPath);
    // Unbuffered means lines skip Qt's own write buffer, which _Exit would never flush. A failed
    // open only warns, and recording then stays off.
    if (!record_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
      warn(QStringLiteral("cannot open the record file %1: %2").arg(recordPath, record_.errorString()));
  }
  // Downloads made through network_ connect directly and ignore any proxy configured on the
  // system.
  network_.setProxy(QNetworkProxy::NoProxy);
  // The proxy reports back through these hooks: it routes with the engine's current selections,
  // each finished connection becomes a "request" event, and its log text goes through log()'s
  // level filter.
  proxy_.router = [this](const QString& host, quint16 p) { return route(host, p); };
  proxy_.onFinished = [this](const json& tracker) { pushEvent("request", tracker); };
  proxy_.onLog = [this](const std::string& level, const std::string& text) { log(level, text); };
}

void Engine::start() {
  openLink();
}

void Engine::openLink() {
  // links_ owns the Link. The lambdas below capture a raw pointer, which stays valid only while
  // the Link stays in links_.
  auto link = std::make_unique<Link>();
  auto* socket = new QTcpSocket(this);
  link->socket = socket;
  link->writer = new LineWriter(socket, scenario_.write);
  Link* raw = link.get();
  links_.push_back(std::move(link));
  // This counts connection attempts, not successful connections. afterConnect reads it for
  // connectTwice.
  ++linksOpened_;
  connect(socket, &QTcpSocket::connected, this, [this, raw] {
    // everConnected_ decides the exit code in onClosed. LowDelay turns off Nagle batching, so
    // short reply lines go out at once.
    everConnected_ = true;
    raw->connected = true;
    raw->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    afterConnect(raw);
  });
  connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadable(raw); });
  connect(socket, &QTcpSocket::disconnected, this, [this, raw] { onClosed(raw); });
  connect(socket, &QTcpSocket::errorOccurred, this, [this, raw](QAbstractSocket::SocketError) {
    // Only errors before the connection is made are handled here. A failed connect counts as a
    // close, so with no other link open the process exits with 1. Errors after connecting are left
    // to the disconnected signal.
    if (raw->socket && !raw->connected) {
      warn(QStringLiteral("cannot connect to 127.0.0.1:%1: %2").arg(port_).arg(raw->socket->errorString()));
      onClosed(raw);
    }
  });
  socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
}

void Engine::afterConnect(Link* link) {
  // With connectTwice, the first connection only opens a second link. The scripted setup below
  // then runs when the second one connects, because linksOpened_ is 2 by then.
  if (scenario_.connectTwice && linksOpened_ == 1) {
    openLink();
    return;
  }
  if (scenario_.exitAfterConnectMs) {
    const int code = scenario_.exitCode;
    // _Exit skips destructors and Qt shutdown, so stderr is flushed first to keep earlier
    // warnings.
    QTimer::singleShot(*scenario_.exitAfterConnectMs, this, [code] {
      std::fflush(stderr);
      std::_Exit(code);
    });
  }
  for (const QByteArray& junk : scenario_.junk) link->writer->writeLine(junk);
  for (const ScriptedEvent& ev : scenario_.events) {
    // ev is captured by value because the timer can fire after this loop has ended. A repeat of 0
    // sends nothing.
    auto fire = [this, ev] {
      for (int i = 0; i < ev.repeat; ++i) pushEvent(ev.event.value("type", std::string()), ev.event["data"]);
    };
    if (ev.afterMs > 0)
      QTimer::singleShot(ev.afterMs, this, fire);
    else
      fire();
  }
}

void Engine::onReadable(Link* link) {
  // onClosed may already have cleared the socket. The splitter keeps a partial line until a later
  // read completes it.
  if (!link->socket) return;
  std::vector<QByteArray> lines;
  link->splitter.feed(link->socket->readAll(), lines);
  for (const QByteArray& line : lines) handleLine(link, line);
}

void Engine::onClosed(Link* link) {
  // A last line sent without a terminator is still handled. deleteLater is used because this may
  // run inside the socket's own signal, and a second call (error, then disconnected) skips this
  // block since the socket is already null.
  if (link->socket) {
    QByteArray rest;
    if (link->splitter.takeRest(rest)) handleLine(link, rest);
    link->socket->deleteLater();
    link->socket = nullptr;
  }
  for (const auto& l : links_)
    if (l->socket) return;
  // The application closed the last connection: the engine's work is over. Never having
  // reached the application at all is a failure.
  QCoreApplication::exit(everConnected_ ? 0 : 1);
}

void Engine::handleLine(Link* link, const QByteArray& line) {
  // Every raw line is recorded before any filtering, including blank and unparseable ones.
  if (record_.isOpen()) record_.write(line + '\n');
  const QByteArray trimmed = line.trimmed();
  if (trimmed.isEmpty()) return;
  json request;
  try {
    // A parse failure drops the line with a warning, and it does not count toward requests_.
    request = json::parse(trimmed.constData(), trimmed.constData() + trimmed.size());
  } catch (const json::exception& e) {
    warn(QStringLiteral("unreadable line dropped: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
    warn(QStringLiteral("line without a method dropped"));
    return;
  }
  const std::string method = request["method"].get<std::string>();
  // A missing id or data becomes JSON null. The null id is still echoed in the reply.
  const json id = request.value("id", json());
  const json data = request.value("data", json());

  // Only well-formed requests are counted. With exitAfterRequests 3, the third request ends the
  // process before it gets any reply.
  ++requests_;
  if (scenario_.exitAfterRequests > 0 && requests_ >= scenario_.exitAfterRequests) {
    std::fflush(stderr);
    std::_Exit(scenario_.exitCode);
  }
  // This is true for exactly the Nth request, not for the ones after it.
  const bool dropAfter = scenario_.dropAfterRequests > 0 && requests_ == scenario_.dropAfterRequests;

  // The QPointer lets a delayed write see that the socket was deleted in the meantime.
  QPointer<QTcpSocket> socket = link->socket;
  const std::string idText = id.is_string() ? id.get<std::string>() : std::string();
  const MethodScript* script = scenario_.method(method);
  // Asks each open link to close once its pending output has been written.
  auto closeAll = [this] {
    for (const auto& l : links_)
      if (l->socket) l->writer->closeWhenDrained();
  };
  auto respond = [this, link, socket, method, id, idText, script, dropAfter, closeAll](Reply reply) {
    auto write = [this, link, socket, method, id, idText, script, dropAfter, closeAll, reply] {
      if (!socket) return;
      // junk is a copy, so replacing %ID% leaves the script untouched. A non-string id replaces it
      // with an empty text.
      if (script)
        for (QByteArray junk : script->junkBefore)
          link->writer->writeLine(junk.replace("%ID%", QByteArray::fromStdString(idText)));
      const int cut = script ? script->cutAfter : 0;
      // The id goes back exactly as it came, even when it is no text.
      sendReply(link, method, id, reply, cut);
      // After a cut reply every link is closed, and eventsAfter and dropAfter are skipped.
      if (cut > 0) {
        closeAll();
        return;
      }
      if (script)
        for (const json& ev : script->eventsAfter) pushEvent(ev.value("type", std::string()), ev["data"]);
      if (dropAfter) closeAll();
    };
    // The delay only postpones the write. The handler has already produced the reply by then.
    const int delay = script ? script->delayMs : 0;
    if (delay > 0)
      QTimer::singleShot(delay, this, write);
    else
      write();
  };

  // hung_ never resets: once any hang method arrives, that request and every later one goes
  // unanswered.
  if (script && script->hang) hung_ = true;
  if (scenario_.silent || hung_ || (script && script->silent)) {
    // Silent requests still close the links when they are the drop point.
    if (dropAfter) closeAll();
    return;
  }
  // This blocks the event-loop thread, so no reads, timers or other replies run meanwhile.
  if (script && script->busyMs > 0) QThread::msleep(static_cast<unsigned long>(script->busyMs));
  if (script && script->hasReply) {
    respond(Reply{script->reply, script->code});
    return;
  }
  if (script && script->holdMs > 0) {
    // Runs once: when the hold time is up, or right after the request that ends it.
    auto run = std::make_shared<std::function<void()>>(
        [this, method, data, respond] { dispatch(method, data, respond); });
    // run is shared by the timer and the release in holds_. exchange empties it, so whichever
    // trigger comes second finds nothing and dispatch runs only once.
    auto fire = [run] {
      if (auto f = std::exchange(*run, nullptr)) f();
    };
    QTimer::singleShot(script->holdMs, this, fire);
    if (!script->holdUntil.empty()) holds_[script->holdUntil].push_back(fire);
    return;
  }
  // The current request is dispatched before the held ones are released, so for immediate handlers
  // its reply goes out first. The list is moved out and erased before firing, so holds_ is not
  // changed while it is being iterated.
  dispatch(method, data, respond);
  if (auto it = holds_.find(method); it != holds_.end()) {
    const auto released = std::move(it->second);
    holds_.erase(it);
    for (const auto& fire : released) fire();
  }
}

void Engine::sendReply(Link* link, const std::string& method, const json& id, const Reply& reply,
                       int cutAfter) {
  if (!link->socket) return;
  json out = json::object();
  out["method"] = method;
  out["data"] = reply.data;
  out["id"] = id;
  out["code"] = reply.code;
  const QByteArray line = QByteArray::fromStdString(dump(out));
  // A cut write sends the first cutAfter bytes with no line terminator.
  if (cutAfter > 0)
    link->writer->writeRaw(line.left(cutAfter));
  else
    link->writer->writeLine(line);
}

void Engine::pushEvent(const std::string& type, const json& data) {
  // Searches from the newest link and writes to the first one in connected state only. With no
  // connected link the event is dropped.
  for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
    Link* link = it->get();
    if (link->socket && link->socket->state() == QAbstractSocket::ConnectedState) {
      json out = json::object();
      out["method"] = "message";
      out["data"] = json::object({{"type", type}, {"data", data}});
      // An empty id and code 0 mark a pushed message rather than a reply.
      out["id"] = "";
      out["code"] = 0;
      link->writer->writeLine(QByteArray::fromStdString(dump(out)));
      return;
    }
  }
}

void Engine::log(const std::string& level, const std::string& text) {
  // A configured level whose rank is 4 or higher silences everything. Otherwise lines ranked below
  // the configured level are dropped, as is everything while logging is off.
  if (!logging_ || levelRank(logLevel_) >= 4 || levelRank(level) < levelRank(logLevel_)) return;
  pushEvent("log", json::object({{"LogLevel", level}, {"Payload", text}}));
}

void Engine::runLogBurst() {
  if (burstDone_ || scenario_.logBurst <= 0) return;
  // The flag is set before the optional delay, so a second startLog cannot schedule another burst.
  burstDone_ = true;
  if (scenario_.logBurstAfterMs > 0)
    QTimer::singleShot(scenario_.logBurstAfterMs, this, [this] { writeLogBurst(); });
  else
    writeLogBurst();
}

void Engine::writeLogBurst() {
  Link* target = nullptr;
  // Targets the newest link that still has a socket, without checking its connected state.
  for (auto it = links_.rbegin(); it != links_.rend() && !target; ++it)
    if ((*it)->socket) target = it->get();
  if (!target) return;
  const std::string level = scenario_.logBurstLevel;
  const std::string payload = dump(json(scenario_.logBurstPayload + " "));
  const std::string head =
      "{\"method\":\"message\",\"data\":{\"type\":\"log\",\"data\":{\"LogLevel\":" + dump(json(level)) +
      ",\"Payload\":" + payload.substr(0, payload.size() - 1);
  const std::string tail = "\"}},\"id\":\"\",\"code\":0}";
  const int total = scenario_.logBurst;
  auto next = std::make_shared<int>(0);
  auto step = std::make_shared<std::function<void()>>();
  QPointer<QTcpSocket> socket = target->socket;
  *step = [this, target, socket, head, tail, total, next, step] {
    if (!socket) return;
    // Lines are written in slices of 20000, with a zero-delay timer between slices so the event
    // loop can run. A burst of 50000 goes out as 0–19999, 20000–39999 and 40000–49999.
    const int end = std::min(total, *next + 20000);
    const std::string terminator = scenario_.write.terminator.toStdString();
    std::string batch;
    // The 12 spare bytes per line cover the digits and the terminator.
    batch.reserve(static_cast<size_t>(end - *next) * (head.size() + tail.size() + 12));
    char digits[16];
    for (int i = *next; i < end; ++i) {
      batch += head;
      const auto res = std::to_chars(digits, digits + sizeof digits, i);
      batch.append(digits, res.ptr);
      batch += tail;
      batch += terminator;
    }
    *next = end;
    target->writer->writeRaw(QByteArray::fromStdString(batch));
    if (*next < total)
      QTimer::singleShot(0, this, *step);
    else
      *step = nullptr;  // break the self-reference
  };
  (*step)();
}

void Engine::dispatch(const std::string& method, const json& data, Respond respond) {
  using Handler = void (*)(Engine&, const json&, Respond&);
  // The table is built once. Its string_view keys point at string literals, so they stay valid.
  // Handlers get respond by reference, and the asynchronous ones move it away to call later.
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"initClash", [](Engine& e, const json& d, Respond& r) { r(e.initClash(d)); }},
      {"getIsInit", [](Engine& e, const json&, Respond& r) { r(ok(e.initialised_)); }},
      {"forceGc", [](Engine&, const json&, Respond& r) { r(ok(true)); }},
      {"validateConfig", [](Engine& e, const json& d, Respond& r) { r(e.validateConfig(d)); }},
      {"updateConfig", [](Engine& e, const json& d, Respond& r) { r(e.updateConfig(d)); }},
      {"getConfig", [](Engine& e, const json& d, Respond& r) { r(e.getConfig(d)); }},
      {"setupConfig", [](Engine& e, const json& d, Respond& r) { r(e.setupConfig(d)); }},
      {"getProxies", [](Engine& e, const json&, Respond& r) { r(e.getProxies()); }},
      {"changeProxy", [](Engine& e, const json& d, Respond& r) { r(e.changeProxy(d)); }},
      {"getTraffic", [](Engine& e, const json& d, Respond& r) { r(e.traffic(d, false)); }},
      {"getTotalTraffic", [](Engine& e, const json& d, Respond& r) { r(e.traffic(d, true)); }},
      {"resetTraffic",
       [](Engine& e, const json&, Respond& r) {
         e.proxy_.resetCounters();
         e.lastRate_ = {};
         r(ok(true));
       }},
      {"asyncTestDelay", [](Engine& e, const json& d, Respond& r) { e.asyncTestDelay(d, std::move(r)); }},
      {"getConnections", [](Engine& e, const json&, Respond& r) { r(e.getConnections()); }},
      {"closeConnections",
       [](Engine& e, const json&, Respond& r) {
         e.proxy_.closeAll();
         r(ok(true));
       }},
      {"closeConnection",
       [](Engine& e, const json& d, Respond& r) {
         // Data that is not a string replies false without asking the proxy.
         r(ok(d.is_string() && e.proxy_.closeConnection(d.get<std::string>())));
       }},
      {"getExternalProviders", [](Engine& e, const json&, Respond& r) { r(e.providersList()); }},
      {"getExternalProvider", [](Engine& e, const json& d, Respond& r) { r(e.providerOne(d)); }},
      {"updateGeoData", [](Engine& e, const json& d, Respond& r) { e.updateGeoData(d, std::move(r)); }},
      {"updateExternalProvider",
       [](Engine& e, const json& d, Respond& r) { e.updateProvider(d, std::move(r)); }},
      {"sideLoadExternalProvider", [](Engine& e, const json& d, Respond& r) { r(e.sideLoadProvider(d)); }},
      {"startLog",
       [](Engine& e, const json&, Respond& r) {
         e.logging_ = true;
         // The acknowledgement is written before the burst starts, so without a burst delay it
         // comes ahead of the log lines on the wire.
         r(ok(true));
         e.runLogBurst();
       }},
      {"stopLog",
       [](Engine& e, const json&, Respond& r) {
         e.logging_ = false;
         r(ok(true));
       }},
      {"startListener", [](Engine& e, const json&, Respond& r) { r(e.startListener()); }},
      {"stopListener", [](Engine& e, const json&, Respond& r) { r(e.stopListener()); }},
      {"getMemory", [](Engine&, const json&, Respond& r) { r(ok(std::to_string(residentBytes()))); }},
      {"deleteFile", [](Engine& e, const json& d, Respond& r) { r(e.deleteFile(d)); }},
  };
  if (auto it = handlers.find(method); it != handlers.end()) return it->second(*this, data, respond);
  // Unknown methods are answered with the text unsupported and code -1.
  respond(Reply{"unsupported", -1});
}

}  // namespace tessaric
