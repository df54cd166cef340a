// The program entry: `Velmora` starts the desktop application; `Velmora --headless`
// applies the stored configuration to the engine with no user interface.

#include <QByteArray>
#include <csignal>

#include "base/memory.h"
#include "composition.h"

int main(int argc, char** argv) {
  returnLargeBlocksWhenFreed();
  // A write past the file-size limit (ulimit -f) fails with EFBIG like any failed write, and the
  // old file stays, instead of the signal ending the program.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // The headless run needs no display, so its choice comes before any application object.
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--headless") return runHeadlessProgram(argc, argv);
  }
  return runDesktop(argc, argv);
}
