/*
 * A tile's common base: its object name comes from the kind's enum name, its accessible name from
 * the kind's title, and it has a zero-margin column that a subclass fills with one card through
 * setCard. Its width follows its grid columns and its height is fixed.
 */
#include "views/dashboard/dashboard_tile.h"

#include <QVBoxLayout>

#include "views/dashboard/dashboard_layout.h"
#include "widgets/card.h"

namespace velmora::views::dashboard {

DashboardTile::DashboardTile(DashboardWidget kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
  auto name = enumName(kind);
  setObjectName(QStringLiteral("tile_") + QString::fromUtf8(name.data(), qsizetype(name.size())));
  setAccessibleName(tileTitle(kind));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A fixed vertical policy holds the height at sizeHint's height, whatever the grid offers.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DashboardTile::setCard(ui::CommonCard* card) {
  m_card = card;
  // The card goes into the constructor's column, which makes it a child of the tile.
  layout()->addWidget(card);
}

QSize DashboardTile::sizeHint() const {
  // 40 px per grid column, the same as AddedContainer, so a preview matches its tile.
  return {tileColumns(m_kind) * 40, int(std::lround(tileHeight(m_kind)))};
}

QSize DashboardTile::minimumSizeHint() const {
  return {0, sizeHint().height()};
}

std::optional<DashboardWidget> DashboardTile::kindOf(const QWidget* widget) {
  if (auto* tile = qobject_cast<const DashboardTile*>(widget)) return tile->kind();
  return std::nullopt;
}

}  // namespace velmora::views::dashboard
