#include "core/engine_connection.h"

#include "base/memory.h"
#include "base/scheduler.h"
#include "core/line_decoder.h"
#include "core/line_splitter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace velmora::core {
namespace {

const QEvent::Type kLinesReady = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lines waiting for the UI thread beyond which the reader stops reading: the rest of a burst
// stays in the kernel (slowing the engine) until the UI thread has caught up. Events handed
// out but not yet delivered count as waiting.
constexpr std::size_t kHighWater = 64 * 1024;
// Room a new run of events starts with.
constexpr std::size_t kRunStart = 1024;
constexpr qint64 kPiece = 256 * 1024;
constexpr int kSampleBytes = 200;
// Lines from this size on are not expected again soon: the buffers they grow go at once.
constexpr std::size_t kOneOffBytes = 8 * 1024 * 1024;

}  // namespace

struct EngineConnection::Shared {
  std::mutex mutex;
  std::vector<Item> items;
  std::size_t lines = 0;                 // lines in `items`, each event of a run counted
  EngineConnection* receiver = nullptr;  // cleared when the UI side goes
  bool notified = false;
  bool paused = false;
  std::uint64_t largeReads = 0;  // reads that needed grown buffers: a long line or many lines
  bool grown = false;            // the reading side holds grown buffers
  BufferCapacity held;           // what the reading side holds
  // Bytes handed to the reader thread for writing that the kernel has not taken yet: while
  // there are any, later writes queue behind them.
  qint64 queuedWrites = 0;

  // Appends a batch; the caller holds the mutex. `large`: the read that made the batch needed
  // grown buffers.
  void append(std::vector<Item>& batch, std::size_t batchLines, bool large) {
    lines += batchLines;
    if (!batch.empty()) {
      if (items.empty())
        items.swap(batch);
      else
        std::move(batch.begin(), batch.end(), std::back_inserter(items));
      batch.clear();
    }
    if (large || lines > kKeepItems) ++largeReads;
  }
};

// The reading end, on the reader thread: owns the socket, splits and decodes.
class ConnectionReader : public QObject {
 public:
  ConnectionReader(QTcpSocket* socket, qsizetype maxLine, std::shared_ptr<EngineConnection::Shared> shared,
                   std::shared_ptr<std::atomic<bool>> open)
      : m_socket(socket), m_splitter(maxLine), m_shared(std::move(shared)), m_open(std::move(open)) {}

