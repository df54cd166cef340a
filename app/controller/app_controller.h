#pragma once

// The one object through which every user-level operation passes: the screens,
// the tray, hot keys and deep links call it. It holds no run state of its own:
// that lives on GlobalState and in the store.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "base/guarded.h"
#include "base/one_shot.h"
#include "base/print.h"
#include "builder/builder.h"
#include "controller/admin.h"
#include "controller/desktop.h"
#include "controller/timings.h"
#include "controller/update_loop.h"
#include "profiles/profile_extension.h"
#include "providers/global_state.h"

class Scheduler;
class Debouncer;
class Picker;
class Preferences;

namespace velmora::core {
class CoreController;
}

namespace velmora::controller {

class DetectionState;

struct SafeRunOptions {
  std::optional<QString> title;
  bool needLoading = false;
  bool silence = true;
};

struct ControllerDeps {
  ControllerDeps(GlobalState& g, core::CoreController& c, UpdateLoop& l) : global(g), core(c), loop(l) {}

  GlobalState& global;
  core::CoreController& core;
  UpdateLoop& loop;
  AdminAuthorizer* authorizer = nullptr;  // none: no way to get the rights (TUN stays off)
  Scheduler* scheduler = nullptr;         // nullptr: the process-wide one
  Debouncer* debouncer = nullptr;         // nullptr: the process-wide one
  DesktopServices desktop;
  // Fetches a subscription profile whose file is missing (none: the profile file operations).
  std::function<QCoro::Task<void>(Profile)> checkAndUpdate;
  builder::BuildEnv env;
  ControllerTimings timings;
  int osVersion = 0;
  // Subscription downloads and engine validation for profile files; an unset member takes
  // the process-wide download client, or the engine validation of `core`.
  profiles::ProfileServices profileServices;
  Preferences* preferences = nullptr;  // nullptr: the process-wide store
  Picker* picker = nullptr;            // nullptr: the process-wide picker
  // The release record when a newer version is published; none: the process-wide client.
  std::function<QCoro::Task<std::optional<ojson>>()> checkForUpdate;
};

class AppController : public QObject {
  Q_OBJECT
 public:
  explicit AppController(ControllerDeps deps, QObject* parent = nullptr);
  ~AppController() override;

  GlobalState& global() { return d_.global; }
  Store& store() { return d_.global.store(); }

  // Runs `op`; on failure logs "<title>===> <error>" and tells the user (a notice when
  // silent or loading, else a dialog). The busy indicator stops in every case.
  template <class T>
  QCoro::Task<std::optional<T>> safeRun(std::function<QCoro::Task<T>()> op, SafeRunOptions options = {}) {
    const bool silence = options.needLoading || options.silence;
    if (options.needLoading) store().startLoading();
    auto alive = alive_;
    std::optional<T> result;
    std::optional<QString> error;
    try {
      auto running = op();
      result.emplace(co_await std::move(running));
    } catch (...) {
      error = currentExceptionText();
    }
    if (!*alive) co_return result;
    if (error) reportFailure(options.title, *error, silence);
    store().stopLoading();
    co_return result;
  }
  // The same for an operation without a value: true when it succeeded.
  QCoro::Task<bool> safeRunVoid(std::function<QCoro::Task<void>()> op, SafeRunOptions options = {});

  // ---- lifecycle ----
  QCoro::Task<void> init();
  void initLink();
  QCoro::Task<void> updateStatus(bool isStart);
  void updateStart();
  // Connects and initialises the engine when the link is down; false when it did not come up.
  QCoro::Task<bool> tryStartCore();
  // The engine stopped by itself (crash, exit, or silence): a running proxy is stopped.
  void handleEngineLost();
  QCoro::Task<void> restartCore();
  QCoro::Task<Result<bool>> requestAdmin(bool enable);
  QCoro::Task<void> connectCore();
  QCoro::Task<void> initCore();
  QCoro::Task<void> initStatus();
  QCoro::Task<void> handlePreference();

  // ---- toggles and view hooks ----
  void updateTun();
  void updateSystemProxy();
  void updateAutoLaunch();
  QCoro::Task<void> updateVisible();
  void updateTray();
  // Whether the window can be hidden to a system tray (the desktop's answer; true without one).
  bool trayAvailable() const;
  void updateBrightness();
  void updateViewSize(ViewSize size);
  void backBlock();
  void unBackBlock();
  QCoro::Task<void> updateLocalIp();
  void toPage(PageLabel page);
  void toProfiles();

