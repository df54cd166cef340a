#include "views/tools/hot_key_view.h"

#include "l10n/l10n.h"

namespace velmora::views {

HotKeyView::HotKeyView(QWidget* parent)
    : ui::BaseScaffold(appLocalizations().hotkeyManagement(), {}, new QWidget, parent) {}

}  // namespace velmora::views
