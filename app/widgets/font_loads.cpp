#include "widgets/font_loads.h"

#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "theme/theme.h"
#include "widgets/paint.h"

namespace velmora::ui {

namespace {

// What is known per role at the current text scale: its font, and the (role, kind) pairs opened.
struct Fonts {
  std::array<std::optional<QRawFont>, theme::kTextRoleCount> own;
  QSet<std::pair<int, int>> loaded;
};
Fonts& fonts() {
  static Fonts state;
  static double scale = -1;
  const double now = theme::Theme::current() ? theme::Theme::current()->textScale() : 1.0;
  if (now != scale) {
    scale = now;
    state = Fonts();
  }
  return state;
}

// The fonts a text needs by kind of character: none for what the role's own font draws (open
// with the window's texts), else each script (a fallback font may serve it), and symbols and
// pictographs (emoji) apart from other common characters.
int fontKind(char32_t c, theme::TextRole role) {
  if (c < 0x80) return 0;
  // The role's first font alone (a metrics' check would open the fallbacks it asks about).
  std::optional<QRawFont>& own = fonts().own[std::size_t(role)];
  if (!own) own = QRawFont::fromFont(textFont(role));
  if (own->supportsCharacter(uint(c))) return 0;
  const QChar::Script script = QChar::script(c);
  if (script != QChar::Script_Common && script != QChar::Script_Inherited) return int(script);
  return c >= 0x2000 ? -1 : 0;
}

}  // namespace

bool textNeedsFont(const QString& text, theme::TextRole role) {
  for (const char32_t c : text.toStdU32String())
    if (const int kind = fontKind(c, role); kind != 0 && !fonts().loaded.contains({int(role), kind}))
      return true;
  return false;
}

bool loadNextTextFont(const QString& text, theme::TextRole role, QImage::Format format, qreal dpr) {
  const std::u32string chars = text.toStdU32String();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const int kind = fontKind(chars[i], role);
    if (kind == 0 || fonts().loaded.contains({int(role), kind})) continue;
    std::size_t end = i;
    while (end < chars.size() && end - i < 8 && fontKind(chars[end], role) == kind) ++end;
    static QImage scratch;
    if (scratch.format() != format || scratch.devicePixelRatio() != dpr) {
      scratch = QImage(QSize(256, 64), format);
      scratch.setDevicePixelRatio(dpr);
    }
    QPainter p(&scratch);
    p.setFont(textFont(role));
    p.setPen(Qt::black);
    p.drawText(QPointF(0, 32), QString::fromStdU32String(chars.substr(i, end - i)));
    fonts().loaded.insert({int(role), kind});
    return true;
  }
  return false;
}

}  // namespace velmora::ui
