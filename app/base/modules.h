#pragma once

// Parts of the program built as modules beside it and opened on first use (the override
// scripts' engine, the QR-code reader): large libraries that most runs never need are then
// neither loaded nor relocated at start-up.

#include <QString>
#include <QtGlobal>

// The function `symbol` of the module `name` (its file name without the suffix), looked for
// beside the program and then in the build's own folder (tests and benchmarks run from
// elsewhere). The module stays loaded. nullptr when neither place has it.
QFunctionPointer moduleFunction(const QString& name, const char* symbol);
