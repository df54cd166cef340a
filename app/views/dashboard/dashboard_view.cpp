/*
 * The dashboard page switches between a view mode, which is a plain grid of tiles, and an edit
 * mode, which is a SuperGrid whose reorders, deletions and additions are saved into the store's
 * tile list. Store watches call refresh, which rebuilds the body only when the visible list or the
 * column count really changes. Another watch swaps the status control. Each mode switch runs
 * rebuildBody and then rebuildActions. handleSave waits for the grid's pending animation, then
 * stores the grid's order and recomputes the addable kinds. Those kinds drive the add button and
 * any open add sheet.
 */
#include "views/dashboard/dashboard_view.h"

#include <QFuture>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "providers/watch.h"
#include "views/dashboard/add_tiles_sheet.h"
#include "views/dashboard/core_status_button.h"
#include "views/dashboard/dashboard_layout.h"
#include "views/dashboard/dashboard_tile.h"
#include "views/dashboard/start_button.h"
#include "widgets/buttons.h"
#include "widgets/grid.h"
#include "widgets/pop_scope.h"
#include "widgets/sheet.h"
#include "widgets/super_grid.h"

namespace velmora::views::dashboard {

namespace {
Store& store() {
  return globalState().store();
}
controller::AppController* appController() {
  return globalState().appController<controller::AppController>();
}
}  // namespace

DashboardView::DashboardView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("dashboardView"));
  setTitle(appLocalizations().dashboard());
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyBottomMargin);
  m_column->setSpacing(0);
  m_column->addStretch(1);
  m_scroll->setWidget(content);
  setBody(m_scroll);
  m_editBox = new ui::FadeRotationScaleBox;
  m_editBox->setObjectName(QStringLiteral("dashboardEditBox"));
  m_start = new StartButton;
  setFloatingActionButton(m_start);
  m_start->refresh();

  // The state is read before the watches are installed, so the first build uses the current list
  // and width. updateAddable runs before rebuildActions because the edit-mode add button depends
  // on m_addable.
  const DashboardState state = sel::dashboardState(store());
  m_visible = visibleTiles(state.dashboardWidgets);
  m_columns = dashboardColumns(state.contentWidth);
  rebuildBody();
  updateAddable(m_visible);
  rebuildActions();
  watch(this, store(), slices({Slice::AppSetting, Slice::ViewSize, Slice::SideWidth}), [this] { refresh(); });
  watch(this, store(), slices({Slice::CoreStatus}), [this] { showStatus(store().app().coreStatus); });
}

DashboardView::~DashboardView() {
  // Leaving the page while a delete shrinks, a gap closes or a drop lands: the save that would
  // follow goes with the page, so the list those edits lead to is stored now.
  if (m_edit && m_superGrid) storeKinds(m_superGrid->pendingChildren());
  // The grid goes while this page is still whole: a save its landing releases now does nothing.
  m_closing = true;
  delete m_host.data();
}

void DashboardView::storeKinds(const std::vector<ui::GridItem>& items) {
  std::vector<DashboardWidget> kinds;
  // Children that are not tiles are skipped.
  for (const ui::GridItem& item : items)
    if (auto kind = DashboardTile::kindOf(item.child)) kinds.push_back(*kind);
  store().update<Slice::AppSetting>([&](AppSettingProps s) {
    s.dashboardWidgets = kinds;
    return s;
  });
  // m_visible takes the saved list, so when the store echoes it, refresh finds no list change and
  // does not rebuild the grid.
  m_visible = kinds;
}

QWidget* buildDashboard() {
  return new DashboardView;
}

void DashboardView::refresh() {
  const DashboardState state = sel::dashboardState(store());
  const std::vector<DashboardWidget> visible = visibleTiles(state.dashboardWidgets);
  const int columns = dashboardColumns(state.contentWidth);
  // Both comparisons are made before m_visible and m_columns are overwritten below.
  const bool listChanged = visible != m_visible;
  const bool columnsChanged = columns != m_columns;
  m_visible = visible;
  m_columns = columns;
  if (m_edit) {
    // The edit grid keeps its tiles while the store only echoes what it saved.
    if (columnsChanged || (m_superGrid && shownKinds() != visible)) rebuildBody();
  } else if (listChanged) {
    rebuildBody();
  } else if (columnsChanged && m_grid) {
    // A change of columns alone reuses the tiles and only sets a new column count.
    m_grid->setCrossAxisCount(columns);
  }
  updateAddable(visible);
}

std::vector<DashboardWidget> DashboardView::shownKinds() const {
  std::vector<DashboardWidget> out;
  for (DashboardTile* tile : tiles()) out.push_back(tile->kind());
  return out;
}

