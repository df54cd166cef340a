#pragma once

// Scheme swatches of the theme settings: PrimaryColorBox re-themes everything inside it with the
// scheme generated from one colour; ColorSchemeBox is a selectable card showing that scheme's
// primary, secondary and tertiary colours in a round picture.

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace velmora::ui {

class CommonCard;

// Applies the scheme of `color` (none: the platform's accent colour) to root and everything in it.
void applyPrimaryColor(QWidget* root, std::optional<QColor> color);

class PrimaryColorBox : public QWidget {
  Q_OBJECT
 public:
  // child (optional) fills the box.
  explicit PrimaryColorBox(std::optional<QColor> color, QWidget* child = nullptr, QWidget* parent = nullptr);
  std::optional<QColor> primaryColor() const { return m_color; }
  void setPrimaryColor(std::optional<QColor> color);

 private:
  std::optional<QColor> m_color;
};

// A square swatch: a plain card (pressable, with the check badge when selected) holding the
// scheme's picture; the platform's own colour carries a small colour-picker icon.
class ColorSchemeBox : public PrimaryColorBox {
  Q_OBJECT
 public:
  ColorSchemeBox(std::optional<QColor> primaryColor, bool isSelected, std::function<void()> onPressed,
                 QWidget* parent = nullptr);

  bool isSelected() const;
  void setSelected(bool selected);
  CommonCard* card() const { return m_card; }
  // The three colours of the picture: primary, secondary, tertiary (secondary when missing).
  std::array<QColor, 3> swatchColors() const;

  QSize sizeHint() const override { return {88, 88}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  CommonCard* m_card;
  QWidget* m_pickerIcon = nullptr;
};

}  // namespace velmora::ui
