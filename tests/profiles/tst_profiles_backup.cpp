// The backup archive and its restore: the archive's layout, a round trip to an equal document,
// and hostile or foreign archives (traversal names, links, Windows separators, ZIP bombs, broken
// entries) that libzip builds inside the test. A refused archive writes nothing.

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "profiles/archive.h"
#include "profiles/backup.h"
#include "profiles_test_support.h"

using namespace velmora::profiles;
using namespace profilestest;

// Registers EntryUse with Qt's meta-type system so entryNames_data can use it as a column type and
// entryNames can QFETCH it.
Q_DECLARE_METATYPE(EntryUse)

namespace {

// One entry of a hand-made archive.
struct RawEntry {
  // Stored byte for byte as the entry name (see ZIP_FL_ENC_RAW below), so backslashes, "..", drive
  // letters and control characters reach the archive unchanged.
  QByteArray name;
  QByteArray content;
  // When set, the entry is marked as a Unix symbolic link and its content becomes the link target.
  bool link = false;
};
using RawEntries = std::vector<RawEntry>;

// Builds an archive with exactly these names (no checks), as foreign tools may.
QByteArray makeZip(const RawEntries& entries) {
  // Builds the archive in memory: an empty, writable buffer source is opened as a new archive,
  // filled, closed (which writes the ZIP bytes into the buffer), and the buffer is then read back
  // into a QByteArray.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Takes an extra reference so the buffer outlives zip_close, which would otherwise free it; the
  // matching zip_source_free at the end drops that reference.
  zip_source_keep(buffer);
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const RawEntry& e : entries) {
    // libzip takes ownership of each copy (freep is 1 below) and frees it; empty content passes
    // nullptr with length 0 and nothing to free.
    void* copy = e.content.isEmpty() ? nullptr : std::malloc(std::size_t(e.content.size()));
    if (copy) std::memcpy(copy, e.content.constData(), std::size_t(e.content.size()));
    zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(e.content.size()), copy ? 1 : 0);
    // ZIP_FL_ENC_RAW stores the name as given, without encoding checks or conversion.
    const zip_int64_t i = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
    // Deflate at level 9 lets a long run of zeros shrink to a small archive, which the bomb rows
    // of capsRefuseBombs rely on.
    zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, 9);
    // The Unix mode sits in the upper 16 bits of the external attributes; 0120777 is the symlink
    // file type with rwxrwxrwx permissions.
    if (e.link) zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  // Writes the whole archive into the kept buffer source; nothing is in the buffer before this
  // call.
  zip_close(za);
  QByteArray out;
  // The size is taken by seeking to the end and asking the position, then the read starts again
  // from offset zero.
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  out.resize(qsizetype(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), zip_uint64_t(out.size()));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

// Name, Unix mode, compression method and UTF-8 flag of each entry, read with libzip itself.
struct EntryFacts {
  QString name;
  zip_uint32_t mode = 0;
  zip_uint16_t method = 0;
};
// ZIP_CHECKCONS makes libzip check the archive's consistency while opening; an archive that fails
// yields an empty list instead of facts.
std::vector<EntryFacts> factsOf(const QByteArray& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  std::vector<EntryFacts> out;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    EntryFacts f;
    // ZIP_FL_ENC_STRICT decodes a name as CP437 unless the entry carries the UTF-8 flag, so a
    // non-ASCII name only comes back unchanged when that flag is set; this is how the UTF-8 flag
    // is checked.
    f.name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_STRICT));
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attr);
    // Only entries made on Unix carry a Unix mode in the upper 16 bits; others report 0 here.
    f.mode = opsys == ZIP_OPSYS_UNIX ? attr >> 16 : 0;
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    f.method = st.comp_method;
    out.push_back(f);
  }
  zip_discard(za);
  return out;
}

// A minimal valid document: profiles 111 and 222, with 222 current; the restore rows pair it with
// entries named after these ids.
const QByteArray kConfig =
    R"({"profiles":[{"id":"111","label":"A","autoUpdateDuration":86400000000},)"
    R"({"id":"222","label":"B","autoUpdateDuration":86400000000}],"currentProfileId":"222"})";

