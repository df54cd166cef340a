/*
 * Routes Qt warning, critical and fatal messages to a process-wide hook together with a backtrace,
 * then passes every message on to the handler that was installed before, or prints it to stderr
 * when there was none. installErrorHook swaps the hook under a mutex; handleMessage copies the
 * shared pointer under that mutex and calls the hook outside it, so a hook replaced mid-call stays
 * alive until it returns. A thread-local flag keeps messages raised inside the hook from reaching
 * it again.
 */
#include "base/error_hook.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define VELMORA_HAS_BACKTRACE 1
#endif

namespace {

std::mutex hookMutex;
std::shared_ptr<const ErrorHook> currentHook;
QtMessageHandler previousHandler = nullptr;
thread_local bool insideHook = false;

QString stackTrace() {
#ifdef VELMORA_HAS_BACKTRACE
  void* frames[48];
  const int count = backtrace(frames, 48);
  char** names = backtrace_symbols(frames, count);
  if (!names) return {};
  QString out;
  for (int i = 0; i < count; ++i) {
    if (i) out += QLatin1Char('\n');
    out += QString::fromLocal8Bit(names[i]);
  }
  std::free(names);
  return out;
#else
  return {};
#endif
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
    std::shared_ptr<const ErrorHook> hook;
    {
      std::lock_guard lock(hookMutex);
      hook = currentHook;
    }
    if (hook && *hook && !insideHook) {
      insideHook = true;
      try {
        (*hook)(message, stackTrace());
      } catch (...) {
      }
      insideHook = false;
    }
  }
  if (previousHandler) {
    previousHandler(type, context, message);
  } else {
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    if (type == QtFatalMsg) std::abort();
  }
}

}  // namespace

void installErrorHook(ErrorHook hook) {
  std::lock_guard lock(hookMutex);
  // Only the first install takes over Qt's handler: reinstalling would make previousHandler point
  // at handleMessage itself and recurse forever.
  const bool first = currentHook == nullptr;
  currentHook = std::make_shared<const ErrorHook>(std::move(hook));
  if (first) previousHandler = qInstallMessageHandler(handleMessage);
}
