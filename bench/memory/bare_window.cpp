// The reference for the memory figures: an empty Qt window of the application's size, shown
// and left idle.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1000, 700);
  window.show();
  return app.exec();
}
