#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <exception>
#include <functional>
#include <utility>

// No exception may reach the Qt event loop: every detached task and every callback
// boundary (timers, signal handlers, worker continuations) goes through these,
// which log a failure at warning level as "<title> ===> <error>" and carry on.

// Text of the exception currently being handled (for use inside a catch block).
QString currentExceptionText();

// Logs a caught failure the standard way.
void logFailure(const QString& title, const QString& error);

// Runs `fn`, catching and logging anything it throws. Returns false on failure.
bool runGuarded(const QString& title, const std::function<void()>& fn) noexcept;

// Wraps a callable so that every call of the wrapper is guarded.
template <class F>
auto guarded(QString title, F fn) {
  return [title = std::move(title), fn = std::move(fn)](auto&&... args) mutable noexcept {
    try {
      fn(std::forward<decltype(args)>(args)...);
    } catch (...) {
      logFailure(title, currentExceptionText());
    }
  };
}

// Lets a started task run to its end on its own; its failure is logged, never rethrown.
void detach(QCoro::Task<void>&& task, const QString& title);

template <class T>
void detach(QCoro::Task<T>&& task, const QString& title) {
  detach([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)), title);
}
