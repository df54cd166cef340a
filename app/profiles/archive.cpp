/*
 * Packs ZIP archives into a memory buffer and unpacks them into entries, reaching libzip only
 * through the ZipLibrary object that zipLibrary() returns. ArchiveWriter owns a growable buffer
 * source and an archive opened on it. addFile adds deflated entries. finish closes the archive,
 * then reopens the kept source to copy its bytes out, and any call after it throws. readArchive
 * first refuses an archive by the sizes its entries claim, then streams each entry in 64 KiB
 * chunks while counting the real bytes. The ArchiveExt helpers feed a writer with JSON text or
 * with the files of one folder.
 */
#include "profiles/archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "profiles/zip_library.h"

namespace {

const ZipLibrary& zl() {
  return zipLibrary();
}

// The Unix mode sits in the upper 16 bits of a ZIP entry's external attributes: the regular-file
// type bits plus rw-r--r-- permissions.
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;
// These are the file-type bits of a Unix mode; the link value is matched against them in
// readArchive.
constexpr zip_uint32_t kTypeMask = 0170000u;
constexpr zip_uint32_t kTypeLink = 0120000u;

// The text is copied out before zip_error_fini releases the error, so it must be taken first.
std::string libzipText(zip_error_t* error) {
  std::string text = zl().zip_error_strerror(error);
  zl().zip_error_fini(error);
  return text;
}

std::string archiveText(zip_t* za) {
  return zl().zip_strerror(za);
}

}  // namespace

// The archive is discarded before its source is freed. After finish() the archive pointer is null,
// so only the kept source is freed.
struct ArchiveWriter::Impl {
  zip_source_t* source = nullptr;  // the in-memory buffer the archive is written to
  zip_t* archive = nullptr;
  bool finished = false;

  ~Impl() {
    if (archive) zl().zip_discard(archive);
    if (source) zl().zip_source_free(source);
  }
};

ArchiveWriter::ArchiveWriter() : m_impl(std::make_unique<Impl>()) {
  zip_error_t error;
  zl().zip_error_init(&error);
  m_impl->source = zl().zip_source_buffer_create(nullptr, 0, 0, &error);
  // If the constructor throws here, the already-built m_impl is still destroyed, and Impl's
  // destructor releases whatever was created.
  if (!m_impl->source) throw ArchiveError("cannot start an archive: " + libzipText(&error));
  zl().zip_source_keep(m_impl->source);  // stays ours after zip_close, so the bytes can be read
  m_impl->archive = zl().zip_open_from_source(m_impl->source, ZIP_TRUNCATE, &error);
  if (!m_impl->archive) throw ArchiveError("cannot start an archive: " + libzipText(&error));
  zl().zip_error_fini(&error);
}

ArchiveWriter::~ArchiveWriter() = default;

// ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry, yet m_count still grows, so
// entryCount counts calls.
void ArchiveWriter::addFile(const QString& name, const QByteArray& content) {
  if (m_impl->finished) throw ArchiveError("the archive is already finished");
  zip_t* za = m_impl->archive;
  // libzip frees the copy with free() once the archive is written; an empty entry needs none.
  void* copy = nullptr;
  if (!content.isEmpty()) {
    copy = std::malloc(std::size_t(content.size()));
    if (!copy) throw ArchiveError("out of memory");
    std::memcpy(copy, content.constData(), std::size_t(content.size()));
  }
  // The last argument 1 hands the malloc'd copy to libzip. If the source cannot be made, the copy
  // is still ours and is freed below.
  zip_source_t* data = zl().zip_source_buffer(za, copy, zip_uint64_t(content.size()), copy ? 1 : 0);
  if (!data) {
    std::free(copy);
    throw ArchiveError("cannot add " + name.toStdString() + ": " + archiveText(za));
  }
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index =
      zl().zip_file_add(za, utf8.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  // A failed zip_file_add leaves the source unconsumed, so it is freed here.
  if (index < 0) {
    zl().zip_source_free(data);
    throw ArchiveError("cannot add " + name.toStdString() + ": " + archiveText(za));
  }
  const auto i = zip_uint64_t(index);
  // Each entry gets deflate, the 0644 mode and the time of its own addFile call.
  if (zl().zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0) != 0 ||
      zl().zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0 ||
      zl().zip_file_set_mtime(za, i, std::time(nullptr), 0) != 0)
    throw ArchiveError("cannot add " + name.toStdString() + ": " + archiveText(za));
  ++m_count;
}