// Every file below `root`, relative, sorted.
QStringList filesUnder(const QString& root) {
  // Lists files under root with paths relative to it, recursing into real folders only; a symbolic
  // link, even to a folder, is listed as a file and not followed.
  QStringList out;
  QDir dir(root);
  std::function<void(const QString&)> walk = [&](const QString& rel) {
    for (const QFileInfo& info :
         QDir(dir.filePath(rel))
             .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
      const QString r = rel.isEmpty() ? info.fileName() : rel + "/" + info.fileName();
      if (info.isDir() && !info.isSymLink())
        walk(r);
      else
        out << r;
    }
  };
  walk(QString());
  out.sort();
  return out;
}

// The document used by the archive tests: two profiles, one with a URL and a selection, a
// non-default strategy, a DAV account with a password, and one script.
Config sampleConfig() {
  Config c;
  Profile a = Profile::normal(std::string("Alpha"), "http://127.0.0.1:1/a");
  a.id = "1700000000001";
  a.selectedMap.set("G", "P1");
  Profile b = Profile::normal(std::string("Beta"));
  b.id = "1700000000002";
  c.profiles = {a, b};
  c.currentProfileId = b.id;
  c.appSetting.recoveryStrategy = RecoveryStrategy::override;
  c.overrideDns = true;
  c.dav = DAV{};
  c.dav->uri = "http://127.0.0.1:8080/dav";
  c.dav->user = "me";
  // This password must never appear in an archive; archiveLayout searches every entry for it.
  c.dav->password = "s3cret-pass";
  c.scripts = {Script::create("s", "function main(c){return c}")};
  return c;
}

}  // namespace

// Each slot is one QtTest case; slots ending in _data supply the rows of the slot of the same
// name.
class TestProfilesBackup : public QObject {
  Q_OBJECT
 private slots:
  void entryNames_data();
  void entryNames();
  void archiveLayout();
  void roundTripGivesAnEqualDocument();
  void restoreTable_data();
  void restoreTable();
  void laterEntryOfTheSameNameWins();
  void capsRefuseBombs_data();
  void capsRefuseBombs();
  void recoverConfig_data();
  void recoverConfig();
  void mergedLabels_data();
  void mergedLabels();
  void manyProfilesOfOneLabel();
  void backupAndRecoveryInWorkers();
};

void TestProfilesBackup::entryNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<EntryUse>("use");
  // Normalised relative path under the data folder; empty for every use other than profileFile.
  QTest::addColumn<QString>("path");

  QTest::newRow("config") << "config.json" << EntryUse::config << "";
  QTest::newRow("old engine options") << "clashConfig.json" << EntryUse::clashConfig << "";
  QTest::newRow("profile") << "profiles/1.yaml" << EntryUse::profileFile << "profiles/1.yaml";
  // A backslash is read as a folder separator, so a Windows-made name maps to the same path as the
  // forward-slash form.
  QTest::newRow("windows separator") << "profiles\\1.yaml" << EntryUse::profileFile << "profiles/1.yaml";
  QTest::newRow("nested config.json") << "x/config.json" << EntryUse::ignored << "";
  QTest::newRow("other json") << "other.json" << EntryUse::ignored << "";
  QTest::newRow("json under profiles") << "profiles/a.json" << EntryUse::ignored << "";
  QTest::newRow("outside profiles") << "config.yaml" << EntryUse::ignored << "";
  QTest::newRow("deeper than profiles") << "profiles/providers/1/x.yaml" << EntryUse::ignored << "";
  // A folder entry is ignored rather than refused: it is harmless and carries no file.
  QTest::newRow("folder entry") << "profiles/" << EntryUse::ignored << "";
  QTest::newRow("parent") << "../evil.yaml" << EntryUse::refused << "";
  QTest::newRow("parent inside") << "profiles/../../evil" << EntryUse::refused << "";
  QTest::newRow("parent, windows") << "profiles\\..\\..\\evil" << EntryUse::refused << "";
  QTest::newRow("absolute") << "/etc/passwd" << EntryUse::refused << "";
  QTest::newRow("UNC") << "\\\\server\\share\\x" << EntryUse::refused << "";
  QTest::newRow("drive letter") << "C:\\profiles\\1.yaml" << EntryUse::refused << "";
  // A colon inside a segment is refused, not only a leading drive letter.
  QTest::newRow("drive relative") << "profiles/C:1.yaml" << EntryUse::refused << "";
  QTest::newRow("dot segment") << "profiles/./1.yaml" << EntryUse::refused << "";
  // An empty segment between two separators is refused instead of being collapsed.
  QTest::newRow("empty segment") << "profiles//1.yaml" << EntryUse::refused << "";
  QTest::newRow("control character") << QString("profiles/1\n.yaml") << EntryUse::refused << "";
  QTest::newRow("empty") << "" << EntryUse::refused << "";
}

