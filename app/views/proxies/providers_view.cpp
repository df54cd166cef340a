/*
 * Builds the providers sheet and the tasks behind its controls. ProvidersView rebuilds every row
 * when the store's Providers slice changes to a list different from the last one built. The row
 * chips detach sideLoadProvider or syncProvider, and the app-bar button detaches updateProviders.
 * Refreshes go through refreshProvider, which marks the provider updating in the store so the
 * rebuilt row shows a spinner, then writes the fetched record back. After each await the tasks
 * look the controller up again because it may be gone. Keyboard focus survives rebuilds through
 * the kFocusKey property.
 */
#include "views/proxies/providers_view.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "base/guarded.h"
#include "common/atomic_file.h"
#include "common/path.h"
#include "common/picker.h"
#include "common/presentation.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "views/proxies/run_all.h"
#include "views/proxies/upload_path.h"
#include "widgets/buttons.h"
#include "widgets/chip.h"
#include "widgets/circle_loading.h"
#include "widgets/flow_layout.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/paint.h"
#include "widgets/subscription_info_view.h"

namespace velmora::views::proxies {

namespace {

controller::AppController* providersController() {
  return globalState().appController<controller::AppController>();
}

// Falls back to writing the store directly when there is no controller, so the row still reflects
// the change.
void setProvider(const ExternalProvider& provider) {
  if (auto* c = providersController())
    c->setProvider(provider);
  else
    globalState().store().setProvider(provider);
}

// Names a row's control across rebuilds of the rows: "<provider>/upload" or "<provider>/sync".
constexpr const char* kFocusKey = "providerControl";

QWidget* providerRow(const ExternalProvider& provider) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("provider_") + QString::fromStdString(provider.name));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(4);
  auto* title = new QLabel(QString::fromStdString(provider.name));
  title->setTextFormat(Qt::PlainText);
  title->setFont(ui::textFont(theme::TextRole::bodyLarge));
  column->addWidget(title);
  const QString desc = providerDesc(provider);
  if (!desc.isEmpty()) {
    auto* age = new QLabel(desc);
    age->setObjectName(QStringLiteral("providerDesc"));
    age->setTextFormat(Qt::PlainText);
    age->setFont(ui::textFont(theme::TextRole::bodyMedium));
    column->addWidget(age);
  }
  if (provider.subscriptionInfo) column->addWidget(new ui::SubscriptionInfoView(provider.subscriptionInfo));
  auto* chips = new QWidget;
  auto* flow = new ui::FlowLayout(chips, 8, 8);
  flow->setContentsMargins(0, 4, 0, 0);
  // The chip lambdas capture the provider by value, so a press acts on the record as it was when
  // the row was built.
  auto* upload = new ui::CommonChip(
      appLocalizations().upload(),
      [provider] { detach(sideLoadProvider(provider), QStringLiteral("sideLoadProvider")); },
      ChipType::action, "upload");
  upload->setAccessibleName(appLocalizations().upload() + QStringLiteral(" ") +
                            QString::fromStdString(provider.name));
  upload->setProperty(kFocusKey, QString::fromStdString(provider.name) + QStringLiteral("/upload"));
  flow->addWidget(upload);
  // Only a vehicleType of exactly "HTTP" gets a Sync control; other providers get Upload alone.
  if (provider.vehicleType == "HTTP") {
    if (provider.isUpdating) {
      auto* busy = new ui::CommonCircleLoading;
      busy->setObjectName(QStringLiteral("providerUpdating"));
      busy->setFixedSize(24, 24);
      // Holds a pressed Sync chip's focus until the chip is back.
      busy->setProperty(kFocusKey, QString::fromStdString(provider.name) + QStringLiteral("/sync"));
      flow->addWidget(busy);
    } else {
      auto* sync = new ui::CommonChip(
          appLocalizations().sync(),
          [provider] { detach(syncProvider(provider), QStringLiteral("syncProvider")); }, ChipType::action,
          "sync");
      sync->setAccessibleName(appLocalizations().sync() + QStringLiteral(" ") +
                              QString::fromStdString(provider.name));
      sync->setProperty(kFocusKey, QString::fromStdString(provider.name) + QStringLiteral("/sync"));
      flow->addWidget(sync);
    }
  }
  column->addWidget(chips);
  return row;
}

// Refreshes one provider; a refusal is noted as "name: error" for the summary.
QCoro::Task<void> refreshNoting(ExternalProvider provider, std::shared_ptr<QStringList> failures) {
  auto refresh = refreshProvider(provider);
  const QString error = co_await std::move(refresh);
  // The trailing " \n" puts each failure on its own line in the summary message.
  if (!error.isEmpty())
    failures->push_back(QString::fromStdString(provider.name) + QStringLiteral(": ") + error +
                        QStringLiteral(" \n"));
}

}  // namespace

