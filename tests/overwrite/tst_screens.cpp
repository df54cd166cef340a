#include "overwrite_tests.h"

void TestOverwrite::overwriteType() {
  QSKIP("next");
}
void TestOverwrite::overwriteRules() {
  QSKIP("next");
}
void TestOverwrite::overwriteDeleteAndBack_data() {
  QTest::addColumn<bool>("confirm");
  QTest::newRow("x") << true;
}
void TestOverwrite::overwriteDeleteAndBack() {
  QSKIP("next");
}
void TestOverwrite::overwriteScripts() {
  QSKIP("next");
}
void TestOverwrite::globalSwitches() {
  QSKIP("next");
}
void TestOverwrite::addedRules() {
  QSKIP("next");
}
void TestOverwrite::addedRulesReset() {
  QSKIP("next");
}
void TestOverwrite::pageLinks() {
  QSKIP("next");
}
void TestOverwrite::screenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
}
void TestOverwrite::screenshots() {
  QSKIP("next");
}