void TestProfilesBackup::entryNames() {
  QFETCH(QString, name);
  QFETCH(EntryUse, use);
  QFETCH(QString, path);
  const EntryName got = classifyEntryName(name);
  QCOMPARE(int(got.use), int(use));
  QCOMPARE(got.path, path);
}

void TestProfilesBackup::archiveLayout() {
  QTemporaryDir home;
  QTemporaryDir outside;
  writeFile(home.filePath("profiles/1700000000001.yaml"), "mode: rule\n");
  writeFile(home.filePath("profiles/1700000000002.yaml"), "");
  writeFile(home.filePath("profiles/été.yaml"), "utf-8 name");
  writeFile(home.filePath("profiles/providers/1700000000001/proxies/abc"), "cache");
  writeFile(outside.filePath("secret.txt"), "not for the backup");
  // The link points outside the data folder; the archive must not contain it or the file it points
  // to.
  QVERIFY(QFile::link(outside.filePath("secret.txt"), home.filePath("profiles/linked.yaml")));
  writeFile(home.filePath("shared_preferences.json"), "{}");

  const Config config = sampleConfig();
  const QByteArray zip = buildBackupArchive(toJson(config), home.path());

  const auto facts = factsOf(zip);
  // Four entries: the document plus the three top-level profile files; the providers sub-folder,
  // the link and shared_preferences.json are all left out.
  QCOMPARE(facts.size(), std::size_t(4));  // no sub-folder content, no link, nothing outside "profiles"
  // The document is the first entry; the order of the profile entries is not checked, hence the
  // sort below.
  QCOMPARE(facts[0].name, QString("config.json"));
  QStringList profileNames{facts[1].name, facts[2].name, facts[3].name};
  profileNames.sort();
  QCOMPARE(profileNames, (QStringList{"profiles/1700000000001.yaml", "profiles/1700000000002.yaml",
                                      QString::fromUtf8("profiles/été.yaml")}));
  for (const auto& f : facts) {
    // 0100644 is a regular file with rw-r--r-- permissions, stored for every entry regardless of
    // the source file's own mode.
    QCOMPARE(f.mode, zip_uint32_t(0100644));
    QCOMPARE(f.method, zip_uint16_t(ZIP_CM_DEFLATE));
  }
  const auto entries = readArchive(zip);
  // The stored document is exactly the compact dump of the JSON given to buildBackupArchive.
  QCOMPARE(entries[0].content, QByteArray::fromStdString(toJson(config).dump()));
  for (const auto& e : entries) QVERIFY2(!e.content.contains("s3cret-pass"), qPrintable(e.name));
  // The password field stays present but blank, rather than being removed.
  QVERIFY(entries[0].content.contains(R"("password":"")"));

  // Without a "profiles" folder only the document is archived; an empty map is "{}".
  QTemporaryDir bare;
  const auto only = readArchive(buildBackupArchive(ojson::object(), bare.path()));
  QCOMPARE(only.size(), std::size_t(1));
  QCOMPARE(only[0].name, QString("config.json"));
  QCOMPARE(only[0].content, QByteArray("{}"));
}

void TestProfilesBackup::roundTripGivesAnEqualDocument() {
  QTemporaryDir home;
  // The content ends with non-ASCII UTF-8 bytes, so the comparison below proves files are restored
  // byte for byte.
  const QByteArray content = "proxies: []\n# \xc3\xa9\xe2\x82\xac\n";
  writeFile(home.filePath("profiles/1700000000001.yaml"), content);
  writeFile(home.filePath("profiles/1700000000002.yaml"), "rules: []\n");
  Config config = sampleConfig();

  const RestorePlan plan = readBackupArchive(buildBackupArchive(toJson(config), home.path()));
  Config expected = config;
  // The archive carries a blank password, so the read-back document differs from the saved one in
  // this field only.
  expected.dav->password.clear();  // never in the archive
  QVERIFY(plan.config == expected);
  QVERIFY(plan.skipped.isEmpty());

  QTemporaryDir target;
  writeFile(target.filePath("profiles/1700000000001.yaml"), "old content to be replaced");
  writeRestoredFiles(plan,
                     QDir::current().relativeFilePath(target.path()));  // a relative data folder works too
  // The old file of the same name was replaced, and no other file was created.
  QCOMPARE(filesUnder(target.path()),
           (QStringList{"profiles/1700000000001.yaml", "profiles/1700000000002.yaml"}));
  QCOMPARE(readFile(target.filePath("profiles/1700000000001.yaml")), content);
  QCOMPARE(readFile(target.filePath("profiles/1700000000002.yaml")), QByteArray("rules: []\n"));
}

