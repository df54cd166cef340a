/*
 * Implements the store's mutators. Most build a new slice value and pass it to set<>, which stores
 * it and emits changed for that slice. resetConfig and resetApp replace a whole half and emit
 * every slice in it. setDelays, updateProfile and appendLogSilently write in place instead.
 * configRevision_ rises in resetConfig when the config differs and in updateProfile. The loading
 * flag is held for at least kLoadingMinimum through a scheduler timer that the destructor cancels.
 */
#include "providers/store.h"

#include <QString>
#include <QThread>
#include <algorithm>

#include "base/scheduler.h"
#include "models/profile_list.h"

// Config slices occupy the indices below kConfigSliceCount, and app slices take the rest, as
// resetConfig and resetApp rely on.
Slices configSlices() {
  Slices out;
  for (std::size_t i = 0; i < kConfigSliceCount; ++i) out.set(i);
  return out;
}

Slices allSlices() {
  return Slices().set();
}

const char* sliceName(Slice s) {
#define VM_SLICE_NAME_(name, field) #name,
  static const char* const names[] = {VM_CONFIG_SLICES(VM_SLICE_NAME_) VM_APP_SLICES(VM_SLICE_NAME_)};
#undef VM_SLICE_NAME_
  // An index at or past kSliceCount gives "?" instead of reading past the table.
  const auto i = static_cast<std::size_t>(s);
  return i < kSliceCount ? names[i] : "?";
}

Store::Store(Config config, AppState app, Scheduler* scheduler, QObject* parent)
    : QObject(parent), s_{std::move(config), std::move(app)}, scheduler_(scheduler) {}

Store::~Store() {
  // The pending stop callback captures `this`, so it must not run after destruction.
  if (loadingStopTimer_) scheduler().cancel(*loadingStopTimer_);
}

Scheduler& Store::scheduler() const {
  // Without an injected scheduler, the shared instance is used.
  return scheduler_ ? *scheduler_ : Scheduler::instance();
}

void Store::assertThread() const {
  Q_ASSERT(QThread::currentThread() == thread());
}

void Store::resetConfig(Config config) {
  assertThread();
  // The revision rises only for a different config, but every config slice is still announced, and
  // selectors compare their own results.
  if (s_.config != config) ++configRevision_;
  s_.config = std::move(config);
  for (std::size_t i = 0; i < kConfigSliceCount; ++i) emit changed(static_cast<Slice>(i));
}

void Store::resetApp(AppState app) {
  assertThread();
  s_.app = std::move(app);
  for (std::size_t i = kConfigSliceCount; i < kSliceCount; ++i) emit changed(static_cast<Slice>(i));
}

// Returns the value before the increment: 4 is stored as 5 and 4 is returned.
std::int64_t Store::addSortNum() {
  const auto before = get<Slice::SortNum>();
  set<Slice::SortNum>(before + 1);
  return before;
}

std::int64_t Store::addCheckIpNum() {
  const auto before = get<Slice::CheckIpNum>();
  set<Slice::CheckIpNum>(before + 1);
  return before;
}

void Store::setDelay(const Delay& delay) {
  setDelays({delay});
}

void Store::setDelays(const std::vector<Delay>& delays) {
  assertThread();
  // Written in place: nobody holds the map between notifications (listeners read the store,
  // selectors keep values of their own), so a burst costs no copy of it.
  DelayMap& map = SliceOf<Slice::DelayDataSource>::ref(s_);
  bool changedAny = false;
  for (const Delay& delay : delays) {
    std::optional<std::int64_t> stored;  // a missing entry counts as none
    if (auto outer = map.find(delay.url); outer != map.end()) {
      if (auto inner = outer->second.find(delay.name); inner != outer->second.end()) stored = inner->second;
    }
    // An unchanged value writes nothing. The batch emits a single notification, or none if nothing
    // differed.
    if (stored == delay.value) continue;
    map[delay.url][delay.name] = delay.value;
    changedAny = true;
  }
  if (changedAny) emit changed(Slice::DelayDataSource);
}

void Store::setProvider(const std::optional<ExternalProvider>& provider) {
  // Only replaces an existing provider of the same name. An absent value or an unknown name
  // changes nothing and appends nothing.
  if (!provider) return;
  const auto& list = get<Slice::Providers>();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const ExternalProvider& p) { return p.name == provider->name; });
  if (it == list.end()) return;
  auto next = list;
  next[static_cast<std::size_t>(it - list.begin())] = *provider;
  set<Slice::Providers>(std::move(next));
}

namespace {
template <class T>
SharedFixedList<T> appended(const SharedFixedList<T>& list, T item) {
  // A new shared list is built and the old one is never added to, so earlier holders keep what
  // they had and the slice's new value differs by pointer.
  auto next = std::make_shared<FixedList<T>>(list->copyWith());
  next->add(std::move(item));
  return next;
}
}  // namespace

void Store::addLog(Log log) {
  set<Slice::Logs>(appended(get<Slice::Logs>(), std::move(log)));
}

void Store::addRequest(TrackerInfo request) {
  set<Slice::Requests>(appended(get<Slice::Requests>(), std::move(request)));
}

void Store::addLogs(const std::vector<const Log*>& logs) {
  // An empty batch emits nothing.
  if (logs.empty()) return;
  auto next = std::make_shared<FixedList<Log>>(get<Slice::Logs>()->copyWith());
  next->addCopies(logs);
  set<Slice::Logs>(std::move(next));
}

