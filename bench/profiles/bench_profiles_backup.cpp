// Prints how long a backup of many profile files takes to build, to decode with every restore
// check, and to write back atomically; the size of the archive; and the peak memory taken
// while refusing a ZIP bomb, honest about its sizes or not.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include <zip.h>

#include <cstring>

#include "profiles/backup.h"

using namespace velmora::profiles;

namespace {

// Peak resident size since the last reset, and the reset (Linux: /proc/self/clear_refs).
double peakMiB() {
  // Returns VmHWM, which the kernel reports in kB, divided by 1024, or -1 when the status file
  // cannot be read or has no such line.
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}
double currentMiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}
void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  // On Linux, writing "5" to clear_refs resets VmHWM to the current resident size, so later peaks
  // count only from here.
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// "config.json" and `entries` entries of 64 MiB of zeros, all read from one buffer.
QByteArray makeBomb(int entries) {
  // A single static 64 MiB buffer backs every entry. Because `zip_source_buffer` is given freep 0,
  // libzip neither frees it nor needs it copied, and the static lifetime keeps it valid past
  // `zip_close`.
  static const QByteArray zeros(64 << 20, '\0');
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // The extra reference keeps the buffer source alive after `zip_close`, which writes the finished
  // archive into it. The lines below then read that archive back.
  zip_source_keep(buffer);
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_file_add(za, "config.json", zip_source_buffer(za, "{}", 2, 0), ZIP_FL_ENC_UTF_8);
  for (int i = 0; i < entries; ++i) {
    const std::string name = "profiles/" + std::to_string(i) + ".yaml";
    const zip_int64_t index = zip_file_add(
        za, name.c_str(), zip_source_buffer(za, zeros.constData(), zeros.size(), 0), ZIP_FL_ENC_UTF_8);
    // Deflate at level 9 shrinks each 64 MiB of zeros to a small fraction of its size, so the
    // archive is small while claiming 1 GiB.
    zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
  }
  zip_close(za);
  // The buffer is reopened, its end found with seek and tell to size the output, then rewound and
  // read whole.
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  QByteArray out(qsizetype(zip_source_tell(buffer)), Qt::Uninitialized);
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), zip_uint64_t(out.size()));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

// The same archive claiming 1 KiB for every 64 MiB entry (local and central headers alike).
QByteArray understate(QByteArray zip) {
  // The 64 MiB and 1 KiB values are compared and written in host byte order against the 4-byte
  // size fields.
  const quint32 big = 64 << 20, small = 1024;
  auto patch = [&](qsizetype at) {
    // A field is patched only when it holds exactly 64 MiB, so config.json's header keeps its real
    // size.
    if (at + 4 <= zip.size() && std::memcmp(zip.constData() + at, &big, 4) == 0)
      std::memcpy(zip.data() + at, &small, 4);
  };
  for (qsizetype i = 0; i + 4 <= zip.size(); ++i) {
    // In a local header the uncompressed size sits at offset 22; in a central directory header it
    // sits at offset 24.
    if (std::memcmp(zip.constData() + i, "PK\x03\x04", 4) == 0) patch(i + 22);
    if (std::memcmp(zip.constData() + i, "PK\x01\x02", 4) == 0) patch(i + 24);
  }
  return zip;
}

void refuseBomb(const char* what, const QByteArray& bomb) {
  // Resetting the peak right after reading the current size makes `peakMiB() - before` the growth
  // caused by `readBackupArchive` alone.
  const double before = currentMiB();
  resetPeak();
  QElapsedTimer t;
  t.start();
  QString outcome = QStringLiteral("accepted");
  // "accepted" stays only if `readBackupArchive` returns without throwing `BackupError`.
  try {
    readBackupArchive(bomb);
  } catch (const BackupError& e) {
    outcome = QString::fromUtf8(e.what());
  }
  // The "1 GiB unpacked" label matches the 16 entries of 64 MiB each that `main` asks for.
  std::printf("bomb, %s: %.0f KiB packed, 1 GiB unpacked: %.1f ms, peak +%.1f MiB: %s\n", what,
              bomb.size() / 1024.0, double(t.nsecsElapsed()) / 1e6, peakMiB() - before, qPrintable(outcome));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Defaults are 200 profiles of 200 KiB each. A non-numeric argument gives 0 through `atoi`.
  const int profiles = argc > 1 ? std::atoi(argv[1]) : 200;
  const int kib = argc > 2 ? std::atoi(argv[2]) : 200;

  QTemporaryDir source;
  QDir().mkpath(source.filePath("profiles"));
  QByteArray line = "  - {name: proxy-%1, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm}\n";
  Config config;
  for (int i = 0; i < profiles; ++i) {
    QByteArray content = "proxies:\n";
    // Whole lines are appended until the content reaches `kib` KiB, so each file ends up slightly
    // larger than asked.
    for (int n = 0; content.size() < kib * 1024; ++n)
      content += QByteArray(line).replace("%1", QByteArray::number(n));
    // Each file is named after its profile's id, so the backup pairs every file with a profile in
    // `config`.
    const std::string id = std::to_string(1700000000000LL + i);
    QFile f(source.filePath(QString::fromStdString("profiles/" + id + ".yaml")));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    Profile p;
    p.id = id;
    p.label = "Profile " + std::to_string(i);
    config.profiles.push_back(p);
  }
  // This is the nominal input size; it ignores the overshoot of each file.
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

  const QByteArray bomb = makeBomb(16);
  refuseBomb("sizes as packed", bomb);
  refuseBomb("sizes understated", understate(bomb));
  // The exit code is 0 only when the restore plan holds one file per profile.
  return plan.files.size() == std::size_t(profiles) ? 0 : 1;
}