void TestProfilesBackup::restoreTable_data() {
  // Each row builds its archive with makeZip, so the names stay exactly as written, including ones
  // real tools would reject.
  QTest::addColumn<QByteArray>("zip");
  QTest::addColumn<QString>("error");        // empty: restores
  QTest::addColumn<QStringList>("written");  // files under the data folder afterwards
  QTest::addColumn<QStringList>("skipped");

  const QStringList none;
  // clashConfig.json alone is not enough: without a top-level config.json the archive is refused.
  QTest::newRow("only clashConfig.json")
      << makeZip({{"clashConfig.json", "{}"}}) << "invalid backup file" << none << none;
  QTest::newRow("config.json in a folder is not the document")
      << makeZip({{"backup/config.json", kConfig}, {"profiles/111.yaml", "a"}}) << "invalid backup file"
      << none << none;
  // Starts like a ZIP local file header but is otherwise garbage, so the archive cannot be opened.
  QTest::newRow("not an archive") << QByteArray("PK\x03\x04 garbage") << "invalid backup file" << none
                                  << none;
  QTest::newRow("empty bytes") << QByteArray() << "invalid backup file" << none << none;
  QTest::newRow("config.json not JSON") << makeZip({{"profiles/111.yaml", "a"}, {"config.json", "{oops"}})
                                        << "config.json is not valid JSON" << none << none;
  QTest::newRow("config.json of the wrong shape")
      << makeZip({{"profiles/111.yaml", "a"}, {"config.json", R"({"profiles":"many"})"}}) << "profiles"
      << none << none;
  QTest::newRow("a profile of the wrong shape")
      << makeZip({{"profiles/111.yaml", "a"}, {"config.json", R"({"profiles":[[1]]})"}})
      << "expected an object" << none << none;
  // The broken clashConfig.json comes after a valid document and profile, yet the whole restore is
  // refused before any file is written.
  QTest::newRow("broken clashConfig.json: nothing written first")
      << makeZip({{"profiles/111.yaml", "a"}, {"config.json", kConfig}, {"clashConfig.json", "[1,"}})
      << "clashConfig.json is not valid JSON" << none << none;
  // A profile id must be decimal digits; "../../x" would otherwise name a file outside the
  // profiles folder.
  QTest::newRow("path-like profile id")
      << makeZip({{"profiles/111.yaml", "a"},
                  {"config.json", R"({"profiles":[{"id":"../../x","autoUpdateDuration":1}]})"}})
      << "is not a decimal number" << none << none;
  // Unusable names do not refuse the archive: they are listed in skipped, in archive order, while
  // the valid profile is written.
  QTest::newRow("traversal names skipped, the rest written")
      << makeZip({{"config.json", kConfig},
                  {"../evil.yaml", "x"},
                  {"/tmp/abs-evil.yaml", "x"},
                  {"profiles/../../evil2.yaml", "x"},
                  {"profiles\\..\\..\\evil3.yaml", "x"},
                  {"C:\\evil4.yaml", "x"},
                  {"profiles/111.yaml", "a"}})
      << "" << QStringList{"profiles/111.yaml"}
      << QStringList{"../evil.yaml", "/tmp/abs-evil.yaml", "profiles/../../evil2.yaml",
                     "profiles\\..\\..\\evil3.yaml", "C:\\evil4.yaml"};
  QTest::newRow("windows-made archive")
      << makeZip({{"config.json", kConfig}, {"profiles\\111.yaml", "a"}, {"profiles\\222.yaml", "b"}}) << ""
      << QStringList{"profiles/111.yaml", "profiles/222.yaml"} << none;
  // The link entry is skipped and its target text is never written as a file; the ordinary entry
  // next to it is restored.
  QTest::newRow("links refused") << makeZip({{"config.json", kConfig},
                                             {"profiles/111.yaml", "/etc/passwd", true},
                                             {"profiles/222.yaml", "b"}})
                                 << "" << QStringList{"profiles/222.yaml"}
                                 << QStringList{"profiles/111.yaml"};
  // A file entry named like the provider folder is ignored, not reported as skipped, and the
  // existing provider cache below it is kept.
  QTest::newRow("entry named like the provider folder")
      << makeZip({{"config.json", kConfig}, {"profiles/providers", "x"}, {"profiles/111.yaml", "a"}}) << ""
      << QStringList{"profiles/111.yaml"} << none;
  QTest::newRow("other entries ignored") << makeZip({{"config.json", kConfig},
                                                     {"notes.json", "{}"},
                                                     {"config.yaml", "x"},
                                                     {"profiles/providers/111/p", "x"},
                                                     {"profiles/", ""},
                                                     {"profiles/111.yaml", "a"}})
                                         << "" << QStringList{"profiles/111.yaml"} << none;
}

