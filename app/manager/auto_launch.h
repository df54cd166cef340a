#pragma once

// Launch at login under the name "Velmora", starting this program's executable (the
// AppImage file when run from one).

#include <QString>

namespace velmora {

class AutoLaunch {
 public:
  // `command` empty: the running executable.
  explicit AutoLaunch(QString name = QStringLiteral("Velmora"), QString command = QString());

  static AutoLaunch& instance();

  const QString& name() const { return name_; }
  const QString& command() const { return command_; }

  bool isEnable() const;
  bool enable();
  bool disable();
  // Switches launch at login to `want` unless it already is so.
  void updateStatus(bool want);

 private:
  QString name_;
  QString command_;
};

}  // namespace velmora
