#pragma once

// Small painting helpers shared by the custom-painted components.

#include <QColor>
#include <QFont>
#include <QRectF>

#include "theme/typography.h"

class QPainter;

namespace velmora::ui {

// A soft shadow under a rounded rectangle, as deep as a Material elevation (0 paints nothing).
void paintShadow(QPainter& painter, const QRectF& rect, double radius, double elevation,
                 const QColor& shadow);

// The font of a text role at the current text scale (scale 1 without a theme).
QFont textFont(theme::TextRole role);

// The colour with the given alpha out of 255 (the others kept).
QColor alpha(const QColor& color, int a);

// Hover (8 %) and press (10 %) state layer over `base` in the colour `on`.
QColor stateLayer(const QColor& base, const QColor& on, bool hovered, bool pressed);

}  // namespace velmora::ui