  // Runs on the reader thread once the socket has moved there.
  void start() {
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Bounded: while reading is paused, a burst stays in the kernel instead of piling up here.
    m_socket->setReadBufferSize(1024 * 1024);
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionReader::readMore);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
      std::lock_guard lock(m_shared->mutex);
      m_shared->queuedWrites = std::max<qint64>(0, m_shared->queuedWrites - n);
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
      if (m_socket->state() == QAbstractSocket::UnconnectedState) finish();
    });
    if (m_socket->state() != QAbstractSocket::ConnectedState)
      finish();
    else
      readMore();
  }

  void write(const QByteArray& bytes) {
    if (!m_finished) m_socket->write(bytes);
  }

  void abort() {
    if (m_finished) return;
    m_socket->abort();  // no lingering: the engine sees the end at once
    finish(/*readRest=*/false);
  }

  // Reads and decodes what has arrived, until the lines waiting for the UI side reach the
  // high-water mark; the UI side calls this again once it has taken them.
  void readMore() {
    if (m_finished) return;
    for (;;) {
      {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->lines >= kHighWater) {
          m_shared->paused = true;
          return;
        }
      }
      const qint64 n = std::min(m_socket->bytesAvailable(), kPiece);
      if (n <= 0) return;
      // Through one buffer kept for the link: a fresh piece each time would be memory the
      // system maps in and out again on every read.
      if (m_piece.size() < kPiece) m_piece.resize(kPiece);
      const qint64 got = m_socket->read(m_piece.data(), n);
      if (got <= 0) return;
      const qsizetype held = m_splitter.capacity();
      m_splitter.feed(QByteArrayView(m_piece.constData(), got));
      if (m_splitter.capacity() > held && std::size_t(m_splitter.capacity()) > EngineConnection::kKeepBytes)
        m_grewPastKept = true;
      takeLines();
    }
  }

  // Gives back the buffers a large read left, unless another one has come since `stamp`.
  void release(std::uint64_t stamp) {
    {
      std::lock_guard lock(m_shared->mutex);
      if (m_shared->largeReads != stamp) return;  // its lines re-arm the release once handed out
      if (m_shared->items.empty() && m_shared->items.capacity() > EngineConnection::kKeepItems)
        std::vector<EngineConnection::Item>().swap(m_shared->items);
    }
    if (m_batch.capacity() > EngineConnection::kKeepItems)
      std::vector<EngineConnection::Item>().swap(m_batch);
    m_piece = QByteArray();
    m_splitter.release(EngineConnection::kKeepBytes);
    m_decoder.release(EngineConnection::kKeepBytes);
    {
      const LineDecoder::Capacity decoder = m_decoder.capacity();
      std::lock_guard lock(m_shared->mutex);
      record(decoder);
    }
    // Freed blocks stay with the C library otherwise; this thread is idle, so it may wait.
    releaseFreedMemory();
  }

 private:
  void takeLines() {
    qsizetype longest = 0;
    bool oneOff = false;
    while (auto line = m_splitter.nextView()) {
      const qsizetype size = line->size();
      longest = std::max(longest, size);
      ++m_batchLines;
      bool textGone = false;
      // The buffer grew to hold a long line step by step, each step freeing the one before in
      // this thread's heap. Left there, they would be held beside the line's text and the tree
      // read from it (which takes their place only as far as it fits in them): they go back first.
      if (std::size_t(size) > EngineConnection::kKeepBytes && std::exchange(m_grewPastKept, false))
        releaseFreedMemory();
      auto decoded = std::size_t(size) > EngineConnection::kKeepBytes
                         ? decodeLarge(*line, textGone)
                         : m_decoder.decode(*line, LineSplitter::kReadAhead);
      // A profile's whole configuration comes once per apply, and while it is merged and
      // written out nothing needs the buffers its reading grew; a large proxy table comes once
      // per apply too (and the groups are made from it next), and a line of several times the
      // kept size is as rare. Their buffers go at once instead of when the link has been idle,
      // which would add them to the peak of the work that follows.
      if (const auto* in = std::get_if<IncomingLine>(&decoded);
          std::size_t(size) > kOneOffBytes || textGone ||
          (in && in->method == ActionMethod::getConfig && std::size_t(size) > EngineConnection::kKeepBytes))
        oneOff = true;
      if (auto* in = std::get_if<IncomingLine>(&decoded); in && in->eventType && in->id && in->id->empty()) {
        if (m_batch.empty() || m_batch.back().kind != EngineConnection::Item::Kind::events) {
          EngineConnection::Item run;
          run.kind = EngineConnection::Item::Kind::events;
          run.events.reserve(kRunStart);
          m_batch.push_back(std::move(run));
        }
        CoreEvent& event = m_batch.back().events.emplace_back();
        event.type = *in->eventType;
        event.record = std::move(in->event);
        continue;
      }
      EngineConnection::Item item;
      item.line = std::move(decoded);
      if (std::holds_alternative<LineError>(item.line) && !textGone)
        item.sample = line->first(std::min<qsizetype>(size, kSampleBytes)).toByteArray();
      m_batch.push_back(std::move(item));
    }
    if (m_splitter.oversizedLines() != m_reportedOversized) {
      EngineConnection::Item item;
      item.kind = EngineConnection::Item::Kind::oversized;
      item.oversized = m_splitter.oversizedLines() - m_reportedOversized;
      m_reportedOversized = m_splitter.oversizedLines();
      m_batch.push_back(std::move(item));
    }
    if (oneOff) {
      m_splitter.release(EngineConnection::kKeepBytes);
      m_decoder.release(EngineConnection::kKeepBytes);
      releaseFreedMemory();
      longest = 0;
    }
    const qsizetype need = std::max(longest, m_splitter.pendingBytes());
    handOver(std::size_t(need) > EngineConnection::kKeepBytes || m_batchLines > EngineConnection::kKeepItems);
    if (m_batch.capacity() == 0) m_batch.reserve(256);  // the next batch grows without moves
  }

  // A line past the kept size: a large proxy table's text goes as soon as the parser holds
  // its document, before the records are made from it (it would add its size to the peak of
  // the apply). `textGone` tells whether it went; the view is then void.
  std::variant<IncomingLine, LineError> decodeLarge(QByteArrayView line, bool& textGone) {
    const std::function<void()> letTextGo = [this, &textGone] {
      m_splitter.release(EngineConnection::kKeepBytes);
      textGone = true;
    };
    return m_decoder.decode(line, LineSplitter::kReadAhead, letTextGo);
  }

  // Hands the batch over together with what this side holds after it, under one lock: the UI
  // side, once it has handed the lines out, must see the buffers they grew, or it would not
  // arm their release. `large`: as for Shared::append.
  void handOver(bool large) {
    const LineDecoder::Capacity decoder = m_decoder.capacity();
    std::lock_guard lock(m_shared->mutex);
    m_shared->append(m_batch, std::exchange(m_batchLines, 0), large);
    record(decoder);
  }

  // Records what this side holds and wakes the UI side once per batch it has not yet taken;
  // the caller holds the mutex.
  void record(const LineDecoder::Capacity& decoder) {
    const auto keep = EngineConnection::kKeepBytes;
    auto& held = m_shared->held;
    held.lines = std::size_t(m_splitter.capacity());
    held.pendingLine = std::size_t(m_splitter.pendingBytes());
    held.text = decoder.text;
    held.parsers = decoder.parsers;
    held.batchItems = m_batch.capacity() + m_shared->items.capacity();
    m_shared->grown = held.lines > keep || held.text > keep || held.parsers > keep ||
                      m_batch.capacity() > EngineConnection::kKeepItems ||
                      m_shared->items.capacity() > EngineConnection::kKeepItems;
    if (!m_shared->items.empty() && !m_shared->notified && m_shared->receiver) {
      m_shared->notified = true;
      QCoreApplication::postEvent(m_shared->receiver, new QEvent(kLinesReady));
    }
  }

  void finish(bool readRest = true) {
    if (m_finished) return;
    m_finished = true;
    m_open->store(false);
    if (readRest) {
      // What the socket still holds counts, and so does a last line without terminator.
      for (qint64 n; (n = m_socket->bytesAvailable()) > 0;) m_splitter.feed(m_socket->read(n));
      m_splitter.finish();
    }
    takeLines();
    EngineConnection::Item end;
    end.kind = EngineConnection::Item::Kind::end;
    m_batch.push_back(std::move(end));
    handOver(false);
  }

  QTcpSocket* m_socket;
  LineSplitter m_splitter;
  LineDecoder m_decoder;
  std::shared_ptr<EngineConnection::Shared> m_shared;
  std::shared_ptr<std::atomic<bool>> m_open;
  std::vector<EngineConnection::Item> m_batch;
  QByteArray m_piece;            // what one read takes from the socket
  std::size_t m_batchLines = 0;  // lines in m_batch, each event of a run counted
  qsizetype m_reportedOversized = 0;
  bool m_grewPastKept = false;  // the line buffer grew past the kept size since the last long line
  bool m_finished = false;
};

