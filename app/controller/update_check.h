#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "models/json_value.h"
#include "providers/global_state.h"

namespace velmora::controller {

// Shows the release the update check found (or, for a check the user started, that none
// could be had); "go download" opens the release's web page, "no longer remind" turns the
// automatic check off. `alive` is false once the caller has gone.
QCoro::Task<void> handleUpdateResult(GlobalState& global, std::function<void(const QUrl&)> openUrl,
                                     std::shared_ptr<bool> alive, std::optional<ojson> release, bool isUser);

}  // namespace velmora::controller
