#pragma once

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

class QTcpSocket;
class QThread;

namespace velmora::core {

class ConnectionReader;

// One accepted engine connection. The socket lives on the link's reader thread, which splits
// the stream into lines and decodes them; this side receives the decoded lines in batches and
// hands them out in slices of at most `budget` per event-loop turn, then reports the end of
// the stream once every line before it has been handed out.
class EngineConnection : public QObject {
  Q_OBJECT
 public:
  // Takes the socket (which must have no parent) over to `readerThread`.
  EngineConnection(QTcpSocket* socket, std::uint64_t serial, qsizetype maxLine,
                   std::chrono::microseconds budget, QThread* readerThread, QObject* parent = nullptr);
  ~EngineConnection() override;

  std::uint64_t serial() const { return m_serial; }
  bool isOpen() const { return m_open->load(); }
  // Queues bytes for writing as they are; false when the connection is gone.
  bool write(const QByteArray& bytes);
  // Closes the connection; the end of the stream is reported as for a remote close. Lines
  // already read are still handed out; unread bytes are dropped.
  void close();

  // `sample` is the start of the line, for the log, when the line could not be read.
  std::function<void(std::variant<IncomingLine, LineError>&& line, const QByteArray& sample)> onLine;
  std::function<void(qsizetype droppedLongLines)> onOversized;
  std::function<void()> onEnded;

  // What the reader thread hands over.
  struct Item {
    enum class Kind { line, oversized, end };
    Kind kind = Kind::line;
    std::variant<IncomingLine, LineError> line;
    QByteArray sample;
    qsizetype oversized = 0;
  };
  struct Shared;

 protected:
  bool event(QEvent* e) override;

 private:
  void take();  // once m_items is used up, takes what the reader has queued since
  void pump();

  std::uint64_t m_serial;
  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<std::atomic<bool>> m_open;
  ConnectionReader* m_reader = nullptr;  // lives on the reader thread
  std::chrono::microseconds m_budget;
  std::vector<Item> m_items;  // one batch from the reader, handed out from m_next on
  std::size_t m_next = 0;
  QTimer m_pumpTimer;  // zero-delay: lets timers and sockets run between slices
  bool m_closed = false;
  bool m_endReported = false;
};

}  // namespace velmora::core
