/*
 * Test helpers for widget tests: they count event loops started on the UI thread, set a light
 * theme with motion scaled to zero, build a window hosting a Navigator around a root widget, and
 * drive it by settling, activating, sampling pixels, saving screenshots and sending synthetic
 * drags. startWidgetTests resets the loop count that nestedLoops reports, along with the theme and
 * motion scale.
 */
#include "widget_test_support.h"

#include <dlfcn.h>

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>

#include "theme/fonts.h"
#include "theme/theme.h"
#include "widgets/motion.h"

namespace {
std::atomic<int> g_nested{0};
}

// Every event loop started in this process passes here first (this definition takes the
// place of the library's), so the tests can prove that the components never start one on the
// UI thread. Threads of Qt's own (D-Bus, network) run theirs whenever they start.
int QEventLoop::exec(QEventLoop::ProcessEventsFlags flags) {
  if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
    ++g_nested;
  using Exec = int (*)(QEventLoop*, QEventLoop::ProcessEventsFlags);
  // Resolved once via RTLD_NEXT, the next definition after this one; if the lookup fails, exec
  // returns -1 without running any loop.
  static const Exec real =
      reinterpret_cast<Exec>(dlsym(RTLD_NEXT, "_ZN10QEventLoop4execE6QFlagsINS_17ProcessEventsFlagEE"));
  return real ? real(this, flags) : -1;
}

namespace testing {

int nestedLoops() {
  return g_nested;
}
void resetNestedLoops() {
  g_nested = 0;
}

void startWidgetTests() {
  useTheme(false);
  velmora::ui::motion::setScale(0);
  resetNestedLoops();
}

velmora::theme::Theme& useTheme(bool dark) {
  // Bundled fonts are loaded only on the first call.
  static bool fonts = false;
  if (!fonts) {
    velmora::theme::loadBundledFonts();
    fonts = true;
  }
  // Created once and parented to qApp; later calls reuse it and change only the mode and primary
  // color.
  static velmora::theme::Theme* theme = new velmora::theme::Theme(qApp);
  velmora::theme::ThemeSettings s = theme->settings();
  s.themeMode = dark ? velmora::theme::ThemeMode::dark : velmora::theme::ThemeMode::light;
  s.primaryColor = 0xFF6750A4;
  theme->setSettings(s);
  return *theme;
}

TestWindow makeWindow(QSize size, QWidget* root) {
  TestWindow w;
  w.window = std::make_unique<QWidget>();
  w.window->setAttribute(Qt::WA_DontShowOnScreen, false);
  auto* layout = new QVBoxLayout(w.window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  w.navigator = new velmora::ui::Navigator;
  layout->addWidget(w.navigator);
  // A null root is replaced with an empty QWidget, so the navigator always has one.
  w.root = root ? root : new QWidget;
  w.navigator->setRoot(w.root);
  w.window->resize(size);
  w.window->show();
  if (!QTest::qWaitForWindowExposed(w.window.get())) qWarning("window not exposed");
  settle();
  return w;
}

QString saveScreenshot(QWidget* widget, const QString& name) {
  const QString dir =
      qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  settle();
  // A picture that cannot be written fails the test: the screenshot is its evidence.
  if (!QDir().mkpath(dir) || !widget->grab().save(path))
    QTest::qFail(qPrintable(QStringLiteral("could not write ") + path), __FILE__, __LINE__);
  return path;
}

void settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents does not run deleteLater deletions, so each round sends them explicitly,
    // destroying scheduled objects before the next round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

bool activate(QWidget* widget) {
  QWidget* window = widget->window();
  // Retries every 50 ms for up to 30 s; returns false if the window never becomes active.
  QDeadlineTimer deadline(30000);
  while (!window->isActiveWindow() && !deadline.hasExpired()) {
    window->activateWindow();
    QTest::qWait(50);
  }
  return window->isActiveWindow();
}

QColor pixelAt(QWidget* widget, QPoint at) {
  const QImage img = widget->grab().toImage();
  // The grab is in device pixels, so logical points are scaled; at dpr 2, point (10,4) reads pixel
  // (20,8).
  const qreal dpr = img.devicePixelRatio();
  return img.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
}

}  // namespace testing

namespace testing {

void dragWithMouse(QWidget* widget, QPoint at, QPoint by, int steps, int stepMs, int restMs) {
  // Lets send skip further events if the widget is destroyed during the drag.
  QPointer<QWidget> target(widget);
  const QPointF start = widget->mapToGlobal(QPointF(at));
  // Synthetic timestamps start above one million and grow by each event's delay, without real
  // waiting.
  ulong time = 1'000'000 + ulong(QDateTime::currentMSecsSinceEpoch() % 1'000'000) * 1000;
  const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held,
                        int after) {
    if (!target) return;
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    event.setTimestamp(time += ulong(after));
    QApplication::sendEvent(target, &event);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, stepMs);
  // Moves are spread evenly; with steps 4 and by (40,0), they land at +10, +20, +30 and +40 along
  // x.
  for (int i = 1; i <= steps; ++i)
    send(QEvent::MouseMove, start + QPointF(by) * i / steps, Qt::NoButton, Qt::LeftButton, stepMs);
  send(QEvent::MouseButtonRelease, start + QPointF(by), Qt::LeftButton, Qt::NoButton, restMs);
}

}  // namespace testing
