/*
 * Cards built on QAbstractButton: CommonCard wraps one child in a vertical layout and paints its
 * own rounded fill, outline, state layer and focus ring from cardColors. setOnPressed gives it an
 * action, a focus policy and a cursor. applyContentColor puts the resting content colour into the
 * palette so child labels inherit it. setInfo inserts an optional InfoHeader above the child, and
 * an optional select widget covers the whole card, shown only while selected. InfoHeader is a row
 * of icon, label and actions; SelectIcon paints a check badge in a circle.
 */
#include "widgets/card.h"

#include "widgets/fade_box.h"
#include "widgets/icon_glyph.h"
#include "widgets/outline.h"
#include "widgets/paint.h"
#include "widgets/tooltip_text.h"

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmora::ui {

// Filled cards use secondaryContainer at alpha 204 of 255 when selected. Only the plain type gets
// an outline: primary at 204 or 153 while hovered, focused or pressed. Other types leave the
// outline empty.
CardColors cardColors(const theme::ColorScheme& s, CommonCardType type, bool selected, CardState state) {
  CardColors c;
  if (type == CommonCardType::filled)
    c.fill = selected ? alpha(s.secondaryContainer, 204) : s.surfaceContainerHigh;
  else
    c.fill = selected ? s.secondaryContainer : s.surfaceContainerLow;
  c.content = selected ? s.onSecondaryContainer : s.onSurfaceVariant;
  if (type == CommonCardType::plain) {
    if (state.hovered || state.focused || state.pressed)
      c.outline = alpha(s.primary, selected ? 204 : 153);
    else
      c.outline = selected ? s.primary : s.surfaceContainerHighest;
  }
  return c;
}

CommonCard::CommonCard(QWidget* child, QWidget* parent) : QAbstractButton(parent), m_child(child) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A null child is allowed and gives an empty column.
  if (m_child) column->addWidget(m_child, 1);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_onPressed) m_onPressed();
  });
  // Painting reads isDown, so press and release repaint.
  connect(this, &QAbstractButton::pressed, this, [this] { update(); });
  connect(this, &QAbstractButton::released, this, [this] { update(); });
  if (auto* t = theme::Theme::current())
    connect(t, &theme::Theme::changed, this, [this] { applyContentColor(); });
  applyContentColor();
}

// Starts at widget itself, so a card passed in returns itself; null gives null.
CommonCard* CommonCard::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* card = qobject_cast<CommonCard*>(const_cast<QWidget*>(w))) return card;
  return nullptr;
}

void CommonCard::setOnPressed(std::function<void()> action) {
  m_onPressed = std::move(action);
  setFocusPolicy(m_onPressed ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(m_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Without an action, a stale hover flag would keep painting the hover layer.
  if (!m_onPressed) m_hovered = false;
  update();
}

void CommonCard::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  if (m_selectWidget) m_selectWidget->setVisible(m_selected);
  applyContentColor();
}

void CommonCard::setType(CommonCardType type) {
  m_type = type;
  applyContentColor();
}

void CommonCard::setRadii(double top, double bottom) {
  m_top = top;
  m_bottom = bottom;
  update();
}

void CommonCard::setInfo(std::optional<Info> info) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // Any previous header is deleted first, so an empty info just removes it.
  if (m_header) {
    column->removeWidget(m_header);
    delete m_header;
    m_header = nullptr;
  }
  if (!info) return;
  QMargins padding = InfoHeader::baseInfoEdgeInsets();
  // A zero bottom padding sets the header directly on the child.
  padding.setBottom(0);
  auto* header = new InfoHeader(*info, {}, padding, this);
  header->setIconSize(kIconSize);
  m_header = header;
  column->insertWidget(0, m_header);
  updateGeometry();
}

void CommonCard::setSelectWidget(QWidget* widget) {
  // The card deletes the previous select widget and owns the new one.
  delete m_selectWidget;
  m_selectWidget = widget;
  if (!widget) return;
  widget->setParent(this);
  // Clicks pass through the overlay to the card below.
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  placeSelectWidget();
  widget->setVisible(m_selected);
}

QWidget* CommonCard::withEnterAnimation() {
  return new FadeScaleEnterBox(this);
}

CardState CommonCard::state() const {
  const bool live = isInteractive() && isEnabled();
  // Focus counts only when it came from the keyboard, as recorded in focusInEvent.
  return CardState{live && m_hovered, live && hasFocus() && m_keyboardFocus, live && isDown()};
}

CardColors CommonCard::colors() const {
  return cardColors(theme::colorScheme(this), m_type, m_selected, state());
}

QColor CommonCard::iconColor() const {
  return theme::colorScheme(this).primary;
}

QSize CommonCard::sizeHint() const {
  return layout() ? layout()->sizeHint() : QSize(48, 48);
}

QSize CommonCard::minimumSizeHint() const {
  return layout() ? layout()->minimumSize() : QSize(0, 0);
}

bool CommonCard::hasHeightForWidth() const {
  return layout() && layout()->hasHeightForWidth();
}

int CommonCard::heightForWidth(int width) const {
  return layout() ? layout()->heightForWidth(width) : -1;
}

