#pragma once

// Records: field tables (record_fields.h), JSON (record_json.h), text form and hash
// (record_text.h).

#include "models/record_fields.h"
#include "models/record_json.h"
#include "models/record_text.h"

// Copy with changes: `auto p2 = copyWith(p, [](Profile& p) { p.label = "x"; });`
template <class T, class F>
T copyWith(T v, F&& change) {
  std::forward<F>(change)(v);
  return v;
}
