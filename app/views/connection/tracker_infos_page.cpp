#include "views/connection/tracker_infos_page.h"

#include <qcoro/qcorofuture.h>

#include <QStackedWidget>
#include <QtConcurrent>
#include <utility>

#include "l10n/l10n.h"
#include "views/connection/release_later.h"
#include "views/connection/row_list_view.h"
#include "views/connection/tracker_info_detail_view.h"
#include "views/connection/tracker_info_item.h"
#include "views/connection/tracker_infos_model.h"
#include "widgets/retranslate.h"
#include "widgets/sheet.h"

namespace velmora::views {

TrackerInfosPage::TrackerInfosPage(Options options, QWidget* parent)
    : ui::CommonScaffold(parent),
      m_options(std::move(options)),
      m_infos(std::make_shared<const std::vector<TrackerInfo>>()) {
  m_worker.setMaxThreadCount(1);
  m_model = new TrackerInfosModel(this);
  m_list = new RowListView();
  m_list->setModel(m_model);
  m_list->setUniformItemSizes(true);
  // The page's own colour under the rows.
  m_list->setBackdrop([this] { return backgroundColor(); });
  std::function<void(const std::string&)> onClose;
  if (m_options.closable) onClose = [this](const std::string& id) { closeOne(id); };
  m_item = new TrackerInfoItem(
      m_model, [this](const QString& keyword) { addKeyword(keyword); }, std::move(onClose), m_list);
  m_list->setRowDelegate(m_item);
  connect(m_list, &RowListView::rowActivated, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < m_model->rowCount()) openDetail(m_model->row(index.row()));
  });
  if (m_options.closable)
    connect(m_list, &RowListView::rowDeleteRequested, this, [this](const QModelIndex& index) {
      if (index.isValid() && index.row() < m_model->rowCount()) closeOne(m_model->row(index.row()).id);
    });
  m_empty = new ui::NullStatus({}, m_options.illustration);
  ui::bindTexts(this, [this] {
    const QString title = m_options.title();
    setTitle(title);
    m_list->setAccessibleName(title);
    m_empty->setLabel(appLocalizations().nullTip(title));
  });
  m_stack = new QStackedWidget();
  m_stack->addWidget(m_list);
  m_stack->addWidget(m_empty);
  m_stack->setCurrentWidget(m_empty);
  setBody(m_stack);

  AppBarSearchState search;
  search.onSearch = [this](const std::string& text) {
    TrackerInfosState next = m_state;
    next.query = text;
    setState(std::move(next));
  };
  setSearchState(search);
  setOnKeywordsUpdate([this](const QStringList& keywords) {
    TrackerInfosState next = m_state;
    next.keywords.clear();
    for (const QString& k : keywords) next.keywords.push_back(k.toStdString());
    setState(std::move(next));
  });
}

bool TrackerInfosPage::showsEmptyState() const {
  return m_stack->currentWidget() == m_empty;
}

void TrackerInfosPage::setState(TrackerInfosState next) {
  next.trackerInfos.clear();
  if (next == m_state) return;
  m_state = std::move(next);
  ++m_generation;
  showFiltered();
}

bool TrackerInfosPage::setInfos(std::vector<TrackerInfo> infos) {
  return setHeld(std::make_shared<const std::vector<TrackerInfo>>(std::move(infos)));
}

bool TrackerInfosPage::setHeld(std::shared_ptr<const std::vector<TrackerInfo>> held) {
  if (!std::exchange(m_released, false) && *held == *m_infos) {
    releaseLater(std::move(held));
    return false;
  }
  // The old list goes when the list lets go of it (on a pool thread when large).
  m_infos = std::move(held);
  ++m_generation;
  showFiltered();
  return true;
}

