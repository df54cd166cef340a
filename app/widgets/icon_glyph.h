#pragma once

// A named icon of the icon font as a small widget, in a given colour, else the icon colour of the
// card it lies on, else the palette's text colour.

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

namespace velmora::ui {

class IconGlyph : public QWidget {
  Q_OBJECT
 public:
  explicit IconGlyph(std::string name, double size = 24, QWidget* parent = nullptr);

  void setName(std::string name);
  const std::string& name() const { return m_name; }
  void setColor(std::optional<QColor> color);
  void setIconSize(double size);
  double iconSize() const { return m_size; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string m_name;
  double m_size;
  std::optional<QColor> m_color;
};

}  // namespace velmora::ui
