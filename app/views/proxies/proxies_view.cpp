/*
 * Hosts the proxies page in a scaffold with a title, a search that writes the proxies query to the
 * store, and app bar actions. rebuild, run at construction and on changes to providers or to the
 * proxies style setting, swaps the body between the tab view with its floating delay-test button
 * and the list view only when the style changes. The actions are rebuilt whenever the style or the
 * presence of providers changes, so the settings menu offers providers only while any exist. A
 * search left open is exited when the app moves away from the proxies page.
 */
#include "views/proxies/proxies_view.h"

#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "views/proxies/delay_test_button.h"
#include "views/proxies/providers_view.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_setting.h"
#include "views/proxies/proxies_tab_view.h"
#include "widgets/buttons.h"
#include "widgets/navigator.h"
#include "widgets/popup.h"
#include "widgets/retranslate.h"
#include "widgets/scaffold.h"
#include "widgets/sheet.h"

namespace velmora::views::proxies {

QWidget* buildProxiesView() {
  return new ProxiesView;
}

ProxiesView::ProxiesView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("proxiesView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  m_frame = new ui::CommonScaffold;
  ui::bindTexts(m_frame, [this] { m_frame->setTitle(appLocalizations().proxies()); });
  AppBarSearchState search;
  search.onSearch = [this](const std::string& text) { onSearch(text); };
  search.autoAddSearch = true;
  m_frame->setSearchState(search);
  column->addWidget(m_frame);

  const Store& store = globalState().store();
  // The last page seen, so the watcher below acts only on a change, not on every update of the
  // slice.
  m_onPage = store.app().pageLabel == PageLabel::proxies;
  watch(this, globalState().store(), slices({Slice::Providers, Slice::ProxiesStyleSetting}),
        [this] { rebuild(); });
  watch(this, globalState().store(), slices({Slice::CurrentPageLabel}), [this] {
    const bool onPage = globalState().store().app().pageLabel == PageLabel::proxies;
    if (onPage == m_onPage) return;
    m_onPage = onPage;
    // Only leaving the page exits the search; coming back leaves the scaffold as it is.
    if (!onPage && m_frame->isSearching()) m_frame->handleExitSearching();
  });
  rebuild();
}

void ProxiesView::onSearch(const std::string& text) {
  globalState().store().setQuery(QueryTag::proxies, text);
}

QStringList ProxiesView::menuLabels() const {
  QStringList out{appLocalizations().settings()};
  if (m_providersFlag) out << appLocalizations().providers();
  return out;
}

void ProxiesView::openSettings() {
  ui::SheetProps props;
  props.isScrollControlled = true;
  ui::showSheet(
      this,
      [](QWidget*, ui::SheetType type) -> QWidget* {
        return new ui::AdaptiveSheetScaffold(type, appLocalizations().settings(), new ProxiesSetting);
      },
      {}, props);
}

void ProxiesView::openProviders() {
  ui::showExtend(this, [](QWidget*, ui::SheetType type) -> QWidget* { return new ProvidersView(type); });
}

void ProxiesView::rebuild() {
  const Store& store = globalState().store();
  const bool providers = !store.app().providers.empty();
  const bool tab = store.config().proxiesStyle.type == ProxiesType::tab;
  // Other changes in these slices return here, leaving the page as it is.
  if (m_built && providers == m_providersFlag && tab == m_tabFlag) return;
  // A change only in whether providers exist keeps the body and rebuilds just the actions.
  const bool styleChanged = !m_built || tab != m_tabFlag;
  m_built = true;
  m_providersFlag = providers;
  m_tabFlag = tab;

  if (styleChanged) {
    if (tab) {
      m_tab = new ProxiesTabView;
      m_frame->setBody(m_tab);
      // The button's task may run after the tab view has been replaced and deleted; the guard then
      // turns it into a no-op.
      QPointer<ProxiesTabView> view = m_tab;
      m_delay = new DelayTestButton([view]() -> QCoro::Task<void> {
        if (view) co_await view->delayTestCurrentGroup();
      });
      m_frame->setFloatingActionButton(m_delay);
    } else {
      m_list = new ProxiesListView;
      m_frame->setBody(m_list);
      m_frame->setFloatingActionButton(nullptr);
    }
  }

  QList<QWidget*> actions;
  if (tab) {
    // The locate action exists only in the tab style, which has a current group to scroll in.
    m_locate = new ui::IconButton("adjust");
    m_locate->setObjectName(QStringLiteral("locateButton"));
    ui::bindTexts(m_locate, [locate = m_locate] { locate->setAccessibleName(appLocalizations().locate()); });
    m_locate->setFocusPolicy(Qt::StrongFocus);
    connect(m_locate, &QAbstractButton::clicked, this, [this] {
      if (m_tab) m_tab->scrollToGroupSelected();
    });
    actions << m_locate;
  }
  QPointer<ProxiesView> self(this);
  // The menu's builder reads m_providersFlag when it runs, so the providers item shows only while
  // the flag is set then.
  auto* more = new ui::CommonPopupBox(
      [self](ui::CommonPopupBox::Open open) -> QWidget* {
        auto* button = new ui::IconButton("more_vert");
        button->setObjectName(QStringLiteral("moreButton"));
        ui::bindTexts(button, [button] { button->setAccessibleName(appLocalizations().more()); });
        button->setFocusPolicy(Qt::StrongFocus);
        if (self) self->m_moreButton = button;
        QObject::connect(button, &QAbstractButton::clicked, button, [open, button] {
          const bool mobile = ui::viewModeFor(button) == ViewMode::mobile;
          // On non-mobile layouts the menu opens 20 px lower.
          open(QPointF(0, mobile ? 0 : 20));
        });
        return button;
      },
      [self]() -> QWidget* {
        std::vector<PopupMenuItemData> items;
        PopupMenuItemData settings;
        settings.label = appLocalizations().settings().toStdString();
        settings.icon = "tune";
        settings.onPressed = [self] {
          if (self) self->openSettings();
        };
        items.push_back(settings);
        if (self && self->m_providersFlag) {
          PopupMenuItemData providers;
          providers.label = appLocalizations().providers().toStdString();
          providers.icon = "poll_outlined";
          providers.onPressed = [self] {
            if (self) self->openProviders();
          };
          items.push_back(providers);
        }
        return new ui::CommonPopupMenu(std::move(items));
      });
  actions << more;
  m_frame->setActions(actions);
}

}  // namespace velmora::views::proxies
