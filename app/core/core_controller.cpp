/*
 * Wraps a CoreService behind typed calls for the engine: start-up (geo file copy, init,
 * handshake), configuration, proxy groups, traffic, connections, providers and file deletion. Most
 * calls forward to the service. Replies that can arrive either as records or as JSON text are
 * turned into models here: empty text reads as no data, and malformed text is raised as
 * CoreReplyError. Heavy work runs on QtConcurrent workers, whose values or exceptions reach the
 * awaiting coroutine through WorkerOutcome. A handshake answer is cached for one later isInit on
 * the same connection.
 */
#include "core/core_controller.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/guarded.h"
#include "base/memory.h"
#include "base/print.h"
#include "base/taken_future.h"
#include "common/path.h"
#include "core/key_index.h"
#include "l10n/l10n.h"
#include "models/record.h"

namespace velmora::core {
namespace {

// One-shot worker results: the value, or the error to rethrow on the awaiting side.
template <class R>
struct WorkerOutcome {
  // startWorker sets exactly one of value and error.
  std::optional<R> value;
  std::exception_ptr error;
};

template <class F>
QFuture<WorkerOutcome<std::invoke_result_t<F&>>> startWorker(F fn) {
  using R = std::invoke_result_t<F&>;
  // The callable's exception is caught on the worker and stored, so takeOutcome can rethrow it on
  // the awaiting side instead of it escaping the worker.
  return QtConcurrent::run([fn = std::move(fn)]() mutable {
    WorkerOutcome<R> o;
    try {
      o.value.emplace(fn());
    } catch (...) {
      o.error = std::current_exception();
    }
    return o;
  });
}

template <class R>
R takeOutcome(WorkerOutcome<R>& outcome) {
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Called only after the error check, so value is set here.
  return std::move(*outcome.value);
}

ojson parseReplyText(const QString& text, const char* what) {
  const QByteArray utf8 = text.toUtf8();
  // Parsing with exceptions turned off returns a discarded value on bad input, which is turned
  // here into a CoreReplyError naming the call.
  ojson j = ojson::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
  if (j.is_discarded()) throw CoreReplyError(std::string(what) + ": the engine's reply is not JSON");
  return j;
}

// Only members of GLOBAL whose type is one of these become groups of their own.
const std::vector<std::string_view> kGroupKinds = {"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"};

// Writes `bytes` to `path` (folders created); the error text, empty on success.
QString writeScratchFile(const QString& path, const QByteArray& bytes) {
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return QStringLiteral("Cannot create the folder of ") + path;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
  // A short write counts as a failure.
  if (file.write(bytes) != bytes.size()) return file.errorString();
  if (!file.flush()) return file.errorString();
  return {};
}

bool isInside(const QString& folder, const QString& path) {
  const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Both paths are made absolute and cleaned, so ".." is resolved before comparing. The "/" suffix
  // keeps a sibling such as /data2 from matching /data, and the folder itself is not counted as
  // inside.
  return target.startsWith(base + QLatin1Char('/')) && target != base;
}

}  // namespace

CoreController& CoreController::instance() {
  // Both objects are made once, on first use, and never deleted, so the returned reference stays
  // valid until the process ends.
  static CoreService* service = [] {
    CoreServiceOptions options;
    options.corePath = AppPath::instance().corePath();
    return new CoreService(options);
  }();
  static CoreController* controller = new CoreController(service);
  return *controller;
}

CoreController::CoreController(CoreService* service, QObject* parent) : QObject(parent), m_service(service) {
  // The default reaction to a fatal start-up error logs it and ends the process with code 1.
  m_fatal = [](const QString& text) {
    CommonPrint::instance().log(text, LogLevel::error);
    std::exit(1);
  };
}

const std::vector<QString>& CoreController::geoFileNames() {
  static const std::vector<QString> names = {QStringLiteral("GEOIP.metadb"), QStringLiteral("GEOIP.dat"),
                                             QStringLiteral("GEOSITE.dat"), QStringLiteral("ASN.mmdb")};
  return names;
}

QCoro::Task<QString> CoreController::preload() {
  return m_service->preload();
}

namespace {

// Copies the geo files missing from `home` out of the assets; "" or why it could not. Runs in a
// worker: with real data the files are tens of MB.
QString copyMissingGeoFiles(const QString& home, const QString& assetRoot) {
  if (!QDir().mkpath(home)) return appLocalizations().dataFolderNotCreated(home);
  for (const QString& name : CoreController::geoFileNames()) {
    const QString target = QDir(home).filePath(name);
    if (QFileInfo::exists(target)) continue;  // never replace: the engine may have updated it
    QString source = assetRoot + QStringLiteral("/data/") + name;
    // A file missing from the asset folder on disk is taken from the Qt resource path when it
    // exists there; otherwise opening the disk path fails and that failure is reported.
    if (!QFileInfo::exists(source) && QFileInfo::exists(QStringLiteral(":/assets/data/") + name))
      source = QStringLiteral(":/assets/data/") + name;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return appLocalizations().geoAssetNotRead(source, in.errorString());
    const QString error = writeScratchFile(target, in.readAll());
    if (!error.isEmpty()) return appLocalizations().geoFileNotWritten(target, error);
  }
  return {};
}

}  // namespace

QCoro::Task<bool> CoreController::initGeo() {
  const QString home = AppPath::instance().homeDirPath();
  QString root = m_assetRoot;
  // An empty m_assetRoot falls back to the assets folder next to the executable.
  if (root.isEmpty()) root = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
  QFuture<QString> copying = QtConcurrent::run([home, root] { return copyMissingGeoFiles(home, root); });
  const QString error = co_await copying;
  if (!error.isEmpty()) {
    // A failed copy is fatal: m_fatal runs before false is returned, and the default m_fatal does
    // not return.
    m_fatal(error);
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> CoreController::init(int osMajorVersion) {
  const bool copied = co_await initGeo();
  if (!copied) co_return false;
  InitParams params;
  params.homeDir = AppPath::instance().homeDirPath().toStdString();
  params.version = osMajorVersion;
  // A cached handshake answer describes the engine before this init, so it is dropped.
  m_handshakeInit.reset();
  co_return co_await m_service->init(params);
}

QCoro::Task<bool> CoreController::isInit() {
  // Start-up asks right after the handshake, which asked the same on the same connection.
  const std::optional<HandshakeInit> known = std::exchange(m_handshakeInit, std::nullopt);
  if (known && m_service->isCompleted() && known->connection == m_service->latestConnection())
    co_return known->initialised;
  co_return co_await m_service->isInit();
}

QCoro::Task<QString> CoreController::handshake() {
  auto asking = askHandshake();
  QString error = co_await std::move(asking);
  // An engine that fails its first exchange is stopped: no call waits for it to come back.
  if (!error.isEmpty()) m_service->giveUpStart();
  co_return error;
}

QCoro::Task<QString> CoreController::askHandshake() {
  // A child engine that has already gone is not waited for a second time.
  if (!m_service->isCompleted() && m_service->hasChildProcess())
    co_return appLocalizations().engineClosedConnection();
  std::optional<bool> answer;
  try {
    answer = co_await m_service->isInitReply();
  } catch (const std::exception& e) {
    // A reply that cannot be read becomes an error text; exception types not derived from
    // std::exception propagate.
    co_return appLocalizations().engineBadAnswer(QString::fromUtf8(e.what()));
  }
  if (answer) {
    // The answer is cached only with a completed connection, and tagged with it so isInit can tell
    // whether it still applies.
    if (m_service->isCompleted()) m_handshakeInit = HandshakeInit{m_service->latestConnection(), *answer};
    co_return QString();
  }
  // With no answer, a connection that never completed counts as closed. Otherwise the reply limit
  // is reported in seconds, so 5000 ms gives "5" and 2500 ms gives "2.5".
  if (!m_service->isCompleted()) co_return appLocalizations().engineClosedConnection();
  co_return appLocalizations().engineNoAnswerWithin(
      QString::number(double(m_service->startupReplyLimit().count()) / 1000.0));
}

QCoro::Task<void> CoreController::shutdown() {
  co_await m_service->shutdown();
}

QCoro::Task<void> CoreController::destroy() {
  co_await m_service->destroy();
}

QCoro::Task<QString> CoreController::setupConfig(SetupParams params, std::function<void()> early) {
  return m_service->setupConfig(std::move(params), std::move(early));
}

QCoro::Task<QString> CoreController::updateConfig(UpdateParams params) {
  return m_service->updateConfig(params);
}

QCoro::Task<ojson> CoreController::getConfig(QString profileId) {
  const auto path = AppPath::instance().getProfilePath(profileId);
  // A profile id with no path is raised as invalid before the engine is asked.
  if (!path) throw CoreError(appLocalizations().invalidProfileId(profileId).toStdString());
  auto result = co_await m_service->getConfigReply(*path);
  if (!result) throw CoreError(appLocalizations().engineNoAnswerProfile().toStdString());
  // A negative reply carries the engine's own message as the error.
  if (!result->ok) throw CoreError(result->message.toStdString());
  if (!result->data.is_object())
    throw CoreReplyError("getConfig: the engine's configuration is not an object");
  // Moved: a copy (and the original's end) of a large configuration stalls the UI thread.
  co_return std::move(result->data);
}

QCoro::Task<QString> CoreController::validateConfig(QString text) {
  co_return co_await validateConfigFormBytes(text.toUtf8());
}

QCoro::Task<QString> CoreController::validateConfigFormBytes(QByteArray bytes) {
  const QString path = AppPath::instance().validateFilePath();
  // The scratch file goes on every path, errors included.
  struct Remove {
    QString path;
    // The destructor runs when the coroutine frame ends, including when a throw leaves it, so the
    // scratch file is removed on every path.
    ~Remove() { QFile::remove(path); }
  } remove{path};
  QFuture<QString> writing = QtConcurrent::run([path, bytes] { return writeScratchFile(path, bytes); });
  const QString writeError = co_await writing;
  // A failed write is raised, while an engine verdict (or no reply) is returned as text.
  if (!writeError.isEmpty()) throw CoreError(writeError.toStdString());
  const auto verdict = co_await m_service->validateConfigReply(path);
  if (!verdict) co_return appLocalizations().engineNoAnswerCheck();
  co_return *verdict;
}

std::vector<Group> CoreController::buildGroups(const ojson& proxies, const QString& testUrl,
                                               const DelayMap& delayMap, const SelectedMap& selectedMap,
                                               ProxiesSortType sortType) {
  // An empty table gives no groups rather than an error.
  if (proxies.empty()) return {};
  if (!proxies.is_object()) throw CoreReplyError("getProxies: the table has no GLOBAL group");
  // Members are found through one index of the table's names: a search of the (ordered) table
  // per member would make a large table's groups cost its size times their members.
  const auto& entries =
      static_cast<const ojson::object_t::Container&>(proxies.get_ref<const ojson::object_t&>());
  KeyIndex index;
  for (std::size_t i = 0; i < entries.size(); ++i) index.add(entries[i].first, i);
  // lookup treats a negative index result as a name missing from the table, returned as nullptr.
  auto lookup = [&entries, &index](const std::string& name) -> const ojson* {
    const std::int64_t at =
        index.find(name, [&entries](std::size_t i) -> const std::string& { return entries[i].first; });
    return at < 0 ? nullptr : &entries[std::size_t(at)].second;
  };
  const ojson* global = lookup("GLOBAL");
  if (!global || !global->is_object()) throw CoreReplyError("getProxies: the table has no GLOBAL group");
  // GLOBAL always comes first, followed by the group-type members of its "all" list in their
  // listed order. Non-string names, unknown names and members without a string type are skipped.
  std::vector<const ojson*> groupObjects{global};
  if (auto all = global->find("all"); all != global->end() && all->is_array()) {
    for (const auto& n : *all) {
      if (!n.is_string()) continue;
      const ojson* member = lookup(n.get_ref<const std::string&>());
      if (!member || !member->is_object()) continue;
      auto type = member->find("type");
      if (type == member->end() || !type->is_string()) continue;
      const auto& t = type->get_ref<const std::string&>();
      if (std::find(kGroupKinds.begin(), kGroupKinds.end(), t) != kGroupKinds.end())
        groupObjects.push_back(member);
    }
  }
  std::vector<Group> groups;
  groups.reserve(groupObjects.size());
  for (const ojson* group : groupObjects) {
    // Each group is copied and its "all" list of names is replaced by the member objects, dropping
    // names not in the table, before fromJson reads it.
    ojson object = *group;
    ojson members = ojson::array();
    if (auto all = object.find("all"); all != object.end() && all->is_array()) {
      for (const auto& n : *all) {
        if (!n.is_string()) continue;
        if (const ojson* member = lookup(n.get_ref<const std::string&>())) members.push_back(*member);
      }
    }
    object["all"] = std::move(members);
    groups.push_back(fromJson<Group>(object));
  }
  // Both builders hand the groups to computeSort, which receives the test URL, delays, selections
  // and sort type.
  return computeSort(testUrl.toStdString(), delayMap, std::move(groups), selectedMap, sortType);
}

std::vector<Group> CoreController::buildGroups(const ProxiesTable& table, const QString& testUrl,
                                               const DelayMap& delayMap, const SelectedMap& selectedMap,
                                               ProxiesSortType sortType) {
  const auto& entries = table.entries;
  if (entries.empty()) return {};
  // Members are places in the table already: every step below is linear in the table.
  const auto global =
      std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == "GLOBAL"; });
  if (global == entries.end()) throw CoreReplyError("getProxies: the table has no GLOBAL group");
  std::vector<std::size_t> groupEntries{std::size_t(global - entries.begin())};
  for (const std::uint32_t member : table.membersOf(groupEntries.front())) {
    const std::string& type = entries[member].second.type;
    if (std::find(kGroupKinds.begin(), kGroupKinds.end(), type) != kGroupKinds.end())
      groupEntries.push_back(member);
  }
  // Each member's record is made once, however many groups list it, in one table that all
  // groups share: places[i] is entry i's place in it, once made.
  constexpr auto kNone = std::numeric_limits<ProxyList::Place>::max();
  std::vector<ProxyList::Place> places(entries.size(), kNone);
  auto records = std::make_shared<ProxyList::Table>();
  records->reserve(entries.size());
  const rec::PathNode root{nullptr, Group::kName, -1};
  std::vector<Group> groups;
  groups.reserve(groupEntries.size());
  for (const std::size_t at : groupEntries) {
    const ProxyTableEntry* entry = &entries[at].second;
    Group g;
    // root is the path given to read, so the type is read under Group::kName, child "type".
    g.type = rec::JsonCodec<GroupType>::read(ojson(entry->type), root.child("type"));
    const std::span<const std::uint32_t> listed = table.membersOf(at);
    std::vector<ProxyList::Place> members;
    members.reserve(listed.size());
    for (const std::uint32_t member : listed) {
      ProxyList::Place& place = places[member];
      // For example, if groups A and B both list entry 7, A's pass gives places[7] the next record
      // index, say 3, and B reuses 3. The shared table then holds one Proxy for entry 7.
      if (place == kNone) {
        const ProxyTableEntry& m = entries[member].second;
        place = ProxyList::Place(records->size());
        records->push_back(Proxy{m.name, m.type, m.now});
      }
      members.push_back(place);
    }
    // Every group's ProxyList points into the same records table through its list of places.
    g.all = ProxyList(records, std::move(members));
    g.now = entry->now;
    g.hidden = entry->hidden;
    g.testUrl = entry->testUrl;
    g.icon = entry->icon;
    g.name = entry->name;
    groups.push_back(std::move(g));
  }
  return computeSort(testUrl.toStdString(), delayMap, std::move(groups), selectedMap, sortType);
}

QCoro::Task<std::vector<Group>> CoreController::getProxiesGroups(QString testUrl, DelayMap delayMap,
                                                                 SelectedMap selectedMap,
                                                                 ProxiesSortType sortType) {
  ProxiesReply proxies = co_await m_service->getProxiesReply();
  // Built in a statement of its own: a lambda with init-captures in a statement with co_await is
  // one of the shapes GCC 12 miscompiles (see README's co_await rule).
  auto work = [proxies = std::move(proxies), testUrl, delayMap = std::move(delayMap),
               selectedMap = std::move(selectedMap), sortType]() mutable {
    // A reply carrying a parsed table uses the record builder; otherwise the JSON builder is used.
    auto groups = proxies.table ? buildGroups(*proxies.table, testUrl, delayMap, selectedMap, sortType)
                                : buildGroups(proxies.json, testUrl, delayMap, selectedMap, sortType);
    proxies = {};  // freed here, off the UI thread
    return groups;
  };
  auto future = startWorker(std::move(work));
  auto taking = takeResult(std::move(future));
  auto outcome = co_await std::move(taking);
  // The table was transient; a large one leaves much freed memory behind.
  releaseFreedMemoryInBackground();
  // A build error is rethrown only after the memory release has started.
  co_return takeOutcome(outcome);
}

QCoro::Task<QString> CoreController::changeProxy(ChangeProxyParams params) {
  return m_service->changeProxy(params);
}

QCoro::Task<Delay> CoreController::getDelay(QString testUrl, QString proxyName) {
  const QString text = co_await m_service->asyncTestDelay(testUrl, proxyName);
  co_return fromJson<Delay>(parseReplyText(text, "asyncTestDelay"));
}

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyStatisticsProxy) {
  const TextReply reply = co_await m_service->getTrafficReply(onlyStatisticsProxy);
  // Records are used as they come; an empty text reply gives zero traffic instead of an error.
  if (const auto* traffic = std::get_if<Traffic>(&reply.records)) co_return *traffic;
  if (reply.text.isEmpty()) co_return Traffic{};
  co_return fromJson<Traffic>(parseReplyText(reply.text, "getTraffic"));
}

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyStatisticsProxy) {
  const TextReply reply = co_await m_service->getTotalTrafficReply(onlyStatisticsProxy);
  if (const auto* traffic = std::get_if<Traffic>(&reply.records)) co_return *traffic;
  if (reply.text.isEmpty()) co_return Traffic{};
  co_return fromJson<Traffic>(parseReplyText(reply.text, "getTotalTraffic"));
}

