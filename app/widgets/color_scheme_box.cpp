#include "widgets/color_scheme_box.h"

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/grid.h"
#include "widgets/paint.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {
constexpr double kCardRadius = 14;
constexpr double kPicture = 72;
constexpr double kPadding = 8;

QColor orFallback(const QColor& c, const QColor& fallback) {
  return c.isValid() ? c : fallback;
}
}  // namespace

void applyPrimaryColor(QWidget* root, std::optional<QColor> color) {
  auto* theme = theme::Theme::current();
  if (!theme) return;
  theme->setSubtreeColor(root, color ? std::optional<theme::Argb>(color->rgba()) : std::nullopt);
}

PrimaryColorBox::PrimaryColorBox(std::optional<QColor> color, QWidget* child, QWidget* parent)
    : QWidget(parent), m_color(color) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  applyPrimaryColor(this, m_color);
}

void PrimaryColorBox::setPrimaryColor(std::optional<QColor> color) {
  if (color == m_color) return;
  m_color = color;
  applyPrimaryColor(this, m_color);
}

ColorSchemeBox::ColorSchemeBox(std::optional<QColor> primaryColor, bool isSelected, QWidget* parent)
    : QAbstractButton(parent), m_color(primaryColor), m_selected(isSelected) {
  setFocusPolicy(Qt::StrongFocus);
  setCheckable(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAccessibleName(primaryColor ? primaryColor->name(QColor::HexArgb) : appLocalizations().system());
  applyPrimaryColor(this, m_color);
}

void ColorSchemeBox::setPrimaryColor(std::optional<QColor> color) {
  if (color == m_color) return;
  m_color = color;
  setAccessibleName(color ? color->name(QColor::HexArgb) : appLocalizations().system());
  applyPrimaryColor(this, m_color);
  update();
}

void ColorSchemeBox::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  QAccessible::State state;
  state.selected = true;
  QAccessibleStateChangeEvent event(this, state);
  QAccessible::updateAccessibility(&event);
  update();
}

std::array<QColor, 3> ColorSchemeBox::swatchColors() const {
  const auto s = theme::colorScheme(this);
  return {s.primary, s.secondary, orFallback(s.tertiary, s.secondary)};
}

QSize ColorSchemeBox::sizeHint() const {
  const int side = int(kPicture + 2 * kPadding);
  return {side, side};
}

void ColorSchemeBox::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ColorSchemeBox::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ColorSchemeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto s = theme::colorScheme(this);
  const double side = std::min(width(), height());
  const QRectF card =
      QRectF((width() - side) / 2, (height() - side) / 2, side, side).adjusted(0.5, 0.5, -0.5, -0.5);

  // A plain card: low surface, an outline that turns primary when selected or active.
  const bool active = m_hovered || isDown() || hasFocus();
  const QColor fill = m_selected ? orFallback(s.secondaryContainer, s.secondary)
                                 : orFallback(s.surfaceContainerLow, s.surface);
  QColor outline = m_selected ? s.primary : orFallback(s.surfaceContainerHighest, s.surface);
  if (active) outline = alpha(s.primary, m_selected ? 204 : 153);
  p.setPen(QPen(outline, hasFocus() ? 2 : 1));
  p.setBrush(stateLayer(fill, m_selected ? s.onSecondaryContainer : s.onSurfaceVariant, m_hovered, isDown()));
  p.drawRoundedRect(card, kCardRadius, kCardRadius);

  // The picture: a two-column grid, primary over two cells, secondary and tertiary beside it.
  const double pic = std::min(kPicture, side - 2 * kPadding);
  const QRectF picture(card.center().x() - pic / 2, card.center().y() - pic / 2, pic, pic);
  QPainterPath clip;
  clip.addRoundedRect(picture, pic / 2, pic / 2);
  p.save();
  p.setClipPath(clip);
  const GridPacking cells = packGrid(2, 0, 0, pic, {{1, 2}, {1, 1}, {1, 1}});
  const auto colors = swatchColors();
  for (size_t i = 0; i < 3; ++i) p.fillRect(cells.rects[i].translated(picture.topLeft()), colors[i]);
  p.restore();

  if (m_selected) {
    // The selection mark: a check in a circle of the inverse primary colour.
    const QRectF mark(card.center().x() - 12, card.center().y() - 12, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(orFallback(s.inversePrimary, s.onPrimary));
    p.drawEllipse(mark);
    theme::drawIcon(p, mark, "check", s.primary, 16);
  }
  if (!m_color) {
    const QRectF icon(card.right() - 4 - 20, card.bottom() - 4 - 20, 20, 20);
    theme::drawIcon(p, icon, "colorize", s.primary, 20);
  }
}

}  // namespace velmora::ui
