/*
 * LineSplitter turns incoming chunks into lines, keeping a partial line and a pending CR across
 * feeds. LineWriter sends outgoing text in a WriteStyle. It writes straight to the socket while
 * nothing is queued. Chunked writes, and any write that comes while chunks are waiting, are queued
 * and sent one per timer tick, so a raw burst never overtakes a half-sent line. closeWhenDrained
 * stops further writes and disconnects once the queue is empty.
 */
#include "wire.h"

namespace tessaric {

void LineSplitter::feed(const QByteArray& chunk, std::vector<QByteArray>& lines) {
  const char* p = chunk.constData();
  const qsizetype n = chunk.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    if (skipLf_) {
      skipLf_ = false;
      // An LF right after a CR ends no second line. For example, "a\r" then "\nb" gives "a", and
      // "b" is left waiting.
      if (c == '\n') {
        start = i + 1;
        continue;
      }
    }
    if (c == '\n' || c == '\r') {
      buffer_.append(p + start, i - start);
      lines.push_back(buffer_);
      buffer_.clear();
      start = i + 1;
      // A CR may be the first half of CRLF split across two reads.
      skipLf_ = (c == '\r');
    }
  }
  // An unterminated tail waits for the next feed or for takeRest.
  buffer_.append(p + start, n - start);
}

bool LineSplitter::takeRest(QByteArray& line) {
  // An empty buffer means nothing is pending, so no empty final line is reported.
  if (buffer_.isEmpty()) return false;
  line = buffer_;
  buffer_.clear();
  return true;
}

LineWriter::LineWriter(QTcpSocket* socket, WriteStyle style)
    : QObject(socket), socket_(socket), style_(std::move(style)) {
  timer_.setInterval(style_.chunkPauseMs);
  connect(&timer_, &QTimer::timeout, this, [this] { drainOne(); });
}

void LineWriter::writeLine(const QByteArray& content) {
  QByteArray line;
  line.reserve(content.size() + 4);
  // With padding, "x" is sent as " \tx  " plus the terminator.
  if (style_.padding) line += " \t";
  line += content;
  if (style_.padding) line += "  ";
  line += style_.terminator;
  enqueue(line, style_.chunkSize);
}

void LineWriter::writeRaw(const QByteArray& bytes) {
  enqueue(bytes, 0);
}

void LineWriter::enqueue(const QByteArray& bytes, int chunk) {
  // Writes after the peer hung up would only produce warnings.
  if (!socket_ || closing_ || socket_->state() != QAbstractSocket::ConnectedState) return;
  // The direct write is taken only on an empty queue, which keeps order with queued pieces.
  if (chunk <= 0 && queue_.empty()) {
    socket_->write(bytes);
    return;
  }
  if (chunk <= 0) {
    queue_.push_back(bytes);
  } else {
    // For example, chunkSize 4 and 10 bytes give the pieces 4, 4 and 2.
    for (qsizetype i = 0; i < bytes.size(); i += chunk) queue_.push_back(bytes.mid(i, chunk));
  }
  if (!timer_.isActive()) timer_.start();
}

void LineWriter::drainOne() {
  if (!socket_ || queue_.empty()) {
    timer_.stop();
    finishIfDrained();
    return;
  }
  socket_->write(queue_.front());
  // Each piece is flushed on its own tick, so it leaves as a separate write.
  socket_->flush();
  queue_.pop_front();
  if (queue_.empty()) {
    timer_.stop();
    finishIfDrained();
  }
}

void LineWriter::closeWhenDrained() {
  // Repeated calls do nothing.
  if (closing_) return;
  closing_ = true;
  finishIfDrained();
}

void LineWriter::finishIfDrained() {
  // disconnectFromHost lets Qt finish writing its own buffered bytes before closing.
  if (closing_ && queue_.empty() && socket_) socket_->disconnectFromHost();
}

}  // namespace tessaric
