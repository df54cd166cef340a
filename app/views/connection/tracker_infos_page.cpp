#include "views/connection/tracker_infos_page.h"

#include <QStackedWidget>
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
  m_model = new TrackerInfosModel(this);
  m_list = new RowListView();
  m_list->setModel(m_model);
  m_list->setUniformItemSizes(true);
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
  showFiltered();
  return true;
}

void TrackerInfosPage::releaseInfos() {
  if (m_infos->empty()) return;
  m_released = true;
  auto old = std::exchange(m_infos, std::make_shared<const std::vector<TrackerInfo>>());
  showEntries(m_infos, {});
  // Freed last, off this thread, and handed back to the system: nothing needs it soon.
  releaseLater(std::move(old), true);
}

void TrackerInfosPage::showFiltered() {
  std::vector<const TrackerInfo*> shown = m_state.shown(*m_infos);
  const bool empty = shown.empty();
  showEntries(m_infos, std::move(shown));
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
