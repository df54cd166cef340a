#pragma once

// The application's one main window: frameless, with the title bar above the content and
// grips along its edges to resize it. The system's close control does not close it: it
// raises closeRequested, like the title bar's close button, and the application decides.

#include <QWidget>

#include <array>

namespace velmora {

namespace ui {
class WindowHeader;
}

inline constexpr QSize kMinimumWindowSize{380, 400};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  ui::WindowHeader* header() const { return header_; }

  // Shows `content` below the title bar (the window takes it over); the previous content
  // is deleted.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

 signals:
  void closeRequested();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeGrips();

  ui::WindowHeader* header_ = nullptr;
  QWidget* content_ = nullptr;
  std::array<QWidget*, 8> grips_{};
};

}  // namespace velmora
