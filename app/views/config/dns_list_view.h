#pragma once

// The body of the DNS page: the override switch, the section of DNS options and the section of
// the fallback filter. Each row follows and writes one field of the DNS options, keeping the
// others (and the fallback filter) as they are.

#include <QList>
#include <QWidget>

namespace velmora::views {

class DnsListView : public QWidget {
  Q_OBJECT
 public:
  explicit DnsListView(QWidget* parent = nullptr);
};

// The override row: whether these options replace the profile's own DNS section.
QWidget* overrideItem();
// The header "Options" and the fifteen rows (object names StatusItem, ListenItem, UseHostsItem,
// UseSystemHostsItem, IPv6Item, RespectRulesItem, PreferH3Item, DnsModeItem, FakeIpRangeItem,
// FakeIpFilterItem, DefaultNameserverItem, NameserverPolicyItem, NameserverItem, FallbackItem,
// ProxyServerNameserverItem).
QList<QWidget*> dnsOptions();

}  // namespace velmora::views
