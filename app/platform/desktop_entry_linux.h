#pragma once

// Reading and writing the freedesktop.org key files (desktop entries, mimeapps.list) that
// the Linux layers maintain: the Exec quoting of the Desktop Entry rules, and edits that
// change one line of a file and keep every other byte as it was.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::platform::xdg {

// $XDG_DATA_HOME and $XDG_CONFIG_HOME, with their documented defaults under $HOME.
QString dataHome();
QString configHome();

// One Exec argument: always in double quotes, with '"', '`', '$' and '\' escaped, '%' doubled,
// then escaped as a string value (so a backslash ends up as four).
QString execArgument(const QString& argument);
// The arguments of an Exec value as written in the file; none when the quoting is broken.
// Field codes (%u, %f, ...) are kept as arguments of their own.
std::optional<QStringList> execArguments(const QString& value);

// A key file as lines; edits touch only the line they change.
class KeyFile {
 public:
  KeyFile() = default;
  explicit KeyFile(const QString& text);

  // The value of the first `key` in `group`, unescaped; none when absent.
  std::optional<QString> value(const QString& group, const QString& key) const;
  // The same value as written in the file.
  std::optional<QString> raw(const QString& group, const QString& key) const;
  // Sets `key` in `group` to `rawValue` (written as given): replaces the first such line,
  // or adds one after the group's last entry, or adds the group at the end.
  void setRaw(const QString& group, const QString& key, const QString& rawValue);
  QString text() const;

 private:
  QStringList lines_;
  bool finalNewline_ = true;
};

// Reads a text file; empty when missing. `ok` false when it exists but cannot be read.
QString readText(const QString& path, bool* ok = nullptr);
// Writes `text` atomically unless the file already holds exactly that (then nothing is
// touched). Creates missing folders. Gives an error text, empty on success.
QString writeTextIfChanged(const QString& path, const QString& text);

}  // namespace velmora::platform::xdg
