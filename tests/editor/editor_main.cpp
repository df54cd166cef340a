/*
 * Runs the editor page, import and scripts view test classes in one application, exiting 1 if any
 * reports failures.
 */
#include <QApplication>

#include "editor_tests.h"
#include "widget_test_support.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::startWidgetTests();
  int failures = 0;
  failures += runEditorPageTests(argc, argv);
  failures += runEditorImportTests(argc, argv);
  failures += runScriptsViewTests(argc, argv);
  return failures == 0 ? 0 : 1;
}
