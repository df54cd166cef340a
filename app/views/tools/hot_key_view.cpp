/*
 * Builds the hot-key page: one list row per action (start, view, mode, proxy, tun), each showing
 * its current binding as a subtitle painted in the theme's primary colour. Each row watches the
 * store's hot-key slice but redraws only when its own action's binding changes, and it repaints
 * the subtitle on every theme change. A tap starts a detached coroutine that opens the recorder
 * page as a common dialog and deletes the page once that dialog has finished.
 */
#include "views/tools/hot_key_view.h"

#include <QPointer>
#include <QScrollArea>

#include "base/guarded.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/tools/hot_key_recorder.h"
#include "views/tools/key_capture.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/list_tile.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

namespace {

QCoro::Task<void> openRecorder(HotAction action) {
  // A QPointer goes null if the page is destroyed while the dialog is up, so the deleteLater below
  // is skipped for a page that is already gone.
  QPointer<HotKeyRecorderPage> page =
      new HotKeyRecorderPage(sel::getHotKeyAction(globalState().store(), action));
  // Tapping beside it closes it and stores nothing: the recorder stores only itself.
  auto showing = globalState().showCommonDialog(page, DialogOptions{});
  // Suspends until the dialog closes, however it was closed.
  co_await std::move(showing);
  // Not shown at all (no window to show it in): it goes all the same.
  if (page) page->deleteLater();
}

}  // namespace

HotKeyView::HotKeyView(QWidget* parent)
    : ui::BaseScaffold(appLocalizations().hotkeyManagement(), {}, nullptr, parent) {
  setObjectName(QStringLiteral("hotKeyView"));
  const Store& store = globalState().store();
  // The order of this list is the order of the rows, and of rows().
  for (HotAction action :
       {HotAction::start, HotAction::view, HotAction::mode, HotAction::proxy, HotAction::tun}) {
    const QString title =
        appLocalizations().byName(QStringLiteral("action_") + QString::fromUtf8(enumName(action).data()));
    auto* row = new ui::ListItem(title);
    m_rows << row;
    const auto paint = [row] { row->tile()->subtitleText()->setColor(theme::colorScheme(row).primary); };
    const auto show = [row, paint](const HotKeyAction& binding) {
      row->setSubtitle(hotKeySubtitle(binding));
      paint();
    };
    show(sel::getHotKeyAction(store, action));
    // The subtitle colour is set once here and set again on each theme change, so it tracks the
    // current primary colour.
    if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, row, paint);
    // Each row follows the binding of its own action alone.
    watch(row, store, slices({Slice::HotKeyActions}),
          [show, action, shown = sel::getHotKeyAction(store, action)]() mutable {
            // The binding is read fresh from the global store on each change of the slice, not
            // from the store reference captured at construction.
            const HotKeyAction next = sel::getHotKeyAction(globalState().store(), action);
            // The slice holds the bindings of all actions, so an edit to another action's binding
            // ends here without redrawing.
            if (next == shown) return;
            shown = next;
            show(next);
          });
    // detach runs the coroutine without awaiting it; the string names it.
    row->setOnTap([action] { detach(openRecorder(action), QStringLiteral("hotkey recorder")); });
  }
  QList<QWidget*> widgets(m_rows.begin(), m_rows.end());
  setBody(ui::generateListView(ui::generateSection(widgets)));
}

}  // namespace velmora::views
