#pragma once

// The reactive store: the one place that holds the persisted Config and the
// volatile AppState. Every field is a typed slice; a slice notifies only when
// its new value is unequal to the old one, and the new value is stored before
// anybody is told. Derived values live in Selector<T> (selector.h); views use
// watch() (watch.h).
//
// Simplifications nobody can observe: there is one store for the whole process,
// so nothing is disposed or re-read; lists, maps and sets compare by value (an
// equal new list is no change: fewer refreshes and saves, never more); only the
// bounded lists compare by identity, so every append is a change.

#include <QObject>
#include <QThread>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "models/app_state.h"
#include "models/config.h"
#include "models/core.h"

// clang-format off
// name, field of Config: one slice per stored field.
#define VM_CONFIG_SLICES(X) VM_CONFIG_FIELDS(X)

// name, field of AppState (packages has no slice: nothing changes it on a desktop)
#define VM_APP_SLICES(X)                    \
  X(Init, isInit)                           \
  X(BackBlock, backBlock)                   \
  X(CurrentPageLabel, pageLabel)            \
  X(SortNum, sortNum)                       \
  X(ViewSize, viewSize)                     \
  X(SideWidth, sideWidth)                   \
  X(DelayDataSource, delayMap)              \
  X(Groups, groups)                         \
  X(CheckIpNum, checkIpNum)                 \
  X(SystemBrightness, brightness)           \
  X(RunTime, runTime)                       \
  X(Providers, providers)                   \
  X(LocalIp, localIp)                       \
  X(Requests, requests)                     \
  X(Version, version)                       \
  X(Logs, logs)                             \
  X(Traffics, traffics)                     \
  X(TotalTraffic, totalTraffic)             \
  X(RealTunEnable, realTunEnable)           \
  X(Loading, loading)                       \
  X(CoreStatus, coreStatus)                 \
  X(Query, queryMap)                        \
  X(SelectedItems, selectedItemsMap)        \
  X(SelectedItem, selectedItemMap)
// clang-format on

#define VM_SLICE_ID_(name, field) name,
enum class Slice : std::uint8_t { VM_CONFIG_SLICES(VM_SLICE_ID_) VM_APP_SLICES(VM_SLICE_ID_) Count };
#undef VM_SLICE_ID_

inline constexpr std::size_t kSliceCount = static_cast<std::size_t>(Slice::Count);
inline constexpr std::size_t kConfigSliceCount = static_cast<std::size_t>(Slice::Rules) + 1;

using Slices = std::bitset<kSliceCount>;

inline Slices slices(std::initializer_list<Slice> list) {
  Slices out;
  for (Slice s : list) out.set(static_cast<std::size_t>(s));
  return out;
}
inline constexpr bool isConfigSlice(Slice s) {
  return static_cast<std::size_t>(s) < kConfigSliceCount;
}
Slices configSlices();
Slices allSlices();
const char* sliceName(Slice s);

class Scheduler;  // common/scheduler.h (kept out of this header: moc cannot read <coroutine>)

struct StoreState {
  Config config;
  AppState app;
};

template <Slice S>
struct SliceOf;