QString providerDesc(const ExternalProvider& provider) {
  // A timestamp of zero or less counts as never updated, so no age line is shown.
  if (provider.updateAt.micros < 1) return {};
  QString text = ageText(lastUpdateTimeDesc(provider.updateAt));
  // Example: a count of 120 appends "  ·  120" followed directly by the localized entries word.
  if (provider.count != 0)
    text += QStringLiteral("  \u00B7  ") + QString::number(provider.count) + appLocalizations().entries();
  return text;
}

QCoro::Task<QString> refreshProvider(ExternalProvider provider) {
  auto* c = providersController();
  // Without a controller nothing is marked and the empty string reports no error.
  if (!c) co_return QString();
  ExternalProvider updating = provider;
  updating.isUpdating = true;
  // The updating mark goes into the store before the engine call, so the row's spinner shows while
  // the call runs.
  setProvider(updating);
  auto update = c->updateExternalProvider(provider.name);
  const QString error = co_await std::move(update);
  // The controller is looked up again because it may have gone during the await.
  c = providersController();
  if (!c) co_return error;
  auto fetch = c->getExternalProvider(provider.name);
  std::optional<ExternalProvider> fresh = co_await std::move(fetch);
  // When the engine returns no record, the original record is written back with its mark cleared.
  if (!fresh) {
    fresh = provider;
    fresh->isUpdating = false;
  }
  setProvider(*fresh);
  co_return error;
}

QCoro::Task<void> syncProvider(ExternalProvider provider) {
  // Providers whose vehicleType is not "HTTP" return without doing anything.
  if (provider.vehicleType != "HTTP") co_return;
  auto* c = providersController();
  if (!c) co_return;
  controller::SafeRunOptions options;
  options.silence = false;
  // The inner task stores the refresh result here and rethrows a non-empty one, so safeRunVoid,
  // run with silence off, sees the failure.
  auto error = std::make_shared<QString>();
  auto run = c->safeRunVoid(
      [provider, error]() -> QCoro::Task<void> {
        auto refresh = refreshProvider(provider);
        *error = co_await std::move(refresh);
        if (!error->isEmpty()) throw std::runtime_error(error->toStdString());
      },
      options);
  co_await std::move(run);
  // The groups are re-derived after the sync through the debounced update.
  if (auto* now = providersController()) now->updateGroupsDebounce();
}

QCoro::Task<void> updateProviders() {
  // The provider list is copied, so store changes during the run do not alter the jobs.
  const std::vector<ExternalProvider> providers = globalState().appState().providers;
  auto failures = std::make_shared<QStringList>();
  std::vector<Job> jobs;
  for (const ExternalProvider& provider : providers)
    jobs.push_back([provider, failures] { return refreshNoting(provider, failures); });
  auto run = runAll(std::move(jobs), QStringLiteral("updateProviders"));
  co_await std::move(run);
  if (auto* c = providersController()) c->updateGroupsDebounce();
  // With no failures, no message is shown.
  if (failures->isEmpty()) co_return;
  StyledText text;
  for (const QString& line : *failures) text.push_back(TextSpan{line, TextSpan::Style::titleMedium});
  auto message = globalState().showMessage(messageOptions(appLocalizations().tip(), text));
  co_await std::move(message);
}

QCoro::Task<void> sideLoadProvider(ExternalProvider provider) {
  auto* c = providersController();
  if (!c) co_return;
  auto run = c->safeRunVoid([provider]() -> QCoro::Task<void> {
    auto* picking = providersController();
    if (!picking) co_return;
    auto pick = picking->picker().pickerFile();
    const std::optional<PickedFile> file = co_await std::move(pick);
    // A cancelled pick, an empty file or a provider without a path ends quietly, with no error.
    if (!file || file->bytes.isEmpty() || !provider.path) co_return;
    // Decoded and loaded by the engine before anything is written: a file that is not text or
    // that the engine refuses never replaces the cache the next start reads.
    const std::optional<QString> text = decodeUtf8(file->bytes);
    if (!text) throw std::runtime_error(appLocalizations().fileNotUtf8().toStdString());
    auto* ctl = providersController();
    if (!ctl) co_return;
    auto load = ctl->sideLoadExternalProvider(provider.name, *text);
    const QString error = co_await std::move(load);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    const QString path = QString::fromStdString(*provider.path);
    // Outside the home folder the engine still holds the loaded text, but the file on disk is left
    // untouched.
    if (isInsideFolder(path, AppPath::instance().homeDirPath())) {
      // A non-empty result is an error text and is thrown so safeRunVoid reports it.
      const QString written = writeFileAtomically(path, file->bytes);
      if (!written.isEmpty()) throw std::runtime_error(written.toStdString());
    }
    ctl = providersController();
    if (!ctl) co_return;
    auto fetch = ctl->getExternalProvider(provider.name);
    const auto fresh = co_await std::move(fetch);
    // When the engine returns no record, the store keeps its current one.
    if (fresh) setProvider(*fresh);
  });
  co_await std::move(run);
  if (auto* now = providersController()) now->updateGroupsDebounce();
}

