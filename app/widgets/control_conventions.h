#pragma once

// What every control of the program shares with stock controls, installed once per process by
// the controls themselves:
// - one accessible shape for the painted buttons: the role a stock control of the same kind
//   has (a switch or a check box: check box; a mark of an exclusive choice: radio button; a
//   navigation item: page tab), its checked or selected state, and actions that do exactly
//   what a press does, so an assistive tool's "toggle" changes the setting and not only the
//   drawing;
// - Enter and Return press a focused button as Space does.

#include <Qt>

class QWidget;

namespace velmora::ui {

void installControlConventions();

// Marks an entry of a long scrolling list (a card with its frame): while scrolled out of sight
// it tells assistive tools so (offscreen), and a review of the tree passes over it and all it
// holds. Call before the widget is first reached by accessibility.
void markAsListEntry(QWidget* widget);

// Shown, but scrolled out of sight: no part of the widget lies inside all of its ancestors up
// to the window (a card of a long list outside the viewport).
bool scrolledAway(const QWidget* widget);

// Whether focus that arrived for `reason` came from the keyboard: Tab, Backtab, a shortcut, or
// focus the program moved (a dialog closing, a page opening) after a key press. The focus a
// click gives and a window's activation after a click show no ring.
bool isKeyboardFocus(Qt::FocusReason reason);
// Whether `widget` draws its focus ring: it has focus, and that focus came from the keyboard.
bool showsFocusRing(const QWidget* widget);

}  // namespace velmora::ui
