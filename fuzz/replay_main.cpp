// Runs every fuzz target once over each stored input of its corpus (fuzz/corpus/<target>/):
// the quick regression check of the test command. Built with the normal compiler; the
// libFuzzer builds (`make fuzz`) have their own driver.

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define VELMORA_FUZZ_TARGET(name) extern "C" int fuzz_##name(const std::uint8_t*, std::size_t);
#include "fuzz_targets.inc"
#undef VELMORA_FUZZ_TARGET

namespace {

// The input being run, named when a broken property (or a crash) ends the run.
char g_current[4096];

extern "C" void nameInput(int) {
  const char prefix[] = "input: ";
  (void)!write(2, prefix, sizeof prefix - 1);
  (void)!write(2, g_current, std::strlen(g_current));
  (void)!write(2, "\n", 1);
  _exit(1);
}

struct Target {
  const char* name;
  int (*run)(const std::uint8_t*, std::size_t);
};

const Target kTargets[] = {
#define VELMORA_FUZZ_TARGET(name) {#name, fuzz_##name},
#include "fuzz_targets.inc"
#undef VELMORA_FUZZ_TARGET
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  for (const int sig : {SIGILL, SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) std::signal(sig, nameInput);
  int failures = 0;
  for (const Target& t : kTargets) {
    const fs::path dir = fs::path(argv[1]) / t.name;
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
      for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    if (files.empty()) {
      std::fprintf(stderr, "%s: no stored inputs in %s\n", t.name, dir.c_str());
      ++failures;
      continue;
    }
    for (const fs::path& f : files) {
      std::snprintf(g_current, sizeof g_current, "%s", f.c_str());
      std::ifstream in(f, std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      t.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());  // a broken property aborts
    }
    std::printf("%s: %zu inputs\n", t.name, files.size());
  }
  return failures == 0 ? 0 : 1;
}
