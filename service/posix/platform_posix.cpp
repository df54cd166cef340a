// POSIX side of the helper: the engine runs from the very descriptor that was hashed.

#include "../hub/platform.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// Passed to fexecve so the engine gets the service's environment.
extern char** environ;

namespace brisolan::platform {
namespace {

// Retries on EINTR; returns the byte count, 0 at end of input, or -1 on other errors.
long read_fd(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

// spawn_engine casts back to this type to exec the very descriptor the caller hashed.
class PosixFile final : public OpenedFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  long read(char* buffer, std::size_t size) override { return read_fd(fd_, buffer, size); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(int fd) : fd_(fd) {}
  ~PipeSource() override { ::close(fd_); }
  long read(char* buffer, std::size_t size) override { return read_fd(fd_, buffer, size); }

 private:
  int fd_;
};

class PosixProcess final : public EngineProcess {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  // A dropped record leaves its process running (the service never kills on its own).
  ~PosixProcess() override = default;

  // SIGKILL cannot be caught, and waitpid retries on EINTR, so the child is reaped before
  // returning.
  void terminate_and_wait() override {
    // An engine that already ended is a zombie until reaped here; kill() still succeeds.
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  long pid() const override { return pid_; }

 private:
  pid_t pid_;
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(int exeFd, int errWrite, int reportFd, char* const argv[]) {
  // The blocked SIGTERM/SIGINT mask and ignored SIGPIPE would survive exec, so both are reset for
  // the engine.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, nullptr);
  }
  // The dup2 copy lacks close-on-exec, so it alone outlives exec as the engine's stderr; on
  // failure errno goes to the report pipe.
  if (::dup2(errWrite, STDERR_FILENO) < 0) {
    const int e = errno;
    (void)!::write(reportFd, &e, sizeof e);
    _exit(127);
  }
  // Only the three standard descriptors reach the engine.
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
  {
    // Fallback: marks each descriptor close-on-exec up to the open-file limit, capped at 65536.
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); ++fd)
      ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
  }
  ::fexecve(exeFd, argv, environ);
  // Reached only if fexecve failed; _exit skips the service's exit handlers in the child.
  const int e = errno;
  (void)!::write(reportFd, &e, sizeof e);
  _exit(127);
}

}  // namespace

std::unique_ptr<OpenedFile> open_engine_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

SpawnResult spawn_engine(OpenedFile& file, const std::string& path, const std::string& /*commandLine*/,
                         const std::string& arg) {
  SpawnResult result;
  // Unchecked cast: file must come from open_engine_file on POSIX.
  const int exeFd = static_cast<PosixFile&>(file).fd();
  int errPipe[2];
  int reportPipe[2];
  // Close-on-exec pipes let a successful exec close the child's report end, so the parent reads
  // end of input rather than an errno.
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.error = os_error_text(errno);
    return result;
  }
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) {
    result.error = os_error_text(errno);
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    return result;
  }
  std::string argv0 = path, argv1 = arg;
  char* argv[] = {argv0.data(), argv1.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(exeFd, errPipe[1], reportPipe[1], argv);
  // Saved before close can overwrite errno.
  const int forkErrno = errno;
  ::close(errPipe[1]);
  ::close(reportPipe[1]);
  if (pid < 0) {
    ::close(errPipe[0]);
    ::close(reportPipe[0]);
    result.error = os_error_text(forkErrno);
    return result;
  }
  int childErrno = 0;
  long got;
  // Blocks until exec succeeds (read returns 0) or the child sends its errno.
  while ((got = ::read(reportPipe[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  ::close(reportPipe[0]);
  if (got == static_cast<long>(sizeof childErrno)) {
    // exec failed: the child has already exited.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(errPipe[0]);
    result.error = os_error_text(childErrno);
    return result;
  }
  // The caller now owns the pid record and the stderr read end.
  result.process = std::make_unique<PosixProcess>(pid);
  result.errorOutput = std::make_unique<PipeSource>(errPipe[0]);
  return result;
}

// Falls back to the working directory when /proc/self/exe cannot be read.
std::filesystem::path executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::string engine_file_name() {
  return "Tessaric";
}

// Symlinks in the existing part of each path are resolved before comparing; any error counts as a
// mismatch.
bool same_path(const std::string& path, const std::filesystem::path& file) {
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::path(path), ea);
  const auto cb = std::filesystem::weakly_canonical(file, eb);
  if (ea || eb) return false;
  return ca == cb;
}

std::string os_error_text(int code) {
  char buf[256];
  // The GNU form may return a static string instead of filling buf.
  const char* text = ::strerror_r(code, buf, sizeof buf);  // GNU form
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

void fail_fast(const std::string& diagnostic) {
  // _Exit runs no destructors or exit handlers, so stdout is flushed by hand; stderr gets a raw
  // write.
  std::fflush(stdout);
  const std::string line = diagnostic + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(3);
}

}  // namespace brisolan::platform
