#pragma once

// Dialog content that changes height (a growing field, an error line) asks its dialog to fit
// it again: the dialog is measured for the window and centred in its route.

class QWidget;

namespace velmora::ui {

// Refits the CommonDialog that holds widget; nothing when there is none or it is in no route.
void refitDialog(QWidget* widget);

}  // namespace velmora::ui
