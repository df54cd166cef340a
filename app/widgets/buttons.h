#pragma once

// Material 3 buttons painted with the theme: icon buttons of the app bars and text buttons of
// dialogs and menus.

#include <QAbstractButton>
#include <QColor>
#include <optional>
#include <string>

namespace velmora::ui {

class IconButton : public QAbstractButton {
  Q_OBJECT
 public:
  // icon: a name of the icon font ("close", "arrow_back").
  explicit IconButton(std::string icon, QWidget* parent = nullptr);

  const std::string& icon() const { return m_icon; }
  void setIcon(std::string icon);
  // Icon colour; none: onSurfaceVariant of the scheme.
  void setColor(std::optional<QColor> color);
  std::optional<QColor> color() const { return m_color; }
  void setIconSize(double size);
  void setPadding(double padding);
  // The icon drawn with this opacity and scaled about its centre (a transition's frame), while
  // the button itself stays live.
  void setIconLook(double opacity, double scale);
  double iconOpacity() const { return m_iconOpacity; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::string m_icon;
  std::optional<QColor> m_color;
  double m_iconSize = 24;
  double m_padding = 8;
  double m_iconOpacity = 1;
  double m_iconScale = 1;
  bool m_hovered = false;
};

class TextButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { text, filled, tonal };
  explicit TextButton(const QString& text, Kind kind = Kind::text, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Kind m_kind;
  bool m_hovered = false;
};

}  // namespace velmora::ui
