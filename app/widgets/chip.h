#pragma once

// A compact chip: an action chip whose press runs onPressed, or an input chip with a delete
// cross that runs onPressed. Optional leading icon (avatar); label padding 4 on each side.

#include "enum/enum.h"

#include <QAbstractButton>
#include <QStaticText>

#include <functional>
#include <string>

#include "theme/color_scheme.h"

class QPainter;

namespace velmora::ui {

// An action chip drawn where no widget can live (rows painted by a list delegate): the outline,
// the hover or press layer and the label in `font`, elided to fit `rect`.
void paintActionChip(QPainter& painter, const QRectF& rect, const QString& label, const QFont& font,
                     const theme::ColorScheme& scheme, bool hovered, bool pressed);
// The label of such a chip `width` wide, elided and shaped: rows drawn again and again keep it
// and draw it without shaping it again.
QStaticText actionChipLabel(const QString& label, const QFont& font, double width);
// The same chip with a label made by actionChipLabel for its width and `font`.
void paintActionChip(QPainter& painter, const QRectF& rect, const QStaticText& label, const QFont& font,
                     const theme::ColorScheme& scheme, bool hovered, bool pressed);
// The width of such a chip for `label` in `font`.
int actionChipWidth(const QString& label, const QFont& font);

class CommonChip : public QAbstractButton {
  Q_OBJECT
 public:
  CommonChip(const QString& label, std::function<void()> onPressed, ChipType type = ChipType::action,
             std::string avatar = {}, QWidget* parent = nullptr);

  ChipType type() const { return m_type; }
  // The delete cross (delete chips), in the chip's coordinates.
  QRect deleteRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> m_onPressed;
  ChipType m_type;
  std::string m_avatar;
  bool m_hovered = false;
};

}  // namespace velmora::ui
