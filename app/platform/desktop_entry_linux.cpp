/*
 * Implements the freedesktop key-file helpers: the XDG base folders, the string escapes of key
 * values, Exec quoting and parsing, and a line-preserving KeyFile. KeyFile keeps the text as a
 * list of lines plus whether it ended in a newline. raw and setRaw walk those lines, tracking the
 * current group from each [group] line, so text() returns untouched lines exactly as read.
 * readText and writeTextIfChanged connect KeyFile to disk, and writeTextIfChanged skips the write
 * when the file already holds the same text.
 */
#include "platform/desktop_entry_linux.h"

#include "base/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::platform::xdg {
namespace {

QString homeFolder(const char* variable, const QString& fallback) {
  const QString set = qEnvironmentVariable(variable);
  // Relative values are invalid by the base-directory rules and must be ignored.
  if (!set.isEmpty() && QDir::isAbsolutePath(set)) return QDir::cleanPath(set);
  // An unset, empty or relative variable falls back to the home folder. For example, with no
  // XDG_CONFIG_HOME and a home of /home/u, the result is /home/u/.config.
  return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallback);
}

QString unescapeString(const QString& raw) {
  QString out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw.at(i);
    // A backslash that is the last character is copied as it is.
    if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    const QChar next = raw.at(++i);
    switch (next.unicode()) {
      case 's':
        out += QLatin1Char(' ');
        break;
      case 'n':
        out += QLatin1Char('\n');
        break;
      case 't':
        out += QLatin1Char('\t');
        break;
      case 'r':
        out += QLatin1Char('\r');
        break;
      case '\\':
        out += QLatin1Char('\\');
        break;
      // An unknown escape keeps both characters, so the two characters \q stay \q.
      default:
        out += QLatin1Char('\\');
        out += next;
        break;
    }
  }
  return out;
}

// Spaces are not escaped here, although unescapeString still reads \s back as a space.
QString escapeString(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\':
        out += QLatin1String("\\\\");
        break;
      case '\n':
        out += QLatin1String("\\n");
        break;
      case '\t':
        out += QLatin1String("\\t");
        break;
      case '\r':
        out += QLatin1String("\\r");
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

bool isGroupLine(const QString& line) {
  const QString t = line.trimmed();
  return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

QString groupName(const QString& line) {
  const QString t = line.trimmed();
  return t.mid(1, t.size() - 2);
}

// The key of an entry line, none for comments, blanks and groups.
std::optional<QString> keyOf(const QString& line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char('#')) || isGroupLine(t)) return std::nullopt;
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  // A line with no '=', or with '=' as its first character, has no key.
  if (eq <= 0) return std::nullopt;
  return t.left(eq).trimmed();
}

}  // namespace

QString dataHome() {
  return homeFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}
QString configHome() {
  return homeFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString execArgument(const QString& argument) {
  // For example, a"b becomes "a\"b", and the string escape then doubles the backslash, giving
  // "a\\"b" in the file. execArguments undoes both layers and gets back a"b.
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  quoted += QLatin1Char('"');
  return escapeString(quoted);
}

std::optional<QStringList> execArguments(const QString& value) {
  // String escapes are undone first and Exec quoting second, the reverse of the order in
  // execArgument.
  const QString text = unescapeString(value);
  QStringList args;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      if (c == QLatin1Char('\\')) {
        // A backslash that ends the text inside quotes makes the value malformed.
        if (i + 1 == text.size()) return std::nullopt;
        current += text.at(++i);
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
        current += c;
        ++i;
      } else {
        current += c;
      }
      continue;
    }
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (inArgument) args << current;
      current.clear();
      inArgument = false;
    } else if (c == QLatin1Char('"')) {
      quoted = true;
      // Setting inArgument at the opening quote lets an empty pair of quotes still yield an empty
      // argument.
      inArgument = true;
    } else if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
      current += c;
      inArgument = true;
      ++i;
    } else {
      current += c;
      inArgument = true;
    }
  }
  // An unclosed quote makes the whole value invalid, giving none rather than partial arguments.
  if (quoted) return std::nullopt;
  if (inArgument) args << current;
  return args;
}

KeyFile::KeyFile(const QString& text) {
  // Empty text leaves no lines with finalNewline_ still true, and text() then returns empty text.
  if (text.isEmpty()) return;
  lines_ = text.split(QLatin1Char('\n'));
  finalNewline_ = text.endsWith(QLatin1Char('\n'));
  // Splitting after a final newline leaves an empty last element. It is dropped here, and text()
  // adds the newline back.
  if (finalNewline_) lines_.removeLast();
}

std::optional<QString> KeyFile::raw(const QString& group, const QString& key) const {
  QString current;
  for (const QString& line : lines_) {
    if (isGroupLine(line)) {
      current = groupName(line);
      continue;
    }
    if (current != group) continue;
    // Every section with this group name is searched, including a repeated one, and the first
    // matching line wins.
    if (keyOf(line) == key) {
      const QString t = line.trimmed();
      return t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
  }
  return std::nullopt;
}

std::optional<QString> KeyFile::value(const QString& group, const QString& key) const {
  const auto written = raw(group, key);
  if (!written) return std::nullopt;
  return unescapeString(*written);
}

void KeyFile::setRaw(const QString& group, const QString& key, const QString& rawValue) {
  const QString entry = key + QLatin1Char('=') + rawValue;
  QString current;
  qsizetype lastEntry = -1;  // the group's line, then its last entry
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const QString& line = lines_.at(i);
    if (isGroupLine(line)) {
      current = groupName(line);
      // Only the header of the group's first section sets the starting insertion point.
      if (current == group && lastEntry < 0) lastEntry = i;
      continue;
    }
    if (current != group) continue;
    if (keyOf(line) == key) {
      // Carriage returns of a file written on Windows stay as they were.
      lines_[i] = line.endsWith(QLatin1Char('\r')) ? entry + QLatin1Char('\r') : entry;
      return;
    }
    // Comments or blank lines after the last key do not move the insertion point.
    if (keyOf(line)) lastEntry = i;
  }
  if (lastEntry >= 0) {
    lines_.insert(lastEntry + 1, entry);
    return;
  }
  // A blank line separates the new group from earlier content, unless the file already ends with
  // one.
  if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_ << QString();
  lines_ << QLatin1Char('[') + group + QLatin1Char(']') << entry;
  // The appended group ends the file, so the text ends with a newline even if the original did
  // not.
  finalNewline_ = true;
}

QString KeyFile::text() const {
  QString out = lines_.join(QLatin1Char('\n'));
  if (finalNewline_ && !lines_.isEmpty()) out += QLatin1Char('\n');
  return out;
}

QString readText(const QString& path, bool* ok) {
  if (ok) *ok = true;
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    if (ok) *ok = false;
    return {};
  }
  return QString::fromUtf8(file.readAll());
}

QString writeTextIfChanged(const QString& path, const QString& text) {
  bool readable = true;
  // A file that exists but cannot be read is written again rather than treated as unchanged.
  if (QFileInfo::exists(path) && readText(path, &readable) == text && readable) return {};
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return QStringLiteral("cannot create the folder of ") + path;
  // The result of replaceFile is returned as the error text.
  return replaceFile(path, text.toUtf8(), WriteFailureNotice::background);
}

}  // namespace velmora::platform::xdg
