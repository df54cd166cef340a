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
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
// Read per turn of the reader thread's event loop: between turns it frees the events the UI
// side has delivered, whose memory the next ones then take again while it is still warm.
constexpr qint64 kReadPerTurn = 1024 * 1024;
constexpr int kSampleBytes = 200;
// Lines from this size on are not expected again soon: the buffers they grow go at once.
constexpr std::size_t kOneOffBytes = 8 * 1024 * 1024;
// While the link is quiet the UI side reads what arrives itself, when it is whole lines of at
// most this many bytes in all: a reply to a poll then wakes one thread instead of two.
constexpr qsizetype kDirectBytes = 16 * 1024;

// Adds a decoded line to a batch; a pushed event joins the run of events before it. `line`
// is the line's text, for the log when it could not be read (empty when it is gone).
void addDecoded(std::vector<EngineConnection::Item>& batch, std::variant<IncomingLine, LineError>&& decoded,
                QByteArrayView line) {
  if (auto* in = std::get_if<IncomingLine>(&decoded); in && in->eventType && in->id && in->id->empty()) {
    if (batch.empty() || batch.back().kind != EngineConnection::Item::Kind::events) {
      EngineConnection::Item run;
      run.kind = EngineConnection::Item::Kind::events;
      run.events.reserve(kRunStart);
      batch.push_back(std::move(run));
    }
    CoreEvent& event = batch.back().events.emplace_back();
    event.type = *in->eventType;
    event.record = std::move(in->event);
    return;
  }
  EngineConnection::Item item;
  item.line = std::move(decoded);
  if (std::holds_alternative<LineError>(item.line) && !line.isEmpty())
    item.sample = line.first(std::min<qsizetype>(line.size(), kSampleBytes)).toByteArray();
  batch.push_back(std::move(item));
}

}  // namespace

#ifdef Q_OS_UNIX
// recv without waiting, tried again when a signal interrupted it.
ssize_t receive(int fd, char* data, qsizetype size, int flags = 0) {
  ssize_t n = -1;
  do n = ::recv(fd, data, std::size_t(size), flags | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  return n;
}

// Writes as much of `bytes` as the kernel takes without waiting; errno tells why the rest
// was not taken.
qsizetype sendWhatFits(int fd, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n =
        ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
      sent += n;
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  return sent;
}

// The connection's descriptor, shared by the two sides (the UI side writes through it and,
// while the link is quiet, reads): closed once both are done with it.
struct EngineConnection::Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};
#endif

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

// The reading end, on the reader thread: owns the socket, splits and decodes. While the link
// is quiet it hands reading over to the UI side (an Item of kind `direct`), which hands it
// back with resumeReading() once more arrives than it reads itself.
class ConnectionReader : public QObject {
 public:
#ifdef Q_OS_UNIX
  ConnectionReader(std::shared_ptr<EngineConnection::Descriptor> fd, QByteArray early, qsizetype maxLine,
                   std::shared_ptr<EngineConnection::Shared> shared, std::shared_ptr<std::atomic<bool>> open)
      : m_fd(std::move(fd)),
        m_early(std::move(early)),
        m_splitter(maxLine),
        m_shared(std::move(shared)),
        m_open(std::move(open)) {}
  ~ConnectionReader() override {
    // Before the descriptor can close.
    delete m_readable;
    delete m_writable;
  }
#else
  ConnectionReader(QTcpSocket* socket, qsizetype maxLine, std::shared_ptr<EngineConnection::Shared> shared,
                   std::shared_ptr<std::atomic<bool>> open)
      : m_socket(socket), m_splitter(maxLine), m_shared(std::move(shared)), m_open(std::move(open)) {}
#endif

