#pragma once

// The colour section of the theme page: the scheme variant, the offered seed colours as
// swatches (the system's colour first, an add tile last), choosing one, adding one through the
// palette and a removal mode started by a long press on a swatch.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "models/config.h"

namespace velmora::ui {
class ColorSchemeBox;
class CommonPopScope;
class InfoHeader;
}  // namespace velmora::ui

namespace velmora::views {

// The theme colours count as at their defaults: seed 0xFFD8C0C3, the seven presets in order,
// variant content.
bool themeColorsAtDefaults(const ThemeProps& props);
// Columns of the swatch grid for a width: max(3, ceil(width / 96)).
int swatchColumns(double width);

// Square tiles in rows, 16 apart both ways, as many columns as swatchColumns gives.
class SwatchGrid : public QWidget {
  Q_OBJECT
 public:
  explicit SwatchGrid(QWidget* parent = nullptr);
  void setTiles(const QList<QWidget*>& tiles);
  const QList<QWidget*>& tiles() const { return m_tiles; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  QList<QWidget*> m_tiles;
};

class PrimaryColorItem : public QWidget {
  Q_OBJECT
 public:
  explicit PrimaryColorItem(QWidget* parent = nullptr);

  // The marked colour: removal mode while set.
  const std::optional<std::int64_t>& marked() const { return m_marked; }
  void mark(std::optional<std::int64_t> value);
  SwatchGrid* grid() const { return m_grid; }
  // The swatch of a colour (none: the system's), or nullptr.
  ui::ColorSchemeBox* swatch(std::optional<std::int64_t> value) const;
  QWidget* addTile() const;
  QWidget* deleteButton() const;
  // The header's buttons by accessible name ("Content", "Cancel", "Reset").
  QWidget* headerAction(const QString& name) const;

  void handleAdd();
  void handleDel();
  void handleReset();
  void handleChangeSchemeVariant();

 private:
  void rebuild();
  void rebuildHeader();
  void rebuildTiles();
  QWidget* makeSwatch(std::optional<std::int64_t> value, const ThemeProps& props);

  std::optional<std::int64_t> m_marked;
  QWidget* m_headerBox;
  ui::InfoHeader* m_header = nullptr;
  SwatchGrid* m_grid;
  ui::CommonPopScope* m_popScope;
};

}  // namespace velmora::views
