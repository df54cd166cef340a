#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <variant>

// Runs a task to its end in a local event loop: its value, or the text of what it raised.
template <class T>
std::variant<T, QString> runTask(QCoro::Task<T> task) {
  auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<std::variant<T, QString>> {
    try {
      T value = co_await std::move(t);
      co_return value;
    } catch (const std::exception& e) {
      co_return QString::fromUtf8(e.what());
    }
  };
  return QCoro::waitFor(wrapped(std::move(task)));
}

template <class T>
T valueOf(const std::variant<T, QString>& v) {
  if (const QString* error = std::get_if<QString>(&v)) qFatal("unexpected error: %s", qPrintable(*error));
  return std::get<T>(v);
}
