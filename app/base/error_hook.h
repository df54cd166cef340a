#pragma once

// The toolkit reports its errors (building, laying out or drawing views, painting on a bad
// device, broken layouts) as warning, critical and fatal messages. The error hook sees each of
// them, with the stack where it was raised; every message still goes on to the handler that was
// installed before.

#include <QString>
#include <functional>

using ErrorHook = std::function<void(const QString& error, const QString& stack)>;

// Installs (or replaces) the hook for the whole process. The hook runs on the thread that
// raised the message; messages it raises itself do not reach it again.
void installErrorHook(ErrorHook hook);
