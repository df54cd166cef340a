// Every writer of user files on a full file system (a small tmpfs of the test's own mount
// namespace, filled up) and past a file-size limit: the write fails and says so, the old file
// stays exactly as it was, no temporary is left beside it, and a background writer's failure
// is logged and announced once. Once space is back the same write succeeds.
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "../common/log_capture.h"
#include "base/file_replace.h"
#include "builder/builder.h"
#include "common/atomic_file.h"
#include "common/key_value_store.h"
#include "common/picker.h"
#include "full_disk.h"
#include "platform/desktop_entry_linux.h"
#include "platform/system_proxy_linux.h"
#include "profiles/backup.h"

using namespace storagetest;

namespace {

// Gives the path it was made with to every save dialog.
class ChosenPath final : public FileDialogs {
 public:
  explicit ChosenPath(QString path) : path_(std::move(path)) {}
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return path_; }

 private:
  QString path_;
};

// One writer: writes `content` to `path` the way the program does; "" or its error text.
using Writer = std::function<QString(const QString& path, const QByteArray& content)>;

struct WriterCase {
  Writer write;
  QString relativePath;         // where it writes, inside the data folder
  bool background = false;      // nobody else shows its error: WriteFailures announces it
  bool derivedContent = false;  // the file holds more than `content` (kept lines, a document)
};

QString storeWriter(const QString& path, const QByteArray& content) {
  auto opened = KeyValueStore::open(path);
  if (!opened.store) return QStringLiteral("unexpected: ") + opened.error;
  return opened.store->setString(QStringLiteral("config"), QString::fromUtf8(content))
             ? QString()
             : QStringLiteral("refused");
}

QString configYamlWriter(const QString& path, const QByteArray& content) {
  velmora::builder::Json config = velmora::builder::Json::object();
  config["mode"] = "rule";
  config["comment"] = content.toStdString();
  return velmora::builder::writeConfigFile(path, std::move(config)).result();
}

