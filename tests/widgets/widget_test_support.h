#pragma once

// Shared fixture of the widget tests: the theme with bundled fonts, a window with a navigator,
// screenshots under <build>/screenshots/, and a detector of nested event loops.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "widgets/navigator.h"

namespace velmora::theme {
class Theme;
}

namespace testing {

// Fonts loaded and a theme in the given brightness (one per process).
velmora::theme::Theme& useTheme(bool dark);

// A shown top-level window of `size` holding a navigator whose root page is `root`.
struct TestWindow {
  std::unique_ptr<QWidget> window;
  velmora::ui::Navigator* navigator = nullptr;
  QWidget* root = nullptr;
};
TestWindow makeWindow(QSize size, QWidget* root = nullptr);

// Writes the picture of widget to <build>/screenshots/<name>.png; returns the path.
QString saveScreenshot(QWidget* widget, const QString& name);

// Event loops started (QEventLoop::exec, and so QDialog::exec, QMenu::exec...) since the last
// reset. Counting is always on in the widget tests.
int nestedLoops();
void resetNestedLoops();

// The start of every widget test: the light theme, animations jumping to their end, and the
// nested-loop count at zero.
void startWidgetTests();

// Runs pending events (zero-time timers, deferred deletes) a few times without a nested loop.
void settle(int rounds = 3);

// Makes the widget's window the active one, asking again while it is not (a request that
// arrives while Qt is still ending another window can be dropped); false after 30 s.
bool activate(QWidget* widget);

// The colour at a point of the widget's picture.
QColor pixelAt(QWidget* widget, QPoint at);

// A press at `at` (widget coordinates), moves in `steps` equal steps by `by` in all, `stepMs`
// apart, and the release `restMs` after the last move, as a mouse held down does it: the
// pointer's places are fixed on the screen, so a widget that moves meanwhile (scrolled content)
// gets them in its new coordinates. By default the pointer rests before the release (a drag
// that ends without a fling); a short rest lets go while moving.
void dragWithMouse(QWidget* widget, QPoint at, QPoint by, int steps = 10, int stepMs = 20, int restMs = 100);

}  // namespace testing
