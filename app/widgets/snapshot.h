#pragma once

// Pictures of live widgets for transitions that Qt Widgets cannot apply to a live subtree
// (scale, partial fade), and the background blur behind side sheets and dialogs.

#include <QImage>
#include <QPixmap>

class QPainter;
class QRectF;
class QWidget;

namespace velmora::ui {

// The widget and its children as drawn now, at the screen's pixel ratio. The widget is laid
// out first, so a page that was never shown still pictures correctly.
QPixmap snapshot(QWidget* widget);

// Gaussian blur of the given sigma (logical pixels) in both directions with mirrored edges.
// Large sigmas are computed on a reduced copy and scaled back; the size is kept.
QImage gaussianBlur(const QImage& image, double sigma);

// Draws pixmap into target with opacity, scaled and turned about the centre of target.
void drawTransformed(QPainter& painter, const QPixmap& pixmap, const QRectF& target, double opacity,
                     double scale, double turns = 0);

}  // namespace velmora::ui
