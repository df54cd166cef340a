#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <vector>

namespace tessaric {

// Splits a byte stream into lines ended by LF, CRLF or a lone CR.
class LineSplitter {
 public:
  void feed(const QByteArray& chunk, std::vector<QByteArray>& lines);
  // The unterminated rest, delivered when the stream ends.
  bool takeRest(QByteArray& line);

 private:
  QByteArray buffer_;
  bool skipLf_ = false;
};

// How lines are put on the wire; tests script odd but legal forms.
struct WriteStyle {
  QByteArray terminator = "\n";
  bool padding = false;  // blanks around each line
  int chunkSize = 0;     // 0: whole writes; n: n-byte writes, each flushed separately
  int chunkPauseMs = 1;
};

// Writes lines to one socket, keeping order between styled lines and raw bursts.
class LineWriter : public QObject {
 public:
  LineWriter(QTcpSocket* socket, WriteStyle style);

  void writeLine(const QByteArray& content);
  void writeRaw(const QByteArray& bytes);
  void closeWhenDrained();

 private:
  void enqueue(const QByteArray& bytes, int chunk);
  void drainOne();
  void finishIfDrained();

  QPointer<QTcpSocket> socket_;
  WriteStyle style_;
  std::deque<QByteArray> queue_;
  QTimer timer_;
  bool closing_ = false;
};

}  // namespace tessaric
