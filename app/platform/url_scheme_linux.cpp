/*
 * Registers the scheme on Linux by rewriting the program's own desktop entry in the user's data
 * directory and then setting the scheme's default in mimeapps.list. The entry is rebuilt whole
 * from the current executable path, keeping the x-scheme-handler types it already lists and adding
 * this one. mimeapps.list is parsed, changed in one key and written back only when that key
 * differs. Each step stops at an unreadable file or failed write and returns its error text.
 */
#include "platform/url_scheme.h"

#include "platform/desktop_entry_linux.h"

#include <QDir>

namespace velmora::platform {
namespace {

const QString kEntryId = QStringLiteral("velmora-url-handler.desktop");
const QString kEntryGroup = QStringLiteral("Desktop Entry");
const QString kDefaults = QStringLiteral("Default Applications");

// Keeps only existing x-scheme-handler types, once each and in order, then appends this scheme's
// type if absent. For example, x-scheme-handler/a;text/plain; with scheme b gives
// x-scheme-handler/a;x-scheme-handler/b;.
QString handlerTypes(const QString& existing, const QString& scheme) {
  QStringList types;
  for (const QString& type : existing.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (type.startsWith(QLatin1String("x-scheme-handler/")) && !types.contains(type)) types << type;
  const QString wanted = QStringLiteral("x-scheme-handler/") + scheme;
  if (!types.contains(wanted)) types << wanted;
  return types.join(QLatin1Char(';')) + QLatin1Char(';');
}

}  // namespace

std::string registerUrlScheme(const std::string& scheme, const std::string& executablePath) {
  const QString name = QString::fromStdString(scheme);
  const QString entryPath = QDir(xdg::dataHome()).filePath(QStringLiteral("applications/") + kEntryId);
  bool readable = true;
  // An unreadable entry stops here, so the schemes it lists are not lost by rewriting it without
  // them.
  const xdg::KeyFile existing(xdg::readText(entryPath, &readable));
  if (!readable) return "cannot read " + entryPath.toStdString();
  // The handler entry belongs to this program: it is written whole, listing every scheme
  // registered so far.
  const QString entry =
      QStringLiteral(
          "[Desktop Entry]\n"
          "Type=Application\n"
          "Name=Velmora\n"
          "Exec=%1 %u\n"
          "Terminal=false\n"
          "NoDisplay=true\n"
          "MimeType=%2\n")
          .arg(xdg::execArgument(QString::fromStdString(executablePath)),
               handlerTypes(existing.value(kEntryGroup, QStringLiteral("MimeType")).value_or(QString()),
                            name));
  QString error = xdg::writeTextIfChanged(entryPath, entry);
  if (!error.isEmpty()) return error.toStdString();

  // mimeapps.list is shared with every other program: only the scheme's line changes.
  const QString listPath = QDir(xdg::configHome()).filePath(QStringLiteral("mimeapps.list"));
  xdg::KeyFile list(xdg::readText(listPath, &readable));
  if (!readable) return "cannot read " + listPath.toStdString();
  const QString key = QStringLiteral("x-scheme-handler/") + name;
  // When the default already names exactly this entry, the list is not rewritten.
  if (list.value(kDefaults, key) == kEntryId + QLatin1Char(';')) return {};
  list.setRaw(kDefaults, key, kEntryId + QLatin1Char(';'));
  error = xdg::writeTextIfChanged(listPath, list.text());
  return error.toStdString();
}

}  // namespace velmora::platform
