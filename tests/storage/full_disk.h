#pragma once

// Real write failures for tests: a small tmpfs, mounted in the test's own mount namespace and
// filled up (as a full disk: every write fails with ENOSPC while creating a file still works),
// and a file-size limit (writes past it fail with EFBIG).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "../support/file_size_limit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cerrno>

namespace storagetest {

using ::FileSizeLimit;

inline bool& privateNamespace() {
  static bool entered = false;
  return entered;
}

// Called first thing in main(), before any thread exists: every thread and child process made
// later shares the namespace. Mounts made in it are seen by nobody else. False where the
// system does not allow it (no root): the tests that need a mount then skip.
inline bool enterPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  privateNamespace() = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return privateNamespace();
}

// A tmpfs of `bytes` on `dir` (unmounted at the end) that fill() fills to the last byte.
class SmallFileSystem {
 public:
  SmallFileSystem(const QString& dir, qint64 bytes) : dir_(dir) {
    if (!privateNamespace()) return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  QString ballastPath() const { return QDir(dir_).filePath(QStringLiteral(".ballast")); }

  // Writes the ballast until the system says the space is gone; true when it did.
  bool fill() {
    const int fd = ::open(QFile::encodeName(ballastPath()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    const QByteArray block(4096, 'b');
    int error = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block.constData(), std::size_t(block.size()));
      if (n > 0) continue;
      error = n < 0 ? errno : 0;
      if (error == EINTR) continue;
      break;
    }
    ::close(fd);
    return error == ENOSPC;
  }
  // Frees the space again.
  void empty() { QFile::remove(ballastPath()); }

 private:
  QString dir_;
  bool mounted_ = false;
};

// The files of `dir` (hidden ones too), sorted.
inline QStringList filesIn(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool putBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace storagetest
