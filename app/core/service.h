#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/one_shot.h"
#include "core/event.h"
#include "core/helper_link.h"
#include "core/interface.h"
#include "core/protocol.h"
#include "platform/peer_check.h"

class QTcpServer;
class QTcpSocket;

namespace velmora::core {

class EngineConnection;

struct CoreServiceOptions {
  std::chrono::milliseconds connectionWait{std::chrono::seconds(10)};  // per call, for a connection
  // The reply limit of the first calls after a start (initClash, getIsInit): an engine that
  // connects and then says nothing is found out quickly. Apart from the connection wait, so a
  // slow start on a busy machine is waited for while a silent engine is not.
  std::chrono::milliseconds startupReplyLimit{std::chrono::seconds(10)};
  std::chrono::milliseconds replyLimit{std::chrono::seconds(180)};    // default reply limit
  std::chrono::milliseconds delayTestLimit{std::chrono::seconds(6)};  // asyncTestDelay
  std::chrono::milliseconds pollLimit{std::chrono::seconds(5)};       // the traffic polls
  int silentPollLimit = 3;  // polls in a row without an answer after which the engine counts as stopped
  QString corePath;         // the engine executable
  qsizetype maxLineLength = 64 * 1024 * 1024;  // longer lines are dropped
  std::chrono::microseconds readSlice{4000};   // reading per event-loop turn
  // Quiet time after which reading gives back the buffers a large reply or burst has grown.
  std::chrono::milliseconds idleRelease{std::chrono::seconds(2)};
};

// A received reply as the waiting caller sees it.
struct EngineReply {
  ActionMethod method = ActionMethod::message;
  ojson data;
  bool error = false;    // "code" -1
  ReplyRecords records;  // bulk data read on the reader thread (see IncomingLine)
};

// The link to the engine: the loopback listening socket (bound once per process), the engine
// process, the current connection and the table of pending replies.
class CoreService : public QObject, public CoreHandlerInterface {
  Q_OBJECT
 public:
  using PeerFilter = std::function<platform::PeerCheck(QTcpSocket* socket)>;

  // Binds the listening socket at once (three attempts). `helper` may be null: the engine is
  // then always started as a child. Events go to `events` (the process-wide manager by default).
  explicit CoreService(CoreServiceOptions options = {}, CoreHelperLink* helper = nullptr,
                       CoreEventManager* events = nullptr, QObject* parent = nullptr);
  ~CoreService() override;

  const CoreServiceOptions& options() const { return m_options; }
  void setOptions(const CoreServiceOptions& options) { m_options = options; }
  void setHelper(CoreHelperLink* helper) { m_helper = helper; }
  // Replaces the check of who may connect (the platform's engine check by default).
  void setPeerFilter(PeerFilter filter) { m_peerFilter = std::move(filter); }

  bool isListening() const;
  quint16 port() const;
  // True while an engine connection is attached.
  bool isCompleted() const { return m_current != nullptr; }
  std::uint64_t latestConnection() const { return m_serial; }
  bool hasChildProcess() const { return m_process != nullptr; }

  // Starts the engine and waits up to the connection wait for it to connect. Gives the empty
  // text, or an error text when the engine file is missing, cannot run, exits before it
  // connects or does not connect in time. Start and shutdown run one at a time; a start asked
  // for while another is under way shares that start's outcome.
  QCoro::Task<QString> preload();
  QCoro::Task<QString> start();