  // Runs on the reader thread once this object has moved there.
  void start() {
#ifdef Q_OS_UNIX
    if (!m_open->load() || !m_fd || m_fd->fd < 0) {
      finish();
      return;
    }
    const int one = 1;
    ::setsockopt(m_fd->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_readable = new QSocketNotifier(qintptr(m_fd->fd), QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, [this] { readMore(); });
    m_writable = new QSocketNotifier(qintptr(m_fd->fd), QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, [this] { flush(); });
    resumeReading(std::exchange(m_early, QByteArray()));
#else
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
#endif
  }

  void write(const QByteArray& bytes) {
    if (m_finished) return;
#ifdef Q_OS_UNIX
    m_outbox.append(bytes);
    flush();
#else
    m_socket->write(bytes);
#endif
  }

  void abort() {
    if (m_finished) return;
#ifdef Q_OS_UNIX
    ::shutdown(m_fd->fd, SHUT_RDWR);  // the engine sees the end at once
#else
    m_socket->abort();  // no lingering: the engine sees the end at once
#endif
    finish(/*readRest=*/false);
  }

  // Takes reading back from the UI side; `early` are bytes it read and did not hand out.
  void resumeReading(QByteArray early) {
    if (m_finished) return;
    m_reading = true;
    if (!early.isEmpty()) {
      m_splitter.feed(early);
      takeLines();
    }
    readMore();
  }

  // Reads and decodes what has arrived, until the lines waiting for the UI side reach the
  // high-water mark; the UI side calls this again once it has taken them.
  void readMore() {
    if (m_finished || !m_reading) return;
#ifdef Q_OS_UNIX
    m_readable->setEnabled(true);
#endif
    bool unsent = false;  // lines taken since the last hand-over
    qint64 taken = 0;     // bytes this call read
    for (;;) {
      {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->lines >= kHighWater) {
          m_shared->paused = true;
#ifdef Q_OS_UNIX
          m_readable->setEnabled(false);  // the rest waits in the kernel
#endif
          break;
        }
      }
      // Through one buffer kept for the link: a fresh piece each time would be memory the
      // system maps in and out again on every read.
      if (m_piece.size() < kPiece) m_piece.resize(kPiece);
#ifdef Q_OS_UNIX
      if (taken >= kReadPerTurn) break;  // the socket wakes this thread again at once
      const ssize_t got = receive(m_fd->fd, m_piece.data(), kPiece);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Drained at a line's start after no more than the UI side would have read itself
        // (not in the middle of a burst): what comes next is read there.
        if (m_splitter.atLineStart() && taken <= kDirectBytes) {
          m_reading = false;
          m_readable->setEnabled(false);
          EngineConnection::Item direct;
          direct.kind = EngineConnection::Item::Kind::direct;
          m_batch.push_back(std::move(direct));
        }
        break;
      }
      if (got <= 0) {  // the engine closed the connection, or it failed
        finish();
        return;
      }
#else
      const qint64 n = std::min(m_socket->bytesAvailable(), kPiece);
      if (n <= 0) break;
      const qint64 got = m_socket->read(m_piece.data(), n);
      if (got <= 0) break;
#endif
      // More came: the lines before it go over, so the UI side works on a burst while the rest
      // is read. The last piece goes over with what follows it.
      if (std::exchange(unsent, false)) handOver();
      taken += got;
      const qsizetype held = m_splitter.capacity();
      m_splitter.feed(QByteArrayView(m_piece.constData(), got));
      if (m_splitter.capacity() > held && std::size_t(m_splitter.capacity()) > EngineConnection::kKeepBytes)
        m_grewPastKept = true;
      takeLines();
      unsent = true;
    }
    if (unsent || !m_batch.empty()) handOver();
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
#ifdef Q_OS_UNIX
  // Writes what the UI side could not write at once, as the kernel takes it.
  void flush() {
    const qsizetype sent = sendWhatFits(m_fd->fd, m_outbox);
    const bool failed = sent < m_outbox.size() && errno != EAGAIN && errno != EWOULDBLOCK;
    m_outbox.remove(0, sent);
    if (failed) m_outbox.clear();
    {
      std::lock_guard lock(m_shared->mutex);
      // Cleared with the queue: the UI side writes straight again (and learns of the end).
      m_shared->queuedWrites = m_outbox.isEmpty() ? 0 : std::max<qint64>(0, m_shared->queuedWrites - sent);
    }
    m_writable->setEnabled(!m_outbox.isEmpty());
    if (failed) finish();
  }
#endif

