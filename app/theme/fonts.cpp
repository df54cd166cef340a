#include "theme/fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLoggingCategory>

#ifndef VELMORA_NO_BUNDLED_FONTS
static void initFontResources() {
  Q_INIT_RESOURCE(velmora_fonts);
}
#else
static void initFontResources() {}
#endif

namespace velmora::theme {

QStringList loadBundledFonts() {
  static const QStringList families = [] {
    initFontResources();
    QStringList out;
    const QDir dir(QStringLiteral(":/velmora/fonts"));
    for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
      const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
      if (id < 0) {
        qWarning("theme: cannot load bundled font %s", qPrintable(name));
        continue;
      }
      for (const QString& family : QFontDatabase::applicationFontFamilies(id))
        if (!out.contains(family)) out << family;
    }
    // Other names the screens use for the same fonts.
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), QString::fromLatin1(kMonoFamily));
    QFont::insertSubstitution(QStringLiteral("Twemoji"), QString::fromLatin1(kEmojiFamily));
    QFont::insertSubstitution(QStringLiteral("Icons"), QString::fromLatin1(kIconFamily));
    return out;
  }();
  return families;
}

}  // namespace velmora::theme
