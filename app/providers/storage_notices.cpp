/*
 * Turns storage failures into user notices. It connects to the background write-failure signal and
 * to the credential-store signal, and first replays the failures and password state recorded
 * before the call.
 */
#include "providers/storage_notices.h"

#include <QDir>

#include "base/file_replace.h"
#include "common/preferences.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"

namespace {

// The path as the user knows it, and the system's reason.
QString failureText(const QString& path, const QString& reason) {
  // Native separators show the path the way the platform writes it, for example backslashes on
  // Windows, followed by the reason in parentheses.
  return appLocalizations().fileNotSaved(QDir::toNativeSeparators(path) + QStringLiteral(" (") + reason +
                                         QLatin1Char(')'));
}

}  // namespace

void tellStorageProblems(GlobalState& global, Preferences& preferences) {
  WriteFailures& failures = WriteFailures::instance();
  // Queued to the notices' thread: the writers run on workers.
  QObject::connect(&failures, &WriteFailures::failed, &global,
                   [&global](const QString& path, const QString& reason) {
                     global.showNotifier(failureText(path, reason));
                   });
  // Failures recorded before the connection existed are shown here, and later ones arrive through
  // the signal.
  for (const auto& [path, reason] : failures.current()) global.showNotifier(failureText(path, reason));

  QObject::connect(&preferences, &Preferences::credentialStoreUnavailable, &global,
                   [&global] { global.showNotifier(appLocalizations().passwordNotKept()); });
  // The same replay applies to the password: one already held only in memory is reported now.
  if (preferences.passwordInMemoryOnly()) global.showNotifier(appLocalizations().passwordNotKept());
}