// Written in order, a later entry of a name replaces the earlier; the plan keeps one file per
// name, in the place of its first entry.
void TestProfilesBackup::laterEntryOfTheSameNameWins() {
  // Trace: 111 gets "a" at index 0, 222 gets "b" at index 1, then the backslash name normalises to
  // profiles/111.yaml and replaces the content with "c" while keeping index 0.
  const QByteArray zip = makeZip({{"config.json", kConfig},
                                  {"profiles/111.yaml", "a"},
                                  {"profiles/222.yaml", "b"},
                                  {"profiles\\111.yaml", "c"}});
  const RestorePlan plan = readBackupArchive(zip);
  QCOMPARE(plan.files.size(), std::size_t(2));
  QCOMPARE(plan.files[0].path, QString("profiles/111.yaml"));
  QCOMPARE(plan.files[0].content, QByteArray("c"));
  QCOMPARE(plan.files[1].path, QString("profiles/222.yaml"));
  QCOMPARE(plan.files[1].content, QByteArray("b"));
}

void TestProfilesBackup::restoreTable() {
  QFETCH(QByteArray, zip);
  QFETCH(QString, error);
  QFETCH(QStringList, written);
  QFETCH(QStringList, skipped);

  // Any entry that escaped the data folder would show up in filesUnder(parent) below.
  QTemporaryDir parent;  // the data folder is one level down, so escapes would land in `parent`
  const QString home = parent.filePath("data");
  // These two files exist before every restore and must be left as they are, whatever the row.
  writeFile(home + "/profiles/999.yaml", "kept");
  writeFile(home + "/profiles/providers/111/cache", "cache");
  QString got;
  try {
    const RestorePlan plan = readBackupArchive(zip);
    // A failed QCOMPARE returns from the test function, so a wrong skipped list ends the row here
    // without writing.
    QCOMPARE(plan.skipped, skipped);
    writeRestoredFiles(plan, home);
  } catch (const std::exception& e) {
    got = QString::fromUtf8(e.what());
  }
  // An empty error column means the restore must not raise at all.
  if (error.isEmpty()) {
    QCOMPARE(got, QString());
  } else {
    // Every refusal names itself the same way first.
    QVERIFY2(got.contains(error), qPrintable(got));
    // Every refusal message is either exactly "invalid backup file" or that text followed by ": "
    // and the detail.
    QVERIFY2(got == "invalid backup file" || got.startsWith("invalid backup file: "), qPrintable(got));
  }
  QStringList expected = written;
  expected << "data/profiles/999.yaml"
           << "data/profiles/providers/111/cache";
  // Paths from the written column are relative to the data folder and gain the "data/" prefix to
  // be compared against the listing of parent.
  for (QString& e : expected)
    if (!e.startsWith("data/")) e.prepend("data/");
  expected.sort();
  QCOMPARE(filesUnder(parent.path()), expected);
  QCOMPARE(readFile(home + "/profiles/999.yaml"), QByteArray("kept"));
  // Checks the absolute-path entry of the traversal row did not land at its literal absolute path.
  QVERIFY(!QFileInfo::exists("/tmp/abs-evil.yaml"));
}

