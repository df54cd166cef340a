#include "blocks_tests.h"

int runEditorTests(int, char**) {
  return 0;
}
