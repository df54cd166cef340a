// Windows side of the helper: the engine file is opened once, denying writers and deleters,
// hashed from that handle and started while the handle is held.

#include "../hub/platform.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <windows.h>

#include "text.h"

namespace brisolan::platform {
namespace {

using windows::narrow;
using windows::widen;

// Owns the handle from open_engine_file; read returns the byte count, 0 at end of file, or -1 on
// failure.
class WindowsFile final : public OpenedFile {
 public:
  explicit WindowsFile(HANDLE h) : h_(h) {}
  ~WindowsFile() override { CloseHandle(h_); }
  long read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    if (!ReadFile(h_, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
    return static_cast<long>(got);
  }

 private:
  HANDLE h_;
};

// When every write end is closed, ReadFile fails with ERROR_BROKEN_PIPE; that is mapped to 0, end
// of input.
class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(HANDLE h) : h_(h) {}
  ~PipeSource() override { CloseHandle(h_); }
  long read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    if (ReadFile(h_, buffer, static_cast<DWORD>(size), &got, nullptr)) return static_cast<long>(got);
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }

 private:
  HANDLE h_;
};

class WindowsProcess final : public EngineProcess {
 public:
  WindowsProcess(HANDLE process, HANDLE thread, DWORD pid) : process_(process), thread_(thread), pid_(pid) {}
  // A dropped record only closes its handles; the process keeps running.
  ~WindowsProcess() override {
    CloseHandle(thread_);
    CloseHandle(process_);
  }
  void terminate_and_wait() override {
    if (!TerminateProcess(process_, 1) && GetLastError() == ERROR_ACCESS_DENIED) {
      // An ended process refuses termination; it counts as done.
      WaitForSingleObject(process_, 0);
    }
    // Waits for the process to end whatever TerminateProcess returned; the exit code is read and
    // not used.
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
  }
  long pid() const override { return static_cast<long>(pid_); }

 private:
  HANDLE process_;
  HANDLE thread_;
  DWORD pid_;
};

// An inheritable duplicate of one of the service's standard handles, or null.
HANDLE inheritable_std(DWORD which) {
  // A missing handle (null or INVALID_HANDLE_VALUE) gives null, leaving that stream unset for the
  // engine.
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE dup = nullptr;
  // The duplicate is inheritable while the original stays as it was; spawn_engine closes the
  // duplicate after CreateProcessW.
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return dup;
}

}  // namespace

std::unique_ptr<OpenedFile> open_engine_file(const std::string& path) {
  // The link itself is opened, not its target, and refused: the engine must be a plain file.
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Only FILE_SHARE_READ is granted, so opening fails while another handle can write or delete the
  // file, and later writers are refused.
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  // A reparse point such as a symbolic link is rejected and its handle closed.
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<WindowsFile>(h);
}

SpawnResult spawn_engine(OpenedFile& /*file: held open by the caller until this returns*/,
                         const std::string& path, const std::string& commandLine,
                         const std::string& /*arg*/) {
  SpawnResult result;
  // Both pipe ends start inheritable; the read end is made private next, so only the engine
  // receives the write end.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    result.error = os_error_text(static_cast<int>(GetLastError()));
    return result;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = inheritable_std(STD_INPUT_HANDLE);
  HANDLE out = inheritable_std(STD_OUTPUT_HANDLE);

  // Only the three standard handles are inherited, whatever else the service holds.
  std::vector<HANDLE> inherit{writeEnd};
  if (in) inherit.push_back(in);
  if (out) inherit.push_back(out);
  SIZE_T attrSize = 0;
  // The first call only reports the buffer size needed for one attribute.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuffer(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuffer.data());
  // If the list cannot be built, haveAttrs stays false and the engine inherits every inheritable
  // handle, not just the listed ones.
  bool haveAttrs = InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) &&
                   UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                             inherit.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW si{};
  // cb must match the structure passed, extended only when EXTENDED_STARTUPINFO_PRESENT is set.
  si.StartupInfo.cb = haveAttrs ? sizeof si : sizeof si.StartupInfo;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = writeEnd;
  if (haveAttrs) si.lpAttributeList = attrs;

  std::wstring application = widen(path);
  // CreateProcessW may write into the command line, so it gets a mutable copy; the application
  // name alone picks the file to run.
  std::wstring line = widen(commandLine);
  PROCESS_INFORMATION pi{};
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (haveAttrs ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL ok = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                 nullptr, &si.StartupInfo, &pi);
  // Captured before cleanup calls can change the last error.
  const DWORD error = ok ? 0 : GetLastError();
  if (haveAttrs) DeleteProcThreadAttributeList(attrs);
  // The service's own write end is closed here, so reads see end of input when the engine's copy
  // closes.
  CloseHandle(writeEnd);
  if (in) CloseHandle(in);
  if (out) CloseHandle(out);
  if (!ok) {
    CloseHandle(readEnd);
    result.error = os_error_text(static_cast<int>(error));
    return result;
  }
  // pi's process and thread handles pass to WindowsProcess, which closes them when dropped.
  result.process = std::make_unique<WindowsProcess>(pi.hProcess, pi.hThread, pi.dwProcessId);
  result.errorOutput = std::make_unique<PipeSource>(readEnd);
  return result;
}

std::filesystem::path executable_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  // GetModuleFileNameW truncates to fill the buffer, so the size doubles until the path fits: 260,
  // 520, 1040 characters and so on.
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
}

std::string engine_file_name() {
  return "Tessaric.exe";
}

bool same_path(const std::string& path, const std::filesystem::path& file) {
  std::error_code ea, eb;
  // weakly_canonical resolves the existing part of each path; any error counts as a mismatch.
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::path(widen(path)), ea);
  const auto cb = std::filesystem::weakly_canonical(file, eb);
  if (ea || eb) return false;
  // File names on Windows compare without regard to case.
  const std::wstring a = ca.wstring(), b = cb.wstring();
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

std::string os_error_text(int code) {
  wchar_t* message = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  // A code with no system message becomes "Unknown error"; the buffer FormatMessageW allocated is
  // freed with LocalFree.
  std::wstring text = n && message ? std::wstring(message, n) : L"Unknown error";
  if (message) LocalFree(message);
  // System messages end with a line break; trimming it keeps the "(os error N)" suffix on the same
  // line.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return narrow(text) + " (os error " + std::to_string(code) + ")";
}

void fail_fast(const std::string& diagnostic) {
  // _Exit skips stdio cleanup, so both streams are flushed before the process ends with code 3.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", diagnostic.c_str());
  std::fflush(stderr);
  std::_Exit(3);
}

}  // namespace brisolan::platform
