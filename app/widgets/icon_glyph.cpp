/*
 * Draws a named icon through the theme's icon drawing, choosing its colour at paint time: the
 * colour set on the glyph, else the icon colour of the card it lies on, else the palette's text
 * colour.
 */
#include "widgets/icon_glyph.h"

#include "widgets/card.h"

#include "theme/icons.h"

#include <QPainter>

#include <cmath>

namespace velmora::ui {

IconGlyph::IconGlyph(std::string name, double size, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_size(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconGlyph::setName(std::string name) {
  m_name = std::move(name);
  update();
}

void IconGlyph::setColor(std::optional<QColor> color) {
  m_color = color;
  update();
}

// Calls updateGeometry because the size hint follows the size, so the layout must ask again; a new
// name or colour only needs a repaint.
void IconGlyph::setIconSize(double size) {
  m_size = size;
  updateGeometry();
  update();
}

QSize IconGlyph::sizeHint() const {
  // Rounds the side up, so a size of 23.2 asks for 24×24 and the icon is not clipped.
  const int side = int(std::ceil(m_size));
  return QSize(side, side);
}

void IconGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // On a card, icons take the card's icon colour unless given one.
  QColor color = palette().color(QPalette::WindowText);
  if (m_color)
    color = *m_color;
  else if (const CommonCard* card = CommonCard::of(this))
    color = card->iconColor();
  theme::drawIcon(p, QRectF(rect()), m_name, color, m_size);
}

}  // namespace velmora::ui
