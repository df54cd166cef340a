#include "core/line_splitter.h"

#include <cstring>

namespace velmora::core {

void LineSplitter::feed(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  if (m_pos > 0 && m_pos >= m_buf.size() / 2) {
    m_buf.remove(0, m_pos);
    m_pos = 0;
  }
  m_buf.append(bytes.data(), bytes.size());
}

std::optional<QByteArray> LineSplitter::next() {
  for (;;) {
    if (m_skipLf && m_pos < m_buf.size()) {
      if (m_buf.at(m_pos) == '\n') ++m_pos;
      m_skipLf = false;
      m_scanned = 0;
    }
    const char* base = m_buf.constData() + m_pos;
    const qsizetype avail = m_buf.size() - m_pos;
    qsizetype end = -1;
    for (qsizetype i = m_scanned; i < avail; ++i) {
      const char c = base[i];
      if (c == '\n' || c == '\r') {
        end = i;
        break;
      }
    }
    if (end < 0) {
      m_scanned = avail;
      if (!m_discarding && avail > m_maxLine) {
        // Drop what we have of an over-long line and skip to its end.
        m_discarding = true;
        ++m_oversized;
      }
      if (m_discarding) {
        m_pos = m_buf.size();
        m_scanned = 0;
      }
      if (m_finished && m_pos < m_buf.size()) {
        QByteArray last(base, avail);
        m_pos = m_buf.size();
        m_scanned = 0;
        return last;
      }
      if (m_finished) m_discarding = false;
      return std::nullopt;
    }
    const bool wasCr = base[end] == '\r';
    QByteArray line;
    const bool drop = m_discarding || end > m_maxLine;
    if (!drop)
      line = QByteArray(base, end);
    else if (!m_discarding)
      ++m_oversized;
    m_discarding = false;
    m_pos += end + 1;
    m_scanned = 0;
    if (wasCr) m_skipLf = true;
    if (drop) continue;
    return line;
  }
}

}  // namespace velmora::core