  // ---- applying the profile ----
  void applyProfileDebounce(bool silence = false);
  QCoro::Task<void> applyProfile(bool silence = false);
  QCoro::Task<void> setupClashConfig(bool needLoading = true);
  void setupClashConfigDebounce();
  void checkNeedSetup();
  QCoro::Task<void> updateGroups();
  void updateGroupsDebounce();
  QCoro::Task<void> updateProviders();
  QCoro::Task<void> updateClashConfig();
  void updateClashConfigDebounce();
  void handleChangeProfile();

  // ---- choices ----
  void changeProxyDebounce(const std::string& groupName, const std::string& proxyName);
  QCoro::Task<void> changeProxy(std::string groupName, std::string proxyName);
  void updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName);
  void updateCurrentGroupName(const std::string& groupName);
  void updateCurrentUnfoldSet(OrderedSet<std::string> unfoldSet);
  void changeMode(Mode mode);
  void updateMode();
  void addCheckIpNumDebounce();
  void setDelay(const Delay& delay);
  void setDelays(const std::vector<Delay>& delays);
  void addSortNum();
  void setProvider(const ExternalProvider& provider);
  std::string getRealTestUrl(const std::optional<std::string>& url) const;
  ShownGroups getCurrentGroups() const;  // shares the store's records
  std::optional<std::string> getCurrentGroupName() const;
  std::optional<std::string> getSelectedProxyName(const std::string& groupName) const;
  std::int64_t getProxiesColumns() const;

  // ---- engine calls of the proxies screen (they never throw) ----
  // The engine's delay of a proxy for a test URL (value -1 when no answer came in time).
  QCoro::Task<Delay> getDelay(std::string testUrl, std::string proxyName);
  // The engine's error text; empty on success.
  QCoro::Task<QString> updateExternalProvider(std::string name);
  QCoro::Task<QString> sideLoadExternalProvider(std::string name, QString data);
  // None when the engine has no record of that name (or gave no reply).
  QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(std::string name);

  // ---- profiles ----
  QCoro::Task<void> addProfileFormURL(QString url);
  QCoro::Task<void> addProfileFormFile();
  QCoro::Task<void> addProfileFormQrCode();
  QCoro::Task<void> addProfile(Profile profile);
  // Raises the download or validation error.
  QCoro::Task<void> updateProfile(Profile profile);
  // Stops the profile's running download: its update raises a net::NetError that says it was
  // cancelled. False when none was running.
  bool cancelProfileUpdate(const std::string& id);
  QCoro::Task<void> autoUpdateProfiles();
  QCoro::Task<void> deleteProfile(std::string id);
  QCoro::Task<void> clearEffect(std::string id);
  void setProfile(Profile profile);
  // Only the stored record's `isUpdating` changes: edits made while it downloaded stay; a
  // profile deleted meanwhile stays deleted.
  void setProfileUpdating(const std::string& id, bool updating);
  void setProfiles(std::vector<Profile> profiles);
  void setProfileAndAutoApply(Profile profile);
  // Due for an automatic update at `now`: auto-update on, a URL, and never updated or last
  // updated longer ago than the profile's interval.
  static bool isDue(const Profile& profile, const DateTime& now);

  // ---- text imports (the editor page) ----
  // The body of an http(s) URL through the download client (its limits), as UTF-8 text.
  // Raises on a refused URL, a failed download or a body that is not UTF-8.
  QCoro::Task<QString> importTextFromUrl(QString url);
  // The content of a file the user picks, as UTF-8 text; none when cancelled. Raises when
  // the file cannot be read or is not UTF-8.
  QCoro::Task<std::optional<QString>> importTextFromFile();

  // ---- what the profile screens read and write ----
  // The effective configuration a profile would give, as YAML text; a failure is shown as a
  // notice and gives the text of an empty map.
  QCoro::Task<QString> previewProfile(std::string profileId);
  // The engine's verdict on a profile text: "" when it takes it, else its error text.
  QCoro::Task<QString> validateProfileText(QString text);
  // Validates and writes a profile's content; gives the profile with its new update time
  // (storing it is the caller's step). A rejection raises the engine's text.
  QCoro::Task<Profile> saveProfileFile(Profile profile, QByteArray bytes);
  // The bytes of a profile's file; none when it does not exist (nothing is created).
  QCoro::Task<std::optional<QByteArray>> readProfileFile(Profile profile);
  // Size and modification time of a profile's file; none when it does not exist.
  static std::optional<FileInfo> profileFileInfo(const Profile& profile);

