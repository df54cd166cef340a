#pragma once

#include "core/helper_link.h"
#include "net/helper_system.h"
#include "net/request.h"

namespace velmora::net {

// Starts the engine through the helper service when it is installed, running and answers the
// expected digest; the engine link falls back to a child process otherwise.
class HelperCoreLink final : public core::CoreHelperLink {
 public:
  HelperCoreLink(HelperSystem& system, Request& request) : m_system(system), m_request(request) {}

  QCoro::Task<bool> isUsable() override;
  QCoro::Task<bool> startCore(QString port) override;
  QCoro::Task<bool> stopCore() override;

 private:
  HelperSystem& m_system;
  Request& m_request;
};

}  // namespace velmora::net
