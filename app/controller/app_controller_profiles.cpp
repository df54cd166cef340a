// The controller's profile and data operations: adding, updating and deleting profiles,
// saving and clearing the configuration, the log export, the update check, hot keys, the
// backup archive and the exit sequence.

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "base/clock.h"
#include "base/function.h"
#include "base/guarded.h"
#include "base/print.h"
#include "base/scheduler.h"
#include "builder/yaml.h"
#include "common/path.h"
#include "common/picker.h"
#include "common/preferences.h"
#include "common/utils.h"
#include "controller/app_controller.h"
#include "controller/backup_restore.h"
#include "controller/exit.h"
#include "controller/log_export.h"
#include "controller/update_check.h"
#include "core/core_controller.h"
#include "l10n/l10n.h"
#include "net/helper_system.h"
#include "net/request.h"
#include "profiles/backup.h"

namespace velmora::controller {

namespace {

constexpr std::chrono::milliseconds kSaveDebounce{3000};
constexpr std::chrono::milliseconds kPickedFileSettle{300};

QString addProfileTitle() {
  const auto& l = appLocalizations();
  return l.add() + l.profile();
}

// A picker step with the runner's defaults (a failure as a notice): the picked value, or
// none when the dialog was cancelled or the step failed.
template <class T>
QCoro::Task<std::optional<T>> pickWith(AppController& controller,
                                       std::function<QCoro::Task<std::optional<T>>()> pick) {
  auto running = controller.safeRun<std::optional<T>>(std::move(pick));
  std::optional<std::optional<T>> result = co_await std::move(running);
  if (!result) co_return std::nullopt;
  co_return std::move(*result);
}

}  // namespace

profiles::ProfileServices AppController::profileServices() const {
  profiles::ProfileServices services = d_.profileServices;
  if (!services.fetch) services.fetch = profiles::requestFetcher(net::Request::instance());
  if (!services.validate) services.validate = profiles::engineValidator(d_.core);
  return services;
}

Preferences& AppController::preferences() const {
  return d_.preferences ? *d_.preferences : Preferences::instance();
}
Picker& AppController::picker() const {
  return d_.picker ? *d_.picker : Picker::instance();
}

// ---- profiles ----

QCoro::Task<void> AppController::addFetchedProfile(std::function<QCoro::Task<Profile>()> fetch) {
  if (d_.desktop.popToFirstRoute) runGuarded(QStringLiteral("popToFirstRoute"), d_.desktop.popToFirstRoute);
  toProfiles();
  SafeRunOptions options;
  options.title = addProfileTitle();
  options.needLoading = true;
  auto alive = alive_;
  auto running = safeRun<Profile>(std::move(fetch), options);
  std::optional<Profile> profile = co_await std::move(running);
  if (!profile || !*alive) co_return;
  auto adding = addProfile(std::move(*profile));
  co_await std::move(adding);
}

QCoro::Task<void> AppController::addProfileFormURL(QString url) {
  const profiles::ProfileServices services = profileServices();
  auto fetch = [url, services]() -> QCoro::Task<Profile> {
    auto updating =
        profiles::ProfileExtension::update(Profile::normal(std::nullopt, url.toStdString()), services);
    co_return co_await std::move(updating);
  };
  auto adding = addFetchedProfile(std::move(fetch));
  co_await std::move(adding);
}

QCoro::Task<void> AppController::addProfileFormFile() {
  auto alive = alive_;
  Picker* files = &picker();
  auto picking = pickWith<PickedFile>(*this, [files] { return files->pickerFile(); });
  const std::optional<PickedFile> file = co_await std::move(picking);
  if (!*alive || !file || file->bytes.isEmpty()) co_return;
  const profiles::ProfileServices services = profileServices();
  Scheduler* timers = &scheduler();
  auto save = [file = *file, services, timers]() -> QCoro::Task<Profile> {
    co_await timers->sleep(kPickedFileSettle);
    auto saving =
        profiles::ProfileExtension::saveFile(Profile::normal(file.name.toStdString()), file.bytes, services);
    co_return co_await std::move(saving);
  };
  auto adding = addFetchedProfile(std::move(save));
  co_await std::move(adding);
}

QCoro::Task<void> AppController::addProfileFormQrCode() {
  auto alive = alive_;
  Picker* files = &picker();
  auto picking = pickWith<QString>(*this, [files] { return files->pickerConfigQRCode(); });
  const std::optional<QString> url = co_await std::move(picking);
  if (!*alive || !url) co_return;
  detach(addProfileFormURL(*url), QStringLiteral("addProfileFormURL"));
}

QCoro::Task<void> AppController::addProfile(Profile profile) {
  const std::string id = profile.id;
  store().setProfile(std::move(profile));
  // The store's listeners apply the new current profile.
  if (store().config().currentProfileId.value_or(std::string()).empty())
    store().set<Slice::CurrentProfileId>(id);
  co_return;
}

QCoro::Task<void> AppController::updateProfile(Profile profile) {
  auto alive = alive_;
  auto updating = profiles::ProfileExtension::update(std::move(profile), profileServices());
  const Profile updated = co_await std::move(updating);
  if (!*alive) co_return;
  const std::string id = updated.id;
  // Deleted while it downloaded: storing it would bring it back; its new file goes too.
  const std::optional<Profile> live = sel::profile(store(), id);
  if (!live) {
    detach(clearEffect(id), QStringLiteral("clearEffect"));
    co_return;
  }
  // Only what the download brought goes in: choices, groups, a label or an override changed
  // while it ran stay as the user left them.
  Profile merged = *live;
  if (!merged.label) merged.label = updated.label;
  merged.subscriptionInfo = updated.subscriptionInfo;
  merged.lastUpdateDate = updated.lastUpdateDate;
  merged.isUpdating = false;
  store().setProfile(std::move(merged));
  if (store().config().currentProfileId != id) co_return;
  // Before start-up has initialised the engine a setup would be refused.
  if (store().app().isInit) {
    applyProfileDebounce(true);
  } else {
    applyAfterInit_ = true;
  }
}

bool AppController::cancelProfileUpdate(const std::string& id) {
  return profiles::ProfileExtension::cancelUpdate(id);
}

bool AppController::isDue(const Profile& profile, const DateTime& now) {
  if (!profile.autoUpdate || profile.url.empty()) return false;
  if (!profile.lastUpdateDate) return true;
  // The age against the interval: adding a stored interval (any 64-bit count) to a date
  // could overflow, the difference of two dates cannot.
  return now.toEpochMicros() - profile.lastUpdateDate->toEpochMicros() > profile.autoUpdateDuration.count();
}

QCoro::Task<void> AppController::autoUpdateProfiles() {
  auto alive = alive_;
  // The ids in list order; each profile is read again when its turn comes, so a profile
  // deleted or edited meanwhile is skipped or taken as it is now.
  std::vector<std::string> ids;
  for (const Profile& p : store().config().profiles) ids.push_back(p.id);
  for (const std::string& id : ids) {
    const std::optional<Profile> profile = sel::profile(store(), id);
    if (!profile || !isDue(*profile, Clock::nowLocal())) continue;
    std::optional<QString> error;
    try {
      auto updating = updateProfile(*profile);
      co_await std::move(updating);
    } catch (...) {
      error = currentExceptionText();
    }
    if (!*alive) co_return;
    if (error) commonPrint().log(*error, LogLevel::warning);
  }
}

QCoro::Task<void> AppController::deleteProfile(std::string id) {
  store().deleteProfileById(id);
  detach(clearEffect(id), QStringLiteral("clearEffect"));
  if (store().config().currentProfileId != id) co_return;
  const auto& remaining = store().config().profiles;
  if (!remaining.empty()) {
    store().set<Slice::CurrentProfileId>(remaining.front().id);
  } else {
    store().set<Slice::CurrentProfileId>(std::nullopt);
    detach(updateStatus(false), QStringLiteral("updateStatus"));
  }
}

QCoro::Task<void> AppController::clearEffect(std::string id) {
  auto alive = alive_;
  const QString qid = QString::fromStdString(id);
  // Ids that are not decimal digits have no paths, so nothing outside the data folder is touched.
  const std::optional<QString> file = AppPath::instance().getProfilePath(qid);
  const std::optional<QString> providers = AppPath::instance().getProvidersDirPath(qid);
  if (file) {
    QFuture<void> removing = QtConcurrent::run([path = *file] {
      if (QFile::exists(path)) QFile::remove(path);
    });
    co_await removing;
  }
  if (!providers) co_return;
  // The engine's own link deletes the folder (it may hold files the engine has open).
  if (!*alive) co_return;
  auto deleting = d_.core.deleteFile(*providers);
  const QString error = co_await std::move(deleting);
  if (!error.isEmpty()) commonPrint().log(error, LogLevel::warning);
}

void AppController::setProfile(Profile profile) {
  store().setProfile(std::move(profile));
}

void AppController::setProfileUpdating(const std::string& id, bool updating) {
  if (!sel::profile(store(), id)) return;
  store().updateProfile(id, [updating](Profile p) {
    p.isUpdating = updating;
    return p;
  });
}

void AppController::setProfiles(std::vector<Profile> profiles) {
  store().set<Slice::Profiles>(std::move(profiles));
}

void AppController::setProfileAndAutoApply(Profile profile) {
  const std::string id = profile.id;
  store().setProfile(std::move(profile));
  if (store().config().currentProfileId == id) applyProfileDebounce(true);
}

// ---- what the profile screens read and write ----

QCoro::Task<QString> AppController::previewProfile(std::string profileId) {
  auto alive = alive_;
  GlobalState* global = &d_.global;
  auto notify = [global, alive](const QString& error) {
    if (*alive) global->showNotifier(error);
  };
  auto building = builder::getConfigMap(d_.core, d_.global.config(), std::move(profileId), d_.env, notify);
  builder::Json map = co_await std::move(building);
  // Large configurations take a while to write out: off the UI thread.
  QFuture<QString> encoding =
      QtConcurrent::run([map = std::move(map)] { return QString::fromStdString(yaml().encode(map)); });
  co_return co_await encoding;
}

QCoro::Task<QString> AppController::validateProfileText(QString text) {
  auto validating = d_.core.validateConfig(std::move(text));
  co_return co_await std::move(validating);
}

QCoro::Task<Profile> AppController::saveProfileFile(Profile profile, QByteArray bytes) {
  auto saving = profiles::ProfileExtension::saveFile(std::move(profile), std::move(bytes), profileServices());
  co_return co_await std::move(saving);
}

QCoro::Task<std::optional<QByteArray>> AppController::readProfileFile(Profile profile) {
  const std::optional<QString> path = profiles::ProfileExtension::filePath(profile);
  if (!path) co_return std::nullopt;
  QFuture<std::optional<QByteArray>> reading =
      QtConcurrent::run([path = *path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
      });
  co_return co_await reading;
}

std::optional<FileInfo> AppController::profileFileInfo(const Profile& profile) {
  const std::optional<QString> path = profiles::ProfileExtension::filePath(profile);
  if (!path) return std::nullopt;
  const QFileInfo info(*path);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return FileInfo{info.size(), DateTime::fromQDateTime(info.lastModified())};
}

// ---- persistence, logs, updates, hot keys ----

QCoro::Task<void> AppController::savePreferences() {
  commonPrint().log(QStringLiteral("save preferences"));
  // An unreadable store refuses the save, so the defaults never replace the user's document.
  auto saving = preferences().saveConfig(d_.global.config());
  const bool saved = co_await std::move(saving);
  if (!saved)
    commonPrint().log(QStringLiteral("save preferences: the store refused the document"), LogLevel::warning);
}

void AppController::savePreferencesDebounce() {
  debouncer().call(
      FunctionTag::savePreferences,
      [this, alive = alive_] {
        if (*alive) detach(savePreferences(), QStringLiteral("savePreferences"));
      },
      kSaveDebounce);
}

QCoro::Task<void> AppController::handleClear() {
  auto alive = alive_;
  // Nothing may go on using what is removed: the run stops and the desktop proxy goes first.
  if (sel::isStart(store())) {
    auto stopping = updateStatus(false);
    co_await std::move(stopping);
  }
  if (d_.desktop.stopProxy) {
    auto clearing = d_.desktop.stopProxy();
    co_await std::move(clearing);
  }
  if (!*alive) co_return;
  const std::optional<DAV> dav = d_.global.config().dav;
  preferences().clearPreferences();
  if (dav) {
    auto removing = preferences().removePassword(*dav);
    co_await std::move(removing);
    if (!*alive) co_return;
  }
  const AppPath& paths = AppPath::instance();
  QDir(paths.profilesPath()).removeRecursively();
  QFile::remove(paths.configFilePath());
  commonPrint().log(QStringLiteral("clear preferences"));
  store().resetConfig(Config{});
  // A program left running on cleared data would show an empty configuration over an engine
  // that still holds the old one: it ends, and starts the next time as on a first start.
  if (d_.desktop.handleExit) {
    d_.desktop.handleExit();
    co_return;
  }
  auto exiting = handleExit();
  co_await std::move(exiting);
}

QCoro::Task<bool> AppController::showDisclaimer() {
  const auto& l = appLocalizations();
  MessageOptions o = messageOptions(l.disclaimer(), plainText(l.disclaimerDesc()));
  o.cancelText = l.exit();
  o.confirmText = l.agree();
  // Only its two buttons answer: a tap beside it or a back request is no refusal.
  o.dismissible = false;
  auto asking = d_.global.showMessage(std::move(o));
  const std::optional<bool> answer = co_await std::move(asking);
  co_return answer == true;
}

void AppController::addLog(Log log) {
  store().appendLogSilently(std::move(log));
}

QCoro::Task<std::vector<TrackerInfo>> AppController::getConnections() {
  auto fetching = d_.core.getConnections();
  co_return co_await std::move(fetching);
}

void AppController::closeConnection(const std::string& id) {
  d_.core.closeConnection(QString::fromStdString(id));
}

void AppController::closeConnections() {
  d_.core.closeConnections();
}

QCoro::Task<bool> AppController::exportLogs() {
  auto exporting = controller::exportLogs(store().app().logs->list(), picker());
  co_return co_await std::move(exporting);
}

QCoro::Task<void> AppController::autoCheckUpdate() {
  if (!d_.global.config().appSetting.autoCheckUpdate) co_return;
  auto checking = d_.checkForUpdate ? d_.checkForUpdate() : net::Request::instance().checkForUpdate();
  auto alive = alive_;
  std::optional<ojson> release = co_await std::move(checking);
  if (!*alive) co_return;
  auto handling = checkUpdateResultHandle(std::move(release), false);
  co_await std::move(handling);
}

QCoro::Task<void> AppController::checkUpdateResultHandle(std::optional<ojson> release, bool isUser) {
  auto handling = handleUpdateResult(d_.global, d_.desktop.openUrl, alive_, std::move(release), isUser);
  co_await std::move(handling);
}

QCoro::Task<void> AppController::checkUpdate() {
  SafeRunOptions options;
  options.title = appLocalizations().checkUpdate();
  options.needLoading = true;
  auto alive = alive_;
  auto checking = safeRun<std::optional<ojson>>(
      [this]() -> QCoro::Task<std::optional<ojson>> {
        auto call = d_.checkForUpdate ? d_.checkForUpdate() : net::Request::instance().checkForUpdate();
        co_return co_await std::move(call);
      },
      options);
  const std::optional<std::optional<ojson>> result = co_await std::move(checking);
  // No result: the check failed and its notice is shown.
  if (!*alive || !result) co_return;
  auto handling = checkUpdateResultHandle(*result, true);
  co_await std::move(handling);
}

QCoro::Task<void> AppController::runLoopbackTool() {
#ifdef Q_OS_WIN
  const QString tool = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/EnableLoopback.exe"));
  auto running = net::HelperSystem::instance().runas(QLatin1Char('"') + tool + QLatin1Char('"'), QString());
  co_await std::move(running);
#endif
  co_return;
}

void AppController::updateOrAddHotKeyAction(HotKeyAction action) {
  auto list = store().get<Slice::HotKeyActions>();
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const HotKeyAction& a) { return a.action == action.action; });
  if (it != list.end()) {
    *it = std::move(action);
  } else {
    list.push_back(std::move(action));
  }
  store().set<Slice::HotKeyActions>(std::move(list));
}