QString restoreWriter(const QString& path, const QByteArray& content) {
  velmora::profiles::RestorePlan plan;
  plan.files.push_back({QStringLiteral("profiles/") + QFileInfo(path).fileName(), content});
  try {
    velmora::profiles::writeRestoredFiles(
        plan, QDir::cleanPath(QFileInfo(path).absolutePath() + QStringLiteral("/..")));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// The error text of the save, caught inside a coroutine: QCoro::waitFor never returns when the
// awaited task throws.
QCoro::Task<QString> exportSaving(Picker& picker, QByteArray content) {
  try {
    auto saving = picker.saveFile(QStringLiteral("export.yaml"), content);
    const std::optional<QString> saved = co_await std::move(saving);
    co_return saved ? QString() : QStringLiteral("cancelled");
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
}

QString exportWriter(const QString& path, const QByteArray& content) {
  Picker picker(std::make_shared<ChosenPath>(path));
  return QCoro::waitFor(exportSaving(picker, content));
}

QString desktopEntryWriter(const QString& path, const QByteArray& content) {
  return velmora::platform::xdg::writeTextIfChanged(path, QString::fromUtf8(content));
}

QString kioslavercWriter(const QString& path, const QByteArray&) {
  // The setting keeps the file's other lines (the old content) and adds its group.
  velmora::platform::KioslavercProxySetting setting(path);
  return setting.apply(7890, {"localhost"}) ? QString() : QStringLiteral("refused");
}

const std::map<QString, WriterCase>& writers() {
  static const std::map<QString, WriterCase> all{
      {"key-value store", {storeWriter, "shared_preferences.json", true, true}},
      {"config.yaml", {configYamlWriter, "config.yaml", false, true}},
      {"profile or provider file", {writeFileAtomically, "profiles/1700000000001.yaml", false, false}},
      {"restored backup file", {restoreWriter, "profiles/1700000000002.yaml", false, false}},
      {"export", {exportWriter, "exports/velmora.yaml", false, false}},
      {"desktop entry", {desktopEntryWriter, "applications/velmora-url-handler.desktop", true, false}},
      {"KDE proxy setting", {kioslavercWriter, "config/kioslaverc", true, true}},
  };
  return all;
}

// Old content of half the new one's size, in the writer's format (the store reads its file
// first; the KDE file keeps its lines and the write adds the proxy group to them).
QByteArray oldContent(const QString& writer, qsizetype size) {
  if (writer == QLatin1String("KDE proxy setting")) return "#" + QByteArray(size, 'o') + "\n";
  if (writer == QLatin1String("key-value store")) return R"({"config":")" + QByteArray(size, 'o') + R"("})";
  return "old " + QByteArray(size, 'o');
}

}  // namespace

class StorageWritersTest : public QObject {
  Q_OBJECT

 private slots:
  void failedWriteKeepsTheOldFile_data();
  void failedWriteKeepsTheOldFile();
  void failuresAreToldOncePerFile();
};

void StorageWritersTest::failedWriteKeepsTheOldFile_data() {
  QTest::addColumn<QString>("writer");
  QTest::addColumn<QString>("condition");  // "full file system" or "file-size limit"
  QTest::addColumn<int>("size");           // bytes of the new content
  for (const auto& [name, writer] : writers()) {
    for (const char* condition : {"full file system", "file-size limit"}) {
      // Small content sits in a buffer until the file is closed; larger content meets the
      // limit part way through.
      for (int size : {2000, 300000})
        QTest::addRow("%s, %s, %d bytes", qPrintable(name), condition, size) << name << condition << size;
    }
  }
}

void StorageWritersTest::failedWriteKeepsTheOldFile() {
  QFETCH(QString, writer);
  QFETCH(QString, condition);
  QFETCH(int, size);
  const WriterCase& w = writers().at(writer);
  const bool full = condition == QLatin1String("full file system");
  if (full && !privateNamespace()) QSKIP("no mount namespace of its own here (needs root)");

  QTemporaryDir base;
  QVERIFY(base.isValid());
  std::optional<SmallFileSystem> tmpfs;
  if (full) {
    tmpfs.emplace(base.path(), 2 * 1024 * 1024);
    QVERIFY(tmpfs->mounted());
  }
  const QString path = base.filePath(w.relativePath);
  const QString folder = QFileInfo(path).absolutePath();
  const QByteArray before = oldContent(writer, size / 2);
  QVERIFY(putBytes(path, before));
  const QStringList filesBefore = filesIn(folder);
  const QByteArray content = "new " + QByteArray(size, 'n');

  QSignalSpy announced(&WriteFailures::instance(), &WriteFailures::failed);
  LogCapture log;
  QString error;
  {
    std::optional<FileSizeLimit> limit;
    if (full) {
      QVERIFY(tmpfs->fill());
    } else {
      limit.emplace(rlim_t(before.size()) + 64);
      QVERIFY(limit->ok());
    }
    error = w.write(path, content);
    // A second try while the disk is still full is not announced again.
    if (w.background) QVERIFY(!w.write(path, content).isEmpty());
  }
  QVERIFY2(!error.isEmpty(), "the write claimed success");
  QVERIFY2(!error.startsWith(QLatin1String("unexpected")), qPrintable(error));
  QVERIFY2(readBytes(path) == before,
           qPrintable(QStringLiteral("the old file changed to %1 bytes").arg(QFileInfo(path).size())));
  QStringList filesAfter = filesIn(folder);
  filesAfter.removeAll(QStringLiteral(".ballast"));
  QCOMPARE(filesAfter, filesBefore);  // no temporary left
  if (w.background) {
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), path);
    const QStringList told = log.appLines().filter(QStringLiteral("Cannot write ") + path);
    QCOMPARE(told.size(), 1);
    bool listed = false;
    for (const auto& [failed, text] : WriteFailures::instance().current()) listed = listed || failed == path;
    QVERIFY(listed);
  } else {
    QVERIFY2(error.contains(QFileInfo(path).fileName()), qPrintable(error));
    QCOMPARE(announced.count(), 0);
  }

  // With space back the same write succeeds, and the file is no longer listed as failing.
  if (full) tmpfs->empty();
  QCOMPARE(w.write(path, content), QString());
  const QByteArray after = readBytes(path);
  if (writer == QLatin1String("KDE proxy setting"))
    QVERIFY(after.startsWith(before) && after.contains("ProxyType=1"));
  else if (w.derivedContent)
    QVERIFY(after.contains(QByteArray(size, 'n')));
  else
    QCOMPARE(after, content);
  for (const auto& [failed, text] : WriteFailures::instance().current()) QVERIFY(failed != path);
}

// The first failure of a file is told; more of it are not until it was written; another file's
// failure is told on its own.
void StorageWritersTest::failuresAreToldOncePerFile() {
  QTemporaryDir base;
  const QString a = base.filePath("a.json"), b = base.filePath("b.json");
  QSignalSpy announced(&WriteFailures::instance(), &WriteFailures::failed);
  const QByteArray big(4096, 'x');
  {
    FileSizeLimit limit(1024);
    QVERIFY(limit.ok());
    for (int i = 0; i < 3; ++i) QVERIFY(!replaceFile(a, big, WriteFailureNotice::background).isEmpty());
    QCOMPARE(announced.count(), 1);
    QVERIFY(!replaceFile(b, big, WriteFailureNotice::background).isEmpty());
    QCOMPARE(announced.count(), 2);
    QVERIFY(!replaceFile(a, big, WriteFailureNotice::caller).isEmpty());  // the caller tells
    QCOMPARE(announced.count(), 2);
  }
  QCOMPARE(replaceFile(a, big, WriteFailureNotice::background), QString());
  {
    FileSizeLimit limit(1024);
    QVERIFY(!replaceFile(a, big + big, WriteFailureNotice::background).isEmpty());
  }
  QCOMPARE(announced.count(), 3);
  QCOMPARE(announced.at(2).at(0).toString(), a);
}

int main(int argc, char** argv) {
  // Before any thread exists: the tmpfs mounts are this process's own.
  enterPrivateMountNamespace();
  QCoreApplication app(argc, argv);
  StorageWritersTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_storage_writers.moc"
