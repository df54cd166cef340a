#include "core/service.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdlib>

#include "base/print.h"
#include "core/engine_connection.h"

namespace velmora::core {
namespace {

void logAt(LogLevel level, const QString& text) {
  CommonPrint::instance().log(text, level);
}

QString fromStd(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The outcome of a start whose link was destroyed while it waited.
QString linkGone() {
  return QStringLiteral("The engine link was closed");
}

}  // namespace

CoreService::CoreService(CoreServiceOptions options, CoreHelperLink* helper, CoreEventManager* events,
                         QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_helper(helper),
      m_events(events ? events : &CoreEventManager::instance()),
      m_connected(OneShot<std::uint64_t>::create()) {
  m_peerFilter = [this](QTcpSocket* socket) {
    return platform::checkEnginePeer(socket->peerPort(), socket->localPort(),
                                     m_options.corePath.toStdString());
  };
  // The end of a given-up engine's connection is no news either: its start reported the failure.
  m_events->setLatestConnection([this] { return std::max(m_serial, m_abandonedSerial + 1); });
  m_readerThread.setObjectName(QStringLiteral("engine reader"));
  m_readerThread.start();
  // Delivered events go back to the reader thread that made them, to be freed there.
  m_readerSide = new QObject();
  m_readerSide->moveToThread(&m_readerThread);
  m_events->setRelease([side = m_readerSide](std::vector<CoreEvent>&& spent) {
    auto box = std::make_shared<std::vector<CoreEvent>>(std::move(spent));
    QMetaObject::invokeMethod(
        side, [box] { box->clear(); }, Qt::QueuedConnection);
  });
  bind();
}

CoreService::~CoreService() {
  if (m_deadlineTimer) Scheduler::instance().cancel(m_deadlineTimer);
  if (m_process) {
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(3000);
  }
  m_events->setLatestConnection({});
  m_events->setRelease({});
  m_readerSide->deleteLater();
  // The connections hand their reading ends to the reader thread for deletion: before it ends.
  m_current = nullptr;
  qDeleteAll(findChildren<EngineConnection*>(QString(), Qt::FindDirectChildrenOnly));
  m_readerThread.quit();
  m_readerThread.wait();
}

void CoreService::bind() {
  m_server = new QTcpServer(this);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (m_server->listen(QHostAddress::LocalHost, 0)) {
      connect(m_server, &QTcpServer::newConnection, this, &CoreService::onNewConnection);
      return;
    }
  }
  // Without the socket no engine can ever connect; a silent exit code 0 would hide that.
  logAt(LogLevel::error,
        QStringLiteral("The engine link cannot listen on 127.0.0.1: ") + m_server->errorString());
  std::exit(1);
}

bool CoreService::isListening() const {
  return m_server && m_server->isListening();
}

quint16 CoreService::port() const {
  return m_server ? m_server->serverPort() : 0;
}

void CoreService::onNewConnection() {
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    platform::PeerCheck check = m_peerFilter ? m_peerFilter(socket) : platform::PeerCheck{true, {}};
    if (!check.allowed) {
      logAt(LogLevel::warning, QStringLiteral("Refused a connection from 127.0.0.1:%1 to the engine link: %2")
                                   .arg(socket->peerPort())
                                   .arg(fromStd(check.reason)));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    attach(socket);
  }
}

void CoreService::attach(QTcpSocket* socket) {
  // The newest connection replaces the current one.
  if (m_current) {
    EngineConnection* old = m_current;
    m_current = nullptr;
    m_connected = OneShot<std::uint64_t>::create();
    old->close();
  }
  const std::uint64_t serial = ++m_serial;
  socket->setParent(nullptr);
  auto* conn = new EngineConnection(socket, serial, m_options.maxLineLength, m_options.readSlice,
                                    m_options.idleRelease, &m_readerThread, this);
  conn->onLine = [this](std::variant<IncomingLine, LineError>&& line, const QByteArray& sample) {
    handleLine(std::move(line), sample);
  };
  conn->onEvents = [this](std::vector<CoreEvent>&& events) { m_events->sendEvents(std::move(events)); };
  conn->eventBacklog = [this] { return m_events->queued(); };
  conn->onOversized = [](qsizetype n) {
    logAt(LogLevel::warning, QStringLiteral("Dropped %1 over-long line(s) from the engine").arg(n));
  };
  QPointer<EngineConnection> guard(conn);
  conn->onEnded = [this, guard, serial] {
    if (m_current == guard.data()) {
      m_current = nullptr;
      m_connected = OneShot<std::uint64_t>::create();
      // Nothing written on this connection can be answered any more: no caller waits for the
      // reply limit on an engine that is gone.
      std::vector<std::string> ids;
      ids.reserve(m_pending.size());
      for (const auto& [id, pending] : m_pending) ids.push_back(id);
      for (const auto& id : ids) completePending(id, std::nullopt);
    }
    m_events->sendEvent(CoreEvent{CoreEventType::crash, "socket done", serial, {}});
    emit connectionEnded(serial);
    if (guard) guard->deleteLater();
  };
  m_current = conn;
  m_silentPolls = 0;
  if (!m_outbox.isEmpty()) {
    conn->write(m_outbox);
    m_outbox.clear();
  }
  m_startFailed = false;
  m_connected->complete(serial);
  if (m_startOutcome) std::exchange(m_startOutcome, nullptr)->complete(QString());
  emit connectionAttached(serial);
}

void CoreService::handleLine(std::variant<IncomingLine, LineError>&& decoded, const QByteArray& sample) {
  if (auto* bad = std::get_if<LineError>(&decoded)) {
    logAt(LogLevel::warning, QStringLiteral("Dropped an unreadable line from the engine (%1): %2")
                                 .arg(fromStd(bad->reason), QString::fromUtf8(sample)));
    return;
  }
  try {
    handleResult(std::get<IncomingLine>(std::move(decoded)));
  } catch (const std::exception& e) {
    logAt(LogLevel::warning,
          QStringLiteral("Failed to handle a line from the engine: ") + QString::fromUtf8(e.what()));
  }
}

void CoreService::handleResult(IncomingLine&& result) {
  if (!result.id) return;  // neither a reply nor an event
  if (result.id->empty()) {
    if (result.eventType) {
      CoreEvent event;
      event.type = *result.eventType;
      event.record = std::move(result.event);
      m_events->sendEvent(std::move(event));
      return;
    }
    const ojson& d = result.data;
    if (!d.is_object()) {
      logAt(LogLevel::warning, QStringLiteral("Dropped an engine event whose data is not an object"));
      return;
    }
    auto t = d.find("type");
    std::optional<CoreEventType> type;
    if (t != d.end() && t->is_string()) type = fromWire<CoreEventType>(t->get_ref<const std::string&>());
    if (!type) {
      logAt(LogLevel::warning,
            QStringLiteral("Dropped an engine event of unknown type: ") + fromStd(d.dump()).left(200));
      return;
    }
    CoreEvent event;
    event.type = *type;
    if (auto dd = result.data.find("data"); dd != result.data.end()) event.data = std::move(*dd);
    m_events->sendEvent(std::move(event));
    return;
  }
  completePending(*result.id, EngineReply{result.method, std::move(result.data), result.error,
                                          std::move(result.records)});
}

void CoreService::notePoll(bool answered) {
  if (answered) {
    m_silentPolls = 0;
    return;
  }
  if (!m_current) return;  // the link went meanwhile: that end is reported by itself
  if (std::any_of(m_pending.begin(), m_pending.end(), [](const auto& p) { return p.second.loading; })) return;
  if (++m_silentPolls < m_options.silentPollLimit) return;
  m_silentPolls = 0;
  logAt(LogLevel::error,
        QStringLiteral("The engine did not answer %1 polls in a row within %2 s; it is taken as stopped")
            .arg(m_options.silentPollLimit)
            .arg(double(m_options.pollLimit.count()) / 1000.0));
  // Its end then takes the path of any engine that stops: the crash event, the link's end.
  m_current->close();
}

void CoreService::completePending(const std::string& id, std::optional<EngineReply> value) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return;  // unknown, late or never sent: dropped silently
  auto slot = std::move(it->second.slot);
  m_deadlines.erase(it->second.deadline);
  m_pending.erase(it);
  // Nothing left to time: the timer would only wake the thread to find that out.
  if (m_deadlines.empty() && m_deadlineTimer) {
    Scheduler::instance().cancel(std::exchange(m_deadlineTimer, 0));
    m_deadlineArmedFor.reset();
  }
  slot->complete(value ? std::make_shared<EngineReply>(std::move(*value)) : nullptr);
}

void CoreService::armDeadlineTimer() {
  if (m_deadlines.empty()) return;
  const auto earliest = m_deadlines.begin()->first;
  if (m_deadlineTimer && m_deadlineArmedFor && *m_deadlineArmedFor <= earliest) return;
  auto& scheduler = Scheduler::instance();
  if (m_deadlineTimer) scheduler.cancel(m_deadlineTimer);
  const auto wait = std::max(Scheduler::Duration(0), earliest - scheduler.now());
  m_deadlineArmedFor = earliest;
  QPointer<CoreService> self(this);
  m_deadlineTimer = scheduler.start(wait, [self] {
    if (!self) return;
    self->m_deadlineTimer = 0;
    self->m_deadlineArmedFor.reset();
    self->expireDeadlines();
  });
}

void CoreService::expireDeadlines() {
  const auto now = Scheduler::instance().now();
  while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
    const std::string id = m_deadlines.begin()->second;
    completePending(id, std::nullopt);  // erases the deadline too
  }
  armDeadlineTimer();
}

