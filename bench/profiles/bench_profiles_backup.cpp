// Prints how long a backup of many profile files takes to build, to decode with every restore
// check, and to write back atomically; and the size of the archive.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "profiles/backup.h"

using namespace velmora::profiles;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int profiles = argc > 1 ? std::atoi(argv[1]) : 200;
  const int kib = argc > 2 ? std::atoi(argv[2]) : 200;

  QTemporaryDir source;
  QDir().mkpath(source.filePath("profiles"));
  QByteArray line = "  - {name: proxy-%1, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm}\n";
  Config config;
  for (int i = 0; i < profiles; ++i) {
    QByteArray content = "proxies:\n";
    for (int n = 0; content.size() < kib * 1024; ++n)
      content += QByteArray(line).replace("%1", QByteArray::number(n));
    const std::string id = std::to_string(1700000000000LL + i);
    QFile f(source.filePath(QString::fromStdString("profiles/" + id + ".yaml")));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    Profile p;
    p.id = id;
    p.label = "Profile " + std::to_string(i);
    config.profiles.push_back(p);
  }
  const double inputMiB = double(profiles) * kib / 1024.0;

  QElapsedTimer t;
  t.start();
  const QByteArray zip = buildBackupArchive(toJson(config), source.path());
  const double buildMs = double(t.nsecsElapsed()) / 1e6;

  t.restart();
  const RestorePlan plan = readBackupArchive(zip);
  const double readMs = double(t.nsecsElapsed()) / 1e6;

  QTemporaryDir target;
  t.restart();
  writeRestoredFiles(plan, target.path());
  const double writeMs = double(t.nsecsElapsed()) / 1e6;

  t.restart();
  const int names = 100000;
  int usable = 0;
  for (int i = 0; i < names; ++i)
    usable += classifyEntryName(QStringLiteral("profiles\\%1.yaml").arg(i)).use == EntryUse::profileFile;
  const double classifyMs = double(t.nsecsElapsed()) / 1e6;

  std::printf("profiles: %d files of %d KiB (%.1f MiB)\n", profiles, kib, inputMiB);
  std::printf("archive size: %.2f MiB (%.1f%% of the input)\n", zip.size() / 1048576.0,
              100.0 * zip.size() / (inputMiB * 1048576.0));
  std::printf("build:   %8.1f ms  (%.1f MiB/s)\n", buildMs, inputMiB / (buildMs / 1000.0));
  std::printf("decode:  %8.1f ms  (%.1f MiB/s, %zu files)\n", readMs, inputMiB / (readMs / 1000.0),
              plan.files.size());
  std::printf("write:   %8.1f ms  (%.1f MiB/s, atomic per file)\n", writeMs, inputMiB / (writeMs / 1000.0));
  std::printf("names:   %8.1f ms  for %d entry names (%d usable)\n", classifyMs, names, usable);
  return plan.files.size() == std::size_t(profiles) ? 0 : 1;
}
