#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

#include "models/config.h"
#include "providers/global_state.h"

namespace velmora::controller {

// Writes the archive's profiles into the data folder and merges its configuration into the
// document as it is once the files are written (changes made meanwhile are kept). The
// strategy in force when the restore starts decides. Raises the archive's error.
QCoro::Task<Config> restoreMerged(GlobalState& global, QByteArray bytes, RecoveryOption option);

}  // namespace velmora::controller