ProvidersView::ProvidersView(ui::SheetType type, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("providersView"));
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  m_body = new QWidget;
  m_rows = new QVBoxLayout(m_body);
  m_rows->setContentsMargins(0, 0, 0, 16);
  m_rows->setSpacing(0);
  scroll->setWidget(m_body);
  auto* sync = new ui::IconButton("sync");
  sync->setObjectName(QStringLiteral("syncAll"));
  sync->setAccessibleName(appLocalizations().sync());
  sync->setFocusPolicy(Qt::StrongFocus);
  connect(sync, &QAbstractButton::clicked, this,
          [] { detach(updateProviders(), QStringLiteral("updateProviders")); });
  m_syncAll = sync;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new ui::AdaptiveSheetScaffold(type, appLocalizations().providers(), scroll, {sync}));
  // Each Providers change calls rebuild, which returns early when the list is unchanged. The
  // direct call after it builds the first rows.
  watch(this, globalState().store(), slices({Slice::Providers}), [this] { rebuild(); });
  rebuild();
}

// Section headers appear as "#Proxy" or "#Rule" because rebuild names them after their type.
// Provider names follow in build order from m_shown.
QStringList ProvidersView::shownTexts() const {
  QStringList out;
  for (auto* label : m_body->findChildren<QWidget*>()) {
    if (auto* header = qobject_cast<ui::ListHeader*>(label))
      out << QStringLiteral("#") + header->objectName();
  }
  for (const ExternalProvider& p : m_shown) out << QString::fromStdString(p.name);
  return out;
}

void ProvidersView::rebuild() {
  const std::vector<ExternalProvider>& providers = globalState().appState().providers;
  // m_built makes sure the first call builds even when the list is empty.
  if (m_built && providers == m_last) return;
  m_built = true;
  m_last = providers;
  m_shown.clear();
  // The rows are built anew, so the control with the keyboard focus goes: its counterpart in
  // the new rows takes the focus back (pressing Sync or Upload changes the provider).
  QString focusKey;
  // A focus key is taken only from a widget inside this body; focus elsewhere is left alone.
  if (QWidget* focused = window()->focusWidget(); focused && m_body->isAncestorOf(focused))
    focusKey = focused->property(kFocusKey).toString();
  QList<QWidget*> built;
  // Old widgets are hidden at once and deleted later, so they leave the screen before their
  // deletion runs.
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  bool first = true;
  // Two fixed sections are built, Proxy then Rule; a provider of any other type appears in
  // neither.
  for (const auto& [type, title] : {std::pair{std::string("Proxy"), appLocalizations().proxyProviders()},
                                    std::pair{std::string("Rule"), appLocalizations().ruleProviders()}}) {
    QList<QWidget*> rows;
    for (const ExternalProvider& p : providers) {
      if (p.type != type) continue;
      rows << providerRow(p);
      m_shown.push_back(p);
    }
    // first stays true until a section with rows has been added. Example: with no Proxy providers,
    // the Rule section is built with first set to true.
    const QList<QWidget*> section = ui::generateSection(rows, title, first);
    for (QWidget* w : section) {
      if (auto* header = qobject_cast<ui::ListHeader*>(w))
        header->setObjectName(QString::fromStdString(type));
      m_rows->addWidget(w);
    }
    // Only the provider rows are gathered, because the focus keys live on their controls.
    built << rows;
    if (!rows.isEmpty()) first = false;
  }
  m_rows->addStretch(1);
  if (focusKey.isEmpty()) return;
  // The first control whose key matches the saved one takes the focus.
  for (QWidget* row : built)
    for (QWidget* control : row->findChildren<QWidget*>())
      if (control->property(kFocusKey).toString() == focusKey) {
        // After the new rows are shown (their showing is queued too): hidden ones take no focus.
        QPointer<QWidget> target = control;
        QMetaObject::invokeMethod(
            this,
            [target] {
              if (target) target->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
        return;
      }
}

}  // namespace velmora::views::proxies