void CoreService::sendMessage(const QByteArray& line) {
  if (m_batchDepth > 0) {
    m_batched.append(line);
    return;
  }
  if (m_current) {
    if (!m_current->write(line))
      logAt(LogLevel::warning, QStringLiteral("Failed to write a request to the engine"));
    return;
  }
  m_outbox.append(line);
}

void CoreService::endBatch() {
  if (--m_batchDepth > 0 || m_batched.isEmpty()) return;
  sendMessage(std::exchange(m_batched, QByteArray()));
}

QCoro::Task<std::optional<EngineReply>> CoreService::invoke(ActionMethod method, ojson data,
                                                            std::optional<std::chrono::milliseconds> limit) {
  const std::string id = makeRequestId(method);
  auto slot = OneShot<std::shared_ptr<EngineReply>>::create();
  const auto due = Scheduler::instance().now() + limit.value_or(m_options.replyLimit);
  auto deadline = m_deadlines.emplace(due, id);
  const bool loading = method == ActionMethod::getConfig || method == ActionMethod::validateConfig ||
                       method == ActionMethod::setupConfig || method == ActionMethod::updateConfig ||
                       method == ActionMethod::getProxies;
  m_pending.emplace(id, Pending{slot, deadline, loading});
  armDeadlineTimer();
  sendMessage(encodeRequest(method, data, id));
  std::optional<std::shared_ptr<EngineReply>> result = co_await slot->wait();
  if (!result || !*result) co_return std::nullopt;
  // Only this call holds the slot, so the reply is taken, not copied.
  co_return std::move(**result);
}

