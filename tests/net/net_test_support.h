#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <exception>
#include <variant>

// What a task raised, as text.
struct TaskError {
  QString text;
};

// Runs a task to its end in a local event loop: its value, or the text of what it raised.
template <class T>
std::variant<T, TaskError> runTask(QCoro::Task<T> task) {
  auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<std::variant<T, TaskError>> {
    try {
      T value = co_await std::move(t);
      co_return std::variant<T, TaskError>(std::in_place_index<0>, std::move(value));
    } catch (const std::exception& e) {
      co_return std::variant<T, TaskError>(std::in_place_index<1>, TaskError{QString::fromUtf8(e.what())});
    }
  };
  return QCoro::waitFor(wrapped(std::move(task)));
}

template <class T>
T valueOf(const std::variant<T, TaskError>& v) {
  if (v.index() == 1) qFatal("unexpected error: %s", qPrintable(std::get<1>(v).text));
  return std::get<0>(v);
}

// The error text, or nullptr when the task gave a value.
template <class T>
const QString* errorOf(const std::variant<T, TaskError>& v) {
  return v.index() == 1 ? &std::get<1>(v).text : nullptr;
}