namespace {
// An answer made ready to show on the worker thread, against the page as it was then.
struct Prepared {
  std::uint64_t generation = 0;
  bool same = false;
  bool empty = false;
  TrackerInfosModel::Refresh refresh;
};

// Shared with the future's own copy of the result: what is moved out of it is gone from both.
std::shared_ptr<Prepared> prepareInfos(std::uint64_t generation, std::vector<TrackerInfo> infos,
                                       std::shared_ptr<const std::vector<TrackerInfo>> before, bool released,
                                       TrackerInfosState state, TrackerInfosModel::Snapshot shown,
                                       bool newestFirst) {
  auto prepared = std::make_shared<Prepared>();
  Prepared& p = *prepared;
  p.generation = generation;
  p.same = !released && infos == *before;
  auto held = std::make_shared<const std::vector<TrackerInfo>>(std::move(infos));
  if (p.same) {
    // Kept for the case that the page shows other entries by the time this is done.
    p.refresh.held = std::move(held);
    return prepared;
  }
  std::vector<const TrackerInfo*> filtered = state.shown(*held);
  p.empty = filtered.empty();
  p.refresh = TrackerInfosModel::prepareShown(shown, std::move(held), std::move(filtered), newestFirst);
  return prepared;
}
}  // namespace

QCoro::Task<void> TrackerInfosPage::setInfosOffThread(std::vector<TrackerInfo> infos) {
  QPointer<TrackerInfosPage> self(this);
  // Moved into the run and on into the call: the run's own arguments would be copied again.
  // `before` keeps the records of the snapshot alive while the worker reads them.
  QFuture<std::shared_ptr<Prepared>> preparing =
      QtConcurrent::run(&m_worker, [generation = m_generation, infos = std::move(infos), before = m_infos,
                                    released = m_released, state = m_state, shown = m_model->snapshot(),
                                    newestFirst = m_options.newestFirst]() mutable {
        return prepareInfos(generation, std::move(infos), std::move(before), released, std::move(state),
                            std::move(shown), newestFirst);
      });
  std::shared_ptr<Prepared> prepared = co_await std::move(preparing);
  Prepared& p = *prepared;
  if (!self || !self->isVisible()) {
    // Nothing shows it soon: handed back to the system.
    releaseLater(std::move(p.refresh.held), true);
    co_return;
  }
  if (p.generation != self->m_generation) {
    // The entries or the filter changed meanwhile: the answer is filtered and compared here.
    auto held = std::move(p.refresh.held);
    self->setHeld(std::move(held));
    co_return;
  }
  if (p.same) {
    releaseLater(std::move(p.refresh.held));
    co_return;
  }
  self->m_released = false;
  self->m_infos = p.refresh.held;
  ++self->m_generation;
  self->showRefresh(std::move(p.refresh), p.empty);
}

void TrackerInfosPage::releaseInfos() {
  if (m_infos->empty()) return;
  m_released = true;
  ++m_generation;
  auto old = std::exchange(m_infos, std::make_shared<const std::vector<TrackerInfo>>());
  showEntries(m_infos, {});
  // Freed last, off this thread, and handed back to the system: nothing needs it soon.
  releaseLater(std::move(old), true);
}

void TrackerInfosPage::showFiltered() {
  std::vector<const TrackerInfo*> shown = m_state.shown(*m_infos);
  const bool empty = shown.empty();
  showEntries(m_infos, std::move(shown));
  showListOrEmpty(empty);
}

void TrackerInfosPage::showRefresh(TrackerInfosModel::Refresh refresh, bool empty) {
  m_model->apply(std::move(refresh));
  showListOrEmpty(empty);
}

void TrackerInfosPage::showListOrEmpty(bool empty) {
  m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
  // Laid out now: a layout left for later paints the rows a second time.
  m_list->doItemsLayout();
}

void TrackerInfosPage::showEntries(std::shared_ptr<const std::vector<TrackerInfo>> held,
                                   std::vector<const TrackerInfo*> shown) {
  m_model->setShown(std::move(held), std::move(shown), m_options.newestFirst);
}

void TrackerInfosPage::openDetail(const TrackerInfo& info) {
  const QString title = m_options.detailTitle();
  ui::showExtend(this, [info, title](QWidget*, ui::SheetType type) -> QWidget* {
    return new ui::AdaptiveSheetScaffold(type, title, new TrackerInfoDetailView(info));
  });
}

}  // namespace velmora::views
