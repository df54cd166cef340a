// A program that watches the desktop's appearance through the given gsettings program and
// runs until it is killed: the test kills it and expects the watcher's child to end with it.

#include <QCoreApplication>

#include "platform/appearance_linux.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  velmora::platform::LinuxAppearance::Options options;
  options.busAddress = QStringLiteral("unix:path=/nonexistent/velmora-no-bus");
  options.gsettings = QString::fromLocal8Bit(argv[1]);
  velmora::platform::LinuxAppearance appearance(options);
  appearance.watch([] {});
  return app.exec();
}
