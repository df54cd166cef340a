#pragma once

// Runs a task to its end in a local event loop and returns its value (benches drive the
// engine link from plain code).

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <optional>
#include <utility>

namespace benchsupport {

template <class T>
T run(QCoro::Task<T>&& task) {
  std::optional<T> value;
  QEventLoop loop;
  auto runner = [](QCoro::Task<T> t, std::optional<T>& v, QEventLoop& l) -> QCoro::Task<> {
    v.emplace(co_await std::move(t));
    l.quit();
  }(std::move(task), value, loop);
  if (!value) loop.exec();
  return std::move(*value);
}

}  // namespace benchsupport