std::vector<DashboardTile*> DashboardView::tiles() const {
  std::vector<DashboardTile*> out;
  if (m_edit && m_superGrid) {
    for (const ui::GridItem& item : m_superGrid->children())
      if (auto* tile = qobject_cast<DashboardTile*>(item.child)) out.push_back(tile);
  } else if (m_grid) {
    for (int i = 0; i < m_grid->count(); ++i)
      if (auto* tile = qobject_cast<DashboardTile*>(m_grid->itemAt(i)->widget())) out.push_back(tile);
  }
  return out;
}

void DashboardView::rebuildBody() {
  // The old host is hidden so it does not show for the time before its deferred deletion.
  if (m_host) {
    m_column->removeWidget(m_host);
    m_host->hide();
    m_host->deleteLater();
  }
  // Both pointers are null while the new grid is built. The report that SuperGrid's constructor
  // makes therefore finds no m_superGrid, and the handleSave at the end covers it instead.
  m_grid = nullptr;
  m_superGrid = nullptr;
  auto* host = new QWidget;
  host->setObjectName(m_edit ? QStringLiteral("dashboardEditHost") : QStringLiteral("dashboardGridHost"));
  const double spacing = tileSpacing();
  if (!m_edit) {
    m_grid = new ui::Grid(m_columns, spacing, spacing, host);
    m_grid->setContentsMargins(0, 0, 0, 0);
    for (DashboardWidget kind : m_visible) m_grid->addWidget(buildTile(kind), tileColumns(kind));
  } else {
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    std::vector<ui::GridItem> items;
    for (DashboardWidget kind : m_visible)
      items.push_back({buildTile(kind), tileColumns(kind), std::nullopt});
    // The first report comes before the constructor returns: the save for it follows below.
    auto* grid = new ui::SuperGrid(std::move(items), m_columns, spacing, spacing, nullptr, [this] {
      if (m_superGrid) handleSave();
    });
    grid->setObjectName(QStringLiteral("dashboardSuperGrid"));
    column->addWidget(grid);
    m_superGrid = grid;
    // While editing, a back request leaves edit mode and never pops the page, and the
    // window's back-or-exit action is blocked.
    new ui::CommonPopScope(host, [this](std::function<void(bool)> answer) {
      handleUpdateIsEdit();
      // Answering false refuses the pop, so the page stays.
      answer(false);
    });
    new ui::SystemBackBlock(host);
  }
  // The edit grid keeps room for the delete buttons above and right of its tiles. That room is
  // taken from the page's margin, so the tiles stay exactly where the view grid shows them.
  const int overhang = m_edit ? ui::SuperGrid::kOverhang : 0;
  // Only the top and right margins shrink by the overhang, matching the side where the delete
  // buttons stick out.
  m_column->setContentsMargins(kBodyMargin, kBodyMargin - overhang, kBodyMargin - overhang,
                               kBodyBottomMargin);
  m_host = host;
  // Inserting at index 0 keeps the stretch below the grid.
  m_column->insertWidget(0, host);
  if (m_superGrid) handleSave();
}

void DashboardView::rebuildActions() {
  QList<QWidget*> actions;
  // The add button is recreated only in edit mode, so the stale pointer is cleared first.
  m_addButton = nullptr;
  if (!m_edit) {
    // A new switcher each time the view mode returns: its first control shows without a swap.
    if (!m_statusBox) {
      m_statusBox = new ui::FadeScaleBox;
      m_statusBox->setObjectName(QStringLiteral("dashboardStatusBox"));
      // Clearing m_status keeps showStatus from skipping the first control in the new box.
      m_status = nullptr;
      showStatus(store().app().coreStatus);
    }
    actions << m_statusBox;
  } else {
    m_status = nullptr;
    m_statusBox = nullptr;  // left out of the actions: the scaffold deletes it
    if (!m_addable.empty()) {
      auto* add = new ui::IconButton("add_circle");
      add->setObjectName(QStringLiteral("dashboardAddButton"));
      add->setAccessibleName(appLocalizations().add());
      add->setToolTip(appLocalizations().add());
      connect(add, &QAbstractButton::clicked, this, [this] { showAddWidgetsModal(); });
      m_addButton = add;
      actions << add;
    }
  }
  const QString key = m_edit ? QStringLiteral("save") : QStringLiteral("edit");
  // The key leaves the button alone when the mode is unchanged, for example when updateAddable
  // rebuilds the actions.
  if (m_editBox->key() != key) {
    auto* edit = new ui::IconButton(m_edit ? "save" : "edit");
    edit->setObjectName(QStringLiteral("dashboardEditButton"));
    const QString name = m_edit ? appLocalizations().save() : appLocalizations().edit();
    edit->setAccessibleName(name);
    edit->setToolTip(name);
    connect(edit, &QAbstractButton::clicked, this, [this] { handleUpdateIsEdit(); });
    m_editButton = edit;
    // The edit icon turns into the save icon (and back) instead of jumping.
    m_editBox->setChild(edit, key);
  }
  actions << m_editBox;
  setActions(actions);
}

