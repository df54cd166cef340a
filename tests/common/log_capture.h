#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects the debug output of the process while alive (for checking "[APP] " lines).
class LogCapture {
 public:
  LogCapture() {
    current() = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  QStringList lines() const {
    QMutexLocker lock(&mutex_);
    return lines_;
  }
  QStringList appLines() const { return lines().filter(QStringLiteral("[APP] ")); }
  void clear() {
    QMutexLocker lock(&mutex_);
    lines_.clear();
  }

 private:
  static LogCapture*& current() {
    static LogCapture* c = nullptr;
    return c;
  }
  static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (auto* c = current()) {
      QMutexLocker lock(&c->mutex_);
      c->lines_ << message;
    }
  }
  QtMessageHandler previous_ = nullptr;
  mutable QMutex mutex_;
  QStringList lines_;
};