#define VM_SLICE_OF_(root, name, field)                                            \
  template <>                                                                      \
  struct SliceOf<Slice::name> {                                                    \
    using type = decltype(std::declval<root&>().field);                            \
    static type& ref(StoreState& s) { return s.VM_ROOT_##root.field; }             \
    static const type& ref(const StoreState& s) { return s.VM_ROOT_##root.field; } \
  };
#define VM_ROOT_Config config
#define VM_ROOT_AppState app
#define VM_CONFIG_SLICE_OF_(name, field) VM_SLICE_OF_(Config, name, field)
#define VM_APP_SLICE_OF_(name, field) VM_SLICE_OF_(AppState, name, field)
VM_CONFIG_SLICES(VM_CONFIG_SLICE_OF_)
VM_APP_SLICES(VM_APP_SLICE_OF_)
#undef VM_CONFIG_SLICE_OF_
#undef VM_APP_SLICE_OF_
#undef VM_SLICE_OF_
#undef VM_ROOT_Config
#undef VM_ROOT_AppState

template <Slice S>
using SliceType = typename SliceOf<S>::type;

class Store final : public QObject {
  Q_OBJECT

 public:
  // `scheduler` nullptr: the process-wide scheduler (the busy indicator's minimum time).
  explicit Store(Config config = {}, AppState app = {}, Scheduler* scheduler = nullptr,
                 QObject* parent = nullptr);
  ~Store() override;

  const Config& config() const { return s_.config; }
  const AppState& app() const { return s_.app; }
  // Goes up with every change of the stored document (any configuration slice): what follows
  // the document as a whole compares this instead of copies of it.
  std::uint64_t configRevision() const { return configRevision_; }

  template <Slice S>
  const SliceType<S>& get() const {
    return SliceOf<S>::ref(s_);
  }

  // Stores the value and tells everybody, unless it equals the current one.
  template <Slice S>
  bool set(SliceType<S> value) {
    auto& field = SliceOf<S>::ref(s_);
    Q_ASSERT(QThread::currentThread() == thread());
    if (field == value) return false;
    field = std::move(value);
    if constexpr (isConfigSlice(S)) ++configRevision_;
    emit changed(S);
    return true;
  }

  template <Slice S, class Fn>
  bool update(Fn&& fn) {
    return set<S>(std::forward<Fn>(fn)(get<S>()));
  }

  // Replaces the whole document (the developer page's reset, a restore): every
  // configuration slice notifies, so no view or listener keeps an old value.
  void resetConfig(Config config);
  // Replaces the whole volatile state; every state slice notifies.
  void resetApp(AppState app);

  // ---- operations of single slices ----

  // SortNum / CheckIpNum: +1, giving the value before.
  std::int64_t addSortNum();
  std::int64_t addCheckIpNum();

  // DelayDataSource: url -> name -> value; nothing when that value is already stored.
  void setDelay(const Delay& delay);
  // Many results as one change: the map is copied and announced once for the whole list.
  void setDelays(const std::vector<Delay>& delays);

  // Providers: replaces the entry of that name; nothing for none or an unknown name.
  void setProvider(const std::optional<ExternalProvider>& provider);

  // Bounded lists: a new list object over the same entries, so the append costs no copy.
  void addLog(Log log);
  void addRequest(TrackerInfo request);
  // Many at once, oldest first: one change; only those the list keeps are copied.
  void addLogs(const std::vector<const Log*>& logs);
  void addRequests(const std::vector<const TrackerInfo*>& requests);
  void addTraffic(Traffic traffic);
  void clearTraffics();
  // The application's own log lines: appended in place, announced with the next change.
  void appendLogSilently(Log log);

  // Loading: on for at least kLoadingMinimum after each start.
  static constexpr std::chrono::milliseconds kLoadingMinimum{1000};
  void startLoading();
  void stopLoading();

  // Keyed entries. Query keeps "" entries; SelectedItems and SelectedItem drop the key
  // for an empty set or text.
  std::string query(QueryTag tag) const;
  void setQuery(QueryTag tag, std::string text);
  std::set<std::string> selectedItems(const std::string& key) const;
  void setSelectedItems(const std::string& key, std::set<std::string> items);
  std::string selectedItem(const std::string& key) const;
  void setSelectedItem(const std::string& key, std::string text);

  // ---- configuration operations ----

  // Same id: replaced in place; else appended. The label is made unique against the
  // other profiles ("Work" -> "Work(1)"); without a label the id is the starting point.
  void setProfile(Profile profile);
  // Replaces the first profile with that id by fn(profile), in place: the rest of the list is
  // neither copied nor compared. An unknown id (or an unchanged result) announces nothing and
  // saves nothing.
  void updateProfile(const std::string& id, const std::function<Profile(const Profile&)>& fn);
  void deleteProfileById(const std::string& id);

  void setScript(Script script);
  bool isExits(const std::string& label) const;  // exact, case included
  void delScript(const std::string& id);

  // none from fn changes nothing.
  void updatePatchClashConfig(const std::function<std::optional<ClashConfig>(const ClashConfig&)>& fn);

 signals:
  // Emitted synchronously after the slice holds its new value.
  void changed(Slice slice);

 private:
  Scheduler& scheduler() const;
  void assertThread() const;

  StoreState s_;
  std::uint64_t configRevision_ = 0;
  Scheduler* scheduler_;
  std::optional<std::chrono::milliseconds> loadingStartedAt_;
  std::optional<std::uint64_t> loadingStopTimer_;
};
