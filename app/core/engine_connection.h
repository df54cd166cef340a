#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <variant>

#include "core/line_decoder.h"
#include "core/line_splitter.h"
#include "core/protocol.h"

namespace velmora::core {

// One accepted engine connection: reads the byte stream, splits it into lines and hands them
// out in slices of at most `budget` per event-loop turn; reports the end of the stream once
// every received line has been handed out.
class EngineConnection : public QObject {
  Q_OBJECT
 public:
  EngineConnection(QTcpSocket* socket, std::uint64_t serial, qsizetype maxLine,
                   std::chrono::microseconds budget, QObject* parent = nullptr);
  ~EngineConnection() override;

  std::uint64_t serial() const { return m_serial; }
  bool isOpen() const;
  // Writes bytes as they are; false when the connection is gone.
  bool write(const QByteArray& bytes);
  // Closes the connection; the end of the stream is reported as for a remote close.
  void close();

  // Each line read (LineDecoder); `sample` is the line's start, for the log, when it was unreadable.
  std::function<void(std::variant<IncomingLine, LineError>&& line, const QByteArray& sample)> onLine;
  std::function<void(qsizetype droppedLongLines)> onOversized;
  std::function<void()> onEnded;

 private:
  bool readAvailable();  // one bounded piece; false when the socket holds nothing
  void schedulePump();
  void pump();

  QPointer<QTcpSocket> m_socket;
  std::uint64_t m_serial;
  LineSplitter m_splitter;
  LineDecoder m_decoder;
  std::chrono::microseconds m_budget;
  qsizetype m_reportedOversized = 0;
  QTimer m_pumpTimer;  // zero-delay: lets timers and sockets run between slices
  bool m_streamEnded = false;
  bool m_splitterFinished = false;
  bool m_endReported = false;
};

}  // namespace velmora::core
