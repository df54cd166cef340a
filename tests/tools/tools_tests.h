#pragma once

// The tests of the tools area, one class per page family, run by one executable.

#include <QString>

int runPageTests(int argc, char** argv);
int runSettingsTests(int argc, char** argv);

namespace toolstest {
// The display of the test's own X server (":150"...), empty when it runs offscreen.
const QString& x11Display();
}  // namespace toolstest
