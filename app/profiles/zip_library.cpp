/*
 * Gives the table of libzip functions used for archives, filled once per process. When a library
 * name is set at build time, the shared library is loaded and each function is resolved by name;
 * otherwise the linked functions' addresses are taken directly.
 */
#include "profiles/zip_library.h"

#include <QLibrary>
#include <optional>
#include <string>

#include "profiles/archive.h"

const ZipLibrary& zipLibrary() {
  // Opened once; a failure is reported to every caller, as the library stays missing.
  static const std::optional<ZipLibrary> library = []() -> std::optional<ZipLibrary> {
    ZipLibrary out;
#ifdef VELMORA_LIBZIP_SONAME
    QLibrary lib(QStringLiteral(VELMORA_LIBZIP_SONAME));
    // Keeps the library mapped after this QLibrary object is gone, so the resolved pointers stay
    // valid.
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib.load()) return std::nullopt;
#define VELMORA_ZIP_RESOLVE(name)                                      \
  out.name = reinterpret_cast<decltype(out.name)>(lib.resolve(#name)); \
  if (!out.name) return std::nullopt;
    VELMORA_ZIP_FUNCTIONS(VELMORA_ZIP_RESOLVE)
#undef VELMORA_ZIP_RESOLVE
#else
#define VELMORA_ZIP_DIRECT(name) out.name = &::name;
    VELMORA_ZIP_FUNCTIONS(VELMORA_ZIP_DIRECT)
#undef VELMORA_ZIP_DIRECT
#endif
    return out;
  }();
  // Raised on every call once loading has failed.
  if (!library) throw ArchiveError("the ZIP library cannot be opened");
  return *library;
}
