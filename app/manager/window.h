#pragma once

// The window operations the rest of the application uses: set-up from the saved geometry,
// show, hide, close and the visibility query. Hiding pauses drawing 5 s later; showing
// resumes it at once.

#include "models/config.h"

#include <QObject>
#include <QPointer>

namespace velmora {

class MainWindow;
class Render;

class Window : public QObject {
  Q_OBJECT
 public:
  Window(MainWindow* window, Render& render, QObject* parent = nullptr);

  MainWindow* mainWindow() const { return window_; }

  // Size (the saved one, else 680 x 580), minimum size and position; the window stays
  // hidden.
  void init(const WindowProps& props);
  // Resumes drawing, restores a minimised window, shows, raises and focuses it.
  void show();
  // Requests the drawing pause and hides the window (and its taskbar entry).
  void hide();
  // Ends the process with exit code 0.
  void close();
  // Logs "window visible check: true" or "... false".
  bool isVisible() const;

 private:
  QPointer<MainWindow> window_;
  Render& render_;
};

}  // namespace velmora
