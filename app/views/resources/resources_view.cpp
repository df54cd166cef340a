/*
 * Builds the resources page, with one row per geo data file. Each row shows the file's size and
 * age, read from the home folder, and its stored download address, and it has chips to edit that
 * address or to have the engine download the file again. A row reads its address through a member
 * pointer into the stored GeoXUrl. When the patched config changes, it reads again only if its own
 * address moved, and it refreshes its file line after an update. The address dialog only returns
 * text; the row checks that text and writes it into the config through the store.
 */
#include "views/resources/resources_view.h"

#include <QFileInfo>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

#include "base/guarded.h"
#include "base/num.h"
#include "base/text.h"
#include "common/path.h"
#include "common/presentation.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/resources/update_geo_url_form_dialog.h"
#include "widgets/chip.h"
#include "widgets/circle_loading.h"
#include "widgets/flow_layout.h"
#include "widgets/list_section.h"
#include "widgets/retranslate.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

namespace {

QString storedUrl(const GeoItem& item) {
  // The member pointer picks this item's field out of the stored addresses: for example,
  // &GeoXUrl::mmdb gives the MMDB address.
  return QString::fromStdString(globalState().config().patchClashConfig.geoXUrl.*item.url);
}

}  // namespace

const QList<GeoItem>& geoItems() {
  // Static, so it is built on the first call and shared by every caller; the rows on the page
  // follow this order.
  static const QList<GeoItem> items{
      {QStringLiteral("GEOIP"), QStringLiteral("geoip"), QStringLiteral("GEOIP.dat"), &GeoXUrl::geoip},
      {QStringLiteral("GEOSITE"), QStringLiteral("geosite"), QStringLiteral("GEOSITE.dat"),
       &GeoXUrl::geosite},
      {QStringLiteral("MMDB"), QStringLiteral("mmdb"), QStringLiteral("GEOIP.metadb"), &GeoXUrl::mmdb},
      {QStringLiteral("ASN"), QStringLiteral("asn"), QStringLiteral("ASN.mmdb"), &GeoXUrl::asn},
  };
  return items;
}

std::optional<QString> geoFileLine(const QString& path) {
  const QFileInfo info(path);
  // A missing file, a folder or an unreadable file gives no line, and refresh then shows an empty
  // one.
  if (!info.isFile() || !info.isReadable()) return std::nullopt;
  FileInfo file;
  file.size = info.size();
  file.lastModified = DateTime::fromQDateTime(info.lastModified());
  // Only the size and the last-modified time are filled in; desc builds the line from them
  // together with the age text.
  return QString::fromStdString(file.desc(ageText(lastUpdateTimeDesc(file.lastModified)).toStdString()));
}

