/*
 * Walks up from widget (the widget itself included) to the nearest CommonDialog. Only when that
 * dialog is the content of a route inside a window does it measure the dialog for the route's size
 * and centre it, using the same rounding as DialogRoute::contentRect.
 */
#include "widgets/dialog_fit.h"

#include "widgets/dialog.h"
#include "widgets/overlay.h"

namespace velmora::ui {

void refitDialog(QWidget* widget) {
  CommonDialog* dialog = nullptr;
  for (QWidget* w = widget; w && !dialog; w = w->parentWidget()) dialog = qobject_cast<CommonDialog*>(w);
  if (!dialog) return;
  Route* route = Route::of(dialog);
  // A dialog nested inside some other route content is left alone, because its placement is not
  // this route's to centre.
  if (!route || route->content() != dialog || !dialog->window()) return;
  const QSize size = dialog->sizeForView(route->size());
  dialog->move((route->width() - size.width()) / 2, (route->height() - size.height()) / 2);
}

}  // namespace velmora::ui
