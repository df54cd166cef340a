#pragma once

// One destination of the navigation rail or the bottom navigation bar: an icon on an
// indicator pill when selected, with the page's name under it. A button named by its page,
// so a screen reader (or a test) can press it by name.

#include <QAbstractButton>

#include <string>

namespace velmora::ui {

class NavigationDestination : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Style { rail, bar };
  NavigationDestination(Style style, std::string icon, const QString& label, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return text(); }
  // The rail hides every label when they are off; the bar always shows them.
  void setShowLabel(bool show);
  bool showLabel() const { return showLabel_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

  // The pill behind the icon (widget coordinates).
  QRectF indicatorRect() const;
  QSize sizeHint() const override;

  static constexpr int kRailWidth = 80;
  static constexpr int kRailHeightLabelled = 72;
  static constexpr int kRailHeight = 56;
  static constexpr int kBarHeight = 80;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Style style_;
  std::string icon_;
  bool showLabel_ = true;
  bool selected_ = false;
  bool hovered_ = false;
};

}  // namespace velmora::ui
