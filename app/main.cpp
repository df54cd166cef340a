// The program entry: `Velmora` starts the desktop application; `Velmora --headless`
// applies the stored configuration to the engine with no user interface.

#include <QByteArray>

#include "base/memory.h"
#include "composition.h"

int main(int argc, char** argv) {
  returnLargeBlocksWhenFreed();
  // The headless run needs no display, so its choice comes before any application object.
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--headless") return runHeadlessProgram(argc, argv);
  }
  return runDesktop(argc, argv);
}
