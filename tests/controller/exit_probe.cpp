// A child process for the exit tests: one application core over the real engine, with the
// data folder given on the command line. It changes the configuration, then asks the
// controller to exit. "clean" lets every step run; "blocked" blocks the user-interface
// thread inside the exit sequence, so only the forced exit can end the process.

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "controller_fixture.h"

using namespace ctltest;

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: exit_probe clean|blocked <data folder>\n");
    return 2;
  }
  const bool blocked = args[1] == QLatin1String("blocked");
  const QString home = args[2];

  Options options;
  options.homeDir = home;
  options.adjust = [blocked, home](velmora::controller::ControllerDeps& deps) {
    deps.desktop.stopProxy = [blocked, home]() -> QCoro::Task<void> {
      QFile marker(home + QStringLiteral("/proxy-stopped"));
      if (marker.open(QIODevice::WriteOnly)) marker.write("stopped");
      marker.close();
      std::printf("proxy stopped\n");
      std::fflush(stdout);
      // The user-interface thread never comes back.
      while (blocked) std::this_thread::sleep_for(std::chrono::seconds(1));
      co_return;
    };
  };
  auto* fixture = new Fixture(options);  // left to the process end: exit must not wait for it
  QTimer::singleShot(0, &app, [fixture] {
    auto run = [](Fixture* f) -> QCoro::Task<void> {
      const QString error = co_await f->core->preload();
      std::printf("engine %s\n", error.isEmpty() ? "started" : qPrintable(error));
      std::fflush(stdout);
      f->store().update<Slice::AppSetting>([](AppSettingProps s) {
        s.testUrl = "http://127.0.0.1:9/at-exit";
        return s;
      });
      co_await f->controller->handleExit();
    };
    detach(run(fixture), QStringLiteral("exit probe"));
  });
  const int code = QGuiApplication::exec();
  std::printf("event loop ended with %d\n", code);
  std::fflush(stdout);
  return code;
}