  // Splits and decodes the lines read so far into the batch; readMore hands it over.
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
      addDecoded(m_batch, std::move(decoded), textGone ? QByteArrayView() : *line);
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
    m_batchLarge = m_batchLarge || std::size_t(need) > EngineConnection::kKeepBytes ||
                   m_batchLines > EngineConnection::kKeepItems;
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
  // arm their release.
  void handOver() {
    const LineDecoder::Capacity decoder = m_decoder.capacity();
    {
      std::lock_guard lock(m_shared->mutex);
      m_shared->append(m_batch, std::exchange(m_batchLines, 0), std::exchange(m_batchLarge, false));
      record(decoder);
    }
    if (m_batch.capacity() == 0) m_batch.reserve(256);  // the next batch grows without moves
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
#ifdef Q_OS_UNIX
    if (m_readable) m_readable->setEnabled(false);
    if (m_writable) m_writable->setEnabled(false);
    // What the socket still holds counts, unless the UI side is reading: it hands out nothing
    // after the end.
    if (readRest && m_reading && m_fd && m_fd->fd >= 0) {
      if (m_piece.size() < kPiece) m_piece.resize(kPiece);
      for (ssize_t got; (got = receive(m_fd->fd, m_piece.data(), kPiece)) > 0;)
        m_splitter.feed(QByteArrayView(m_piece.constData(), got));
    }
    if (m_fd && m_fd->fd >= 0) ::shutdown(m_fd->fd, SHUT_RDWR);
    m_outbox.clear();
#else
    if (readRest) {
      // What the socket still holds counts.
      for (qint64 n; (n = m_socket->bytesAvailable()) > 0;) m_splitter.feed(m_socket->read(n));
    }
#endif
    // So does a last line without terminator.
    if (readRest) m_splitter.finish();
    takeLines();
    EngineConnection::Item end;
    end.kind = EngineConnection::Item::Kind::end;
    m_batch.push_back(std::move(end));
    handOver();
  }

#ifdef Q_OS_UNIX
  std::shared_ptr<EngineConnection::Descriptor> m_fd;
  QByteArray m_early;  // what was read before the reader started
  QSocketNotifier* m_readable = nullptr;
  QSocketNotifier* m_writable = nullptr;
  QByteArray m_outbox;  // written as the kernel takes it
#else
  QTcpSocket* m_socket;
#endif
  LineSplitter m_splitter;
  LineDecoder m_decoder;
  std::shared_ptr<EngineConnection::Shared> m_shared;
  std::shared_ptr<std::atomic<bool>> m_open;
  std::vector<EngineConnection::Item> m_batch;
  QByteArray m_piece;            // what one read takes from the socket
  std::size_t m_batchLines = 0;  // lines in m_batch, each event of a run counted
  bool m_batchLarge = false;     // reading m_batch needed grown buffers (see Shared::append)
  qsizetype m_reportedOversized = 0;
  bool m_grewPastKept = false;  // the line buffer grew past the kept size since the last long line
  bool m_reading = true;        // this side reads; false while the UI side does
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
      m_idleRelease(idleRelease),
      m_maxLine(maxLine) {
  m_shared->receiver = this;
  m_pumpTimer.setSingleShot(true);
  m_pumpTimer.setInterval(0);
  connect(&m_pumpTimer, &QTimer::timeout, this, &EngineConnection::pump);
#ifdef Q_OS_UNIX
  // The descriptor is read and written without Qt's socket, which would poll it on this
  // thread: writes go straight in from here while the kernel takes them whole, without a
  // turn of the reader thread (which would wake for every request). What the socket had
  // read already goes first.
  m_fd = std::make_shared<Descriptor>();
  if (m_open->load()) m_fd->fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  if (m_fd->fd < 0) m_open->store(false);
  QByteArray early = m_open->load() ? socket->readAll() : QByteArray();
  delete socket;
  m_reader = new ConnectionReader(m_fd, std::move(early), maxLine, m_shared, m_open);
#else
  socket->setParent(nullptr);
  m_reader = new ConnectionReader(socket, maxLine, m_shared, m_open);
  socket->moveToThread(readerThread);
#endif
  m_reader->moveToThread(readerThread);
  QMetaObject::invokeMethod(
      m_reader, [r = m_reader] { r->start(); }, Qt::QueuedConnection);
}

EngineConnection::~EngineConnection() {
  delete std::exchange(m_direct, nullptr);  // before the descriptor can close
  if (m_releaseTimer) Scheduler::instance().cancel(m_releaseTimer);
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
  }
  // Deleted on its own thread; the socket closes once neither side holds it.
  m_reader->deleteLater();
}

