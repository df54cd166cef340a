// What the running program (its own composition root, in this process, with no session bus and
// so no credential store) tells the user about storage: a WebDAV password that cannot be kept
// past this run, and a save of the settings that could not be written.
#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/path.h"
#include "controller/app_controller.h"
#include "full_disk.h"
#include "l10n/l10n.h"
#include "program_run.h"
#include "providers/global_state.h"
#include "walk_support.h"

using namespace walks;
using namespace velmora;

namespace {

// Whether a visible text of the window holds `text` (or, with `rest`, both parts in order).
bool shows(const QString& text, const QString& rest = {}) {
  for (const QString& shown : visibleTexts(mainWindow())) {
    const qsizetype at = shown.indexOf(text);
    if (at >= 0 && (rest.isEmpty() || shown.indexOf(rest, at + text.size()) >= 0)) return true;
  }
  return false;
}

}  // namespace

class StorageNotices : public QObject {
  Q_OBJECT

 private slots:
  void passwordThatCannotBeKeptIsTold() {
    QVERIFY(mainWindow());
    DAV dav;
    dav.uri = "http://127.0.0.1:9/dav";
    dav.user = "user";
    dav.password = "s3cret";
    // As the WebDAV form does: the account is stored, and saved after the usual short delay.
    globalState().store().set<Slice::AppDAVSetting>(dav);
    QTRY_VERIFY_WITH_TIMEOUT(shows(appLocalizations().passwordNotKept()), 30000);
    screenshot(mainWindow(), QStringLiteral("storage_password_not_kept"));
    QVERIFY(!storagetest::readBytes(AppPath::instance().sharedPreferencesPath()).contains("s3cret"));
  }

  void failedSaveIsTold() {
    auto* controller = globalState().appController<controller::AppController>();
    QVERIFY(controller);
    const QString store = AppPath::instance().sharedPreferencesPath();
    const QByteArray before = storagetest::readBytes(store);
    QVERIFY(!before.isEmpty());
    {
      storagetest::FileSizeLimit limit(16);
      QVERIFY(limit.ok());
      QCoro::waitFor(controller->savePreferences());
    }
    QCOMPARE(storagetest::readBytes(store), before);
    // "Could not save <path> (<reason>); the previous version is kept", in the user's language.
    const QStringList parts = appLocalizations().fileNotSaved(QStringLiteral("\x01")).split(QChar(1));
    QCOMPARE(parts.size(), qsizetype(2));
    QTRY_VERIFY_WITH_TIMEOUT(shows(parts[0] + QDir::toNativeSeparators(store), parts[1]), 30000);
    screenshot(mainWindow(), QStringLiteral("storage_file_not_saved"));
  }
};

int main(int argc, char** argv) {
  // No session bus: no credential store answers.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus");
  StorageNotices test;
  return runInProgram(argc, argv, &test);
}

#include "tst_storage_notices.moc"
