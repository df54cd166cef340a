#pragma once

// The section "Fallback filter" of the DNS page: GeoipItem, GeoipCodeItem, GeositeItem,
// IpcidrItem and DomainItem, each writing one field of the filter and keeping the rest.

#include <QList>
#include <QWidget>

namespace velmora::views {

QList<QWidget*> fallbackFilterOptions();

}  // namespace velmora::views