// ---- backup ----

QCoro::Task<void> AppController::recoveryData(QByteArray bytes, RecoveryOption option) {
  auto alive = alive_;
  auto restoring = restoreMerged(d_.global, std::move(bytes), option);
  Config merged = co_await std::move(restoring);
  if (!*alive) co_return;
  // Archives carry the WebDAV account without its password: it is found again in the
  // credential store under the same address and account.
  if (merged.dav && merged.dav->password.empty()) {
    auto loading = preferences().loadPassword(*merged.dav);
    const std::optional<QString> password = co_await std::move(loading);
    if (!*alive) co_return;
    if (password) merged.dav->password = password->toStdString();
  }
  applyRestored(merged);
}

QCoro::Task<QByteArray> AppController::backupData() {
  auto building = profiles::backupData(d_.global.config(), AppPath::instance().homeDirPath());
  co_return co_await std::move(building);
}

void AppController::applyRestored(const Config& c) {
  // One slice at a time, so every listener sees its own change.
  Store& s = store();
#define VM_APPLY_RESTORED_(name, field) s.set<Slice::name>(c.field);
  VM_CONFIG_SLICES(VM_APPLY_RESTORED_)
#undef VM_APPLY_RESTORED_
}

// ---- exit ----

QCoro::Task<void> AppController::handleBackOrExit() {
  if (store().app().backBlock) co_return;
  if (d_.global.config().appSetting.minimizeOnExit && trayAvailable()) {
    auto alive = alive_;
    auto saving = savePreferences();
    co_await std::move(saving);
    if (*alive && d_.desktop.hideWindow) runGuarded(QStringLiteral("hideWindow"), d_.desktop.hideWindow);
    co_return;
  }
  auto exiting = handleExit();
  co_await std::move(exiting);
}

QCoro::Task<void> AppController::handleExit() {
  ExitSteps steps;
  steps.armForcedExit = d_.desktop.armForcedExit;
  steps.save = [this] { return savePreferences(); };
  steps.stopProxy = d_.desktop.stopProxy;
  core::CoreController* core = &d_.core;
  GlobalState* global = &d_.global;
  steps.destroy = [core, global] {
    // The link's end that follows is the application's own doing, not an engine that stopped.
    global->pendingCoreRestart = true;
    return core->destroy();
  };
  steps.exit = d_.desktop.exitProcess ? d_.desktop.exitProcess
                                      : std::function<void()>([] { QCoreApplication::exit(0); });
  auto running = runExitSequence(std::move(steps));
  co_await std::move(running);
}

}  // namespace velmora::controller