GeoDataListItem::GeoDataListItem(GeoItem item, QWidget* parent) : QWidget(parent), m_item(std::move(item)) {
  setObjectName(QStringLiteral("GeoDataListItem_") + m_item.label);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(0);
  m_title = new ui::TooltipText(m_item.label, theme::TextRole::bodyLarge);
  column->addWidget(m_title);

  m_details = new QWidget;
  auto* details = new QVBoxLayout(m_details);
  details->setContentsMargins(0, 0, 0, 0);
  details->setSpacing(0);
  // The placeholder only gives the line a height to measure; refresh replaces it before the
  // constructor returns.
  m_fileLine = new ui::TooltipText(QStringLiteral("0"), theme::TextRole::bodyMedium);
  // An empty line keeps the height of one line of text.
  m_fileLine->setMinimumHeight(m_fileLine->sizeHint().height());
  m_url = new ui::TooltipText({}, theme::TextRole::bodyMedium);
  // The whole address shows, over as many lines as it takes.
  m_url->setMaxLines(ui::TooltipText::kAllLines);
  details->addWidget(m_fileLine);
  details->addWidget(m_url);
  details->addSpacing(8);

  const auto& l = appLocalizations();
  auto* chips = new QWidget;
  auto* flow = new ui::FlowLayout(chips, 12, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  m_edit = new ui::CommonChip(
      l.edit(), [this] { updateUrl(); }, ChipType::action, "edit");
  m_sync = new ui::CommonChip(
      l.sync(), [this] { handleUpdateGeoDataItem(); }, ChipType::action, "sync");
  m_edit->setAccessibleName(l.edit() + QLatin1Char(' ') + m_item.label);
  m_sync->setAccessibleName(l.sync() + QLatin1Char(' ') + m_item.label);
  m_progress = new ui::CommonCircleLoading;
  m_progress->setFixedSize(30, 30);
  m_progress->setVisible(false);
  flow->addWidget(m_edit);
  flow->addWidget(m_sync);
  flow->addWidget(m_progress);
  details->addWidget(chips);
  column->addWidget(m_details);

  applyColors();
  // Colors follow theme changes, and the row as the connection's context ends the connection along
  // with it.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, [this] { applyColors(); });
  refresh();
  // The row follows its own address; a change of any other option leaves it alone.
  auto last = std::make_shared<QString>(storedUrl(m_item));
  watch(this, globalState().store(), slices({Slice::PatchClashConfig}), [this, last] {
    const QString now = storedUrl(m_item);
    if (now == *last) return;
    *last = now;
    refresh();
  });
}

void GeoDataListItem::applyColors() {
  const theme::ColorScheme s = theme::colorScheme(this);
  m_title->setColor(s.onSurface);
  m_fileLine->setColor(s.onSurfaceVariant);
  m_url->setColor(toLight(s.onSurface));
}

void GeoDataListItem::refresh() {
  // The address is always there (maybe empty, as a restored or hand-edited file can hold): the
  // chips stay so it can be mended here.
  m_url->setText(storedUrl(m_item));
  const auto line = geoFileLine(AppPath::instance().homeDirPath() + QLatin1Char('/') + m_item.fileName);
  m_fileLine->setText(line.value_or(QString()));
}

void GeoDataListItem::setUpdating(bool updating) {
  // While this flag is set a second sync press is ignored, and the progress ring takes the sync
  // chip's place.
  m_updating = updating;
  m_sync->setVisible(!updating);
  m_progress->setVisible(updating);
}

void GeoDataListItem::handleUpdateGeoDataItem() {
  auto* controller = globalState().appController<controller::AppController>();
  // Without a controller, or while a sync is already running, the press has no effect.
  if (!controller || m_updating) return;
  // Calls are made before co_await and passed as named values: no statement with co_await holds
  // a lambda capturing by copy or a braced value (shapes GCC 12 miscompiles, see README's co_await rule).
  auto run = [](QPointer<GeoDataListItem> self, controller::AppController* c,
                GeoItem item) -> QCoro::Task<void> {
    controller::SafeRunOptions options;
    options.title = item.label;
    options.silence = false;
    std::function<QCoro::Task<void>()> op = [self, c, item]() -> QCoro::Task<void> {
      if (self) self->setUpdating(true);
      UpdateGeoDataParams params;
      params.geoType = item.label.toStdString();
      params.geoName = item.fileName.toStdString();
      QString error;
      try {
        auto asking = c->updateGeoData(std::move(params));
        error = co_await std::move(asking);
      } catch (...) {
        // The row also leaves its updating state on a failure, and the exception then goes on to
        // safeRunVoid.
        if (self) self->setUpdating(false);
        throw;
      }
      if (self) self->setUpdating(false);
      // An error text from the engine becomes an exception, so safeRunVoid receives it the same
      // way as a thrown one.
      if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    };
    auto running = c->safeRunVoid(std::move(op), std::move(options));
    co_await std::move(running);
    // Refreshed once safeRunVoid finishes, so the file line shows the file's new size and age.
    if (self) self->refresh();
  };
  detach(run(this, controller, m_item), QStringLiteral("geo data update"));
}

void GeoDataListItem::updateUrl() {
  const GeoItem item = m_item;
  const QString current = storedUrl(item);
  // The address in a freshly built GeoXUrl is passed to the dialog as the default that its Reset
  // offers.
  const QString fallback = QString::fromStdString(GeoXUrl{}.*item.url);
  // The row may be gone by the time the dialog closes, so the callback checks self before anything
  // else.
  QPointer<GeoDataListItem> self(this);
  ui::showCommonDialog(
      this, new UpdateGeoUrlFormDialog(item.label, current, fallback), {},
      [self, item, current](ui::RouteResult result) {
        if (!result || !self) return;
        const QString url = result->toString();
        // The dialog keeps an address that is no URL; only the unchanged one comes back.
        if (url == current || !isUrl(url)) return;
        // Copies the config and changes only this item's address; returning the copy hands it to
        // the store.
        globalState().store().updatePatchClashConfig([&](const ClashConfig& c) -> std::optional<ClashConfig> {
          ClashConfig next = c;
          next.geoXUrl.*item.url = url.toStdString();
          return next;
        });
      });
}

ResourcesView::ResourcesView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("ResourcesView"));
  ui::bindTexts(this, [this] { setTitle(appLocalizations().resources()); });
  QList<QWidget*> rows;
  // One row per geo item, in the order of geoItems, all placed in a single section.
  for (const GeoItem& item : geoItems()) rows << new GeoDataListItem(item);
  setBody(ui::generateListView(ui::generateSection(rows)));
}

QWidget* buildResources() {
  return new ResourcesView;
}

}  // namespace velmora::views
