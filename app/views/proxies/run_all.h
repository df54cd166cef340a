#pragma once

// Runs jobs side by side and waits for all of them: the delay tests of a batch and the refresh
// of every provider.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <vector>

namespace velmora::views::proxies {

using Job = std::function<QCoro::Task<void>()>;

// Starts every job at once and finishes when the last one has. A job that throws is logged
// under `title` and counts as finished; the others go on.
QCoro::Task<void> runAll(std::vector<Job> jobs, QString title);

}  // namespace velmora::views::proxies