void Store::addRequests(const std::vector<const TrackerInfo*>& requests) {
  if (requests.empty()) return;
  auto next = std::make_shared<FixedList<TrackerInfo>>(get<Slice::Requests>()->copyWith());
  next->addCopies(requests);
  set<Slice::Requests>(std::move(next));
}

void Store::addTraffic(Traffic traffic) {
  set<Slice::Traffics>(appended(get<Slice::Traffics>(), std::move(traffic)));
}

void Store::clearTraffics() {
  auto next = std::make_shared<FixedList<Traffic>>(get<Slice::Traffics>()->copyWith());
  next->clear();
  set<Slice::Traffics>(std::move(next));
}

void Store::appendLogSilently(Log log) {
  // Adds to the list now held in place and emits nothing: anyone holding the list sees the entry,
  // but no listener is told.
  get<Slice::Logs>()->add(std::move(log));
}

void Store::startLoading() {
  // A delayed stop from an earlier run is cancelled so it cannot clear this new run.
  if (loadingStopTimer_) {
    scheduler().cancel(*loadingStopTimer_);
    loadingStopTimer_.reset();
  }
  loadingStartedAt_ = scheduler().now();
  set<Slice::Loading>(true);
}

void Store::stopLoading() {
  // Without a recorded start, the flag is cleared at once.
  if (loadingStartedAt_) {
    const auto elapsed = scheduler().now() - *loadingStartedAt_;
    if (elapsed < kLoadingMinimum) {
      const auto seenStart = *loadingStartedAt_;
      // A second stop re-arms the timer: the first one must not outlive the store.
      if (loadingStopTimer_) scheduler().cancel(*loadingStopTimer_);
      // The flag is cleared after the rest of the minimum. The start time check keeps the callback
      // from ending a loading run that began after this stop.
      loadingStopTimer_ = scheduler().start(kLoadingMinimum - elapsed, [this, seenStart] {
        loadingStopTimer_.reset();
        if (loadingStartedAt_ == seenStart) set<Slice::Loading>(false);
      });
      return;
    }
  }
  set<Slice::Loading>(false);
}

std::string Store::query(QueryTag tag) const {
  const auto& map = get<Slice::Query>();
  auto it = map.find(tag);
  return it == map.end() ? std::string() : it->second;
}

void Store::setQuery(QueryTag tag, std::string text) {
  auto next = get<Slice::Query>();
  next[tag] = std::move(text);
  set<Slice::Query>(std::move(next));
}

std::set<std::string> Store::selectedItems(const std::string& key) const {
  const auto& map = get<Slice::SelectedItems>();
  auto it = map.find(key);
  return it == map.end() ? std::set<std::string>() : it->second;
}

void Store::setSelectedItems(const std::string& key, std::set<std::string> items) {
  auto next = get<Slice::SelectedItems>();
  // An empty set removes the key, so reading it back gives an empty set either way.
  if (items.empty())
    next.erase(key);
  else
    next[key] = std::move(items);
  set<Slice::SelectedItems>(std::move(next));
}

std::string Store::selectedItem(const std::string& key) const {
  const auto& map = get<Slice::SelectedItem>();
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

void Store::setSelectedItem(const std::string& key, std::string text) {
  auto next = get<Slice::SelectedItem>();
  // An empty text removes the key, so reading it back gives an empty string either way.
  if (text.empty())
    next.erase(key);
  else
    next[key] = std::move(text);
  set<Slice::SelectedItem>(std::move(next));
}

void Store::setProfile(Profile profile) {
  auto next = get<Slice::Profiles>();
  putProfile(next, std::move(profile));
  set<Slice::Profiles>(std::move(next));
}

// Edits the profile in place. An unknown id, or a result equal to the old profile, changes nothing
// and emits nothing.
void Store::updateProfile(const std::string& id, const std::function<Profile(const Profile&)>& fn) {
  assertThread();
  auto& list = SliceOf<Slice::Profiles>::ref(s_);
  auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == id; });
  if (it == list.end()) return;
  Profile next = fn(*it);
  if (next == *it) return;
  *it = std::move(next);
  ++configRevision_;
  emit changed(Slice::Profiles);
}

void Store::deleteProfileById(const std::string& id) {
  auto next = get<Slice::Profiles>();
  // An unknown id still passes the unchanged list to set.
  std::erase_if(next, [&](const Profile& p) { return p.id == id; });
  set<Slice::Profiles>(std::move(next));
}

void Store::setScript(Script script) {
  auto next = get<Slice::Scripts>();
  // Matched by id: an existing script is replaced, otherwise the script is appended.
  auto it = std::find_if(next.begin(), next.end(), [&](const Script& s) { return s.id == script.id; });
  if (it == next.end())
    next.push_back(std::move(script));
  else
    *it = std::move(script);
  set<Slice::Scripts>(std::move(next));
}

bool Store::isExits(const std::string& label) const {
  const auto& list = get<Slice::Scripts>();
  // Matched by label, not by id.
  return std::any_of(list.begin(), list.end(), [&](const Script& s) { return s.label == label; });
}

void Store::delScript(const std::string& id) {
  auto next = get<Slice::Scripts>();
  auto it = std::find_if(next.begin(), next.end(), [&](const Script& s) { return s.id == id; });
  // Only the first script with the id is removed, and the list is set even when none matched.
  if (it != next.end()) next.erase(it);
  set<Slice::Scripts>(std::move(next));
}

void Store::updatePatchClashConfig(const std::function<std::optional<ClashConfig>(const ClashConfig&)>& fn) {
  // A function that returns none leaves the configuration untouched and emits nothing.
  if (auto next = fn(get<Slice::PatchClashConfig>())) set<Slice::PatchClashConfig>(std::move(*next));
}
