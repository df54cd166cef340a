#include "views/connection/connections_view.h"

#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "views/connection/row_list_view.h"
#include "widgets/compact_buttons.h"
#include "widgets/retranslate.h"

namespace velmora::views {

namespace {
controller::AppController* appController() {
  return globalState().appController<controller::AppController>();
}

TrackerInfosPage::Options connectionsOptions() {
  TrackerInfosPage::Options o;
  o.title = [] { return appLocalizations().connections(); };
  o.detailTitle = [] { return appLocalizations().details(appLocalizations().connection()); };
  o.illustration = ui::Illustration::connection;
  o.closable = true;
  return o;
}
}  // namespace

ConnectionsView::ConnectionsView(QWidget* parent) : TrackerInfosPage(connectionsOptions(), parent) {
  setObjectName(QStringLiteral("connectionsView"));
  m_closeAll = new ui::MinIconButton("delete_sweep", {});
  ui::bindTexts(m_closeAll,
                [this] { m_closeAll->setAccessibleName(appLocalizations().closeAllConnections()); });
  connect(m_closeAll, &QAbstractButton::clicked, this, [this] { closeAll(); });
  setActions({m_closeAll});
}

ConnectionsView::~ConnectionsView() {
  if (m_timer) Scheduler::instance().cancel(*m_timer);
}

void ConnectionsView::showEvent(QShowEvent* event) {
  TrackerInfosPage::showEvent(event);
  startPolling();
}

void ConnectionsView::hideEvent(QHideEvent* event) {
  TrackerInfosPage::hideEvent(event);
  // A fetch under way ends and finds the page hidden; a waiting poll is dropped.
  if (m_timer) {
    Scheduler::instance().cancel(*m_timer);
    m_timer.reset();
    m_polling = false;
  }
  // The list is fetched anew when the page shows again: thousands of connections need not stay
  // in memory meanwhile. Its place is kept for the rows that come then.
  if (!infos().empty()) m_keptScroll = list()->verticalScrollBar()->value();
  releaseInfos();
}

void ConnectionsView::startPolling() {
  if (m_polling) return;
  m_polling = true;
  // After the frame that shows the page.
  QPointer<ConnectionsView> self(this);
  m_timer = Scheduler::instance().start(std::chrono::milliseconds(0), [self] {
    if (self) self->poll();
  });
}

void ConnectionsView::poll() {
  m_timer.reset();
  if (!isVisible()) {
    m_polling = false;
    return;
  }
  QPointer<ConnectionsView> self(this);
  detach(
      [](QPointer<ConnectionsView> self) -> QCoro::Task<void> {
        co_await self->fetch();
        if (!self) co_return;
        if (!self->isVisible()) {
          self->m_polling = false;
          co_return;
        }
        self->m_timer = Scheduler::instance().start(kPollInterval, [self] {
          if (self) self->poll();
        });
      }(self),
      QStringLiteral("connections"));
}

QCoro::Task<void> ConnectionsView::fetch() {
  QPointer<ConnectionsView> self(this);
  std::vector<TrackerInfo> infos;
  // Without an application (a page on its own) there is nobody to ask: the list stays.
  auto* controller = appController();
  if (!controller) {
    ++m_fetches;
    emit fetched();
    co_return;
  }
  {
    try {
      auto fetching = controller->getConnections();
      infos = co_await std::move(fetching);
    } catch (...) {
      // An answer that cannot be read counts as none; polling goes on.
      logFailure(QStringLiteral("connections"), currentExceptionText());
    }
    if (!self) co_return;
  }
  // An answer that comes after the page was left is not kept (see hideEvent).
  if (isVisible()) {
    auto showing = showConnections(std::move(infos));
    co_await std::move(showing);
    if (!self) co_return;
  }
  ++m_fetches;
  emit fetched();
}

void ConnectionsView::restoreScroll() {
  const std::optional<int> kept = std::exchange(m_keptScroll, std::nullopt);
  if (!kept) return;
  QScrollBar* bar = list()->verticalScrollBar();
  bar->setValue(std::min(*kept, bar->maximum()));
}

void ConnectionsView::applyConnections(std::vector<TrackerInfo> infos) {
  setInfos(std::move(infos));
  if (isVisible()) restoreScroll();
  // Rows show their age: the rows on screen are drawn again even when no entry changed.
  list()->viewport()->update();
}

QCoro::Task<void> ConnectionsView::showConnections(std::vector<TrackerInfo> infos) {
  QPointer<ConnectionsView> self(this);
  auto showing = setInfosOffThread(std::move(infos));
  co_await std::move(showing);
  if (self && self->isVisible()) {
    self->restoreScroll();
    self->list()->viewport()->update();
  }
}

void ConnectionsView::updateConnections() {
  detach(fetch(), QStringLiteral("connections"));
}

void ConnectionsView::closeOne(const std::string& id) {
  if (auto* controller = appController()) controller->closeConnection(id);
  updateConnections();
}

void ConnectionsView::closeAll() {
  if (auto* controller = appController()) controller->closeConnections();
  updateConnections();
}

}  // namespace velmora::views
