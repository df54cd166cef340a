/*
 * Adapts the helper service and the HTTP request class to the controller's interfaces.
 */
#include "controller/net_adapters.h"

#include <stdexcept>

#include "base/cancel_token.h"
#include "net/helper_system.h"
#include "net/request.h"

namespace velmora::controller {

QCoro::Task<AuthorizeCode> HelperAuthorizer::authorizeCore() {
  return system_.authorizeCore();
}

QCoro::Task<std::optional<IpInfo>> RequestIpLookup::checkIp(std::shared_ptr<LookupCancel> cancel) {
  auto token = net::CancelToken::create();
  // A cancel of the LookupCancel cancels the request token, and one already cancelled cancels it
  // at once.
  cancel->onCancel([token] { token->cancel(); });
  const Result<IpInfo> result = co_await request_.checkIp(token);
  if (result.type == ResultType::error)
    throw std::runtime_error(result.message.empty() ? std::string("cancelled") : result.message);
  co_return result.data;
}

}  // namespace velmora::controller
