#include "profiles/profile_extension.h"

#include "common/clock.h"
#include "common/http.h"
#include "common/path.h"
#include "common/utils.h"
#include "core/controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace velmora::profiles {

namespace {

// Runs in a worker: the bytes are a copy; the result is an error text, empty on success.
QString writeAtomically(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return QStringLiteral("Cannot create the folder of ") + path;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString();
  if (file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString();
  return {};
}

QString requirePath(const Profile& profile) {
  const auto path = ProfileExtension::filePath(profile);
  if (!path) throw ProfileError(QStringLiteral("Invalid profile id: ") + QString::fromStdString(profile.id));
  return *path;
}

}  // namespace

std::function<QCoro::Task<QString>(QByteArray)> engineValidator(core::CoreController& controller) {
  return [&controller](QByteArray bytes) -> QCoro::Task<QString> {
    co_return co_await controller.validateConfigFormBytes(std::move(bytes));
  };
}

std::function<QCoro::Task<DownloadResponse>(QUrl)> subscriptionFetcher(std::function<QString()> userAgent,
                                                                       DownloadOptions limits) {
  return [userAgent = std::move(userAgent), limits](QUrl url) -> QCoro::Task<DownloadResponse> {
    DownloadOptions options = limits;
    options.userAgent = userAgent ? userAgent() : QString();
    co_return co_await downloadSubscription(std::move(url), options);
  };
}

ProfileServices defaultProfileServices() {
  return {subscriptionFetcher([] { return packageUserAgent(QCoreApplication::applicationVersion()); }),
          engineValidator(core::CoreController::instance())};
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
  const QString verdict = co_await services.validate(bytes);
  if (!verdict.isEmpty()) throw ProfileError(verdict);
  // No empty file is made first: a failed write must not leave a file that makes the
  // profile look present (checkAndUpdate would then never restore it).
  const QString error = co_await QtConcurrent::run(writeAtomically, path, bytes);
  if (!error.isEmpty()) throw ProfileError(error);
  profile.lastUpdateDate = Clock::nowLocal();
  co_return profile;
}

QCoro::Task<Profile> update(Profile profile, ProfileServices services) {
  requirePath(profile);  // an unsafe id is refused before anything is fetched
  const DownloadResponse response = co_await services.fetch(QUrl(QString::fromStdString(profile.url)));
  if (!profile.label) {
    std::optional<QString> disposition;
    if (const auto raw = response.header("content-disposition")) disposition = QString::fromUtf8(*raw);
    const auto name = Utils::getFileNameForDisposition(disposition);
    profile.label = name ? name->toStdString() : profile.id;
  }
  std::optional<std::string> userinfo;
  // The HTTP layer joins a repeated header with ", "; the numbers never hold a comma, so the
  // first occurrence is the text before it.
  if (const auto raw = response.header("subscription-userinfo")) userinfo = raw->split(',').first().toStdString();
  profile.subscriptionInfo = SubscriptionInfo::fromHeader(userinfo ? std::optional<std::string_view>(*userinfo)
                                                                   : std::nullopt);
  co_return co_await saveFile(std::move(profile), response.body, std::move(services));
}

QCoro::Task<void> checkAndUpdate(Profile profile, ProfileServices services) {
  if (check(profile) || profile.url.empty()) co_return;
  co_await update(std::move(profile), std::move(services));
}

}  // namespace ProfileExtension

}  // namespace velmora::profiles
