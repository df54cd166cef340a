#pragma once

// The order in which Tab and Shift+Tab visit the controls of a window: reading order. The
// widget tree is walked depth first and the children of each widget are taken as a reader
// meets them: the top-most first, and of the ones beside it (sharing its rows) the left-most.
// A page's bar, its body and the floating button over the body's lower corner therefore come
// in that order, whatever order the program made them in (a list rebuilt later, actions given
// to a bar after its page's button). While a dialog, sheet or sub-page is open above the
// window's content, Tab stays inside it.

#include <QList>

class QWidget;

namespace velmora::ui {

// The controls Tab reaches in `root` (a window, or the content of a dialog), in order.
QList<QWidget*> readingOrder(QWidget* root);

// Moves the focus of `window` to the next (or previous) control in reading order, wrapping
// around, and scrolls it into view. False when the window has no control to focus.
bool focusNextInReadingOrder(QWidget* window, bool next);

}  // namespace velmora::ui
