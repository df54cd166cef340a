#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

// ZIP archives in memory (libzip). Writing: entries with UTF-8 names, "/" separators,
// Unix mode 0644, deflate and the current time. Reading: every entry decoded up front,
// with caps on the entry count, on each entry's unpacked size and on the total, so a
// crafted archive cannot exhaust memory.

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArchiveWriter {
 public:
  ArchiveWriter();
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // One regular file entry. Throws ArchiveError.
  void addFile(const QString& name, const QByteArray& content);
  // Throws ArchiveError (also for a second call after finish()).
  QByteArray finish();
  int entryCount() const { return m_count; }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_count = 0;
};

namespace ArchiveExt {

// Adds `name` holding the compact JSON text of `data`, as UTF-8.
void addTextFile(ArchiveWriter& archive, const QString& name, const nlohmann::ordered_json& data);

// Adds every regular file lying directly in `folderPath` (no sub-folders, no links),
// each named by its path relative to `basePath` with "/" separators and holding the
// bytes read now. A missing folder adds nothing; an unreadable file throws ArchiveError.
void addDirectoryToArchive(ArchiveWriter& archive, const QString& folderPath, const QString& basePath);

}  // namespace ArchiveExt

// A backup holds the settings and a few profiles; a downloaded profile is at most 64 MiB.
struct ArchiveLimits {
  int maxEntries = 10000;
  std::int64_t maxTotalSize = std::int64_t(128) * 1024 * 1024;  // unpacked bytes, all entries
  std::int64_t maxEntrySize = std::int64_t(64) * 1024 * 1024;   // unpacked bytes, each entry
};

struct ArchiveEntry {
  QString name;  // as stored, decoded (UTF-8, or CP437 when the entry is not marked UTF-8)
  QByteArray content;
  bool isDirectory = false;
  bool isLink = false;  // a symbolic link: content is the link target, never followed
};

// Decodes every entry in archive order. Throws ArchiveError for a broken archive, an
// encrypted entry, a failed check sum, or when a cap is passed (checked while reading,
// whatever sizes the archive claims).
std::vector<ArchiveEntry> readArchive(const QByteArray& bytes, const ArchiveLimits& limits = {});
