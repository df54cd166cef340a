#include "overwrite_tests.h"

void TestOverwrite::endToEnd() {
  QSKIP("next");
}
