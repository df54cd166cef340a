#include "core/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace velmora::core {

namespace {
qsizetype findTerminator(const char* data, qsizetype from, qsizetype size) {
  // memchr in blocks: a stream of lone "\r" terminators must not make every search run to
  // the buffer's end looking for a "\n".
  constexpr qsizetype kBlock = 4096;
  for (qsizetype at = from; at < size; at += kBlock) {
    const std::size_t n = std::size_t(std::min(kBlock, size - at));
    const auto* lf = static_cast<const char*>(std::memchr(data + at, '\n', n));
    const auto* cr =
        static_cast<const char*>(std::memchr(data + at, '\r', lf ? std::size_t(lf - (data + at)) : n));
    if (cr) return cr - data;
    if (lf) return lf - data;
  }
  return -1;
}
}  // namespace

void LineSplitter::feed(QByteArrayView bytes) {
  // Bytes of a line that has passed the cap are dropped here, never buffered, so a line
  // that never ends costs at most the cap.
  if (m_discarding && m_pos == m_buf.size()) {  // the dropped line's end has not arrived yet
    const qsizetype t = findTerminator(bytes.data(), 0, bytes.size());
    if (t < 0) return;
    bytes = bytes.sliced(t);  // next() ends the dropped line at this terminator
  } else if (!m_discarding && !bytes.isEmpty()) {
    const qsizetype avail = m_buf.size() - m_pos;
    const qsizetype t = findTerminator(m_buf.constData() + m_pos, m_scanned, avail);
    m_scanned = t < 0 ? avail : t;
    if (t < 0) {
      // The unread part is the start of one line: pass the cap and the line is dropped now.
      const qsizetype end = findTerminator(bytes.data(), 0, bytes.size());
      if (avail + (end < 0 ? bytes.size() : end) > m_maxLine) {
        ++m_oversized;
        m_discarding = true;
        m_skipLf = false;
        m_buf = QByteArray();
        m_pos = m_scanned = 0;
        if (end < 0) return;
        bytes = bytes.sliced(end);
      }
    }
  }
  if (bytes.isEmpty()) return;
  if (m_pos > 0 && m_pos >= m_buf.size() / 2) {
    m_buf.remove(0, m_pos);
    m_pos = 0;
  }
  // Doubling stops at the cap: past it, a line near the cap would reserve twice its size.
  const qsizetype need = m_buf.size() + bytes.size() + kReadAhead;
  if (need > m_buf.capacity()) m_buf.reserve(std::max(need, std::min(2 * m_buf.capacity(), m_maxLine + 1)));
  m_buf.append(bytes.data(), bytes.size());
  keepReadAhead();
}

// Grown and cut back, the array keeps those bytes allocated after its end. (Its capacity
// cannot say so: after a removal at the front it also counts the room before the data.)
void LineSplitter::keepReadAhead() {
  m_buf.resize(m_buf.size() + kReadAhead);
  m_buf.chop(kReadAhead);
}

void LineSplitter::release(qsizetype keep) {
  const qsizetype pending = pendingBytes();
  if (m_buf.capacity() <= keep || pending > keep) return;
  // m_scanned counts from m_pos, so it stays right for the moved bytes.
  m_buf = pending > 0 ? QByteArray(m_buf.constData() + m_pos, pending) : QByteArray();
  m_pos = 0;
  // The rest may hold whole lines still to be handed out (when a reader lets a long line's
  // buffer go before it has taken the lines after it): they keep their read-ahead room.
  if (pending > m_scanned) keepReadAhead();
}

std::optional<QByteArray> LineSplitter::next() {
  if (auto line = nextView()) return line->toByteArray();
  return std::nullopt;
}

std::optional<QByteArrayView> LineSplitter::nextView() {
  for (;;) {
    if (m_skipLf && m_pos < m_buf.size()) {
      if (m_buf.at(m_pos) == '\n') ++m_pos;
      m_skipLf = false;
      m_scanned = 0;
    }
    const char* base = m_buf.constData() + m_pos;  // moves only where the rest is handed out
    const qsizetype avail = m_buf.size() - m_pos;
    const qsizetype end = findTerminator(base, m_scanned, avail);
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
        // Nothing moves when feed() left the room. Only after release() (the rest then lies in
        // a buffer of its own size) can the buffer move, and no view is out then: release()
        // ended them, and the rest had no terminator, so nothing was handed out since.
        keepReadAhead();
        base = m_buf.constData() + m_pos;
        m_pos = m_buf.size();
        m_scanned = 0;
        return QByteArrayView(base, avail);
      }
      if (m_finished) m_discarding = false;
      return std::nullopt;
    }
    const bool wasCr = base[end] == '\r';
    const bool drop = m_discarding || end > m_maxLine;
    if (drop && !m_discarding) ++m_oversized;
    m_discarding = false;
    m_pos += end + 1;
    m_scanned = 0;
    if (wasCr) m_skipLf = true;
    if (drop) continue;
    return QByteArrayView(base, end);
  }
}

}  // namespace velmora::core