QCoro::Task<std::optional<EngineReply>> CoreService::guardedInvoke(
    ActionMethod method, ojson data, std::optional<std::chrono::milliseconds> limit) {
  if (!m_current) {
    const std::weak_ptr<const void> alive = lifetime();
    std::optional<std::uint64_t> got = std::uint64_t(0);
    if (!m_startFailed) {
      auto connected = m_connected;
      got = co_await connected->wait(m_options.connectionWait);
    }
    if (alive.expired()) co_return std::nullopt;  // the link went while the call waited
    if (!got) {
      logAt(LogLevel::error,
            QStringLiteral("Invoke pre %1 timeout TimeoutException after %2 ms: Future not completed")
                .arg(QString::fromLatin1(wireText(method)))
                .arg(m_options.connectionWait.count()));
      co_return std::nullopt;
    }
    if (*got == 0) {
      logAt(LogLevel::error, QStringLiteral("Invoke pre %1 cancelled: the engine start failed")
                                 .arg(QString::fromLatin1(wireText(method))));
      co_return std::nullopt;
    }
  }
  co_return co_await invoke(method, std::move(data), limit);
}

QCoro::Task<QString> CoreService::preload() {
  try {
    co_return co_await start();
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
}

QCoro::Task<bool> CoreService::acquireLifecycle() {
  const std::weak_ptr<const void> alive = lifetime();
  while (m_lifecycleBusy) {
    auto busy = m_lifecycleBusy;
    co_await busy->wait();
    if (alive.expired()) co_return false;
  }
  m_lifecycleBusy = OneShot<bool>::create();
  co_return true;
}

void CoreService::releaseLifecycle() {
  if (auto busy = std::exchange(m_lifecycleBusy, nullptr)) busy->complete(true);
}

QCoro::Task<QString> CoreService::start() {
  // Two starts never race each other: the second one waits for the first one's engine.
  if (m_startShared) {
    auto shared = m_startShared;
    const std::optional<QString> outcome = co_await shared->wait();
    co_return outcome.value_or(QString());
  }
  const std::weak_ptr<const void> alive = lifetime();
  auto shared = OneShot<QString>::create();
  m_startShared = shared;
  m_startFailed = false;
  const bool acquired = co_await acquireLifecycle();
  if (!acquired) {
    shared->complete(linkGone());
    co_return linkGone();
  }
  m_startCancelled = false;
  QString error;
  try {
    error = co_await startLocked();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("The engine could not be started");
  }
  if (alive.expired()) {
    shared->complete(linkGone());
    co_return linkGone();
  }
  releaseLifecycle();
  if (m_startShared == shared) m_startShared.reset();
  // Calls waiting for this engine's connection end now instead of at their connection wait,
  // and later ones do not wait (a start cut short by a shutdown is followed by another).
  const bool cancelled = std::exchange(m_startCancelled, false);
  if (!error.isEmpty() && !cancelled) giveUpStart();
  shared->complete(error);
  co_return error;
}

void CoreService::giveUpStart() {
  m_startFailed = true;
  m_abandonedSerial = m_serial;
  // With a connection attached, the calls are sent; they stop waiting once it has gone.
  if (!m_current) std::exchange(m_connected, OneShot<std::uint64_t>::create())->complete(0);
}

QCoro::Task<QString> CoreService::startLocked() {
  const std::weak_ptr<const void> alive = lifetime();
  if (m_process) co_await shutdownLocked();
  if (alive.expired()) co_return linkGone();
  if (!isListening()) co_return QStringLiteral("The engine link is not listening");
  const QString port = QString::number(m_server->serverPort());

  if (m_helper) {
    const bool usable = co_await m_helper->isUsable();
    if (alive.expired()) co_return linkGone();
    if (usable) {
      const bool started = co_await m_helper->startCore(port);
      if (alive.expired()) co_return linkGone();
      if (started) {
        QString waited = co_await waitForHelperEngine();
        co_return waited;
      }
    }
  }

  const QString path = m_options.corePath;
  if (path.isEmpty() || !QFileInfo(path).isFile())
    co_return QStringLiteral("The engine file was not found: ") + path;

  auto* process = new QProcess(this);
  process->setProgram(path);
  process->setArguments({port});
  process->setStandardOutputFile(QProcess::nullDevice());
  // One decoder per process keeps a UTF-8 character intact when it is split across reads.
  auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
  connect(process, &QProcess::readyReadStandardError, this, [process, decoder] {
    const QString text = decoder->decode(process->readAllStandardError());
    if (!text.isEmpty()) logAt(LogLevel::warning, text);
  });

  auto outcome = OneShot<QString>::create();
  connect(process, &QProcess::errorOccurred, this, [outcome, process](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
      outcome->complete(QStringLiteral("The engine could not be started: ") + process->errorString());
  });
  connect(process, &QProcess::finished, this,
          [outcome, process, decoder](int code, QProcess::ExitStatus status) {
            const QString rest = decoder->decode(process->readAllStandardError());
            if (!rest.isEmpty()) logAt(LogLevel::warning, rest);
            outcome->complete(
                status == QProcess::CrashExit
                    ? QStringLiteral("The engine stopped before it connected (crashed)")
                    : QStringLiteral("The engine exited with code %1 before it connected").arg(code));
          });
  if (m_current) outcome->complete(QString());
  m_startOutcome = outcome;
  m_process = process;
  process->start(QIODevice::ReadOnly);
  // An engine that runs but never connects must not leave the link starting for good.
  const std::optional<QString> waited = co_await outcome->wait(m_options.connectionWait);
  // The link's end has ended its process too.
  if (alive.expired()) co_return linkGone();
  const QString error = waited ? *waited
                               : QStringLiteral("The engine did not connect within %1 s")
                                     .arg(double(m_options.connectionWait.count()) / 1000.0);
  if (m_startOutcome == outcome) m_startOutcome.reset();
  if (!error.isEmpty()) {
    if (m_process == process) m_process = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
      // Detached from the link, as in stopProcess: the link may go before the process has ended.
      process->setParent(nullptr);
      connect(process, &QProcess::finished, process, &QObject::deleteLater);
      process->kill();
    } else {
      process->deleteLater();
    }
  }
  co_return error;
}

