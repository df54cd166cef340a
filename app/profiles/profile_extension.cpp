#include "profiles/profile_extension.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include "base/clock.h"
#include "common/atomic_file.h"
#include "common/path.h"
#include "common/utils.h"
#include "core/core_controller.h"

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
  if (!path) throw ProfileError(QStringLiteral("Invalid profile id: ") + QString::fromStdString(profile.id));
  return *path;
}

}  // namespace

std::function<QCoro::Task<QString>(QByteArray)> engineValidator(core::CoreController& controller) {
  return [&controller](QByteArray bytes) -> QCoro::Task<QString> {
    QCoro::Task<QString> verdict = controller.validateConfigFormBytes(std::move(bytes));
    co_return co_await std::move(verdict);
  };
}

std::function<QCoro::Task<net::HttpResponse>(QUrl)> requestFetcher(net::Request& request) {
  return [&request](QUrl url) -> QCoro::Task<net::HttpResponse> {
    QCoro::Task<net::HttpResponse> download = request.getFileResponseForUrl(std::move(url));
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
    throw ProfileError(QStringLiteral("Cannot create the folder of ") + path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw ProfileError(QStringLiteral("Cannot create ") + path + QStringLiteral(": ") + file.errorString());
  return path;
}

QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, ProfileServices services) {
  const QString path = requirePath(profile);
  QCoro::Task<QString> validation = services.validate(bytes);
  const QString verdict = co_await std::move(validation);
  if (!verdict.isEmpty()) throw ProfileError(verdict);
  // No empty file is made first: a failed write must not leave a file that makes the
  // profile look present (checkAndUpdate would then never restore it).
  QFuture<QString> writing = QtConcurrent::run(writeFileAtomically, path, bytes);
  const QString error = co_await writing;
  if (!error.isEmpty()) throw ProfileError(error);
  profile.lastUpdateDate = Clock::nowLocal();
  co_return profile;
}

QCoro::Task<Profile> update(Profile profile, ProfileServices services) {
  requirePath(profile);  // an unsafe id is refused before anything is fetched
  const QUrl url(QString::fromStdString(profile.url));
  QCoro::Task<net::HttpResponse> download = services.fetch(url);
  const net::HttpResponse response = co_await std::move(download);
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
    throw ProfileError(QStringLiteral("The subscription at %1 answered with an empty profile")
                           .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
  QFuture<bool> checking = QtConcurrent::run(isUtf8, response.body);
  const bool utf8 = co_await checking;
  if (!utf8)
    throw ProfileError(QStringLiteral("The subscription at %1 is not UTF-8 text")
                           .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
  QCoro::Task<Profile> saving = saveFile(std::move(profile), response.body, std::move(services));
  co_return co_await std::move(saving);
}

QCoro::Task<void> checkAndUpdate(Profile profile, ProfileServices services) {
  if (check(profile) || profile.url.empty()) co_return;
  QCoro::Task<Profile> updating = update(std::move(profile), std::move(services));
  co_await std::move(updating);
}

}  // namespace ProfileExtension

}  // namespace velmora::profiles
