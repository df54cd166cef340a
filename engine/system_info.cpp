/*
 * Holds two small platform helpers. The first gives this process's resident memory, taken from the
 * Windows working set or, on other systems, from /proc/self/statm. The second pair checks and
 * converts host texts for loopback, accepting "localhost" in any case and IPv6 literals in
 * brackets.
 */
#include "system_info.h"

#include <QFile>

#if defined(Q_OS_WIN)
#include <psapi.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tessaric {

std::uint64_t residentBytes() {
#if defined(Q_OS_WIN)
  PROCESS_MEMORY_COUNTERS pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return pmc.WorkingSetSize;
  return 0;
#else
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  // The second statm field counts resident pages. For example, 2500 pages of 4096 bytes give
  // 10,240,000 bytes, and 4096 is also used if sysconf fails.
  return fields[1].toULongLong() * static_cast<std::uint64_t>(page > 0 ? page : 4096);
#endif
}

bool isLoopbackHost(const QString& host) {
  QString h = host;
  // "[::1]" becomes "::1" before parsing.
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress a;
  // Only literal addresses parse, so any name other than localhost gives false.
  if (!a.setAddress(h)) return false;
  return a.isLoopback();
}

QHostAddress loopbackAddress(const QString& host) {
  QString h = host;
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return QHostAddress(QHostAddress::LocalHost);
  // A text that does not parse gives a null QHostAddress.
  return QHostAddress(h);
}

}  // namespace tessaric