void TestProfilesBackup::capsRefuseBombs_data() {
  QTest::addColumn<QByteArray>("zip");
  QTest::addColumn<int>("maxEntries");
  QTest::addColumn<qint64>("maxTotalSize");
  QTest::addColumn<qint64>("maxEntrySize");
  QTest::addColumn<QString>("error");

  // 64 MiB and one byte of zeros packs to well under 100 KiB.
  const QByteArray bomb =
      makeZip({{"config.json", kConfig}, {"profiles/111.yaml", QByteArray((64 << 20) + 1, '\0')}});
  RawEntries many{{"config.json", kConfig}};
  for (int i = 0; i < 60; ++i) many.push_back({"profiles/" + QByteArray::number(i) + ".yaml", "x"});
  const ArchiveLimits defaults;
  // The total cap of 8 MiB is reached while the per-entry cap of 512 MiB is not, so the total
  // check is the one that refuses.
  QTest::newRow("unpacked size") << bomb << 10000 << qint64(8 << 20) << qint64(512 << 20)
                                 << "unpacks to more than";
  // The per-entry cap of 1 MiB (1048576 bytes) is reached first and the message names the entry
  // and the cap.
  QTest::newRow("one entry") << bomb << 10000 << qint64(512 << 20) << qint64(1 << 20)
                             << "the entry profiles/111.yaml unpacks to more than 1048576 bytes";
  // The expected message shows the default per-entry cap is 67108864 bytes, 64 MiB, which this
  // entry exceeds by one byte.
  QTest::newRow("default caps: an entry past a downloaded profile's size")
      << bomb << defaults.maxEntries << qint64(defaults.maxTotalSize) << qint64(defaults.maxEntrySize)
      << "the entry profiles/111.yaml unpacks to more than 67108864 bytes";
  // 61 entries, the document plus 60 profiles, against a cap of 50; the tiny size caps are not
  // what refuses it.
  QTest::newRow("entry count") << makeZip(many) << 50 << qint64(512) << qint64(512)
                               << "entries, more than 50";
  // The cap of 61 admits exactly the 61 entries, and each small entry fits under 1024 bytes.
  QTest::newRow("within the caps") << makeZip(many) << 61 << qint64(1 << 20) << qint64(1024) << "";
}

void TestProfilesBackup::capsRefuseBombs() {
  QFETCH(QByteArray, zip);
  QFETCH(int, maxEntries);
  QFETCH(qint64, maxTotalSize);
  QFETCH(qint64, maxEntrySize);
  QFETCH(QString, error);
  // Guards that each test archive stays small, so a refusal comes from the unpacked size, not the
  // packed one.
  QVERIFY(zip.size() < 1 << 20);
  QString got;
  try {
    const RestorePlan plan = readBackupArchive(zip, ArchiveLimits{maxEntries, maxTotalSize, maxEntrySize});
    // Only the accepted row gets here: its 60 profile entries all become files of the plan.
    QCOMPARE(int(plan.files.size()), 60);
  } catch (const BackupError& e) {
    got = QString::fromUtf8(e.what());
  }
  if (error.isEmpty())
    QCOMPARE(got, QString());
  else
    QVERIFY2(got.startsWith("invalid backup file") && got.contains(error), qPrintable(got));
}

namespace {
Profile named(const char* id, const char* label) {
  Profile p;
  p.id = id;
  p.label = label;
  return p;
}
// Renders a config as "id:label ... | current id", with "-" for a missing label or current id; for
// example profiles 1:A and 2:B with current 1 give "1:A 2:B | current 1".
QString describe(const Config& c) {
  QStringList parts;
  for (const Profile& p : c.profiles) parts << QString::fromStdString(p.id + ":" + p.label.value_or("-"));
  return parts.join(' ') + " | current " + QString::fromStdString(c.currentProfileId.value_or("-"));
}
}  // namespace

