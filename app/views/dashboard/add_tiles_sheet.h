#pragma once

// The body of the dashboard's add sheet: every tile that can still be added, as an inactive
// preview at its own size with a small filled add button sticking out of its top-right corner.

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <vector>

#include "enum/enum.h"

namespace velmora::ui {
class Grid;
}

namespace velmora::views::dashboard {

// The filled add button: an "add" icon of 20 in a 24 × 24 primary circle.
class AddTileButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AddTileButton(QWidget* parent = nullptr);
  static constexpr int kSize = 24;
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool m_hovered = false;
};

// One preview, filling the container at the tile's own size, with its add button 8 px beyond
// the preview's top and right edges. The button sticks out of the container, so it lies on the
// container's parent (which keeps that much room above and right of its cells) and follows the
// container there.
class AddedContainer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOverhang = 8;
  AddedContainer(DashboardWidget kind, std::function<void()> onAdd, QWidget* parent = nullptr);
  ~AddedContainer() override;
  DashboardWidget kind() const { return m_kind; }
  AddTileButton* addButton() const { return m_button; }
  QWidget* preview() const { return m_preview; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeButton();

  DashboardWidget m_kind;
  QWidget* m_preview;
  QPointer<AddTileButton> m_button;
};

class AddDashboardWidgetModal : public QScrollArea {
  Q_OBJECT
 public:
  AddDashboardWidgetModal(std::vector<DashboardWidget> kinds, std::function<void(DashboardWidget)> onAdd,
                          QWidget* parent = nullptr);
  // Shows these kinds instead (the sheet follows the page's addable tiles while open).
  void setKinds(std::vector<DashboardWidget> kinds);
  const std::vector<DashboardWidget>& kinds() const { return m_kinds; }
  QList<AddedContainer*> containers() const;

 private:
  void rebuild();

  std::vector<DashboardWidget> m_kinds;
  std::function<void(DashboardWidget)> m_onAdd;
  QWidget* m_content;
  ui::Grid* m_grid;
};

}  // namespace velmora::views::dashboard
