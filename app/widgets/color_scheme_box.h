#pragma once

// Scheme swatches of the theme settings: PrimaryColorBox re-themes everything inside it with the
// scheme generated from one colour; ColorSchemeBox is a selectable card showing that scheme's
// primary, secondary and tertiary colours in a round picture.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

namespace velmora::ui {

class PrimaryColorBox : public QWidget {
  Q_OBJECT
 public:
  // color none: the platform's accent colour. child (optional) fills the box.
  explicit PrimaryColorBox(std::optional<QColor> color, QWidget* child = nullptr, QWidget* parent = nullptr);
  std::optional<QColor> primaryColor() const { return m_color; }
  void setPrimaryColor(std::optional<QColor> color);

 private:
  std::optional<QColor> m_color;
};

// Applies the scheme of `color` to root and its descendants (shared by the two components).
void applyPrimaryColor(QWidget* root, std::optional<QColor> color);

class ColorSchemeBox : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ColorSchemeBox(std::optional<QColor> primaryColor, bool isSelected = false,
                          QWidget* parent = nullptr);

  std::optional<QColor> primaryColor() const { return m_color; }
  void setPrimaryColor(std::optional<QColor> color);
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);

  // The three colours of the picture: primary, secondary, tertiary (secondary when missing).
  std::array<QColor, 3> swatchColors() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<QColor> m_color;
  bool m_selected = false;
  bool m_hovered = false;
};

}  // namespace velmora::ui
