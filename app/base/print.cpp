/*
 * Writes each log line, prefixed "[APP] ", to the debug output and, when a mirror is installed,
 * passes a dated LogLine to it: directly on the context's thread, queued onto that thread from any
 * other.
 */
#include "base/print.h"

#include <QDebug>
#include <QObject>
#include <QThread>

#include "base/clock.h"

CommonPrint& CommonPrint::instance() {
  static CommonPrint print;
  return print;
}

void CommonPrint::setMirror(QObject* context, Mirror mirror) {
  std::lock_guard lock(mutex_);
  context_ = context;
  mirror_ = std::make_shared<Mirror>(std::move(mirror));
}

void CommonPrint::resetMirror() {
  std::lock_guard lock(mutex_);
  context_ = nullptr;
  mirror_.reset();
}

void CommonPrint::log(const QString& text, LogLevel level) {
  const QString line = QStringLiteral("[APP] ") + text;
  qDebug().noquote() << line;

  // Both are copied under the lock and used outside it; the shared_ptr keeps the mirror alive
  // through a later resetMirror and until a queued call has run.
  QPointer<QObject> context;
  std::shared_ptr<Mirror> mirror;
  {
    std::lock_guard lock(mutex_);
    context = context_;
    mirror = mirror_;
  }
  if (!mirror || !context) return;

  LogLine entry;
  entry.logLevel = level;
  entry.payload = line.toStdString();
  entry.dateTime = Clock::nowLocal().showFull();
  if (QThread::currentThread() == context->thread()) {
    (*mirror)(entry);
    return;
  }
  // Lines logged on other threads reach the list on the mirror's own thread.
  QMetaObject::invokeMethod(
      context.data(), [mirror, entry = std::move(entry)] { (*mirror)(entry); }, Qt::QueuedConnection);
}
