// Stand-in engine: connects back to the application on 127.0.0.1:<port> and serves the
// line protocol. Test and demo use only.

#include "engine.h"
#include "scenario.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#if !defined(_WIN32)
#include <csignal>
#endif

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // A reader that went away must not kill the engine through a write to stderr.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  bool ok = false;
  const uint port = args.size() == 2 ? args[1].toUInt(&ok, 10) : 0;
  if (!ok || port == 0 || port > 65535) {
    std::fputs("usage: Tessaric <port>\n", stderr);
    return 2;
  }

  tessaric::Scenario scenario;
  const QString scenarioPath = qEnvironmentVariable("TESSARIC_SCENARIO");
  if (!scenarioPath.isEmpty()) {
    QString error;
    auto loaded = tessaric::Scenario::load(scenarioPath, error);
    if (!loaded) {
      std::fprintf(stderr, "Tessaric: %s\n", error.toUtf8().constData());
      return 2;
    }
    scenario = std::move(*loaded);
  }

  for (size_t i = 0; i < scenario.stderrWrites.size(); ++i) {
    if (i > 0) QThread::msleep(static_cast<unsigned long>(scenario.stderrPauseMs));
    const QByteArray& bytes = scenario.stderrWrites[i];
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
  }
  if (scenario.exitBeforeConnect) return *scenario.exitBeforeConnect;
  // Alive but never reaching the application: only a kill ends it.
  if (scenario.neverConnect) return app.exec();

  tessaric::Engine engine(static_cast<quint16>(port), std::move(scenario),
                          qEnvironmentVariable("TESSARIC_RECORD"));
  engine.start();
  return app.exec();
}
