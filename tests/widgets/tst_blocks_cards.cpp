#include "blocks_tests.h"

int runCardTests(int, char**) {
  return 0;
}
