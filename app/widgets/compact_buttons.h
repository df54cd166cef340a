#pragma once

// The compact button styles of app-bar actions: a filled (or tonal) text button with 8 px at
// the sides, an icon button with 4 px around a 20 px icon (scaled with the text), and the
// filled-tonal icon button (secondary container behind the icon).

#include "widgets/buttons.h"

namespace velmora::ui {

class MinTextButton : public TextButton {
  Q_OBJECT
 public:
  explicit MinTextButton(const QString& text, Kind kind = Kind::filled, QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

class MinIconButton : public IconButton {
  Q_OBJECT
 public:
  // tonal: the icon on a secondary-container circle.
  MinIconButton(std::string icon, const QString& accessibleName, bool tonal = false,
                QWidget* parent = nullptr);
  bool isTonal() const { return m_tonal; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_tonal;
};

}  // namespace velmora::ui