QCoro::Task<QString> CoreService::waitForHelperEngine() {
  // Started by the helper, the engine is no child of ours: only its connection tells that it
  // runs. One that never connects is reported as such, not as one that went away after
  // connecting.
  const std::weak_ptr<const void> alive = lifetime();
  auto outcome = OneShot<QString>::create();
  if (m_current) outcome->complete(QString());
  m_startOutcome = outcome;
  const std::optional<QString> waited = co_await outcome->wait(m_options.connectionWait);
  if (alive.expired()) co_return linkGone();
  if (m_startOutcome == outcome) m_startOutcome.reset();
  if (waited) co_return *waited;
  // Not left to connect later, to a link that has given it up.
  try {
    co_await m_helper->stopCore();
  } catch (...) {
  }
  if (alive.expired()) co_return linkGone();
  co_return QStringLiteral("The engine did not connect within %1 s")
      .arg(double(m_options.connectionWait.count()) / 1000.0);
}

void CoreService::stopProcess() {
  QProcess* process = m_process;
  m_process = nullptr;
  if (!process) return;
  process->disconnect(this);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  // Detached from the link so that the link's own end never destroys a process still exiting.
  process->setParent(nullptr);
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->kill();
}

QCoro::Task<bool> CoreService::shutdown() {
  // A start still waiting for its engine ends now, so the shutdown is not held up by it.
  if (m_startOutcome) {
    m_startCancelled = true;
    m_startOutcome->complete(QStringLiteral("The engine start was cancelled by a shutdown"));
  }
  const std::weak_ptr<const void> alive = lifetime();
  const bool acquired = co_await acquireLifecycle();
  if (!acquired) co_return true;  // the link's end stopped the engine
  try {
    co_await shutdownLocked();
  } catch (...) {
  }
  if (alive.expired()) co_return true;
  releaseLifecycle();
  co_return true;
}

QCoro::Task<void> CoreService::shutdownLocked() {
  if (m_current) {
    EngineConnection* old = m_current;
    m_current = nullptr;
    m_connected = OneShot<std::uint64_t>::create();
    old->close();
  }
  m_outbox.clear();
  // Every waiting caller gets its default at once.
  std::vector<std::string> ids;
  ids.reserve(m_pending.size());
  for (const auto& [id, pending] : m_pending) ids.push_back(id);
  for (const auto& id : ids) completePending(id, std::nullopt);
  if (m_helper) {
    const std::weak_ptr<const void> alive = lifetime();
    try {
      co_await m_helper->stopCore();
    } catch (...) {
    }
    if (alive.expired()) co_return;
  }
  stopProcess();
}

QCoro::Task<bool> CoreService::destroy() {
  const std::weak_ptr<const void> alive = lifetime();
  co_await shutdown();
  if (alive.expired()) co_return true;
  if (m_server) m_server->close();
  co_return true;
}

}  // namespace velmora::core
