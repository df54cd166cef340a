#pragma once

// Shared by the fuzz targets: a broken property is a finding, reported and ended at once (a
// trap, which no library's abort() hook can swallow) so that libFuzzer or the corpus replay
// names the input.

#include <cstdio>

#define FUZZ_CHECK(cond, what)                                                        \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, what); \
      __builtin_trap();                                                               \
    }                                                                                 \
  } while (false)