void CommonCard::paintEvent(QPaintEvent*) {
  const CardColors c = colors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = roundedRectPath(r, m_top, m_bottom);
  const CardState st = state();
  QColor fill = c.fill;
  // The base fill is painted first; the fill is then replaced by a state layer of the content
  // colour on transparent and painted over it.
  if (st.hovered || st.pressed) {
    p.fillPath(shape, fill);
    fill = stateLayer(Qt::transparent, c.content, st.hovered, st.pressed);
  }
  p.fillPath(shape, fill);
  if (c.outline) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(*c.outline, 1));
    p.drawPath(shape);
  }
  // The ring follows the card's top and bottom radii on the full rect.
  if (st.focused) paintFocusRing(p, QRectF(rect()), m_top, m_bottom, theme::colorScheme(this).secondary);
}

void CommonCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeSelectWidget();
}

void CommonCard::enterEvent(QEnterEvent* event) {
  if (isInteractive()) m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CommonCard::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CommonCard::focusInEvent(QFocusEvent* event) {
  // A click focuses the card too, but only keyboard focus shows the ring.
  m_keyboardFocus = isKeyboardFocus(event->reason());
  QAbstractButton::focusInEvent(event);
  update();
}

void CommonCard::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

void CommonCard::mousePressEvent(QMouseEvent* event) {
  // Ignoring the press lets it go on to the parent widget.
  if (!isInteractive()) {
    event->ignore();
    return;
  }
  QAbstractButton::mousePressEvent(event);
}

void CommonCard::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  // Without a name of its own the card is read out as the texts it holds.
  if (accessibleName().isEmpty()) {
    QStringList texts;
    // findChildren searches all descendants; TooltipText is checked before QLabel, and empty texts
    // are dropped below.
    for (QWidget* w : findChildren<QWidget*>()) {
      if (auto* t = qobject_cast<TooltipText*>(w))
        texts << t->text();
      else if (auto* l = qobject_cast<QLabel*>(w))
        texts << l->text();
    }
    texts.removeAll(QString());
    if (!texts.isEmpty()) setAccessibleName(texts.join(QLatin1Char(' ')));
  }
}

bool CommonCard::hitButton(const QPoint& pos) const {
  // Clicks count only while the card is interactive, anywhere inside its rect.
  return isInteractive() && rect().contains(pos);
}

void CommonCard::applyContentColor() {
  const CardColors c = cardColors(theme::colorScheme(this), m_type, m_selected, {});
  QPalette pal = palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(role, c.content);
  setPalette(pal);
  update();
}

void CommonCard::placeSelectWidget() {
  if (m_selectWidget) {
    m_selectWidget->setGeometry(rect());
    m_selectWidget->raise();
  }
}

// ---------------------------------------------------------------------------------------------

QMargins InfoHeader::baseInfoEdgeInsets() {
  // The same inset, theme::ap(16) rounded to whole pixels, on all four sides.
  const int v = int(std::lround(theme::ap(16)));
  return QMargins(v, v, v, v);
}

InfoHeader::InfoHeader(const Info& info, const QList<QWidget*>& actions, std::optional<QMargins> padding,
                       QWidget* parent)
    : QWidget(parent) {
  QMargins p = padding.value_or(baseInfoEdgeInsets());
  // With actions, the top and bottom padding each shrink by ap(8), never below 0, to make room for
  // the taller action box.
  if (!actions.isEmpty()) {
    const int cut = int(std::lround(theme::ap(8)));
    p.setTop(std::max(0, p.top() - cut));
    p.setBottom(std::max(0, p.bottom() - cut));
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(p);
  row->setSpacing(0);
  // An empty icon name gives no icon and no spacing before the label.
  if (!info.icon.empty()) {
    m_icon = new IconGlyph(info.icon, kIconSize, this);
    row->addWidget(m_icon);
    row->addSpacing(8);
  }
  m_label = new TooltipText(info.label, theme::TextRole::titleSmall, this);
  // A theme change recolours the header in place.
  const auto colour = [this] {
    const QColor now = theme::colorScheme(this).onSurfaceVariant;
    if (m_icon) m_icon->setColor(now);
    m_label->setColor(now);
  };
  colour();
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, colour);
  // An Ignored policy lets a long label shrink instead of pushing the actions out.
  m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(m_label, 1);
  row->addSpacing(8);
  if (!actions.isEmpty()) {
    auto* box = new QWidget(this);
    const QFontMetrics fm(textFont(theme::TextRole::titleSmall));
    // The box is one titleSmall line plus ap(16) high, and the leading stretch pushes the actions
    // to its right end.
    box->setFixedHeight(fm.height() + int(std::lround(theme::ap(16))));
    auto* actionRow = new QHBoxLayout(box);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);
    actionRow->addStretch(1);
    for (QWidget* a : actions) actionRow->addWidget(a);
    row->addWidget(box);
  }
}

void InfoHeader::setIconSize(double size) {
  if (m_icon) m_icon->setIconSize(size);
}

QMargins InfoHeader::padding() const {
  // Reports the margins in use, including any cut made for actions.
  return layout()->contentsMargins();
}

SelectIcon::SelectIcon(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectIcon::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The circle uses the smaller side and is centred; the check is inset 4 on each side and drawn
  // at size 16.
  const double side = std::min(width(), height());
  const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
  p.setPen(Qt::NoPen);
  p.setBrush(s.inversePrimary);
  p.drawEllipse(circle);
  theme::drawIcon(p, circle.adjusted(4, 4, -4, -4), "check", s.onPrimaryContainer, 16);
}

}  // namespace velmora::ui