  // ---- connections ----
  // The engine's open connections, in its order; none while it does not answer.
  QCoro::Task<std::vector<TrackerInfo>> getConnections();
  // Asks the engine to close them; nothing waits for its answer.
  void closeConnection(const std::string& id);
  void closeConnections();

  // ---- persistence, logs, updates, hot keys ----
  QCoro::Task<void> savePreferences();
  void savePreferencesDebounce();
  QCoro::Task<void> handleClear();
  QCoro::Task<bool> showDisclaimer();
  void addLog(Log log);
  QCoro::Task<bool> exportLogs();
  QCoro::Task<void> autoCheckUpdate();
  QCoro::Task<void> checkUpdateResultHandle(std::optional<ojson> release, bool isUser = false);
  // The check the user starts (busy indicator on): the newer release, or that there is none.
  // A failed check shows only its failure, never also that this is the latest version.
  QCoro::Task<void> checkUpdate();
  // Starts the loopback tool that lies beside the program, elevated (Windows only; elsewhere
  // there is no such tool and nothing happens).
  QCoro::Task<void> runLoopbackTool();
  void updateOrAddHotKeyAction(HotKeyAction action);

  // ---- geo data ----
  // Asks the engine to download one geo data file again: "" when done (or without a reply),
  // else the engine's error text.
  QCoro::Task<QString> updateGeoData(UpdateGeoDataParams params);

  // ---- backup ----
  // The archive of the configuration and the profile files (nothing is written to disk).
  QCoro::Task<QByteArray> backupData();
  // Restores an archive; raises on a bad archive before anything is written or changed.
  QCoro::Task<void> recoveryData(QByteArray bytes, RecoveryOption option);
  // The file picker the screens use (the one given, or the process-wide one).
  Picker& picker() const;

  // ---- exit ----
  QCoro::Task<void> handleBackOrExit();
  // Ends the process within the forced-exit delay, whatever the steps are doing then.
  QCoro::Task<void> handleExit();

  // ---- update-loop tasks ----
  QCoro::Task<void> updateRunTime();
  QCoro::Task<void> updateTraffic();
  // The pass's two traffic figures, both requested before either is awaited.
  std::pair<QCoro::Task<Traffic>, QCoro::Task<Traffic>> askTraffic(bool onlyStatisticsProxy);

  // ---- dashboard ----
  // Memory in use: this process's resident bytes plus the engine's answer while the engine
  // link is up (no answer counts as 0).
  QCoro::Task<qint64> getMemory();
  // Asks the engine to collect garbage; nothing while the link is down.
  void requestGc();
  // The public-address check the detection tile shows (not owned; nullptr: none).
  void setDetection(DetectionState* detection) { detection_ = detection; }
  DetectionState* detection() const { return detection_; }

 private:
  // The engine did not answer a start: it is let go, the user told, and the run state stopped.
  QCoro::Task<void> failUnansweredStart();
  QCoro::Task<void> applyProfileInner(bool silence);
  QCoro::Task<void> setupClashConfigInner();
  QCoro::Task<void> updateClashConfigInner();
  void reportFailure(const std::optional<QString>& title, const QString& error, bool silence);
  Scheduler& scheduler() const;
  Debouncer& debouncer() const;
  std::vector<UpdateLoop::TaskFn> loopTasks();
  void debounced(FunctionTag tag, std::function<QCoro::Task<void>()> work, const QString& title);
  // Closes the pages above home, shows the profiles and adds what `fetch` gives (busy
  // indicator on, a failure as a notice).
  QCoro::Task<void> addFetchedProfile(std::function<QCoro::Task<Profile>()> fetch);
  void applyRestored(const Config& restored);
  profiles::ProfileServices profileServices() const;
  Preferences& preferences() const;

  ControllerDeps d_;
  DetectionState* detection_ = nullptr;
  // One pending proxy choice per group, so quick picks in several groups all reach the engine.
  std::map<std::string, std::uint64_t> proxyTimers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The current profile was updated while start-up ran: applied again once it ends.
  bool applyAfterInit_ = false;
  // The geo addresses of the configuration the engine holds; none before the first setup.
  std::optional<GeoXUrl> setupGeoXUrl_;
  // Setups run one at a time; a request still waiting when a newer one arrives is dropped.
  struct SetupQueue {
    std::uint64_t requested = 0;
    std::shared_ptr<core::OneShot<bool>> running;  // completes when the running setup ends
  };
  std::shared_ptr<SetupQueue> setupQueue_ = std::make_shared<SetupQueue>();
};

}  // namespace velmora::controller
