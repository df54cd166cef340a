/*
 * Manages a per-user start-up entry as a desktop file in the autostart folder under the XDG config
 * home. isAutostartEnabled parses the file with xdg::KeyFile. It accepts the entry only when the
 * file is readable, not switched off, and its Exec value splits into exactly the given command.
 * enableAutostart writes a fixed entry whose Exec comes from xdg::execArgument, so a written entry
 * always reads back as enabled. disableAutostart removes the file.
 */
#include "platform/autostart.h"

#include "platform/desktop_entry_linux.h"

#include <QDir>
#include <QFile>

namespace velmora::platform {
namespace {

const QString kGroup = QStringLiteral("Desktop Entry");

QString entryPath(const std::string& name) {
  return QDir(xdg::configHome())
      .filePath(QStringLiteral("autostart/") + QString::fromStdString(name) + QStringLiteral(".desktop"));
}

bool isTrue(const std::optional<QString>& value) {
  return value && value->trimmed() == QLatin1String("true");
}
bool isFalse(const std::optional<QString>& value) {
  return value && value->trimmed() == QLatin1String("false");
}

}  // namespace

bool isAutostartEnabled(const std::string& name, const std::string& command) {
  bool readable = true;
  const QString path = entryPath(name);
  // A missing file means off. This is checked first because readText returns empty text, with
  // readable still true, for a missing file.
  if (!QFile::exists(path)) return false;
  const xdg::KeyFile entry(xdg::readText(path, &readable));
  if (!readable) return false;
  // The desktop's start-up settings switch an entry off with one of these two keys.
  if (isTrue(entry.value(kGroup, QStringLiteral("Hidden")))) return false;
  if (isFalse(entry.value(kGroup, QStringLiteral("X-GNOME-Autostart-enabled")))) return false;
  const auto exec = entry.raw(kGroup, QStringLiteral("Exec"));
  if (!exec) return false;
  const auto args = xdg::execArguments(*exec);
  // Only a single-argument Exec matches, so an entry with extra arguments or field codes counts as
  // off.
  return args && *args == QStringList{QString::fromStdString(command)};
}

bool enableAutostart(const std::string& name, const std::string& command) {
  const QString entry =
      QStringLiteral(
          "[Desktop Entry]\n"
          "Type=Application\n"
          "Name=%1\n"
          "Exec=%2\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n")
          .arg(QString::fromStdString(name), xdg::execArgument(QString::fromStdString(command)));
  return xdg::writeTextIfChanged(entryPath(name), entry).isEmpty();
}

bool disableAutostart(const std::string& name) {
  const QString path = entryPath(name);
  return !QFile::exists(path) || QFile::remove(path);
}

}  // namespace velmora::platform
