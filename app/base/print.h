#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "enum/enum.h"

class QObject;

// One application log line as the in-app list takes it.
struct LogLine {
  LogLevel logLevel = LogLevel::info;
  std::string payload;
  std::string dateTime;  // "YYYY-MM-DD HH:MM:SS", local
};

// The application log: "[APP] <text>" on the debug output and, once the mirror is
// installed (together with the application controller), also a Log entry for the
// in-app log list. Safe to call from any thread: the mirror always runs on the
// thread that installed it.
class CommonPrint {
 public:
  using Mirror = std::function<void(const LogLine&)>;

  static CommonPrint& instance();

  void log(const QString& text, LogLevel level = LogLevel::info);

  // Installs the in-app mirror; `context` decides its thread and lifetime.
  // The mirror is never switched off again while the application runs.
  void setMirror(QObject* context, Mirror mirror);
  // Test seam: removes the mirror.
  void resetMirror();

 private:
  std::mutex mutex_;
  QPointer<QObject> context_;
  std::shared_ptr<Mirror> mirror_;
};

inline CommonPrint& commonPrint() {
  return CommonPrint::instance();
}
