#pragma once

// The floating action button of a page: a 56 × 56 primary-container square with corners of 16
// and a soft shadow, holding an icon; the extended form adds a label after the icon.

#include <QAbstractButton>
#include <string>

namespace velmora::ui {

class FloatingActionButton : public QAbstractButton {
  Q_OBJECT
 public:
  // An empty label gives the plain (square) button; accessibleName names it for readers.
  FloatingActionButton(std::string icon, const QString& label, const QString& accessibleName,
                       QWidget* parent = nullptr);

  static constexpr int kSize = 56;
  static constexpr int kRadius = 16;
  static constexpr int kShadow = 6;  // room around the button for its shadow
  // The shadow's elevation, one step higher while hovered.
  static constexpr double kElevation = 3;
  static constexpr double kHoverElevation = 4;

  const std::string& icon() const { return m_icon; }
  bool isExtended() const { return !text().isEmpty(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QRectF face() const;

  std::string m_icon;
  bool m_hovered = false;
};

}  // namespace velmora::ui
