// Prints what an engine line that never ends costs: 100 MB without a newline, fed in the
// pieces the engine link reads (256 KiB), with the reader draining after each piece as it does;
// then the time to split a stream of ordinary lines.

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "core/line_splitter.h"

using velmora::core::LineSplitter;

namespace {

double statusMiB(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

}  // namespace

int main() {
  const QByteArray piece(256 * 1024, 'x');
  const double before = statusMiB("VmRSS:");
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // peak resident size from here
  clear.close();

  LineSplitter splitter;  // the link's cap: 64 MiB
  QElapsedTimer t;
  t.start();
  qsizetype fed = 0;
  while (fed < 100'000'000) {
    splitter.feed(piece);
    fed += piece.size();
    while (splitter.next()) {
    }
  }
  splitter.feed("\n{\"method\":\"message\"}\n");
  int after = 0;
  while (splitter.next()) ++after;
  std::printf(
      "100 MB line without a newline (64 MiB cap): %.0f ms, peak +%.1f MiB, %lld dropped, %d line after it\n",
      double(t.nsecsElapsed()) / 1e6, statusMiB("VmHWM:") - before,
      static_cast<long long>(splitter.oversizedLines()), after);

  QByteArray stream;
  for (int i = 0; i < 20000; ++i)
    stream += "{\"method\":\"message\",\"data\":{\"type\":\"log\",\"data\":{\"Payload\":\"line " +
              QByteArray::number(i) + "\"}},\"id\":\"\"}\r\n";
  LineSplitter lines;
  t.restart();
  int count = 0;
  for (qsizetype pos = 0; pos < stream.size(); pos += 4096) {
    lines.feed(QByteArrayView(stream).sliced(pos, std::min<qsizetype>(4096, stream.size() - pos)));
    while (lines.next()) ++count;
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  std::printf("split %d lines (%.1f MiB) in 4 KiB pieces: %.1f ms = %.0f MiB/s\n", count,
              stream.size() / 1048576.0, ms, stream.size() / 1048576.0 / (ms / 1000.0));
  return after == 1 ? 0 : 1;
}
