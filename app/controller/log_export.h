#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <vector>

#include "models/common.h"

class Picker;

namespace velmora::controller {

// The collected lines in their text form, one per line, no newline after the last.
QByteArray logsText(const std::vector<Log>& logs);

// Encodes the lines off the UI thread and offers to save them; whether a file was written.
QCoro::Task<bool> exportLogs(std::vector<Log> logs, Picker& files);

}  // namespace velmora::controller
