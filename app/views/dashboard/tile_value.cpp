/*
 * Shows one value in a cross-fading box. setValue builds a fresh spinner or label and hands it to
 * the fade box with a key that describes what it shows.
 */
#include "views/dashboard/tile_value.h"

#include "theme/theme.h"
#include "widgets/circle_loading.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::dashboard {

TileValue::TileValue(QString textName, QWidget* parent)
    : ui::FadeThroughBox(Qt::AlignVCenter | Qt::AlignLeft, parent), m_textName(std::move(textName)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

bool TileValue::setValue(const std::optional<QString>& text, std::optional<QColor> color) {
  // m_shown makes the first call always build, even for a loading state that equals the empty
  // initial m_text.
  if (m_shown && text == m_text && color == m_color) return false;
  m_shown = true;
  m_text = text;
  m_color = color;
  QWidget* element = nullptr;
  if (!text) {
    auto* spinner = new ui::CommonCircleLoading;
    spinner->setFixedSize(20, 20);
    element = spinner;
  } else {
    auto* label = new ui::TooltipText(*text, theme::TextRole::titleMedium);
    label->setObjectName(m_textName);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (color) label->setColor(*color);
    element = label;
  }
  // Text "12 ms" in opaque red gives the key "text:12 ms:#ffff0000"; a missing text gives
  // "loading".
  QString key = text ? QStringLiteral("text:") + *text : QStringLiteral("loading");
  if (color) key += QLatin1Char(':') + color->name(QColor::HexArgb);
  setChild(element, key);
  return true;
}

}  // namespace velmora::views::dashboard
