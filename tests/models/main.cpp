#include <QCoreApplication>

#include "test_support.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int failures = 0;
  failures += runRecordsTests(argc, argv);
  failures += runConfigTests(argc, argv);
  failures += runEngineTests(argc, argv);
  failures += runStateTests(argc, argv);
  return failures == 0 ? 0 : 1;
}
