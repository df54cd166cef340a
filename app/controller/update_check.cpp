/*
 * Presents the outcome of an update check through GlobalState's message dialog and acts on the
 * answer. A missing or non-object release tells only a user-started check that the check failed.
 * Otherwise the dialog lists the tag and the release notes. Confirming opens the download page
 * once it has been checked as an http or https address with a host. Refusing an automatic check
 * turns automatic checks off in the app settings.
 */
#include "controller/update_check.h"

#include <QDesktopServices>

#include <stdexcept>

#include "base/guarded.h"
#include "common/utils.h"
#include "l10n/l10n.h"

namespace velmora::controller {

QCoro::Task<void> handleUpdateResult(GlobalState& global, std::function<void(const QUrl&)> openUrl,
                                     std::shared_ptr<bool> alive, std::optional<ojson> release, bool isUser) {
  const auto& l = appLocalizations();
  if (!release || !release->is_object()) {
    if (!isUser) co_return;
    auto telling = global.showMessage(messageOptions(l.checkUpdate(), plainText(l.checkUpdateError())));
    co_await std::move(telling);
    co_return;
  }
  // Missing or null keys give an empty string, and non-string values show as their JSON text, so a
  // numeric tag 2 reads "2".
  const auto text = [&](const char* key) -> QString {
    const auto it = release->find(key);
    if (it == release->end() || it->is_null()) return {};
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
  };
  const QString body = text("body");
  StyledText content{{text("tag_name") + QStringLiteral(" \n"), TextSpan::Style::headlineSmall},
                     {QStringLiteral("\n"), TextSpan::Style::body}};
  // An empty body passes nullopt to parseReleaseBody; each note it returns becomes its own "- "
  // line.
  for (const QString& note :
       Utils::parseReleaseBody(body.isEmpty() ? std::nullopt : std::optional<QString>(body)))
    content.push_back({QStringLiteral("- ") + note + QStringLiteral(" \n"), TextSpan::Style::bodyMedium});
  MessageOptions o = messageOptions(l.discoverNewVersion(), std::move(content));
  o.confirmText = l.goDownload();
  if (!isUser) o.cancelText = l.noLongerRemind();
  const QString downloadPage = text("download_page");
  auto asking = global.showMessage(std::move(o));
  const std::optional<bool> answer = co_await std::move(asking);
  // The dialog can outlive the caller; once alive is false the answer is ignored.
  if (!*alive) co_return;
  if (answer == true) {
    QString error;
    try {
      // The address comes from the release service: only a web page is handed to the
      // system's opener, never a local file or another program's scheme.
      const QUrl url(downloadPage, QUrl::StrictMode);
      const QString scheme = url.scheme().toLower();
      if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw std::runtime_error(l.notWebAddress(downloadPage).toStdString());
      if (openUrl) {
        openUrl(url);
      } else if (!QDesktopServices::openUrl(url)) {
        throw std::runtime_error(l.couldNotLaunch(downloadPage).toStdString());
      }
    } catch (...) {
      // Both the address check and the launch failure end here, so either is shown to the user in
      // the same dialog.
      error = currentExceptionText();
    }
    if (!error.isEmpty()) {
      auto telling = global.showMessage(messageOptions(l.checkUpdate(), plainText(error)));
      co_await std::move(telling);
    }
  } else if (answer == false && !isUser) {
    global.store().update<Slice::AppSetting>([](AppSettingProps s) {
      s.autoCheckUpdate = false;
      return s;
    });
  }
}

}  // namespace velmora::controller
