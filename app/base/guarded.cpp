/*
 * Turns any caught exception into text and logs it as a warning, so callbacks and detached tasks
 * end without throwing. detach starts guardTask eagerly, and the task's failure is caught there.
 */
#include "base/guarded.h"

#include "base/print.h"

QString currentExceptionText() {
  try {
    // Rethrowing requires an exception being handled; called outside a catch block this ends the
    // program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (const QString& text) {
    return text;
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void logFailure(const QString& title, const QString& error) {
  CommonPrint::instance().log(title + QStringLiteral(" ===> ") + error, LogLevel::warning);
}

bool runGuarded(const QString& title, const std::function<void()>& fn) noexcept {
  try {
    if (fn) fn();
    return true;
  } catch (...) {
    // The logging is caught as well, so the noexcept promise holds even when logging fails.
    try {
      logFailure(title, currentExceptionText());
    } catch (...) {
    }
    return false;
  }
}

namespace {
QCoro::Task<void> guardTask(QCoro::Task<void> task, QString title) {
  try {
    co_await std::move(task);
  } catch (...) {
    logFailure(title, currentExceptionText());
  }
}
}  // namespace

void detach(QCoro::Task<void>&& task, const QString& title) {
  // Eagerly started; the frame frees itself when it finishes.
  auto runner = guardTask(std::move(task), title);
  (void)runner;
}
