#pragma once

// The common shape of a dashboard tile: a card of a fixed height (its kind's grid rows) that
// fills the width its grid columns give it. The tile knows its kind, which is how the edit
// grid's order is read back into the stored list.

#include <QWidget>

#include "enum/enum.h"

namespace velmora::ui {
class CommonCard;
}

namespace velmora::views::dashboard {

class DashboardTile : public QWidget {
  Q_OBJECT
 public:
  explicit DashboardTile(DashboardWidget kind, QWidget* parent = nullptr);

  DashboardWidget kind() const { return m_kind; }
  ui::CommonCard* card() const { return m_card; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The kind of a tile widget handed to a grid; none for another widget.
  static std::optional<DashboardWidget> kindOf(const QWidget* widget);

 protected:
  // The tile takes ownership of card, which fills it.
  void setCard(ui::CommonCard* card);

 private:
  DashboardWidget m_kind;
  ui::CommonCard* m_card = nullptr;
};

// The name of a kind of tile in the current language ("Network speed"): the tile's accessible
// name, which the edit grid's buttons and the add sheet's buttons name it by.
QString tileTitle(DashboardWidget kind);

// A new tile of the kind, showing the current state and following it.
DashboardTile* buildTile(DashboardWidget kind, QWidget* parent = nullptr);

}  // namespace velmora::views::dashboard