EngineConnection::EngineConnection(QTcpSocket* socket, std::uint64_t serial, qsizetype maxLine,
                                   std::chrono::microseconds budget, std::chrono::milliseconds idleRelease,
                                   QThread* readerThread, QObject* parent)
    : QObject(parent),
      m_serial(serial),
      m_shared(std::make_shared<Shared>()),
      m_open(std::make_shared<std::atomic<bool>>(socket->state() == QAbstractSocket::ConnectedState)),
      m_budget(budget),
      m_idleRelease(idleRelease) {
  m_shared->receiver = this;
#ifdef Q_OS_UNIX
  // Writes go straight into the socket from this thread while the kernel takes them whole,
  // without a turn of the reader thread (which would wake for every request).
  if (m_open->load()) m_writeFd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
#endif
  m_pumpTimer.setSingleShot(true);
  m_pumpTimer.setInterval(0);
  connect(&m_pumpTimer, &QTimer::timeout, this, &EngineConnection::pump);
  socket->setParent(nullptr);
  m_reader = new ConnectionReader(socket, maxLine, m_shared, m_open);
  socket->moveToThread(readerThread);
  m_reader->moveToThread(readerThread);
  QMetaObject::invokeMethod(
      m_reader, [r = m_reader] { r->start(); }, Qt::QueuedConnection);
}

EngineConnection::~EngineConnection() {
  closeWriteEnd();
  if (m_releaseTimer) Scheduler::instance().cancel(m_releaseTimer);
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
  }
  // Deleted on its own thread, which also closes the socket.
  m_reader->deleteLater();
}

