#include "manager/window.h"

#include "base/print.h"
#include "common/render.h"
#include "manager/main_window.h"
#include "manager/window_placement.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace velmora {

Window::Window(MainWindow* window, Render& render, QObject* parent)
    : QObject(parent), window_(window), render_(render) {
  // Paused, the window keeps its last picture and draws nothing new.
  connect(&render_, &Render::pausedChanged, this, [this](bool paused) {
    if (window_) window_->setUpdatesEnabled(!paused);
  });
}

void Window::init(const WindowProps& stored) {
  if (!window_) return;
  // The stored file is outside data: a size or place no window can take (a width of 1e12)
  // is made sane first, as the window's geometry is saved back from what it becomes.
  const WindowProps props = saneWindowProps(stored);
  const WindowSize size = props.size();
  window_->setMinimumSize(kMinimumWindowSize);
  window_->resize(int(std::lround(size.width)), int(std::lround(size.height)));
  std::vector<DisplayArea> displays;
  for (const QScreen* screen : QGuiApplication::screens())
    displays.push_back({QPointF(screen->availableGeometry().topLeft()), QSizeF(screen->geometry().size())});
  const WindowPlacement placement = placeWindow(props, displays);
  if (placement.kind == WindowPlacement::Kind::centre) {
    // The display under the pointer, else the primary one; centred at the final size.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) window_->move(centredTopLeft(window_->size(), screen->availableGeometry()).toPoint());
  } else if (placement.kind == WindowPlacement::Kind::moveTo) {
    window_->move(placement.topLeft.toPoint());
  }
  // A placement stored on a larger or another screen keeps the window (and its title-bar
  // buttons) inside the screen that holds most of it, else the primary one.
  const QRect frame = window_->geometry();
  const QScreen* home = nullptr;
  qint64 shown = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->availableGeometry().intersected(frame);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > shown) {
      shown = area;
      home = screen;
    }
  }
  if (!home) home = QGuiApplication::primaryScreen();
  if (home) window_->setGeometry(fitIntoArea(frame, home->availableGeometry(), kMinimumWindowSize));
}

void Window::show() {
  render_.resume();
  if (!window_) return;
  if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void Window::hide() {
  render_.pause();
  if (window_) window_->hide();
}

void Window::close() {
  QCoreApplication::exit(0);
}

bool Window::isVisible() const {
  const bool visible = window_ && window_->isVisible();
  commonPrint().log(QStringLiteral("window visible check: ") +
                    (visible ? QStringLiteral("true") : QStringLiteral("false")));
  return visible;
}

}  // namespace velmora
