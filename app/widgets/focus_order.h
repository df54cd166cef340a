#pragma once

#include <functional>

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

// The control that opens what opens now in `window` (a dialog, a sheet, a menu, a file
// dialog), so the focus can go back to it: the control the pointer pressed last when no key
// was pressed since (a press does not give every control the focus), else the control with
// the keyboard focus. Presses are followed from the first call of trackOpeningControls().
QWidget* openingControl(QWidget* window);
void trackOpeningControls();
// Makes `control` the opener of what opens next, until the next press or key: a menu's entry
// goes with its menu, and what the entry opens is opened by the control that opened the menu.
void setOpeningControl(QWidget* control);

// A part of a window made anew (a page rebuilt in another language): the focus (`focused`,
// taken while `before` was in place), and the openers of open dialogs and sheets, that were
// on a control of `before` move to the control made in its place in `after` (the same place
// among the controls, in the order they were made). `after` is in place and shown.
void carryFocus(QWidget* before, QWidget* after, QWidget* focused);
// The same with the control made in place of each old one given by `counterpart` (none: the
// focus or the opener stays where it was).
void carryFocus(QWidget* after, QWidget* focused, const std::function<QWidget*(QWidget*)>& counterpart);

}  // namespace velmora::ui