void DashboardView::showStatus(CoreStatus status) {
  if (!m_statusBox) return;
  // The same status keeps the current control, so the box does not animate a swap.
  if (m_status && m_status->status() == status) return;
  auto* control = new CoreStatusButton;
  control->setStatus(status);
  connect(control, &QAbstractButton::clicked, this, [this] { handleConnection(); });
  m_status = control;
  // The status number is the key, so the box swaps only when the status differs.
  m_statusBox->setChild(control, QString::number(int(status)));
}

void DashboardView::updateAddable(const std::vector<DashboardWidget>& visible) {
  std::vector<DashboardWidget> addable = addableTiles(visible);
  if (addable == m_addable) return;
  // presence is true when the add button should appear or disappear. For example, when addable
  // goes from one kind to none, the edit-mode actions are rebuilt without the button.
  const bool presence = addable.empty() != m_addable.empty();
  m_addable = std::move(addable);
  // An open add sheet shows the new kinds at once.
  if (m_sheetBody) m_sheetBody->setKinds(m_addable);
  if (m_edit && presence) rebuildActions();
  emit addableChanged();
}

void DashboardView::setEdit(bool edit) {
  // Setting the same mode again rebuilds nothing.
  if (m_edit == edit) return;
  m_edit = edit;
  rebuildBody();
  rebuildActions();
}

void DashboardView::handleUpdateIsEdit() {
  if (!m_edit) {
    setEdit(true);
    return;
  }
  // Entering edit mode is immediate. Leaving waits for the save, and the QPointer skips setEdit if
  // the page is gone by then.
  handleSave([self = QPointer<DashboardView>(this)] {
    if (self) self->setEdit(false);
  });
}

void DashboardView::handleSave(std::function<void()> done) {
  // The QPointer turns null if the grid is deleted before the save lands, for example by a
  // rebuild; finish then only calls done.
  QPointer<ui::SuperGrid> grid = m_superGrid;
  if (!grid) {
    if (done) done();
    return;
  }
  auto finish = [this, grid, done] {
    if (m_closing) return;
    if (grid) {
      storeKinds(grid->children());
      updateAddable(m_visible);
    }
    if (done) done();
  };
  QFuture<bool> settled = grid->isTransformCompleter();
  // A finished future saves synchronously, which is what happens during rebuildBody's first save.
  if (settled.isFinished()) {
    finish();
  } else {
    // Dropped with the page: a page that is gone saves nothing.
    settled.then(this, [finish](bool) { runGuarded(QStringLiteral("dashboard save"), finish); });
  }
}

void DashboardView::addTile(DashboardWidget kind) {
  // Adding works only in edit mode; otherwise the request is dropped.
  if (!m_superGrid) return;
  m_superGrid->handleAdd({buildTile(kind), tileColumns(kind), std::nullopt});
}

void DashboardView::showAddWidgetsModal() {
  QPointer<DashboardView> self(this);
  ui::showSheet(this, [self](QWidget*, ui::SheetType type) -> QWidget* {
    // If the page is gone when the sheet is built, the sheet is empty. m_sheetBody is kept so that
    // updateAddable can push later changes into it.
    auto* body = new AddDashboardWidgetModal(self ? self->m_addable : std::vector<DashboardWidget>{},
                                             [self](DashboardWidget kind) {
                                               if (self) self->addTile(kind);
                                             });
    if (self) self->m_sheetBody = body;
    return new ui::AdaptiveSheetScaffold(type, appLocalizations().add(), body);
  });
}

void DashboardView::handleConnection() {
  const CoreStatus status = store().app().coreStatus;
  // A press while connecting does nothing.
  if (status == CoreStatus::connecting) return;
  const QString text = status == CoreStatus::connected ? appLocalizations().forceRestartCoreTip()
                                                       : appLocalizations().restartCoreTip();
  // The coroutine captures nothing and takes the message by value, so the message stays valid
  // across the co_await.
  auto run = [](QString message) -> QCoro::Task<void> {
    auto asking = globalState().showMessage(messageOptions(appLocalizations().tip(), plainText(message)));
    const std::optional<bool> answer = co_await std::move(asking);
    // A dismissed dialog (nullopt) or a "no" answer restarts nothing.
    if (answer != true) co_return;
    if (auto* controller = appController()) detach(controller->restartCore(), QStringLiteral("restartCore"));
  };
  // The task runs detached, so the click handler returns at once.
  detach(run(text), QStringLiteral("handleConnection"));
}

}  // namespace velmora::views::dashboard
