#pragma once

// The network detection tile: the public address found by the address check, with the flag
// of its country; a spinner while checking, a red "timeout" when no service answered.

#include "models/selector_state.h"
#include "views/dashboard/dashboard_tile.h"

namespace velmora::ui {
class EmojiText;
class IconButton;
class IconGlyph;
class TooltipText;
}  // namespace velmora::ui

namespace velmora::views::dashboard {

class TileValue;

// The flag of a two-letter country code (regional indicator symbols); any other length is
// returned unchanged.
QString countryCodeToEmoji(const QString& countryCode);

class NetworkDetectionTile : public DashboardTile {
  Q_OBJECT
 public:
  explicit NetworkDetectionTile(QWidget* parent = nullptr);

  // Shows a state (the tile follows the controller's address check by itself).
  void setState(const NetworkDetectionState& state);
  // "ip", "loading" or "timeout".
  QString shownValue() const;
  // The value line's switcher: a change of the shown element cross-fades.
  TileValue* valueBox() const { return m_valueBox; }
  QString valueText() const;
  QString flagText() const;
  ui::IconButton* infoButton() const { return m_info; }

 private:
  ui::IconGlyph* m_icon;
  ui::EmojiText* m_flag;
  TileValue* m_valueBox;
  QString m_shown;
  ui::IconButton* m_info;
};

}  // namespace velmora::views::dashboard
