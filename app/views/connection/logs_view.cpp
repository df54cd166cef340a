/*
 * Runs the logs page. Every change goes through setState, which skips equal states, renumbers
 * lines only when the collected list changed, filters again, and swaps the model's rows inside
 * ListFollower::update so the scroll either follows the newest line or holds still. LiveList
 * delivers snapshots to take, and the search text and keywords feed setState too. The stack shows
 * the empty illustration whenever the filtered list is empty.
 */
#include "views/connection/logs_view.h"

#include <QStackedWidget>

#include "base/function.h"
#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "views/connection/follow_button.h"
#include "views/connection/list_follower.h"
#include "views/connection/log_item.h"
#include "views/connection/row_list_view.h"
#include "widgets/compact_buttons.h"
#include "widgets/retranslate.h"

namespace velmora::views {

LogsView::LogsView(QWidget* parent)
    : ui::CommonScaffold(parent),
      m_live(this, kRefreshInterval, [this](const SharedFixedList<Log>& logs) { take(logs); }) {
  setObjectName(QStringLiteral("logsView"));
  m_model = new LogsModel(this);
  m_list = new RowListView();
  m_list->setModel(m_model);
  // Rows differ in height; lay them out in slices so a full refresh never blocks a frame.
  m_list->setLayoutMode(QListView::Batched);
  m_list->setBatchSize(50);
  m_item = new LogItem(
      m_model, m_list, [this](const QString& keyword) { addKeyword(keyword); }, m_list);
  m_list->setRowDelegate(m_item);
  m_empty = new ui::NullStatus({}, ui::Illustration::log);
  m_stack = new QStackedWidget();
  m_stack->addWidget(m_list);
  m_stack->addWidget(m_empty);
  // The page starts on the empty state; setState switches to the list as soon as a filtered line
  // exists.
  m_stack->setCurrentWidget(m_empty);
  setBody(m_stack);

  ListFollower::Keys keys{[this](int row) { return m_model->keyAt(row); },
                          [this](const std::string& key) { return m_model->rowOfKey(key); }};
  m_follower = new ListFollower(
      m_list, std::move(keys), [this] { setAutoScrollToEnd(false); }, this);
  m_follow = new FollowButton();
  connect(m_follow, &QAbstractButton::clicked, this,
          [this] { setAutoScrollToEnd(!m_state.autoScrollToEnd); });
  setFloatingActionButton(m_follow);
  m_export = new ui::MinIconButton("save_as", {});
  ui::bindTexts(this, [this] {
    const auto& l = appLocalizations();
    setTitle(l.logs());
    m_list->setAccessibleName(l.logs());
    m_empty->setLabel(l.nullTip(l.logs()));
    m_export->setAccessibleName(l.exportLogs());
  });
  connect(m_export, &QAbstractButton::clicked, this, [this] { handleExport(); });
  setActions({m_export});

  AppBarSearchState search;
  search.onSearch = [this](const std::string& text) {
    LogsState next = m_state;
    next.query = text;
    setState(std::move(next));
  };
  setSearchState(search);
  setOnKeywordsUpdate([this](const QStringList& keywords) {
    LogsState next = m_state;
    next.keywords.clear();
    for (const QString& k : keywords) next.keywords.push_back(k.toStdString());
    setState(std::move(next));
  });

  LogsState first = m_state;
  // The first state takes the lines already collected, so the page is filled before the first live
  // refresh.
  first.logs = m_live.latest()->list();
  setState(std::move(first));
}

bool LogsView::showsEmptyState() const {
  return m_stack->currentWidget() == m_empty;
}

void LogsView::setState(LogsState next) {
  // Equal states return early, so a repeated snapshot or an unchanged query causes no model
  // update.
  if (next == m_state) return;
  const bool logsChanged = next.logs != m_state.logs;
  m_state = std::move(next);
  // Serials change only when the collected list changed; a new query or keyword filters the same
  // numbered lines again.
  if (logsChanged) m_serials.take(m_state.logs);
  const std::vector<Log> filtered = m_state.list();
  // The model is replaced inside the follower's update, so it can keep the rows in view by key or
  // jump to the newest one.
  m_follower->update([&] { m_model->setLogs(filtered, m_serials); }, m_state.autoScrollToEnd);
  m_stack->setCurrentWidget(filtered.empty() ? static_cast<QWidget*>(m_empty) : m_list);
}

void LogsView::setAutoScrollToEnd(bool on) {
  if (m_state.autoScrollToEnd == on) return;
  LogsState next = m_state;
  next.autoScrollToEnd = on;
  setState(std::move(next));
  // The button and the follower are updated after the state, so the list is already filtered again
  // when following resumes.
  m_follow->setFollowing(on);
  m_follower->setFollowing(on);
}

void LogsView::take(const SharedFixedList<Log>& latest) {
  std::vector<Log> logs = latest->list();
  // An unchanged snapshot does nothing, so m_refreshes counts only refreshes that brought new
  // lines.
  if (logs == m_state.logs) return;
  LogsState next;
  next.logs = std::move(logs);
  next.keywords = m_state.keywords;
  next.query = m_state.query;
  next.autoScrollToEnd = m_state.autoScrollToEnd;
  setState(std::move(next));
  ++m_refreshes;
}

void LogsView::showEvent(QShowEvent* event) {
  ui::CommonScaffold::showEvent(event);
  // Tells the live list the page is visible, so it can deliver the lines collected while it was
  // hidden.
  m_live.pageShown();
}

void LogsView::handleExport() {
  auto* controller = globalState().appController<controller::AppController>();
  // Without an application controller there is nothing to export to, and the press is ignored.
  if (!controller) return;
  detach(
      [](controller::AppController* controller) -> QCoro::Task<void> {
        const auto& l = appLocalizations();
        controller::SafeRunOptions options;
        options.title = l.exportLogs();
        options.needLoading = true;
        auto running = controller->safeRun<bool>([controller] { return controller->exportLogs(); }, options);
        const std::optional<bool> written = co_await std::move(running);
        // An empty result counts as not written, so the success message appears only when
        // exportLogs returned true.
        if (written.value_or(false))
          co_await globalState().showMessage(messageOptions(l.tip(), plainText(l.exportSuccess())));
      }(controller),
      QStringLiteral("exportLogs"));
}

}  // namespace velmora::views
