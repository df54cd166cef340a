#pragma once

// How a view follows the store: after any of `deps` changed, `refresh` runs once
// on the next event-loop turn (several changes in one turn give one refresh).
// The watch ends with `view`.

#include <functional>

#include "providers/store.h"

class QObject;

void watch(QObject* view, const Store& store, Slices deps, std::function<void()> refresh);
