#pragma once

// The selectable card that most tiles, row groups and choices are drawn on (CommonCard), its
// header (InfoHeader with Info), and the check badge of selected cards (SelectIcon).
//
// Colours: fill and content colour depend on the type and selection only; plain cards have an
// outline that lights up while hovered, focused or pressed (cardColors). A card without a press
// action does not react to the pointer and takes no focus. What the card holds gets the content
// colour as its palette's text colour; icons in it read iconColor().

#include "enum/enum.h"
#include "theme/color_scheme.h"

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

namespace velmora::ui {

class IconGlyph;
class TooltipText;

struct Info {
  QString label;
  std::string icon;  // name in the icon font; empty: none
  bool operator==(const Info&) const = default;
};

struct CardState {
  bool hovered = false;
  bool focused = false;
  bool pressed = false;
};

struct CardColors {
  QColor fill;
  QColor content;
  std::optional<QColor> outline;  // none: no outline
  bool operator==(const CardColors&) const = default;
};

// The card's colours for a type, selection and interaction state.
CardColors cardColors(const theme::ColorScheme& scheme, CommonCardType type, bool selected, CardState state);

class CommonCard : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double kDefaultRadius = 14;

  // The card takes ownership of child (which may be nullptr for an empty card).
  explicit CommonCard(QWidget* child = nullptr, QWidget* parent = nullptr);

  // The nearest card that holds widget, or nullptr.
  static CommonCard* of(const QWidget* widget);

  // A card without an action does not react (the default).
  void setOnPressed(std::function<void()> action);
  bool isInteractive() const { return bool(m_onPressed); }
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  void setType(CommonCardType type);
  CommonCardType type() const { return m_type; }
  // Corner radius of the outline (14 by default).
  void setRadius(double radius) { setRadii(radius, radius); }
  // Separate radii for the top and the bottom corners (rows of a joined group).
  void setRadii(double top, double bottom);
  double topRadius() const { return m_top; }
  double bottomRadius() const { return m_bottom; }
  // A header above the content.
  void setInfo(std::optional<Info> info);
  // Laid over the whole card while it is selected (a SelectIcon in a corner, for example).
  void setSelectWidget(QWidget* widget);
  QWidget* child() const { return m_child; }
  // The card wrapped in its fade-and-scale entrance; the wrapper owns the card.
  QWidget* withEnterAnimation();

  CardState state() const;
  CardColors colors() const;
  QColor iconColor() const;
  static constexpr double kIconSize = 20;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void applyContentColor();
  void placeSelectWidget();

  QWidget* m_child;
  QWidget* m_header = nullptr;
  QPointer<QWidget> m_selectWidget;
  std::function<void()> m_onPressed;
  bool m_selected = false;
  bool m_hovered = false;
  bool m_keyboardFocus = false;
  CommonCardType m_type = CommonCardType::plain;
  double m_top = kDefaultRadius;
  double m_bottom = kDefaultRadius;
};

// A row of the info's icon and label (title-small, one line, elided with a tooltip) and, at the
// end, the actions. Padding: 16 on all sides by default (scaled with the text); with actions 8 is
// taken off the top and bottom, so a header with actions is as tall as one without. The icon is
// 24 on its own and takes the card's icon size (20) as a card's header.
class InfoHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kIconSize = 24;

  explicit InfoHeader(const Info& info, const QList<QWidget*>& actions = {},
                      std::optional<QMargins> padding = std::nullopt, QWidget* parent = nullptr);

  // 16 · ap on every side.
  static QMargins baseInfoEdgeInsets();
  TooltipText* label() const { return m_label; }
  // The info's icon (nullptr when it has none).
  IconGlyph* icon() const { return m_icon; }
  void setIconSize(double size);
  QMargins padding() const;

 private:
  IconGlyph* m_icon = nullptr;
  TooltipText* m_label;
};

// A check mark of size 16 in a circle of the inverse primary colour (24 across).
class SelectIcon : public QWidget {
  Q_OBJECT
 public:
  explicit SelectIcon(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora::ui
