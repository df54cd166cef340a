// The tools tests run under an X server of their own when Xvfb and xdotool are there (the
// hot-key recorder against a real global grab), offscreen otherwise.

#include <QApplication>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "l10n/language_change.h"
#include "tools_tests.h"
#include "widget_test_support.h"

namespace {
QString g_display;
}

const QString& toolstest::x11Display() {
  return g_display;
}

int main(int argc, char** argv) {
  pid_t xvfb = 0;
  if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
      !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    // A display of our own in 150-199, so the synthetic keys reach nobody else.
    int number = 0;
    for (int n = 150; n < 200 && !number; ++n) {
      if (access(qPrintable(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)), F_OK) != 0 &&
          access(qPrintable(QStringLiteral("/tmp/.X%1-lock").arg(n)), F_OK) != 0)
        number = n;
    }
    if (number) {
      const QString display = QStringLiteral(":%1").arg(number);
      xvfb = fork();
      if (xvfb == 0) {
        // The server ends with the test, and keeps its chatter out of the test's output.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", qPrintable(display), "-screen", "0", "1400x1000x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
      for (int i = 0; i < 100 && access(qPrintable(socket), F_OK) != 0; ++i) usleep(100000);
      if (access(qPrintable(socket), F_OK) == 0) {
        g_display = display;
        qputenv("DISPLAY", display.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
      }
    }
  }
  int failures = 0;
  {
    QApplication app(argc, argv);
    testing::startWidgetTests();
    l10n::applyLocaleSetting(QStringLiteral("en"), {});
    failures += runPageTests(argc, argv);
    failures += runSettingsTests(argc, argv);
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return failures == 0 ? 0 : 1;
}