void TestProfilesBackup::recoverConfig_data() {
  QTest::addColumn<RecoveryStrategy>("strategy");
  QTest::addColumn<RecoveryOption>("option");
  QTest::addColumn<bool>("backupHasProfiles");
  QTest::addColumn<bool>("currentDangling");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<bool>("settingsRestored");

  // Compatible merges by id: 2 is replaced in place by B2, 3 is appended and, as label A is taken
  // by 1, becomes A(1); the current profile stays 1.
  QTest::newRow("compatible, profiles only") << RecoveryStrategy::compatible << RecoveryOption::onlyProfiles
                                             << true << false << "1:A 2:B2 3:A(1) | current 1" << false;
  // Override replaces the list with the backup's; the old current 1 no longer exists, so the
  // current becomes 2, the backup's first profile.
  QTest::newRow("override, profiles only")
      << RecoveryStrategy::override << RecoveryOption::onlyProfiles << true << false << "2:B2 3:A | current 2"
      << false;  // old current "1" points nowhere: the backup's first
  // An empty backup leaves no profiles, and the current id is kept as it was.
  QTest::newRow("override, profiles only, empty backup")
      << RecoveryStrategy::override << RecoveryOption::onlyProfiles << false << false << " | current 1"
      << false;
  // With all, the current id comes from the backup (3) and the other settings are restored too.
  QTest::newRow("compatible, all") << RecoveryStrategy::compatible << RecoveryOption::all << true << false
                                   << "1:A 2:B2 3:A(1) | current 3" << true;
  QTest::newRow("override, all") << RecoveryStrategy::override << RecoveryOption::all << true << false
                                 << "2:B2 3:A | current 3" << true;
  // The current id 77 matches no profile, so, as in the override row, the backup's first profile 2
  // becomes current.
  QTest::newRow("dangling current, profiles only")
      << RecoveryStrategy::compatible << RecoveryOption::onlyProfiles << true << true
      << "1:A 2:B2 3:A(1) | current 2" << false;
}

void TestProfilesBackup::recoverConfig() {
  QFETCH(RecoveryStrategy, strategy);
  QFETCH(RecoveryOption, option);
  QFETCH(bool, backupHasProfiles);
  QFETCH(bool, currentDangling);
  QFETCH(QString, expected);
  QFETCH(bool, settingsRestored);

  Config current;
  current.profiles = {named("1", "A"), named("2", "B")};
  current.currentProfileId = currentDangling ? "77" : "1";
  current.appSetting.recoveryStrategy = strategy;

  Config backup;
  if (backupHasProfiles) backup.profiles = {named("2", "B2"), named("3", "A")};
  backup.currentProfileId = "3";
  backup.overrideDns = true;
  // The backup holds the opposite strategy, so the last check can tell whether the setting was
  // restored.
  backup.appSetting.recoveryStrategy =
      strategy == RecoveryStrategy::override ? RecoveryStrategy::compatible : RecoveryStrategy::override;
  backup.rules = {Rule::fromValue("MATCH,DIRECT")};
  // The stored password must win over the backup's blank one under both options, while the file
  // name follows the backup only with all.
  current.dav = DAV{"http://127.0.0.1:8080/dav", "me", "in-the-store", "backup.zip"};
  backup.dav = DAV{"http://127.0.0.1:8080/dav", "me", "", "other.zip"};

  const Config next = velmora::profiles::recoverConfig(current, backup, option);
  QCOMPARE(describe(next), expected);
  QCOMPARE(next.overrideDns, settingsRestored);
  // The backup's single rule arrives only with all; the current config has no rules.
  QCOMPARE(next.rules.size(), settingsRestored ? std::size_t(1) : std::size_t(0));
  QCOMPARE(QString::fromStdString(next.dav->fileName),
           settingsRestored ? QString("other.zip") : QString("backup.zip"));
  QCOMPARE(QString::fromStdString(next.dav->password), QString("in-the-store"));
  // "all" also restores the strategy setting itself.
  QCOMPARE(next.appSetting.recoveryStrategy,
           settingsRestored ? backup.appSetting.recoveryStrategy : strategy);
}

void TestProfilesBackup::mergedLabels_data() {
  QTest::addColumn<QString>("backup");  // id:label ...
  QTest::addColumn<QString>("expected");
  // With 1:A and 2:A(2) present: 3 takes A(1), 4 finds A(1) and A(2) taken and takes A(3), and 5
  // takes A(4).
  QTest::newRow("new ones of a taken label") << "3:A 4:A 5:A"
                                             << "1:A 2:A(2) 3:A(1) 4:A(3) 5:A(4) | current 1";
  // Replacing profile 2 with label B frees A(2), so 5, merged after it, gets A(2) while 4, merged
  // before it, got A(3).
  QTest::newRow("a label freed by a replaced profile is used again")
      << "3:A 4:A 2:B 5:A"
      << "1:A 2:B 3:A(1) 4:A(3) 5:A(2) | current 1";
  // Profiles whose ids already exist keep their labels, even though A(2) looks like a counter.
  QTest::newRow("a replaced profile keeps its own label") << "1:A 2:A(2)"
                                                          << "1:A 2:A(2) | current 1";
  // A label that already ends in a counter has that counter raised, A(2) to A(3) and then A(4),
  // rather than gaining a second one.
  QTest::newRow("counters of counters") << "3:A(2) 4:A(2)"
                                        << "1:A 2:A(2) 3:A(3) 4:A(4) | current 1";
}

