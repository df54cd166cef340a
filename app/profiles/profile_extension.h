#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "models/profile.h"
#include "net/request.h"

namespace velmora::core {
class CoreController;
}

namespace velmora::profiles {

// A refused profile operation: the engine's validation text unchanged, an unsafe id or a
// failed write.
class ProfileError : public std::runtime_error {
 public:
  explicit ProfileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The subscription download (raising net::NetError; cancelling the token ends it).
using ProfileFetcher =
    std::function<QCoro::Task<net::HttpResponse>(QUrl url, std::shared_ptr<net::CancelToken> token)>;

// What the profile file operations use from outside: the subscription download and the
// engine's validation ("" when valid, otherwise the engine's text).
struct ProfileServices {
  ProfileFetcher fetch;
  std::function<QCoro::Task<QString>(QByteArray bytes)> validate;
};

// Validation through the given engine controller (not owned; must outlive the services).
std::function<QCoro::Task<QString>(QByteArray)> engineValidator(core::CoreController& controller);
// Downloads through the given client (its user agent, limits and proxy decision; not owned).
ProfileFetcher requestFetcher(net::Request& request);
// The process-wide download client and engine controller.
ProfileServices defaultProfileServices();

// The file operations of a profile. Each takes the profile and gives a changed copy; storing
// it is the caller's step, so a failed operation changes no stored profile.
namespace ProfileExtension {

// "<data folder>/profiles/<id>.yaml"; none for an id that is not decimal digits.
std::optional<QString> filePath(const Profile& profile);

// True when the content file exists.
bool check(const Profile& profile);

// The content file's path, created empty (with its folders) when missing. Raises ProfileError
// for an unsafe id or when the file cannot be created.
QString getFile(const Profile& profile);

// Validates `bytes` through the engine, then replaces the file atomically (a crash leaves the
// old or the new content, never a mix) and gives the profile with lastUpdateDate now.
// A rejection raises the engine's text and leaves the file untouched.
QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, ProfileServices services);

// Downloads the profile's URL; the label comes from the profile, else "content-disposition",
// else the id; the subscription usage from "subscription-userinfo"; then saveFile. An empty
// body, one that is not UTF-8 and one the engine refuses raise ProfileError naming the
// subscription and leave the file as it was. cancelUpdate() ends the download.
QCoro::Task<Profile> update(Profile profile, ProfileServices services);

// Stops the running downloads of that profile (update and checkAndUpdate): they raise a
// net::NetError whose cancelled() is true. False when none was running. User-interface thread.
bool cancelUpdate(const std::string& id);

// Downloads a URL profile whose file is missing; otherwise nothing.
QCoro::Task<void> checkAndUpdate(Profile profile, ProfileServices services);

}  // namespace ProfileExtension

}  // namespace velmora::profiles
