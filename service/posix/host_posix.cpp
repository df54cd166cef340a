// POSIX host: a foreground daemon (for systemd). SIGTERM and SIGINT act as the STOP control;
// the status report of the Windows host has no counterpart here.

#include "../hub/host.h"

#include <utility>

#include <boost/asio/io_context.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "../hub/engine_control.h"
#include "../hub/http_server.h"

namespace brisolan {

namespace {

// The port can be moved for tests; the address is always 127.0.0.1.
unsigned short listen_port() {
  const char* value = std::getenv("BRISOLAN_PORT");
  if (!value || !*value) return 47890;
  char* end = nullptr;
  const long port = std::strtol(value, &end, 10);
  if (*end || port < 1 || port > 65535) return 47890;
  return static_cast<unsigned short>(port);
}

}  // namespace

int host_main(const std::string& expectedDigest) {
  // Signals are taken by sigwait below; threads created from here on inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  auto logs = std::make_shared<LogBuffer>();
  EngineControl engine(expectedDigest, platform::executable_dir() / platform::engine_file_name(), logs);

  const unsigned workers = worker_count();
  boost::asio::io_context io(static_cast<int>(workers));
  ServerOptions options;
  options.port = listen_port();
  HttpServer server(io, engine, options);
  std::string diagnostic;
  if (server.listen(diagnostic)) platform::fail_fast(diagnostic);
  server.start();

  std::vector<std::thread> threads;
  try {
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&io] { io.run(); });
  } catch (const std::system_error& e) {
    platform::fail_fast(std::string("failed to spawn a worker thread: ") + e.what() + " (os error " +
                        std::to_string(e.code().value()) + ")");
  }

  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  // STOP: end at once; a running engine is left running.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace brisolan
