/*
 * Turns icon names into code points of the bundled icon font by binary search in a table sorted by
 * name, retrying once with a style suffix stripped. iconText, iconFont and drawIcon all build on
 * iconCodepoint, and iconFont loads the bundled fonts before naming the family.
 */
#include "theme/icons.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <iterator>

#include "theme/fonts.h"

namespace velmora::theme {

namespace {

struct IconEntry {
  std::string_view name;
  char32_t codepoint;
};

constexpr IconEntry kIcons[] = {
#include "icon_codepoints.inc"
};

// lower_bound needs kIcons sorted ascending by name; an entry out of order could be missed.
// Returns 0 when the name is absent.
char32_t lookup(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kIcons), std::end(kIcons), name,
                                   [](const IconEntry& e, std::string_view n) { return e.name < n; });
  return it != std::end(kIcons) && it->name == name ? it->codepoint : 0;
}

}  // namespace

char32_t iconCodepoint(std::string_view name) {
  if (const char32_t cp = lookup(name)) return cp;
  // Only the first suffix that matches is stripped and looked up; a name equal to a suffix is left
  // alone because it must be strictly longer.
  for (const std::string_view suffix : {"_outlined", "_outline", "_rounded", "_sharp"})
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
      return lookup(name.substr(0, name.size() - suffix.size()));
  return 0;
}

QString iconText(std::string_view name) {
  const char32_t cp = iconCodepoint(name);
  return cp ? QString::fromUcs4(&cp, 1) : QString();
}

QFont iconFont(double size) {
  loadBundledFonts();
  QFont f(QString::fromLatin1(kIconFamily));
  // At least 1 px: a size of 0.4 rounds to 0 and is raised to 1.
  f.setPixelSize(std::max(1, qRound(size)));
  // Without merging, glyphs the icon font lacks are not drawn from other fonts.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

bool drawIcon(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color,
              double size) {
  const QString text = iconText(name);
  if (text.isEmpty()) return false;
  painter.save();
  painter.setFont(iconFont(size));
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignCenter, text);
  painter.restore();
  return true;
}

}  // namespace velmora::theme
