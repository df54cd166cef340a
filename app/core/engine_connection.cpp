#include "engine_connection.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace velmora::core {

EngineConnection::EngineConnection(QTcpSocket* socket, std::uint64_t serial, qsizetype maxLine,
                                   std::chrono::microseconds budget, QObject* parent)
    : QObject(parent), m_socket(socket), m_serial(serial), m_splitter(maxLine), m_budget(budget) {
  socket->setParent(this);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket, &QTcpSocket::readyRead, this, [this] {
    readAvailable();
    schedulePump();
  });
  connect(socket, &QTcpSocket::disconnected, this, [this] {
    readAvailable();
    m_streamEnded = true;
    m_splitter.finish();
    schedulePump();
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState && !m_streamEnded) {
      readAvailable();
      m_streamEnded = true;
      m_splitter.finish();
      schedulePump();
    }
  });
  // Data may already be buffered when the connection is handed over.
  if (socket->bytesAvailable() > 0) schedulePump();
}

EngineConnection::~EngineConnection() {
  if (m_socket) m_socket->disconnect(this);
}

bool EngineConnection::isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

bool EngineConnection::write(const QByteArray& bytes) {
  if (!isOpen()) return false;
  return m_socket->write(bytes) == bytes.size();
}

void EngineConnection::close() {
  if (!m_socket || m_streamEnded) return;
  readAvailable();
  m_socket->abort();  // no lingering: the engine sees the end at once
  if (!m_streamEnded) {
    m_streamEnded = true;
    m_splitter.finish();
    schedulePump();
  }
}

void EngineConnection::readAvailable() {
  if (!m_socket) return;
  const qint64 n = m_socket->bytesAvailable();
  if (n > 0) m_splitter.feed(m_socket->read(n));
}

void EngineConnection::schedulePump() {
  if (m_pumpScheduled) return;
  m_pumpScheduled = true;
  QMetaObject::invokeMethod(this, &EngineConnection::pump, Qt::QueuedConnection);
}

void EngineConnection::pump() {
  m_pumpScheduled = false;
  readAvailable();
  QElapsedTimer clock;
  clock.start();
  const qint64 budgetNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_budget).count();
  int sinceCheck = 0;
  while (auto line = m_splitter.next()) {
    if (onLine) onLine(*line);
    if (++sinceCheck >= 16) {
      sinceCheck = 0;
      if (clock.nsecsElapsed() >= budgetNs) {
        schedulePump();  // the rest on the next turn, so the event loop keeps breathing
        return;
      }
    }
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
