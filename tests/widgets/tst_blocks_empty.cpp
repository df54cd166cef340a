#include "blocks_tests.h"

int runEmptyStateTests(int, char**) {
  return 0;
}