QByteArray ArchiveWriter::finish() {
  if (m_impl->finished) throw ArchiveError("the archive is already finished");
  m_impl->finished = true;
  zip_t* za = m_impl->archive;
  // The pointer is cleared before closing so the Impl destructor never discards it a second time,
  // whether the close succeeds or not.
  m_impl->archive = nullptr;
  if (zl().zip_close(za) != 0) {
    const std::string text = archiveText(za);
    zl().zip_discard(za);
    throw ArchiveError("cannot write the archive: " + text);
  }
  zip_source_t* src = m_impl->source;
  QByteArray out;
  // The source was kept by zip_source_keep, so it can be reopened to read what zip_close wrote.
  // Seeking to the end and asking for the position gives its length.
  if (zl().zip_source_open(src) != 0) throw ArchiveError("cannot read the written archive");
  zl().zip_source_seek(src, 0, SEEK_END);
  const zip_int64_t size = zl().zip_source_tell(src);
  zl().zip_source_seek(src, 0, SEEK_SET);
  // An empty result stays an empty QByteArray.
  if (size > 0) {
    out.resize(qsizetype(size));
    if (zl().zip_source_read(src, out.data(), zip_uint64_t(size)) != size) {
      zl().zip_source_close(src);
      throw ArchiveError("cannot read the written archive");
    }
  }
  zl().zip_source_close(src);
  return out;
}

namespace ArchiveExt {

void addTextFile(ArchiveWriter& archive, const QString& name, const nlohmann::ordered_json& data) {
  // The arguments give compact text with no indent and no escaping to ASCII, and invalid UTF-8 is
  // replaced with U+FFFD instead of throwing.
  const std::string text = data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  archive.addFile(name, QByteArray::fromStdString(text));
}

// The walk is not recursive and goes in name order. For example, folderPath "/d/profiles" with
// basePath "/d" stores "/d/profiles/1.yaml" as "profiles/1.yaml".
void addDirectoryToArchive(ArchiveWriter& archive, const QString& folderPath, const QString& basePath) {
  const QDir folder(folderPath);
  if (!folder.exists()) return;
  const QDir base(basePath);
  // Links are left out: a planted link must not pull outside files into a backup.
  const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo& info : files) {
    if (!info.isFile() || info.isSymLink()) continue;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
      throw ArchiveError("cannot read " + info.absoluteFilePath().toStdString() + ": " +
                         file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll gives no sign of failure by itself, so the device error is checked after it.
    if (file.error() != QFileDevice::NoError)
      throw ArchiveError("cannot read " + info.absoluteFilePath().toStdString() + ": " +
                         file.errorString().toStdString());
    // ZIP names always use "/", whatever the platform's separator.
    archive.addFile(base.relativeFilePath(info.absoluteFilePath()), bytes);
  }
}

}  // namespace ArchiveExt

