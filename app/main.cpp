#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velmora");
  QLabel window("Velmora");
  window.setAlignment(Qt::AlignCenter);
  window.resize(900, 600);
  window.show();
  return QApplication::exec();
}
