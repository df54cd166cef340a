#include "theme/fonts.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QResource>

#if !defined(VELMORA_NO_BUNDLED_FONTS) && !defined(VELMORA_SYSTEM_FONTS)
static void initFontResources() {
  Q_INIT_RESOURCE(velmora_fonts);
}
#endif

namespace velmora::theme {
namespace {

void addFamilies(int id, const QString& source, QStringList& out) {
  if (id < 0) {
    qWarning("theme: cannot load the font %s", qPrintable(source));
    return;
  }
  for (const QString& family : QFontDatabase::applicationFontFamilies(id))
    if (!out.contains(family)) out << family;
}

#ifdef VELMORA_SYSTEM_FONTS
// The installed fonts; a family fontconfig does not know is registered from its file by path,
// which FreeType maps rather than copies.
QStringList systemFonts() {
  QStringList out;
  const QStringList installed = QFontDatabase::families();
  // The icon font by its TrueType file: fontconfig also lists the package's WOFF2 copy (the
  // last one listed wins), which FreeType unpacks from Brotli before the first icon is drawn,
  // about 5 ms. Registered after the installed list is read, the file takes the family's place.
  if (QFile::exists(QStringLiteral(VELMORA_ICON_FONT_PATH)))
    addFamilies(QFontDatabase::addApplicationFont(QStringLiteral(VELMORA_ICON_FONT_PATH)),
                QStringLiteral(VELMORA_ICON_FONT_PATH), out);
  bool missing = false;
  for (const char* family : {kSansFamily, kMonoFamily, kEmojiFamily, kIconFamily}) {
    if (out.contains(QString::fromLatin1(family))) continue;
    if (installed.contains(QString::fromLatin1(family)))
      out << QString::fromLatin1(family);
    else
      missing = true;
  }
  if (!missing) return out;
  for (const QString& path :
       QString::fromUtf8(VELMORA_FONT_PATHS).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QFile::exists(path)) addFamilies(QFontDatabase::addApplicationFont(path), path, out);
  return out;
}
#else
// The fonts bundled as resources. Stored uncompressed, they are registered straight from the
// program's image; a compressed one would be unpacked onto the heap.
QStringList bundledFonts() {
  QStringList out;
#ifndef VELMORA_NO_BUNDLED_FONTS
  initFontResources();
  const QDir dir(QStringLiteral(":/velmora/fonts"));
  for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
    const QResource resource(dir.filePath(name));
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
      const auto data = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                static_cast<qsizetype>(resource.size()));
      addFamilies(QFontDatabase::addApplicationFontFromData(data), name, out);
    } else {
      addFamilies(QFontDatabase::addApplicationFont(dir.filePath(name)), name, out);
    }
  }
#endif
  return out;
}
#endif

}  // namespace

QStringList loadBundledFonts() {
  static const QStringList families = [] {
#ifdef VELMORA_SYSTEM_FONTS
    QStringList out = systemFonts();
#else
    QStringList out = bundledFonts();
#endif
    // Other names the screens use for the same fonts.
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), QString::fromLatin1(kMonoFamily));
    QFont::insertSubstitution(QStringLiteral("Twemoji"), QString::fromLatin1(kEmojiFamily));
    QFont::insertSubstitution(QStringLiteral("Icons"), QString::fromLatin1(kIconFamily));
    return out;
  }();
  return families;
}

}  // namespace velmora::theme