std::vector<ArchiveEntry> readArchive(const QByteArray& bytes, const ArchiveLimits& limits) {
  zip_error_t error;
  zl().zip_error_init(&error);
  // A freep of 0 makes the source read `bytes` in place; it stays alive until the guard below
  // discards the archive.
  zip_source_t* src = zl().zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  if (!src) throw ArchiveError("not a ZIP archive: " + libzipText(&error));
  zip_t* za = zl().zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!za) {
    // When opening fails, the source is still ours to free.
    zl().zip_source_free(src);
    throw ArchiveError("not a ZIP archive: " + libzipText(&error));
  }
  zl().zip_error_fini(&error);
  // Discards the archive on every exit, including each throw below.
  struct Close {
    zip_t* za;
    ~Close() { zl().zip_discard(za); }  // also frees the source
  } close{za};

  const zip_int64_t count = zl().zip_get_num_entries(za, 0);
  if (count < 0) throw ArchiveError("not a ZIP archive");
  if (count > limits.maxEntries)
    throw ArchiveError("the archive holds " + std::to_string(count) + " entries, more than " +
                       std::to_string(limits.maxEntries));

  auto entryTooLarge = [&](const char* name) {
    return ArchiveError("the entry " + std::string(name) + " unpacks to more than " +
                        std::to_string(limits.maxEntrySize) + " bytes");
  };
  auto archiveTooLarge = [&] {
    return ArchiveError("the archive unpacks to more than " + std::to_string(limits.maxTotalSize) + " bytes");
  };
  // The sizes the archive claims refuse an honest bomb before anything is unpacked; the
  // counts kept while reading hold whatever it claims.
  std::vector<std::int64_t> claimed(std::size_t(count), -1);
  std::int64_t claimedTotal = 0;
  for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
    zip_stat_t st;
    zl().zip_stat_init(&st);
    if (zl().zip_stat_index(za, i, 0, &st) != 0) throw ArchiveError("broken archive: " + archiveText(za));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      throw ArchiveError("the archive holds an encrypted entry");
    if (!(st.valid & ZIP_STAT_SIZE)) continue;
    // With the default limits, an entry claiming 70 MiB is refused here before any inflating
    // starts.
    if (st.size > zip_uint64_t(limits.maxEntrySize))
      throw entryTooLarge(st.valid & ZIP_STAT_NAME ? st.name : "?");
    claimed[i] = std::int64_t(st.size);
    claimedTotal += claimed[i];
    if (claimedTotal > limits.maxTotalSize) throw archiveTooLarge();
  }

  std::vector<ArchiveEntry> entries;
  entries.reserve(std::size_t(count));
  std::int64_t total = 0;
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
    // Names without the UTF-8 flag are decoded by libzip's guess and returned as UTF-8.
    const char* rawName = zl().zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    if (!rawName) throw ArchiveError("broken archive: " + archiveText(za));

    ArchiveEntry entry;
    entry.name = QString::fromUtf8(rawName);
    entry.isDirectory = entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zl().zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      const zip_uint32_t mode = attributes >> 16;
      entry.isLink = (mode & kTypeMask) == kTypeLink;
      // A Unix directory mode marks a folder even without a trailing separator.
      if ((mode & kTypeMask) == 0040000u) entry.isDirectory = true;
    }

    zip_file_t* file = zl().zip_fopen_index(za, i, 0);
    if (!file) throw ArchiveError("cannot read " + entry.name.toStdString() + ": " + archiveText(za));
    if (claimed[i] > 0) entry.content.reserve(qsizetype(claimed[i]));  // no growth beyond the claim
    std::int64_t size = 0;
    for (;;) {
      const zip_int64_t n = zl().zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
      if (n < 0) {
        const std::string text = zl().zip_file_strerror(file);
        zl().zip_fclose(file);
        throw ArchiveError("cannot read " + entry.name.toStdString() + ": " + text);
      }
      if (n == 0) break;
      size += n;
      total += n;
      // The caps are checked before the chunk is appended. With a 64 MiB entry cap, the chunk that
      // brings an entry to 64 MiB plus 1 byte throws, so content never holds more than the cap.
      if (size > limits.maxEntrySize || total > limits.maxTotalSize) {
        zl().zip_fclose(file);
        // When both caps are passed at once, the entry error is the one reported.
        throw size > limits.maxEntrySize ? entryTooLarge(rawName) : archiveTooLarge();
      }
      entry.content.append(chunk.constData(), qsizetype(n));
    }
    zl().zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  return entries;
}