bool EngineConnection::write(const QByteArray& bytes) {
  if (!isOpen()) return false;
  qsizetype sent = 0;
#ifdef Q_OS_UNIX
  {
    std::lock_guard lock(m_shared->mutex);
    // What the kernel does not take (full, or failing) the reader writes, and sees the end.
    if (m_shared->queuedWrites == 0) sent = sendWhatFits(m_fd->fd, bytes);
    if (sent == bytes.size()) return true;
    m_shared->queuedWrites += bytes.size() - sent;
  }
#endif
  QMetaObject::invokeMethod(
      m_reader, [r = m_reader, rest = sent > 0 ? bytes.sliced(sent) : bytes] { r->write(rest); },
      Qt::QueuedConnection);
  return true;
}

void EngineConnection::close() {
  if (m_closed) return;
  m_closed = true;
  m_open->store(false);
  stopDirect();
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
        if (onLine && !m_endReported) onLine(std::move(item.line), item.sample);
        break;
      case Item::Kind::events:
        if (onEvents && !m_endReported) onEvents(std::move(item.events));
        break;
      case Item::Kind::oversized:
        if (onOversized && !m_endReported) onOversized(item.oversized);
        break;
      case Item::Kind::end:
        stopDirect();
        if (!m_endReported) {
          m_endReported = true;
          if (onEnded) onEnded();
        }
        break;
      case Item::Kind::direct:
        startDirect();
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

void EngineConnection::startDirect() {
#ifdef Q_OS_UNIX
  if (m_closed || m_endReported) return;
  if (!m_direct) {
    m_direct = new QSocketNotifier(qintptr(m_fd->fd), QSocketNotifier::Read, this);
    connect(m_direct, &QSocketNotifier::activated, this, &EngineConnection::readDirect);
  }
  m_direct->setEnabled(true);
#endif
}

void EngineConnection::stopDirect() {
  if (m_direct) m_direct->setEnabled(false);
}

void EngineConnection::readDirect() {
#ifdef Q_OS_UNIX
  if (m_closed || m_endReported) {
    stopDirect();
    return;
  }
  // Taken here only when it is all whole lines, few enough to be read at once and handed out
  // at their turn; the reader holds anything larger (a burst, a long line) back as it should.
  const qsizetype limit = std::min(kDirectBytes, m_maxLine);
  const bool waiting = m_next < m_items.size();
  ssize_t peeked = -1;
  if (!waiting) {
    if (m_directBytes.size() < limit + LineSplitter::kReadAhead)
      m_directBytes.resize(limit + LineSplitter::kReadAhead);
    peeked = receive(m_fd->fd, m_directBytes.data(), limit, MSG_PEEK);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // nothing after all
  }
  if (peeked <= 0 || peeked >= limit || m_directBytes.at(peeked - 1) != '\n') {
    handBack();  // including the end of the stream and a failed connection: the reader reports it
    return;
  }
  const ssize_t got = receive(m_fd->fd, m_directBytes.data(), peeked);
  if (got != peeked) {
    handBack(got > 0 ? QByteArray(m_directBytes.constData(), got) : QByteArray());
    return;
  }
  if (!m_directSplitter) {
    m_directSplitter = std::make_unique<LineSplitter>(m_maxLine);
    m_directDecoder = std::make_unique<LineDecoder>();
  }
  m_directSplitter->feed(QByteArrayView(m_directBytes.constData(), got));
  m_items.clear();  // all handed out (not waiting)
  m_next = 0;
  while (auto line = m_directSplitter->nextView())
    addDecoded(m_items, m_directDecoder->decode(*line, LineSplitter::kReadAhead), *line);
  if (!m_pumpTimer.isActive()) pump();
#endif
}

void EngineConnection::handBack(QByteArray early) {
  stopDirect();
  QMetaObject::invokeMethod(
      m_reader, [r = m_reader, early = std::move(early)]() mutable { r->resumeReading(std::move(early)); },
      Qt::QueuedConnection);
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
