#pragma once

// Runs the program in this process as `Velmora` runs: its own composition root, a data folder
// in a temporary home, the bundled stand-in engine and the sample profile. Once the window
// shows the engine's groups, `test` runs (QTest::qExec) inside the running program; then the
// program's own exit sequence ends the run. Returns the test's failures, or 1 when the program
// never became ready or did not end cleanly.

#include <QObject>

namespace walks {

int runInProgram(int argc, char** argv, QObject* test);

}  // namespace walks
