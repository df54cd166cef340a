/*
 * Builds the section header and three ways of laying settings rows out: a flat widget list, a
 * column of rounded cards, and a scroll area. The builders create new widgets without parents,
 * except where they nest them, and take the given rows as they are. The caller places the results.
 */
#include "widgets/list_section.h"

#include "widgets/card.h"
#include "widgets/list_item.h"
#include "widgets/list_tile.h"
#include "widgets/paint.h"
#include "widgets/scroll.h"
#include "widgets/tooltip_text.h"

#include "theme/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velmora::ui {

namespace {
// theme::ap(n) rounded to the nearest whole pixel, used for margins that follow the theme's
// scaling.
int scaled(double n) {
  return int(std::lround(theme::ap(n)));
}
constexpr double kGroupRadius = 18;
constexpr double kCardRadius = 4;
}  // namespace

QMargins listHeaderPadding() {
  return QMargins(scaled(16), scaled(24), scaled(8), scaled(8));
}

ListHeader::ListHeader(const QString& title, std::optional<QMargins> padding, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(padding.value_or(listHeaderPadding()));
  row->setSpacing(0);
  m_label = new TooltipText(title, theme::TextRole::labelLarge, this);
  m_label->setWeight(600);
  // An Ignored width lets the label become narrower than its text instead of widening the header.
  m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Alpha 204 of 255 softens the variant colour. The lambda runs now and again on each theme
  // change when a current theme exists.
  const auto colour = [this] { m_label->setColor(alpha(theme::colorScheme(this).onSurfaceVariant, 204)); };
  colour();
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, colour);
  row->addWidget(m_label, 1);
  row->addSpacing(8);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QMargins ListHeader::padding() const {
  // Read back from the layout, so it reports what the constructor applied, including the default.
  return layout()->contentsMargins();
}

QList<QWidget*> generateSection(const QList<QWidget*>& rows, const QString& title, bool isFirst,
                                bool separated) {
  QList<QWidget*> out;
  if (rows.isEmpty()) return out;
  if (!title.isEmpty()) {
    QMargins padding = listHeaderPadding();
    // The first section keeps only 8 of the usual 24 above its title.
    if (isFirst) padding.setTop(scaled(8));
    out << new ListHeader(title, padding);
  }
  for (int i = 0; i < rows.size(); ++i) {
    // Dividers go between rows only, never above the first row or below the last.
    if (i > 0 && separated) out << new Divider;
    out << rows[i];
  }
  return out;
}

QWidget* generateSectionV2(const QList<QWidget*>& rows, const QString& title) {
  auto* section = new QWidget;
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The header is added whenever there are rows, even with an empty title.
  if (!rows.isEmpty()) column->addWidget(new ListHeader(title));
  auto* group = new QWidget(section);
  auto* cards = new QVBoxLayout(group);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(2);
  for (int i = 0; i < rows.size(); ++i) {
    // One row gets 18 on both ends; three rows get 18/4, 4/4 and 4/18.
    const double top = i == 0 ? kGroupRadius : kCardRadius;
    const double bottom = i == rows.size() - 1 ? kGroupRadius : kCardRadius;
    auto* card = new CommonCard(rows[i]);
    card->setType(CommonCardType::filled);
    card->setRadii(top, bottom);
    // A ListItem gets the same radii, so its hover and press shading follows the card corners.
    if (auto* item = qobject_cast<ListItem*>(rows[i])) item->setShape(top, bottom);
    cards->addWidget(card);
  }
  column->addWidget(group);
  return section;
}

QScrollArea* generateListView(const QList<QWidget*>& widgets) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, so with the horizontal bar off the rows are laid out
  // to that width.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CommonScrollBar::attach(area);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  for (QWidget* w : widgets) column->addWidget(w);
  // The stretch keeps the widgets at the top when they are shorter than the viewport.
  column->addStretch(1);
  area->setWidget(content);
  // Neither the viewport nor the content fills its background, so what lies behind the area shows
  // through.
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace velmora::ui
