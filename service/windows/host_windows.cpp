// Windows host: the service-manager entry. The service reports START_PENDING, binds its
// listener, then reports RUNNING; STOP and a failed bind report STOPPED before the process ends,
// so the manager never sees a healthy service as failed or a stop as a crash.

#include "../hub/host.h"

#include <utility>

#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "../hub/engine_control.h"
#include "../hub/http_server.h"
#include "text.h"

namespace brisolan {
namespace {

constexpr const char* kServiceName = "Brisolan";

std::string g_expectedDigest;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;

std::wstring service_name_wide() {
  return windows::widen(kServiceName);
}

bool report_status(DWORD state, DWORD win32Exit = NO_ERROR, DWORD specificExit = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = win32Exit;
  status.dwServiceSpecificExitCode = specificExit;
  status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 3000 : 0;
  return SetServiceStatus(g_statusHandle, &status) != 0;
}

DWORD WINAPI service_control_handler(DWORD control, DWORD /*eventType*/, LPVOID /*eventData*/,
                                     LPVOID /*context*/) {
  if (control == SERVICE_CONTROL_STOP) {
    // Nothing is drained: a running engine is left running.
    report_status(SERVICE_STOP_PENDING);
    std::fflush(stdout);
    report_status(SERVICE_STOPPED);
    ExitProcess(0);
  }
  return control_result(control);
}

void run_service(boost::asio::io_context& io) {
  g_statusHandle =
      RegisterServiceCtrlHandlerExW(service_name_wide().c_str(), service_control_handler, nullptr);
  if (!g_statusHandle) return;
  if (!report_status(SERVICE_START_PENDING)) return;

  auto logs = std::make_shared<LogBuffer>();
  static EngineControl engine(g_expectedDigest, platform::executable_dir() / platform::engine_file_name(),
                              logs);
  static HttpServer server(io, engine, ServerOptions{});
  std::string diagnostic;
  if (const auto ec = server.listen(diagnostic)) {
    report_status(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(ec.value()));
    platform::fail_fast(diagnostic);
  }
  if (!report_status(SERVICE_RUNNING)) return;
  server.start();

  std::vector<std::thread> workers;
  try {
    for (unsigned i = 0; i < worker_count(); ++i) workers.emplace_back([&io] { io.run(); });
  } catch (const std::system_error& e) {
    platform::fail_fast(std::string("failed to spawn a worker thread: ") + e.what() + " (os error " +
                        std::to_string(e.code().value()) + ")");
  }
  // The service thread drives the run time too; the server never stops by itself.
  io.run();
  for (auto& w : workers) w.join();
}

void WINAPI service_entry(DWORD argc, LPWSTR* argv) {
  std::vector<std::string> arguments;
  for (DWORD i = 0; i < argc; ++i) arguments.push_back(windows::narrow(argv[i]));
  arguments.clear();  // read, then ignored

  std::unique_ptr<boost::asio::io_context> io;
  try {
    io = std::make_unique<boost::asio::io_context>(static_cast<int>(worker_count()));
  } catch (const std::exception&) {
    return;
  }
  run_service(*io);
  io->stop();
}

}  // namespace

int host_main(const std::string& expectedDigest) {
  g_expectedDigest = expectedDigest;
  std::wstring name = service_name_wide();
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_entry}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    const DWORD error = GetLastError();
    std::fprintf(stderr, "Error: %s\n", platform::os_error_text(static_cast<int>(error)).c_str());
    return 1;
  }
  return 0;
}

}  // namespace brisolan
