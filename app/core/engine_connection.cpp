#include "core/engine_connection.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace velmora::core {

EngineConnection::EngineConnection(QTcpSocket* socket, std::uint64_t serial, qsizetype maxLine,
                                   std::chrono::microseconds budget, QObject* parent)
    : QObject(parent), m_socket(socket), m_serial(serial), m_splitter(maxLine), m_budget(budget) {
  socket->setParent(this);
  m_pumpTimer.setSingleShot(true);
  m_pumpTimer.setInterval(0);
  connect(&m_pumpTimer, &QTimer::timeout, this, &EngineConnection::pump);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // Bounded: a burst stays in the kernel (slowing the engine) instead of being copied in at once.
  socket->setReadBufferSize(1024 * 1024);
  // Bytes stay in the socket's buffer until the pump wants them, so a burst is taken in
  // bounded pieces; what the socket holds when the stream ends is still read.
  connect(socket, &QTcpSocket::readyRead, this, &EngineConnection::schedulePump);
  connect(socket, &QTcpSocket::disconnected, this, [this] {
    m_streamEnded = true;
    schedulePump();
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState && !m_streamEnded) {
      m_streamEnded = true;
      schedulePump();
    }
  });
  // Data may already be buffered when the connection is handed over.
  if (socket->bytesAvailable() > 0) schedulePump();
}

EngineConnection::~EngineConnection() {
  if (m_socket) m_socket->disconnect(this);
}

bool EngineConnection::isOpen() const {
  return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool EngineConnection::write(const QByteArray& bytes) {
  if (!isOpen()) return false;
  return m_socket->write(bytes) == bytes.size();
}

void EngineConnection::close() {
  if (!m_socket || m_streamEnded) return;
  m_streamEnded = true;
  m_socket->abort();  // no lingering: the engine sees the end at once; unread bytes are dropped
  schedulePump();
}

bool EngineConnection::readAvailable() {
  if (!m_socket) return false;
  constexpr qint64 kPiece = 256 * 1024;
  const qint64 n = std::min(m_socket->bytesAvailable(), kPiece);
  if (n <= 0) return false;
  m_splitter.feed(m_socket->read(n));
  return true;
}

void EngineConnection::schedulePump() {
  // A posted event would be handled in the same pass as the one that posted it, starving
  // timers while a burst drains; a zero timer waits for the next pass.
  if (!m_pumpTimer.isActive()) m_pumpTimer.start();
}

void EngineConnection::pump() {
  QElapsedTimer clock;
  clock.start();
  const qint64 budgetNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_budget).count();
  int sinceCheck = 0;
  for (;;) {
    while (auto line = m_splitter.next()) {
      if (onLine) {
        auto decoded = m_decoder.decode(*line);
        const QByteArray sample = std::holds_alternative<LineError>(decoded) ? line->left(200) : QByteArray();
        onLine(std::move(decoded), sample);
      }
      if (++sinceCheck >= 4) {
        sinceCheck = 0;
        if (clock.nsecsElapsed() >= budgetNs) {
          schedulePump();  // the rest on the next turn, so the event loop keeps breathing
          return;
        }
      }
    }
    if (readAvailable()) continue;
    if (m_streamEnded && !m_splitterFinished) {
      m_splitterFinished = true;  // the last line without terminator counts
      m_splitter.finish();
      continue;
    }
    break;
  }
  if (m_splitter.oversizedLines() != m_reportedOversized) {
    if (onOversized) onOversized(m_splitter.oversizedLines() - m_reportedOversized);
    m_reportedOversized = m_splitter.oversizedLines();
  }
  if (m_streamEnded && !m_endReported) {
    m_endReported = true;
    if (onEnded) onEnded();
  }
}

}  // namespace velmora::core