void CoreController::resetTraffic() {
  m_service->resetTraffic();
}

QCoro::Task<std::vector<TrackerInfo>> CoreController::getConnections() {
  TextReply reply = co_await m_service->getConnectionsReply();
  // The record form is moved out; otherwise the text is parsed here.
  if (auto* list = std::get_if<std::vector<TrackerInfo>>(&reply.records)) co_return std::move(*list);
  const QString text = reply.text;
  // No answer gives no connections (not a decoding error).
  if (text.isEmpty()) co_return std::vector<TrackerInfo>{};
  const ojson j = parseReplyText(text, "getConnections");
  if (!j.is_object()) throw CoreReplyError("getConnections: the engine's reply is not an object");
  std::vector<TrackerInfo> out;
  auto list = j.find("connections");
  // A missing or null "connections" field means no connections, while any other non-list value is
  // an error.
  if (list == j.end() || list->is_null()) co_return out;
  if (!list->is_array()) throw CoreReplyError("getConnections: \"connections\" is not a list");
  out.reserve(list->size());
  for (const auto& item : *list) out.push_back(fromJson<TrackerInfo>(item));
  co_return out;
}

void CoreController::closeConnections() {
  // detach runs the close without the caller waiting on it.
  detach(m_service->closeConnections(), QStringLiteral("closeConnections"));
}

