/*
 * Turns collected log entries into newline-joined text and saves it through a Picker, encoding on
 * a QtConcurrent worker before the save dialog opens.
 */
#include "controller/log_export.h"

#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "common/picker.h"
#include "common/utils.h"

namespace velmora::controller {

QByteArray logsText(const std::vector<Log>& logs) {
  QByteArray out;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    // The separator goes before every entry but the first, so entries a and b give "a\nb".
    if (i) out += '\n';
    out += QByteArray::fromStdString(textOf(logs[i]));
  }
  return out;
}

QCoro::Task<bool> exportLogs(std::vector<Log> logs, Picker& files) {
  Picker* picker = &files;
  QFuture<QByteArray> encoding = QtConcurrent::run(logsText, std::move(logs));
  const QByteArray bytes = co_await encoding;
  auto saving = picker->saveFile(Utils::logFile(), bytes);
  const std::optional<QString> path = co_await std::move(saving);
  // A save dialog that returns no path is reported as false.
  co_return path.has_value();
}

}  // namespace velmora::controller
