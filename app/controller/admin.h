#pragma once

#include <qcoro/qcorotask.h>

#include "enum/enum.h"

namespace velmora::controller {

// Getting the rights the virtual network interface needs: `none` when the helper
// service is installed and running, else it is installed through an elevated
// command and the answer is `success` or `error`.
class AdminAuthorizer {
 public:
  virtual ~AdminAuthorizer() = default;
  virtual QCoro::Task<AuthorizeCode> authorizeCore() = 0;
};

}  // namespace velmora::controller