  // Sends one request and waits for its reply: nullopt on time-out (default limit when none is
  // given) or shutdown. Does not wait for a connection (see guardedInvoke).
  QCoro::Task<std::optional<EngineReply>> invoke(
      ActionMethod method, ojson data = nullptr,
      std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // As invoke, but first waits up to the connection wait for an engine connection; without one
  // it logs "Invoke pre <method> timeout <error>", sends nothing and gives nullopt. After a
  // failed start (giveUpStart) it does not wait: no engine is coming.
  QCoro::Task<std::optional<EngineReply>> guardedInvoke(
      ActionMethod method, ojson data, std::optional<std::chrono::milliseconds> limit) override;
  std::chrono::milliseconds delayTestLimit() const override { return m_options.delayTestLimit; }
  std::chrono::milliseconds connectionWait() const override { return m_options.connectionWait; }
  std::chrono::milliseconds startupReplyLimit() const override { return m_options.startupReplyLimit; }
  std::chrono::milliseconds pollLimit() const override { return m_options.pollLimit; }
  // Polls that go unanswered several times in a row mean an engine that hangs with its socket
  // open: its connection is closed, so the application sees it as stopped. Polls that go
  // unanswered while the engine works on a profile do not count: a large one keeps its only
  // thread busy for long on a loaded machine, and that request's own limit tells a hang.
  void notePoll(bool answered) override;
  // Writes one request line on the current connection, or on the next one when none is attached.
  void sendMessage(const QByteArray& line);

  // Requests made while a batch lives leave in one write when the last one ends, so the link's
  // reader and the engine wake once for them instead of once each. Batches nest.
  class WriteBatch {
   public:
    explicit WriteBatch(CoreService& service) : service_(service) { ++service_.m_batchDepth; }
    ~WriteBatch() { service_.endBatch(); }
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

   private:
    CoreService& service_;
  };
  WriteBatch batchWrites() { return WriteBatch(*this); }

  // Gives up the engine of the last start (it failed, or failed its first exchange): calls
  // waiting for a connection end now and later ones do not wait, until the next start. The end
  // of its connection is then reported as superseded (no crash to tell: the start was).
  void giveUpStart();

  // Drops the connection, completes every pending reply with none, asks the helper to stop the
  // engine and ends a child engine.
  QCoro::Task<bool> shutdown();
  // shutdown, then closes the listening socket for good.
  QCoro::Task<bool> destroy();

  std::size_t pendingCount() const { return m_pending.size(); }
  // Whether a timer runs for the reply limits (none once every call is answered).
  bool timesReplies() const { return m_deadlineTimer != 0; }

 signals:
  // A new engine connection became the current one.
  void connectionAttached(std::uint64_t serial);
  // A connection's stream ended (after all its lines were handled).
  void connectionEnded(std::uint64_t serial);

 private:
  void endBatch();

  struct Pending {
    // A reply travels by pointer: the slot hands its value to the waiter by copy, and a reply
    // can hold thousands of records.
    std::shared_ptr<OneShot<std::shared_ptr<EngineReply>>> slot;
    std::multimap<Scheduler::Duration, std::string>::iterator deadline;
    // A request whose work grows with the profile (reading, checking or loading one): until it
    // is answered, an engine that answers nothing is busy, not hanging.
    bool loading = false;
  };

  void bind();
  // False when the link was destroyed while this waited for the start or shutdown under way.
  QCoro::Task<bool> acquireLifecycle();
  void releaseLifecycle();
  QCoro::Task<QString> startLocked();
  QCoro::Task<void> shutdownLocked();
  // Waits up to the connection wait for the engine the helper started to connect.
  QCoro::Task<QString> waitForHelperEngine();
  void onNewConnection();
  void attach(QTcpSocket* socket);
  void handleLine(std::variant<IncomingLine, LineError>&& line, const QByteArray& sample);
  void handleResult(IncomingLine&& result);
  void completePending(const std::string& id, std::optional<EngineReply> value);
  void armDeadlineTimer();
  void expireDeadlines();
  void stopProcess();

  CoreServiceOptions m_options;
  CoreHelperLink* m_helper = nullptr;
  CoreEventManager* m_events = nullptr;
  PeerFilter m_peerFilter;
  QTcpServer* m_server = nullptr;
  QThread m_readerThread;           // reads and decodes every connection's lines
  QObject* m_readerSide = nullptr;  // lives on the reader thread: frees what it made
  EngineConnection* m_current = nullptr;
  // Completes with the connection's serial when an engine connects, or with 0 when the start
  // under way fails: no connection is coming then.
  std::shared_ptr<OneShot<std::uint64_t>> m_connected;
  bool m_startFailed = false;     // the last start was given up and no other has begun since
  bool m_startCancelled = false;  // a shutdown ended the start under way
  std::uint64_t m_serial = 0;
  std::uint64_t m_abandonedSerial = 0;  // the connections up to it belong to given-up starts
  QByteArray m_outbox;                  // lines written while no connection was attached
  QByteArray m_batched;                 // lines written while a batch lives
  int m_batchDepth = 0;
  QPointer<QProcess> m_process;
  std::shared_ptr<OneShot<QString>> m_startOutcome;  // the start waiting for its engine
  std::shared_ptr<OneShot<QString>> m_startShared;   // the outcome of the start under way
  std::shared_ptr<OneShot<bool>> m_lifecycleBusy;    // set while a start or shutdown runs
  std::unordered_map<std::string, Pending> m_pending;
  std::multimap<Scheduler::Duration, std::string> m_deadlines;
  Scheduler::TimerId m_deadlineTimer = 0;
  std::optional<Scheduler::Duration> m_deadlineArmedFor;
  int m_silentPolls = 0;
};

}  // namespace velmora::core
