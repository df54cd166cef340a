// The backup archive reader: any bytes give a restore plan or a clear refusal, within the
// unpacking caps; a plan only ever names profile files inside the data folder and profile ids
// of decimal digits. Plans with files are written to a scratch data folder, and nothing may
// appear outside its "profiles" folder.

#include "fuzz/check.h"
#include "profiles/backup.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdint>

using namespace velmora::profiles;

namespace {

bool insideProfiles(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('/'));
  return parts.size() == 2 && parts[0] == QLatin1String("profiles") && !parts[1].isEmpty() &&
         parts[1] != QLatin1String(".") && parts[1] != QLatin1String("..") &&
         !parts[1].contains(QLatin1Char('\\'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  RestorePlan plan;
  try {
    plan = readBackupArchive(bytes);
  } catch (const BackupError& e) {
    FUZZ_CHECK(*e.what() != '\0', "a refusal names its reason");
    return 0;
  }
  for (const RestoredFile& f : plan.files)
    FUZZ_CHECK(insideProfiles(f.path), "profile files stay in profiles/");
  for (const Profile& p : plan.config.profiles) {
    FUZZ_CHECK(!p.id.empty(), "profile ids are not empty");
    for (const char c : p.id) FUZZ_CHECK(c >= '0' && c <= '9', "profile ids are decimal digits");
  }
  if (plan.files.empty()) return 0;

  static QTemporaryDir scratch;
  const QString dataDir = scratch.filePath(QStringLiteral("data"));
  QDir(dataDir).removeRecursively();
  QDir().mkpath(dataDir);
  try {
    writeRestoredFiles(plan, dataDir);
  } catch (const BackupError&) {
  }
  QDirIterator it(scratch.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir root(scratch.path());
  while (it.hasNext()) {
    const QString rel = root.relativeFilePath(it.next());
    FUZZ_CHECK(rel == QLatin1String("data") || rel == QLatin1String("data/profiles") ||
                   (rel.startsWith(QLatin1String("data/profiles/")) && rel.count(QLatin1Char('/')) == 2),
               "a restore writes only profile files");
  }
  return 0;
}
