/*
 * Runs the five building-block test classes inside one QApplication after the shared widget-test
 * setup, adds up their failure counts, and exits with 1 if any test failed.
 */
#include <QApplication>

#include "blocks_tests.h"
#include "widget_test_support.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::startWidgetTests();
  int failures = 0;
  failures += runRowTests(argc, argv);
  failures += runCardTests(argc, argv);
  failures += runEmptyStateTests(argc, argv);
  failures += runEditorTests(argc, argv);
  failures += runGalleryTests(argc, argv);
  return failures == 0 ? 0 : 1;
}
