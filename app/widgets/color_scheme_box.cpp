/*
 * Builds the scheme swatches of the theme settings. applyPrimaryColor hands a colour (or none) to
 * the current theme for a whole widget subtree. PrimaryColorBox keeps that optional colour and
 * applies it again only when it changes. ColorSchemeBox places a CommonCard inside such a box; the
 * card holds a round SchemePicture and a centred select badge. The picture reads swatchColors at
 * paint time, from the scheme in effect for the box, so it shows whatever colours the box's own
 * primary gives.
 */
#include "widgets/color_scheme_box.h"

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/card.h"
#include "widgets/grid.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {

constexpr int kPicture = 72;
constexpr int kBoxPadding = 8;

// An invalid colour is never painted: a scheme without a valid tertiary shows its secondary in
// both right-hand cells.
QColor orFallback(const QColor& c, const QColor& fallback) {
  return c.isValid() ? c : fallback;
}

// The scheme as a round picture: a two-column grid with primary over two cells on the left,
// secondary top right and tertiary bottom right.
class SchemePicture : public QWidget {
 public:
  // Mouse input passes through the picture, so presses reach the card that holds it.
  explicit SchemePicture(const ColorSchemeBox* box) : m_box(box) {
    setFixedSize(kPicture, kPicture);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // A corner radius of half the side (36 for 72 px) turns the square clip into a circle.
    clip.addRoundedRect(QRectF(rect()), kPicture / 2.0, kPicture / 2.0);
    p.setClipPath(clip);
    // The spans are listed in the same order as swatchColors, so cell i is filled with colour i.
    const GridPacking cells = packGrid(2, 0, 0, kPicture, {{1, 2}, {1, 1}, {1, 1}});
    // The colours are read on every paint, so after a scheme change the next repaint shows the new
    // colours without any stored copy.
    const auto colors = m_box->swatchColors();
    for (size_t i = 0; i < colors.size(); ++i) p.fillRect(cells.rects[i], colors[i]);
  }

 private:
  const ColorSchemeBox* m_box;
};

// The select badge centred over the card.
class CentredMark : public QWidget {
 public:
  CentredMark() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SelectIcon, 0, Qt::AlignCenter);
  }
};

class PickerIcon : public QWidget {
 public:
  // It has a fixed size because ColorSchemeBox::resizeEvent places it by hand rather than through
  // a layout.
  explicit PickerIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    theme::drawIcon(p, QRectF(rect()), "colorize", theme::colorScheme(this).onSurfaceVariant, 20);
  }
};

}  // namespace

// Does nothing while no theme is current. A colour is passed as its rgba() value and no colour as
// nullopt.
void applyPrimaryColor(QWidget* root, std::optional<QColor> color) {
  if (auto* theme = theme::Theme::current())
    theme->setSubtreeColor(root, color ? std::optional<theme::Argb>(color->rgba()) : std::nullopt);
}

PrimaryColorBox::PrimaryColorBox(std::optional<QColor> color, QWidget* child, QWidget* parent)
    : QWidget(parent), m_color(color) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  // Applied at construction, so the box and its child are themed before they are first shown.
  applyPrimaryColor(this, m_color);
}

void PrimaryColorBox::setPrimaryColor(std::optional<QColor> color) {
  // Optionals compare equal when both are empty or both hold equal colours, so setting the same
  // value again skips both the theme call and the repaint.
  if (color == m_color) return;
  m_color = color;
  applyPrimaryColor(this, m_color);
  update();
}

ColorSchemeBox::ColorSchemeBox(std::optional<QColor> primaryColor, bool isSelected,
                               std::function<void()> onPressed, QWidget* parent)
    : PrimaryColorBox(primaryColor, nullptr, parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
  // The picture keeps a pointer to this box, which is its ancestor and so outlives it.
  column->addWidget(new SchemePicture(this), 0, Qt::AlignCenter);
  m_card = new CommonCard(content);
  m_card->setOnPressed(std::move(onPressed));
  m_card->setSelectWidget(new CentredMark);
  m_card->setSelected(isSelected);
  // A colour box is named the localized word for colour plus its hex, as in "#3366cc"; the box
  // without a colour gets the localized "system" name.
  m_card->setAccessibleName(primaryColor ? appLocalizations().color() + QLatin1Char(' ') +
                                               primaryColor->name(QColor::HexRgb)
                                         : appLocalizations().system());
  layout()->addWidget(m_card);
  // Only the colourless box gets the icon. It is a direct child kept outside the layout and is
  // positioned in resizeEvent.
  if (!primaryColor) m_pickerIcon = new PickerIcon(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool ColorSchemeBox::isSelected() const {
  return m_card->isSelected();
}
void ColorSchemeBox::setSelected(bool selected) {
  m_card->setSelected(selected);
}

std::array<QColor, 3> ColorSchemeBox::swatchColors() const {
  const auto s = theme::colorScheme(this);
  return {s.primary, s.secondary, orFallback(s.tertiary, s.secondary)};
}

void ColorSchemeBox::resizeEvent(QResizeEvent* event) {
  PrimaryColorBox::resizeEvent(event);
  if (m_pickerIcon) {
    // Insets the icon 4 px from the bottom-right corner: in an 88×88 box the 20 px icon lands at
    // (64, 64). raise() keeps it above the card.
    m_pickerIcon->move(width() - 4 - m_pickerIcon->width(), height() - 4 - m_pickerIcon->height());
    m_pickerIcon->raise();
  }
}

}  // namespace velmora::ui
