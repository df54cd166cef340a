#include "views/connection/tracker_infos_page.h"

#include <QStackedWidget>

#include "l10n/l10n.h"
#include "views/connection/release_later.h"
#include "views/connection/row_list_view.h"
#include "views/connection/tracker_info_detail_view.h"
#include "views/connection/tracker_info_item.h"
#include "views/connection/tracker_infos_model.h"
#include "widgets/sheet.h"

namespace velmora::views {

TrackerInfosPage::TrackerInfosPage(Options options, QWidget* parent)
    : ui::CommonScaffold(parent), m_options(std::move(options)) {
  setTitle(m_options.title);
  m_model = new TrackerInfosModel(this);
  m_list = new RowListView();
  m_list->setModel(m_model);
  m_list->setUniformItemSizes(true);
  m_list->setAccessibleName(m_options.title);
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
  m_empty = new ui::NullStatus(appLocalizations().nullTip(m_options.title), m_options.illustration);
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

TrackerInfosState TrackerInfosPage::withInfos(std::vector<TrackerInfo> infos) const {
  TrackerInfosState next;
  next.trackerInfos = std::move(infos);
  next.keywords = m_state.keywords;
  next.query = m_state.query;
  next.autoScrollToEnd = m_state.autoScrollToEnd;
  return next;
}

void TrackerInfosPage::setState(TrackerInfosState next) {
  if (next == m_state) return;
  TrackerInfosState old = std::exchange(m_state, std::move(next));
  releaseLater(std::move(old.trackerInfos));
  std::vector<TrackerInfo> filtered = m_state.list();
  const bool empty = filtered.empty();
  showEntries(std::move(filtered));
  m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
}

void TrackerInfosPage::showEntries(std::vector<TrackerInfo> filtered) {
  m_model->setInfos(std::move(filtered), m_options.newestFirst);
}

void TrackerInfosPage::openDetail(const TrackerInfo& info) {
  const QString title = m_options.detailTitle;
  ui::showExtend(this, [info, title](QWidget*, ui::SheetType type) -> QWidget* {
    return new ui::AdaptiveSheetScaffold(type, title, new TrackerInfoDetailView(info));
  });
}

}  // namespace velmora::views
