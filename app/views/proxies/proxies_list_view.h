#pragma once

// The list style of the proxies page: every displayed group as a folding header followed,
// when unfolded, by its members in rows of cards. The unfolded groups are kept per profile;
// the header of the group under the top edge stays pinned until the next header pushes it
// away; the list's position is kept under "proxies_list" for the life of the process.

#include <QWidget>
#include <optional>
#include <set>
#include <string>

#include "models/selector_state.h"

class QStackedLayout;

namespace velmora::ui {
class NullStatus;
}

namespace velmora::views::proxies {

class ProxyItemsArea;

class ProxiesListView : public QWidget {
  Q_OBJECT
 public:
  explicit ProxiesListView(QWidget* parent = nullptr);
  ~ProxiesListView() override;

  ProxyItemsArea* list() const { return m_list; }
  bool showsEmptyState() const;

  // Fold or unfold a group (its header is first made fully visible).
  void toggleFold(const std::string& groupName);
  // Scrolls so the group's selected proxy lies just below the pinned header.
  void scrollToSelected(const std::string& groupName);
  // The header's delay test: a second press while its test runs is ignored.
  void headerDelayTest(const std::string& groupName);
  bool isTesting(const std::string& groupName) const { return m_testing.count(groupName) > 0; }

  static int& storedPosition();  // "proxies_list"

 private:
  void refresh();
  double groupOffsetOf(const std::string& name) const;

  ProxyItemsArea* m_list;
  ui::NullStatus* m_empty;
  QStackedLayout* m_stack;
  std::set<std::string> m_testing;
  bool m_restored = false;
};

}  // namespace velmora::views::proxies
