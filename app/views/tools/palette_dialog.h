#pragma once

// Picks a new seed colour: the free colour picker in a 250 × 250 square and a preview button in
// the scheme the colour gives, labelled "#RRGGBB". Confirm closes with the colour as 32-bit
// ARGB (0 when the picker was not touched); Cancel closes with nothing.

#include "widgets/dialog.h"

namespace velmora::ui {
class ColorNotifier;
class Palette;
class PrimaryColorBox;
class TextButton;
}  // namespace velmora::ui

namespace velmora::views {

class PaletteDialog : public ui::CommonDialog {
  Q_OBJECT
 public:
  explicit PaletteDialog(QWidget* parent = nullptr);

  ui::ColorNotifier* notifier() const { return m_notifier; }
  ui::Palette* palette() const { return m_palette; }
  QString previewText() const;
  QWidget* cancelButton() const { return actions().value(0); }
  QWidget* confirmButton() const { return actions().value(1); }

 private:
  PaletteDialog(QWidget* content, QWidget* parent);
  void preview();

  ui::ColorNotifier* m_notifier;
  ui::Palette* m_palette;
  ui::PrimaryColorBox* m_box;
  ui::TextButton* m_preview;
};

// "#D8C0C3": red, green and blue as upper-case hexadecimal digits, alpha not shown.
QString colorHexText(QRgb argb);

}  // namespace velmora::views