// Restored profiles merged by id; each label made unique against the profiles before it, as
// one profile stored at a time would.
void TestProfilesBackup::mergedLabels() {
  QFETCH(QString, backup);
  QFETCH(QString, expected);
  Config current;
  current.profiles = {named("1", "A"), named("2", "A(2)")};
  current.currentProfileId = "1";
  Config restored;
  for (const QString& part : backup.split(' ')) {
    const QByteArray id = part.section(':', 0, 0).toUtf8();
    const QByteArray label = part.section(':', 1).toUtf8();
    restored.profiles.push_back(named(id.constData(), label.constData()));
  }
  QCOMPARE(describe(velmora::profiles::recoverConfig(current, restored, RecoveryOption::onlyProfiles)),
           expected);
}

// A backup of 20,000 profiles of one label merges in linear time (a search per profile from
// "(1)" made this hours).
void TestProfilesBackup::manyProfilesOfOneLabel() {
  Config current;
  current.profiles = {named("1", "Same")};
  Config restored;
  // Ids run from 1000000 to 1019999, so none matches the current profile 1 and all are appended.
  for (int i = 0; i < 20000; ++i)
    restored.profiles.push_back(named(std::to_string(1000000 + i).c_str(), "Same"));
  const Config next = velmora::profiles::recoverConfig(current, restored, RecoveryOption::onlyProfiles);
  QCOMPARE(next.profiles.size(), std::size_t(20001));
  std::set<std::string> labels;
  for (const Profile& p : next.profiles) labels.insert(p.label.value_or(""));
  // Every label is distinct: the first restored one becomes Same(1), the next Same(2), and so on.
  QCOMPARE(labels.size(), std::size_t(20001));
  // The 20000th restored profile is last in the list and gets Same(20000).
  QCOMPARE(next.profiles.back().label, std::optional<std::string>("Same(20000)"));
}

void TestProfilesBackup::backupAndRecoveryInWorkers() {
  QTemporaryDir source;
  writeFile(source.filePath("profiles/1700000000001.yaml"), "mode: rule\n");
  writeFile(source.filePath("profiles/1700000000002.yaml"), "mode: global\n");
  const Config saved = sampleConfig();
  // backupData runs as a task; await returns the archive bytes once it ends.
  const QByteArray zip = await(backupData(saved, source.path()));

  // Another machine: one profile of its own; only the profiles are taken, with its strategy.
  QTemporaryDir target;
  // This file must survive the recovery next to the restored ones.
  writeFile(target.filePath("profiles/5.yaml"), "mine");
  Config current;
  // Alpha collides with the first profile of sampleConfig, which therefore arrives as Alpha(1).
  current.profiles = {named("5", "Alpha")};
  current.currentProfileId = "5";
  const Config next = await(recoveryData(zip, RecoveryOption::onlyProfiles, current, target.path()));
  QCOMPARE(describe(next), QString("5:Alpha 1700000000001:Alpha(1) 1700000000002:Beta | current 5"));
  // With onlyProfiles the backup's DAV account and DNS override are not taken, and this config had
  // neither.
  QVERIFY(!next.dav && !next.overrideDns);
  QCOMPARE(filesUnder(target.path()),
           (QStringList{"profiles/1700000000001.yaml", "profiles/1700000000002.yaml", "profiles/5.yaml"}));
  // The restored file holds the content of the source machine's file of the same id.
  QCOMPARE(readFile(target.filePath("profiles/1700000000002.yaml")), QByteArray("mode: global\n"));

  // A refused archive raises and writes nothing.
  QTemporaryDir untouched;
  // An archive without config.json fails the recovery task; failureOf gives its error text.
  const QString error = failureOf(
      recoveryData(makeZip({{"profiles/1.yaml", "x"}}), RecoveryOption::all, current, untouched.path()));
  QCOMPARE(error, QString("invalid backup file"));
  // The refusal left the data folder completely empty.
  QCOMPARE(filesUnder(untouched.path()), QStringList());
}

// Runs the test class with a console-only application object, which gives the queued tasks and the
// server an event loop.
QTEST_GUILESS_MAIN(TestProfilesBackup)
#include "tst_profiles_backup.moc"
