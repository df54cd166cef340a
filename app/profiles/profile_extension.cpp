#include "profiles/profile_extension.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <map>

#include "base/clock.h"
#include "common/atomic_file.h"
#include "common/path.h"
#include "common/utils.h"
#include "core/core_controller.h"
#include "l10n/l10n.h"

namespace velmora::profiles {

namespace {

bool isUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // decode() only describes the work: the bytes are read when its result becomes a text.
  const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

QString requirePath(const Profile& profile) {
  const auto path = ProfileExtension::filePath(profile);
  if (!path) throw ProfileError(appLocalizations().invalidProfileId(QString::fromStdString(profile.id)));
  return *path;
}

// The downloads running per profile id, so a user can stop them. User-interface thread only.
std::multimap<std::string, std::weak_ptr<net::CancelToken>>& runningDownloads() {
  static std::multimap<std::string, std::weak_ptr<net::CancelToken>> running;
  return running;
}

// One download's entry, from its start to its end.
class RunningDownload {
 public:
  explicit RunningDownload(const std::string& id)
      : m_token(net::CancelToken::create()), m_entry(runningDownloads().emplace(id, m_token)) {}
  ~RunningDownload() { runningDownloads().erase(m_entry); }
  RunningDownload(const RunningDownload&) = delete;
  RunningDownload& operator=(const RunningDownload&) = delete;
  const std::shared_ptr<net::CancelToken>& token() const { return m_token; }

 private:
  std::shared_ptr<net::CancelToken> m_token;
  std::multimap<std::string, std::weak_ptr<net::CancelToken>>::iterator m_entry;
};

// Without its query and user info: a subscription's address often carries its token there, and
// these texts also go into the log.
QString subscriptionName(const QUrl& url) {
  return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

// Replaces the file with content the engine accepted and stamps the update time.
QCoro::Task<Profile> writeValidated(Profile profile, QByteArray bytes) {
  const QString path = requirePath(profile);
  // No empty file is made first: a failed write must not leave a file that makes the
  // profile look present (checkAndUpdate would then never restore it).
  QFuture<QString> writing = QtConcurrent::run(writeFileAtomically, path, bytes);
  const QString error = co_await writing;
  if (!error.isEmpty()) throw ProfileError(error);
  profile.lastUpdateDate = Clock::nowLocal();
  co_return profile;
}

}  // namespace

std::function<QCoro::Task<QString>(QByteArray)> engineValidator(core::CoreController& controller) {
  return [guard = QPointer<core::CoreController>(&controller)](QByteArray bytes) -> QCoro::Task<QString> {
    // A download can outlive the controller it was started with (the program ending while a
    // subscription arrives): then there is no engine to ask, and the file stays as it was.
    if (!guard) throw ProfileError(appLocalizations().coreStopped());
    QCoro::Task<QString> verdict = guard->validateConfigFormBytes(std::move(bytes));
    co_return co_await std::move(verdict);
  };
}

ProfileFetcher requestFetcher(net::Request& request) {
  return [&request](QUrl url, std::shared_ptr<net::CancelToken> token) -> QCoro::Task<net::HttpResponse> {
    QCoro::Task<net::HttpResponse> download = request.getFileResponseForUrl(std::move(url), std::move(token));
    co_return co_await std::move(download);
  };
}

ProfileServices defaultProfileServices() {
  return {requestFetcher(net::Request::instance()), engineValidator(core::CoreController::instance())};
}

namespace ProfileExtension {

std::optional<QString> filePath(const Profile& profile) {
  return AppPath::instance().getProfilePath(QString::fromStdString(profile.id));
}

bool check(const Profile& profile) {
  const auto path = filePath(profile);
  return path && QFileInfo(*path).isFile();
}

QString getFile(const Profile& profile) {
  const QString path = requirePath(profile);
  if (QFileInfo::exists(path)) return path;
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    throw ProfileError(appLocalizations().profileFolderNotCreated(path));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw ProfileError(appLocalizations().profileFileNotCreated(path) + QStringLiteral(": ") +
                       file.errorString());
  return path;
}

QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, ProfileServices services) {
  requirePath(profile);
  QCoro::Task<QString> validation = services.validate(bytes);
  const QString verdict = co_await std::move(validation);
  if (!verdict.isEmpty()) throw ProfileError(verdict);
  QCoro::Task<Profile> writing = writeValidated(std::move(profile), std::move(bytes));
  co_return co_await std::move(writing);
}

QCoro::Task<Profile> update(Profile profile, ProfileServices services) {
  requirePath(profile);  // an unsafe id is refused before anything is fetched
  const QUrl url(QString::fromStdString(profile.url));
  auto running = std::make_unique<RunningDownload>(profile.id);
  QCoro::Task<net::HttpResponse> download = services.fetch(url, running->token());
  const net::HttpResponse response = co_await std::move(download);
  running.reset();  // what follows cannot be stopped half-way
  if (!profile.label) {
    std::optional<QString> disposition;
    if (const auto raw = response.header("content-disposition")) disposition = QString::fromUtf8(*raw);
    const auto name = Utils::getFileNameForDisposition(disposition);
    profile.label = name ? name->toStdString() : profile.id;
  }
  std::optional<std::string> userinfo;
  // The HTTP layer joins a repeated header with ", "; the numbers never hold a comma, so the
  // first occurrence is the text before it.
  if (const auto raw = response.header("subscription-userinfo"))
    userinfo = raw->split(',').first().toStdString();
  profile.subscriptionInfo =
      SubscriptionInfo::fromHeader(userinfo ? std::optional<std::string_view>(*userinfo) : std::nullopt);
  // Nothing to keep and text the engine would read with its names mangled are both refused
  // before the engine's check, so the working file stays.
  if (response.body.isEmpty())
    throw ProfileError(appLocalizations().subscriptionEmpty(subscriptionName(url)));
  QFuture<bool> checking = QtConcurrent::run(isUtf8, response.body);
  const bool utf8 = co_await checking;
  if (!utf8) throw ProfileError(appLocalizations().subscriptionNotUtf8(subscriptionName(url)));
  // The engine's verdict alone ("the configuration is not a mapping") does not say which of
  // the downloads it is about.
  QCoro::Task<QString> validation = services.validate(response.body);
  const QString verdict = co_await std::move(validation);
  if (!verdict.isEmpty())
    throw ProfileError(appLocalizations().subscriptionRefused(subscriptionName(url)) + QStringLiteral(": ") +
                       verdict);
  QCoro::Task<Profile> saving = writeValidated(std::move(profile), response.body);
  co_return co_await std::move(saving);
}

bool cancelUpdate(const std::string& id) {
  std::vector<std::shared_ptr<net::CancelToken>> tokens;
  const auto [first, last] = runningDownloads().equal_range(id);
  for (auto it = first; it != last; ++it)
    if (auto token = it->second.lock()) tokens.push_back(std::move(token));
  // Cancelling ends the downloads, which remove their entries: the map is not walked meanwhile.
  for (const auto& token : tokens) token->cancel();
  return !tokens.empty();
}

QCoro::Task<void> checkAndUpdate(Profile profile, ProfileServices services) {
  if (check(profile) || profile.url.empty()) co_return;
  QCoro::Task<Profile> updating = update(std::move(profile), std::move(services));
  co_await std::move(updating);
}

}  // namespace ProfileExtension

}  // namespace velmora::profiles
