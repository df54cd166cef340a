/*
 * Finds `symbol` in library `name`, trying the application folder, then the compile-time module
 * folder; unload prevention keeps returned pointers valid after QLibrary is destroyed.
 */
#include "base/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

QFunctionPointer moduleFunction(const QString& name, const char* symbol) {
  QStringList folders;
  if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
  folders << QStringLiteral(VELMORA_MODULE_DIR);
  for (const QString& folder : folders) {
    QLibrary library(QDir(folder).filePath(name));
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) continue;
    if (const QFunctionPointer fn = library.resolve(symbol)) return fn;
  }
  return nullptr;
}
