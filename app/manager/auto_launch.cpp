#include "manager/auto_launch.h"

#include "base/print.h"
#include "platform/autostart.h"

#include <QCoreApplication>

namespace velmora {
namespace {

QString currentCommand() {
  // An AppImage runs from a mount that changes at every start; the image file stays.
  const QString image = qEnvironmentVariable("APPIMAGE");
  if (!image.isEmpty()) return image;
  return QCoreApplication::applicationFilePath();
}

}  // namespace

AutoLaunch::AutoLaunch(QString name, QString command)
    : name_(std::move(name)), command_(command.isEmpty() ? currentCommand() : std::move(command)) {}

AutoLaunch& AutoLaunch::instance() {
  static AutoLaunch launch;
  return launch;
}

bool AutoLaunch::isEnable() const {
  return platform::isAutostartEnabled(name_.toStdString(), command_.toStdString());
}

bool AutoLaunch::enable() {
  return platform::enableAutostart(name_.toStdString(), command_.toStdString());
}

bool AutoLaunch::disable() {
  return platform::disableAutostart(name_.toStdString());
}

void AutoLaunch::updateStatus(bool want) {
  if (isEnable() == want) return;
  const bool done = want ? enable() : disable();
  // The setting keeps the user's choice whatever the system did; the log tells.
  if (!done)
    commonPrint().log(QStringLiteral("autoLaunch: could not ") + (want ? "enable" : "disable"),
                      LogLevel::warning);
}

}  // namespace velmora
