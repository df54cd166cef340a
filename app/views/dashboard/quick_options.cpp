/*
 * Builds the quick-switch tiles, each a card holding an "Options" label and a switch whose state
 * mirrors a store value and whose clicks write it back. The base class owns the layout, the switch
 * wiring and the sheet, and each subclass supplies value(), write(), sheetTitle() and sheetRows().
 * A store watch on the given slices calls refresh(). Each subclass constructor calls refresh()
 * itself, because a virtual value() call cannot reach the subclass while the base constructor
 * runs.
 */
#include "views/dashboard/quick_options.h"

#include <QHBoxLayout>
#include <QPointer>

#include <QScrollArea>
#include "common/presentation.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/dashboard/network_items.h"
#include "widgets/card.h"

#include "widgets/list_section.h"
#include "widgets/sheet.h"
#include "widgets/switch.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::dashboard {

namespace {
// Both tiles read and write the one store held by the global state.
Store& quickStore() {
  return globalState().store();
}
}  // namespace

QuickOptionTile::QuickOptionTile(DashboardWidget kind, const QString& label, std::string icon, Slices deps,
                                 QWidget* parent)
    : DashboardTile(kind, parent) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  // The standard tile insets, reduced to 4 at the top and 8 at the bottom and right.
  const QMargins base = ui::InfoHeader::baseInfoEdgeInsets();
  row->setContentsMargins(base.left(), 4, 8, 8);
  row->setSpacing(8);
  // Title-small two points smaller: the 12-point medium label style.
  auto* options = new ui::TooltipText(appLocalizations().options(), theme::TextRole::labelMedium);
  row->addWidget(options, 1);
  m_switch = new ui::CommonSwitch;
  m_switch->setAccessibleName(label);
  row->addWidget(m_switch, 0, Qt::AlignVCenter);
  // The click's checked state goes to write(). The store update then comes back through the watch
  // to refresh(), which leaves the switch alone if it already matches.
  connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { write(on); });
  auto* card = new ui::CommonCard(body);
  card->setInfo(ui::Info{label, std::move(icon)});
  card->setAccessibleName(label);
  card->setOnPressed([this] { showOptions(); });
  setCard(card);
  // "Options" at the 80 % step of the card's content colour.
  options->setColor(opacity80(card->colors().content));
  watch(this, quickStore(), deps, [this] { refresh(); });
}

void QuickOptionTile::refresh() {
  const bool on = value();
  // The switch is set only on a difference, so a watch firing for other changes in the same slices
  // leaves it untouched.
  if (m_switch->isChecked() != on) m_switch->setChecked(on);
}

void QuickOptionTile::showOptions() {
  // The sheet builder may run after this tile is gone; the guarded pointer turns that case into an
  // empty section instead of a call on a destroyed object.
  QPointer<QuickOptionTile> self(this);
  // The title is taken now, so the sheet keeps it even if the tile is destroyed.
  const QString title = sheetTitle();
  ui::showSheet(this, [self, title](QWidget*, ui::SheetType type) -> QWidget* {
    const QList<QWidget*> rows = self ? self->sheetRows() : QList<QWidget*>{};
    return new ui::AdaptiveSheetScaffold(type, title, ui::generateListView(ui::generateSection(rows)));
  });
}

TunButtonTile::TunButtonTile(QWidget* parent)
    : QuickOptionTile(DashboardWidget::tunButton, appLocalizations().tun(), "stacked_line_chart",
                      slices({Slice::PatchClashConfig}), parent) {
  refresh();
}

bool TunButtonTile::value() const {
  return quickStore().config().patchClashConfig.tun.enable;
}

void TunButtonTile::write(bool on) const {
  // Returns a copy with only tun.enable changed. The optional return lets an updater decline a
  // change, but this one always returns a value.
  quickStore().updatePatchClashConfig([on](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig next = c;
    next.tun.enable = on;
    return next;
  });
}

QString TunButtonTile::sheetTitle() const {
  return appLocalizations().tun();
}

// New row widgets are built on each call, one set per opened sheet.
QList<QWidget*> TunButtonTile::sheetRows() const {
  return {new TunItem, new TunStackItem};
}

SystemProxyButtonTile::SystemProxyButtonTile(QWidget* parent)
    : QuickOptionTile(DashboardWidget::systemProxyButton, appLocalizations().systemProxy(), "shuffle",
                      slices({Slice::NetworkSetting}), parent) {
  refresh();
}

bool SystemProxyButtonTile::value() const {
  return quickStore().config().networkProps.systemProxy;
}

void SystemProxyButtonTile::write(bool on) const {
  // The network slice is updated by value: the lambda gets a copy, sets the flag and returns it.
  quickStore().update<Slice::NetworkSetting>([on](NetworkProps p) {
    p.systemProxy = on;
    return p;
  });
}

QString SystemProxyButtonTile::sheetTitle() const {
  return appLocalizations().systemProxy();
}

QList<QWidget*> SystemProxyButtonTile::sheetRows() const {
  return {new SystemProxyItem, new BypassDomainItem};
}

}  // namespace velmora::views::dashboard
