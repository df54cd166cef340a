#pragma once

// The title bar of the frameless main window: 40 px, tinted with the scheme's secondary
// colour; a drag on its free area moves the window, a double click maximises or restores
// it; at the right end the pin (always on top), minimise, maximise and close buttons.

#include <QPoint>
#include <QWidget>

class QAbstractButton;

namespace velmora::ui {

// The title bar's maximise: the window fills the available area of its screen and later comes
// back to the geometry it had. The window system is not asked, since the window is set not
// maximizable at the system level; a window the system maximised anyway counts as well.
bool windowMaximized(const QWidget* window);
void setWindowMaximized(QWidget* window, bool maximized);
// The geometry a maximised window comes back to (its own geometry when not maximised).
QRect windowNormalGeometry(const QWidget* window);

class WindowHeader : public QWidget {
  Q_OBJECT
 public:
  explicit WindowHeader(QWidget* parent = nullptr);

  // What the bar believes: asked from the window at creation and after its own actions.
  bool isPinned() const { return pinned_; }
  bool isMaximized() const { return maximized_; }
  // The icon names shown on the pin and maximise buttons now.
  QString pinIcon() const;
  QString maximizeIcon() const;

  QAbstractButton* pinButton() const { return pin_; }
  QAbstractButton* minimizeButton() const { return minimize_; }
  QAbstractButton* maximizeButton() const { return maximize_; }
  QAbstractButton* closeButton() const { return close_; }

  // Always on top: ask, switch to the opposite, ask again.
  void togglePin();
  // Maximised: restore, else maximise; then ask again.
  void toggleMaximized();

 signals:
  // The close button: the application decides (back, hide or exit).
  void closeRequested();
  // The bar maximised or restored the window.
  void maximizedChanged(bool maximized);
  // The bar changed the window's flags (pin): the system's hints were written anew.
  void windowFlagsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void readState();
  void refreshIcons();

  QAbstractButton* pin_ = nullptr;
  QAbstractButton* minimize_ = nullptr;
  QAbstractButton* maximize_ = nullptr;
  QAbstractButton* close_ = nullptr;
  bool pinned_ = false;
  bool maximized_ = false;
  bool stateRead_ = false;
  // A press on the free area, until the pointer has moved far enough to start a move.
  bool pressed_ = false;
  bool manualMove_ = false;
  QPoint pressAt_;      // global position of the press
  QPoint windowStart_;  // window position at the press
};

}  // namespace velmora::ui
