#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace velmora::core {

// Splits a byte stream into lines ended by "\n", "\r\n" or a lone "\r". A "\r" that ends one
// chunk and a "\n" that starts the next are one terminator. Lines are handed out one at a time
// so a reader can stop after a time budget and resume on the next event-loop turn.
class LineSplitter {
 public:
  // Every view that nextView hands out is followed by at least this many bytes that may be
  // read (not written, and not part of the line): a reader that loads its input in blocks
  // (the JSON parser) can then take a line where it lies instead of copying it.
  static constexpr qsizetype kReadAhead = 64;

  explicit LineSplitter(qsizetype maxLineLength = 64 * 1024 * 1024) : m_maxLine(maxLineLength) {}

  void feed(QByteArrayView bytes);
  // Marks the end of the stream: the last line without terminator becomes available.
  void finish() { m_finished = true; }

  // The next complete line without its terminator, or nullopt when none is ready.
  std::optional<QByteArray> next();
  // As next, without a copy: the view stays valid until the next feed().
  std::optional<QByteArrayView> nextView();

  bool hasPendingBytes() const { return m_pos < m_buf.size(); }
  // Every byte fed so far belongs to a line handed out: the next byte starts a new line, and
  // another splitter could take the stream over from here.
  bool atLineStart() const { return m_pos == m_buf.size() && !m_discarding && !m_skipLf; }
  // Bytes of a line still waiting for its end.
  qsizetype pendingBytes() const { return m_buf.size() - m_pos; }
  // Bytes held for lines, in use or not.
  qsizetype capacity() const { return m_buf.capacity(); }
  // Gives back a buffer a long line left grown past `keep` bytes: the start of a line still
  // waiting for its end (and any whole lines not yet handed out) moves to a buffer of its own
  // size when it is at most `keep` bytes; a longer one stays where it is, as it is still
  // arriving. Views handed out are invalidated.
  void release(qsizetype keep);
  // Number of lines skipped because they grew past the length cap.
  qsizetype oversizedLines() const { return m_oversized; }

 private:
  void keepReadAhead();

  QByteArray m_buf;
  qsizetype m_pos = 0;      // start of the unread part
  qsizetype m_scanned = 0;  // bytes after m_pos already known to hold no terminator
  qsizetype m_maxLine;
  qsizetype m_oversized = 0;
  bool m_skipLf = false;      // the previous line ended with "\r": drop a "\n" that follows
  bool m_discarding = false;  // inside a line that exceeded the cap
  bool m_finished = false;
};

}  // namespace velmora::core
