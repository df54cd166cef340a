#pragma once

// co_await on a route from a coroutine (QCoro tasks included):
//     const RouteResult value = co_await routeResult(showSheet(this, builder));
// The coroutine resumes once the route has gone, with its result (none when dismissed). A null
// route resumes at once with none.

#include <QPointer>
#include <coroutine>

#include "widgets/overlay.h"

namespace velmora::ui {

struct RouteAwaiter {
  QPointer<Route> route;
  RouteResult result;

  bool await_ready() const noexcept { return route.isNull() || route->isFinished(); }
  void await_suspend(std::coroutine_handle<> handle) {
    route->whenDone([this, handle](RouteResult r) {
      result = std::move(r);
      handle.resume();
    });
  }
  RouteResult await_resume() { return std::move(result); }
};

inline RouteAwaiter routeResult(Route* route) {
  return RouteAwaiter{route, std::nullopt};
}

}  // namespace velmora::ui