void CoreController::closeConnection(QString id) {
  detach(m_service->closeConnection(id), QStringLiteral("closeConnection"));
}

QCoro::Task<std::vector<ExternalProvider>> CoreController::getExternalProviders() {
  TextReply reply = co_await m_service->getExternalProvidersReply();
  if (auto* list = std::get_if<std::vector<ExternalProvider>>(&reply.records)) co_return std::move(*list);
  const QString text = reply.text;
  if (text.isEmpty()) co_return std::vector<ExternalProvider>{};
  // The provider list is parsed on a worker; a parse error is carried back and rethrown by
  // takeOutcome.
  auto work = [text] {
    const ojson j = parseReplyText(text, "getExternalProviders");
    if (!j.is_array()) throw CoreReplyError("getExternalProviders: the engine's reply is not a list");
    std::vector<ExternalProvider> out;
    out.reserve(j.size());
    for (const auto& item : j) out.push_back(fromJson<ExternalProvider>(item));
    return out;
  };
  auto future = startWorker(std::move(work));
  auto taking = takeResult(std::move(future));
  auto outcome = co_await std::move(taking);
  co_return takeOutcome(outcome);
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(QString name) {
  TextReply reply = co_await m_service->getExternalProviderReply(name);
  if (auto* provider = std::get_if<std::shared_ptr<ExternalProvider>>(&reply.records))
    co_return std::move(**provider);
  const QString text = reply.text;
  if (text.isEmpty()) co_return std::nullopt;
  co_return fromJson<ExternalProvider>(parseReplyText(text, "getExternalProvider"));
}

QCoro::Task<QString> CoreController::updateExternalProvider(QString name) {
  return m_service->updateExternalProvider(name);
}

QCoro::Task<QString> CoreController::sideLoadExternalProvider(QString data, QString providerName) {
  return m_service->sideLoadExternalProvider(data, providerName);
}

QCoro::Task<QString> CoreController::updateGeoData(UpdateGeoDataParams params) {
  return m_service->updateGeoData(params);
}

QCoro::Task<qint64> CoreController::getMemory() {
  const QString text = co_await m_service->getMemory();
  // An empty reply reads as 0. toLongLong parses base 10 only, so "1024" gives 1024 and "12k" is
  // raised as an error.
  if (text.isEmpty()) co_return 0;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) throw CoreReplyError("getMemory: the engine's reply is not a decimal number");
  co_return value;
}

QCoro::Task<void> CoreController::requestGc() {
  co_await m_service->forceGc();
}

QCoro::Task<std::optional<bool>> CoreController::startListener() {
  return m_service->startListenerReply();
}

QCoro::Task<bool> CoreController::stopListener() {
  return m_service->stopListener();
}

void CoreController::startLog() {
  m_service->startLog();
}

void CoreController::stopLog() {
  m_service->stopLog();
}

QCoro::Task<QString> CoreController::deleteFile(QString path) {
  // A path outside the home folder is refused with a message and never sent to the engine.
  if (!isInside(AppPath::instance().homeDirPath(), path))
    co_return QStringLiteral("Refused to delete a path outside the data folder: ") + path;
  co_return co_await m_service->deleteFile(path);
}

}  // namespace velmora::core
