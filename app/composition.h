#pragma once

// The desktop application: the window, the engine link and everything between them.
int runDesktop(int argc, char** argv);
// The stored configuration applied to the engine with no user interface.
int runHeadlessProgram(int argc, char** argv);
