#pragma once

// The dashboard page: the user's tiles in a grid whose column count follows the content width,
// an edit mode in which tiles are moved, removed and added (every change is saved at once), the
// engine's connection state with a restart on request, and the start button.

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include "enum/enum.h"
#include "views/dashboard/add_tiles_sheet.h"
#include "views/dashboard/core_status_button.h"
#include "widgets/buttons.h"
#include "widgets/fade_box.h"
#include "widgets/grid.h"
#include "widgets/scaffold.h"
#include "widgets/super_grid.h"

class QScrollArea;
class QVBoxLayout;

namespace velmora::views::dashboard {

class DashboardTile;
class StartButton;

class DashboardView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit DashboardView(QWidget* parent = nullptr);
  ~DashboardView() override;

  bool isEdit() const { return m_edit; }
  int columns() const { return m_columns; }
  // The tiles shown, in order (the edit grid's order while editing).
  std::vector<DashboardWidget> shownKinds() const;
  std::vector<DashboardTile*> tiles() const;
  // Kinds that can be added now (shown on this platform, not on the page).
  const std::vector<DashboardWidget>& addable() const { return m_addable; }

  // The edit and save button: leaving edit mode saves first.
  void handleUpdateIsEdit();
  // Stores the edit grid's order once its running re-pack has ended; `done` runs afterwards.
  void handleSave(std::function<void()> done = {});
  void showAddWidgetsModal();
  // The engine-status control: asks, then restarts the engine (nothing while connecting).
  void handleConnection();
  // Appends a tile of kind to the edit grid (the add sheet's add buttons).
  void addTile(DashboardWidget kind);

  ui::Grid* grid() const { return m_grid; }
  ui::SuperGrid* superGrid() const { return m_superGrid; }
  CoreStatusButton* statusButton() const { return m_status; }
  ui::IconButton* editButton() const { return m_editButton; }
  // The switchers the two controls swap in: the status control fades and scales (anchored at
  // its right edge) when the state changes, the edit button turns into the save button.
  ui::FadeScaleBox* statusBox() const { return m_statusBox; }
  ui::FadeRotationScaleBox* editBox() const { return m_editBox; }
  ui::IconButton* addButton() const { return m_addButton; }
  StartButton* startButton() const { return m_start; }
  QScrollArea* scrollArea() const { return m_scroll; }
  AddDashboardWidgetModal* addSheetBody() const { return m_sheetBody; }

  // Applies the store now (normally on the next event-loop turn after a change).
  void refresh();

 signals:
  void addableChanged();

 private:
  void setEdit(bool edit);
  void rebuildBody();
  void rebuildActions();
  void showStatus(CoreStatus status);
  void updateAddable(const std::vector<DashboardWidget>& visible);
  // Stores the kinds of these tiles, in order, as the dashboard's list.
  void storeKinds(const std::vector<ui::GridItem>& items);

  bool m_edit = false;
  bool m_closing = false;  // in the destructor
  int m_columns = 8;
  std::vector<DashboardWidget> m_visible;
  std::vector<DashboardWidget> m_addable;
  QScrollArea* m_scroll;
  QVBoxLayout* m_column;
  QPointer<QWidget> m_host;
  QPointer<ui::Grid> m_grid;
  QPointer<ui::SuperGrid> m_superGrid;
  QPointer<CoreStatusButton> m_status;
  QPointer<ui::IconButton> m_editButton;
  QPointer<ui::FadeScaleBox> m_statusBox;
  ui::FadeRotationScaleBox* m_editBox;
  QPointer<ui::IconButton> m_addButton;
  QPointer<AddDashboardWidgetModal> m_sheetBody;
  StartButton* m_start;
};

// The navigation page's builder.
QWidget* buildDashboard();

}  // namespace velmora::views::dashboard
