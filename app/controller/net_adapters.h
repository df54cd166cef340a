#pragma once

// The controller's narrow interfaces over the outgoing-HTTP library and the profile files.

#include <qcoro/qcorotask.h>

#include <functional>

#include "controller/admin.h"
#include "controller/detection_state.h"
#include "models/profile.h"

namespace velmora::net {
class HelperSystem;
class Request;
}  // namespace velmora::net

namespace velmora::controller {

// Rights for the virtual interface through the helper service.
class HelperAuthorizer : public AdminAuthorizer {
 public:
  explicit HelperAuthorizer(net::HelperSystem& system) : system_(system) {}
  QCoro::Task<AuthorizeCode> authorizeCore() override;

 private:
  net::HelperSystem& system_;
};

// The public-address race of the HTTP client: an error (including "cancelled") is raised,
// success without data is none.
class RequestIpLookup : public IpLookup {
 public:
  explicit RequestIpLookup(net::Request& request) : request_(request) {}
  QCoro::Task<std::optional<IpInfo>> checkIp(std::shared_ptr<LookupCancel> cancel) override;

 private:
  net::Request& request_;
};

}  // namespace velmora::controller
