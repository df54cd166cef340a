#pragma once

#include "core/event.h"
#include "core/protocol.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QSocketNotifier;
class QTcpSocket;
class QThread;

namespace velmora::core {

class ConnectionReader;
class LineDecoder;
class LineSplitter;

// One accepted engine connection. The socket is read on the link's reader thread, which splits
// the stream into lines and decodes them; this side receives the decoded lines in batches and
// hands them out in slices of at most `budget` per event-loop turn, then reports the end of
// the stream once every line before it has been handed out. Consecutive pushed events that
// were read into records travel as one run and are handed out as one. While the link is quiet
// (a poll's reply now and then) this side reads a few whole lines itself, so that they do not
// wake the reader thread too; anything more goes back to the reader.
//
// Reading keeps its buffers from line to line. A line or a burst far larger than the usual
// traffic grows them; once everything has been handed out and nothing that large has been
// read for `idleRelease`, they are given back.
class EngineConnection : public QObject {
  Q_OBJECT
 public:
  // Takes the socket over (it is deleted, or moved to `readerThread`).
  EngineConnection(QTcpSocket* socket, std::uint64_t serial, qsizetype maxLine,
                   std::chrono::microseconds budget, std::chrono::milliseconds idleRelease,
                   QThread* readerThread, QObject* parent = nullptr);
  ~EngineConnection() override;

  // Buffers kept past this size, and batches past kKeepItems lines, count as grown.
  static constexpr std::size_t kKeepBytes = 1024 * 1024;
  static constexpr std::size_t kKeepItems = 4096;

  // What the reading side holds, as of its last read or release.
  struct BufferCapacity {
    std::size_t lines = 0;        // the line splitter's buffer
    std::size_t pendingLine = 0;  // of which taken by a line still waiting for its end
    std::size_t text = 0;         // the decoder's copies of the text
    std::size_t parsers = 0;      // document bytes the decoder's parsers are sized for
    std::size_t batchItems = 0;   // room in the batches of lines on their way to this side
  };
  BufferCapacity bufferCapacity() const;

  std::uint64_t serial() const { return m_serial; }
  bool isOpen() const { return m_open->load(); }
  // Writes bytes as they are: into the socket at once when the kernel takes them whole,
  // otherwise (and after, until they are written) through the reader thread, in order; false
  // when the connection is gone.
  bool write(const QByteArray& bytes);
  // Closes the connection; the end of the stream is reported as for a remote close. Lines
  // already read are still handed out; unread bytes are dropped.
  void close();

  // `sample` is the start of the line, for the log, when the line could not be read.
  std::function<void(std::variant<IncomingLine, LineError>&& line, const QByteArray& sample)> onLine;
  std::function<void(qsizetype droppedLongLines)> onOversized;
  // Pushed events read into their records, in stream order with the lines around them.
  std::function<void(std::vector<CoreEvent>&& events)> onEvents;
  // Events handed out but not yet delivered; while it is at the high-water mark no more are
  // handed out, so the reader stops reading and a burst waits in the kernel.
  std::function<std::size_t()> eventBacklog;
  std::function<void()> onEnded;

  // What the reader thread hands over.
  struct Item {
    // `direct`: the reader stopped reading; this side reads until it hands reading back.
    enum class Kind { line, events, oversized, end, direct };
    Kind kind = Kind::line;
    std::variant<IncomingLine, LineError> line;
    std::vector<CoreEvent> events;
    QByteArray sample;
    qsizetype oversized = 0;
  };
  struct Shared;
  struct Descriptor;

 protected:
  bool event(QEvent* e) override;

 private:
  void take();  // once m_items is used up, takes what the reader has queued since
  void readDirect();
  void stopDirect();
  void startDirect();
  void handBack(QByteArray early = {});
  void pump();
  void armRelease();
  void releaseIfIdle();

  std::uint64_t m_serial;
  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<std::atomic<bool>> m_open;
  ConnectionReader* m_reader = nullptr;  // lives on the reader thread
  std::chrono::microseconds m_budget;
  std::vector<Item> m_items;  // one batch from the reader, handed out from m_next on
  std::size_t m_next = 0;
  QTimer m_pumpTimer;  // zero-delay: lets timers and sockets run between slices
  std::chrono::milliseconds m_idleRelease;
  std::uint64_t m_releaseTimer = 0;  // a Scheduler timer
  std::uint64_t m_releaseStamp = 0;  // the reader's count of large reads when the timer was armed
  std::uint64_t m_largeReads = 0;    // as seen when this side last ran dry
  bool m_grown = false;              // the reading side held grown buffers then
  bool m_closed = false;
  bool m_endReported = false;
#ifdef Q_OS_UNIX
  std::shared_ptr<Descriptor> m_fd;  // written straight through; read while the link is quiet
#endif
  qsizetype m_maxLine;
  QSocketNotifier* m_direct = nullptr;  // enabled while this side reads
  std::unique_ptr<LineSplitter> m_directSplitter;
  std::unique_ptr<LineDecoder> m_directDecoder;
  QByteArray m_directBytes;
};

}  // namespace velmora::core
