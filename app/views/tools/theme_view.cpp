#include "views/tools/theme_view.h"

#include "l10n/l10n.h"

namespace velmora::views {

ThemeView::ThemeView(QWidget* parent)
    : ui::BaseScaffold(appLocalizations().theme(), {}, new QWidget, parent) {}

}  // namespace velmora::views