bool EngineConnection::write(const QByteArray& bytes) {
  if (!isOpen()) return false;
  qsizetype sent = 0;
#ifdef Q_OS_UNIX
  if (m_writeFd >= 0) {
    std::lock_guard lock(m_shared->mutex);
    while (m_shared->queuedWrites == 0 && sent < bytes.size()) {
      const ssize_t n = ::send(m_writeFd, bytes.constData() + sent, std::size_t(bytes.size() - sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0)
        sent += n;
      else if (n < 0 && errno == EINTR)
        continue;
      else
        break;  // full, or failing: the reader writes the rest (and sees the end)
    }
    if (sent == bytes.size()) return true;
    m_shared->queuedWrites += bytes.size() - sent;
  }
#endif
  QMetaObject::invokeMethod(
      m_reader, [r = m_reader, rest = sent > 0 ? bytes.sliced(sent) : bytes] { r->write(rest); },
      Qt::QueuedConnection);
  return true;
}

void EngineConnection::closeWriteEnd() {
#ifdef Q_OS_UNIX
  // The duplicate would keep the connection open after the reader has closed the socket.
  if (m_writeFd >= 0) ::close(std::exchange(m_writeFd, -1));
#endif
}

void EngineConnection::close() {
  if (m_closed) return;
  m_closed = true;
  m_open->store(false);
  closeWriteEnd();
  QMetaObject::invokeMethod(
      m_reader, [r = m_reader] { r->abort(); }, Qt::QueuedConnection);
}

bool EngineConnection::event(QEvent* e) {
  if (e->type() != kLinesReady) return QObject::event(e);
  // A slice already waiting for the next pass keeps its turn; the lines wait with it.
  if (!m_pumpTimer.isActive()) pump();
  return true;
}

EngineConnection::BufferCapacity EngineConnection::bufferCapacity() const {
  BufferCapacity held;
  {
    std::lock_guard lock(m_shared->mutex);
    held = m_shared->held;
  }
  held.batchItems += m_items.capacity();
  return held;
}

void EngineConnection::take() {
  // Only what the UI side has handed out makes room: the reader resumes once this side has
  // run dry, so at most two batches' worth of a burst is ever held in memory.
  if (!m_items.empty()) return;
  bool resume = false;
  {
    std::lock_guard lock(m_shared->mutex);
    m_items.swap(m_shared->items);
    m_shared->lines = 0;
    m_shared->notified = false;
    resume = std::exchange(m_shared->paused, false);
    if (m_items.empty()) {
      m_grown = m_shared->grown;
      m_largeReads = m_shared->largeReads;
    }
  }
  m_next = 0;
  if (resume)
    QMetaObject::invokeMethod(
        m_reader, [r = m_reader] { r->readMore(); }, Qt::QueuedConnection);
}

void EngineConnection::pump() {
  QElapsedTimer clock;
  clock.start();
  const qint64 budgetNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_budget).count();
  int sinceCheck = 0;
  QPointer<EngineConnection> self(this);
  for (;;) {
    if (m_next == m_items.size()) {
      m_items.clear();
      take();
      if (m_items.empty()) {
        armRelease();  // everything is handed out
        return;
      }
    }
    // Events wait while those handed out before are still being delivered.
    if (m_items[m_next].kind == Item::Kind::events && eventBacklog && eventBacklog() >= kHighWater) break;
    Item item = std::move(m_items[m_next++]);
    switch (item.kind) {
      case Item::Kind::line:
        if (onLine) onLine(std::move(item.line), item.sample);
        break;
      case Item::Kind::events:
        if (onEvents) onEvents(std::move(item.events));
        break;
      case Item::Kind::oversized:
        if (onOversized) onOversized(item.oversized);
        break;
      case Item::Kind::end:
        if (!m_endReported) {
          m_endReported = true;
          if (onEnded) onEnded();
        }
        break;
    }
    if (!self) return;  // a handler ended the link
    if (++sinceCheck >= 4) {
      sinceCheck = 0;
      if (clock.nsecsElapsed() >= budgetNs) break;
    }
  }
  // The rest on the next pass: a posted event would be handled in the same pass as the one
  // that posted it, starving timers while a burst drains; a zero timer waits for the next one.
  if (!m_pumpTimer.isActive()) m_pumpTimer.start();
}

void EngineConnection::armRelease() {
  if (m_releaseTimer || m_closed) return;
  if (!m_grown && m_items.capacity() <= kKeepItems) return;
  m_releaseStamp = m_largeReads;
  QPointer<EngineConnection> self(this);
  m_releaseTimer = Scheduler::instance().start(m_idleRelease, [self] {
    if (self) self->releaseIfIdle();
  });
}

void EngineConnection::releaseIfIdle() {
  m_releaseTimer = 0;
  if (m_closed) return;
  std::uint64_t largeReads = 0;
  {
    std::lock_guard lock(m_shared->mutex);
    largeReads = m_shared->largeReads;
  }
  if (largeReads != m_releaseStamp) {
    // More came that needed the grown buffers: wait for the link to be quiet again.
    m_largeReads = largeReads;
    armRelease();
    return;
  }
  if (m_next == m_items.size() && m_items.capacity() > kKeepItems) std::vector<Item>().swap(m_items);
  QMetaObject::invokeMethod(
      m_reader, [r = m_reader, stamp = m_releaseStamp] { r->release(stamp); }, Qt::QueuedConnection);
}

}  // namespace velmora::core
