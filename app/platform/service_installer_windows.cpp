/*
 * Queries and installs the helper service on Windows. query runs "sc query" with its output sent
 * through an anonymous pipe, then reads the exit code and the text. install builds the cmd.exe
 * parameters and runs them elevated through the shell's "runas" verb, waiting a bounded time.
 * runas starts a program elevated without waiting. Handle closes the handle it holds when it goes
 * out of scope.
 */
#include "platform/service_installer_windows.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows_text.h"

namespace velmora::platform {

using win::widen;

namespace {

// Closes a non-null, valid handle on destruction. Set h to nullptr after closing it by hand, as
// query does for the write end, so it is not closed twice.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

ServiceQuery WindowsServiceInstaller::query() {
  ServiceQuery result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle readEnd;
  Handle writeEnd;
  if (!CreatePipe(&readEnd.h, &writeEnd.h, &inherit, 0)) {
    result.error = "could not create a pipe for sc (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  // Only the write end is inherited by sc; the read end stays with this process.
  SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.h;
  startup.hStdError = writeEnd.h;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"sc query " + widen(kHelperServiceName);
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    result.error = "sc could not be started (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  Handle processHandle{process.hProcess};
  Handle threadHandle{process.hThread};
  // The parent's copy of the write end must be closed after the child starts. Otherwise ReadFile
  // never sees the end of the pipe, and the loop blocks after sc exits.
  CloseHandle(writeEnd.h);
  writeEnd.h = nullptr;

  std::string output;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(readEnd.h, buffer, sizeof(buffer), &read, nullptr) && read > 0) output.append(buffer, read);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  // Exit code 0 counts as installed, and running is read from the "RUNNING" text in the output.
  result.installed = code == 0;
  result.running = result.installed && output.find("RUNNING") != std::string::npos;
  return result;
}

ElevatedRun WindowsServiceInstaller::runElevated(const std::string& program, const std::string& parameters,
                                                 unsigned long waitMs) {
  const std::wstring verb = L"runas";
  const std::wstring file = widen(program);
  const std::wstring params = widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.hwnd = nullptr;
  info.lpVerb = verb.c_str();
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  const BOOL started = ShellExecuteExW(&info);
  // hInstApp carries a result code, and only values above 32 mean success. A false return uses
  // GetLastError as the code instead.
  const auto code = static_cast<long long>(reinterpret_cast<std::intptr_t>(info.hInstApp));
  ElevatedRun run;
  run.resultCode = started ? code : static_cast<long long>(GetLastError());
  run.ok = started && code > 32;
  run.logLine = runasLogLine("windows", program, parameters, run.resultCode);
  if (info.hProcess) {
    // The shell returns before the elevated program ends; an installation waits (bounded).
    if (waitMs > 0 && WaitForSingleObject(info.hProcess, waitMs) == WAIT_TIMEOUT) run.ok = false;
    CloseHandle(info.hProcess);
  }
  return run;
}

ElevatedRun WindowsServiceInstaller::install(bool present, const std::string& helperPath) {
  // A refused path returns ok false with result code 0 and never reaches the shell.
  const auto parameters = buildRegisterServiceParameters(present, helperPath);
  if (!parameters) {
    ElevatedRun refused;
    refused.logLine = "helper service path refused (cannot be quoted safely): " + helperPath;
    return refused;
  }
  return runElevated("cmd.exe", *parameters, m_installWaitMs);
}

ElevatedRun WindowsServiceInstaller::runas(const std::string& program, const std::string& parameters) {
  return runElevated(program, parameters, 0);
}

std::unique_ptr<ServiceInstaller> makeServiceInstaller() {
  return std::make_unique<WindowsServiceInstaller>();
}

}  // namespace velmora::platform
