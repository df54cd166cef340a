#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QFuture>

#include <utility>

// Waits for a worker's future and moves its result out. Awaiting the future itself copies the
// result, and the future's own copy is then freed on the awaiting thread: for a large result
// (a whole configuration) both are long stretches of the UI thread.
template <class T>
QCoro::Task<T> takeResult(QFuture<T> future) {
  QFuture<void> done(future);
  co_await done;
  co_return future.takeResult();
}
