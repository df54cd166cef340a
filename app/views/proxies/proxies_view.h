#pragma once

// The proxies page: the frame with its title, the search over member names, the locate and
// more actions, the floating delay-test button, and the body in the tab or list style.

#include <QPointer>
#include <QWidget>

#include "views/proxies/delay_test_button.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_tab_view.h"
#include "widgets/buttons.h"

namespace velmora::ui {
class CommonScaffold;
class IconButton;
}  // namespace velmora::ui

namespace velmora::views::proxies {

class ProxiesView : public QWidget {
  Q_OBJECT
 public:
  explicit ProxiesView(QWidget* parent = nullptr);

  ui::CommonScaffold* frame() const { return m_frame; }
  ProxiesTabView* tabView() const { return m_tab; }
  ProxiesListView* listView() const { return m_list; }
  ui::IconButton* locateButton() const { return m_locate; }
  ui::IconButton* moreButton() const { return m_moreButton; }
  DelayTestButton* delayButton() const { return m_delay; }
  // The entries the more menu shows now ("Settings", then "Providers" while there are any).
  QStringList menuLabels() const;
  void openSettings();
  void openProviders();

 private:
  void rebuild();
  void onSearch(const std::string& text);

  ui::CommonScaffold* m_frame;
  QPointer<ProxiesTabView> m_tab;
  QPointer<ProxiesListView> m_list;
  QPointer<ui::IconButton> m_locate;
  QPointer<ui::IconButton> m_moreButton;
  QPointer<DelayTestButton> m_delay;
  bool m_providersFlag = false;
  bool m_tabFlag = true;
  bool m_built = false;
  bool m_onPage = false;
};

// The page builder registered for PageLabel::proxies.
QWidget* buildProxiesView();

}  // namespace velmora::views::proxies
