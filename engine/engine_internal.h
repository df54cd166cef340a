#pragma once

// Helpers shared by the link side and the method handlers of the engine.

#include "engine.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tessaric {

inline int levelRank(const std::string& level) {
  if (level == "debug") return 0;
  if (level == "info") return 1;
  if (level == "warning") return 2;
  if (level == "error") return 3;
  return 4;  // silent
}

inline void warn(const QString& text) {
  const QByteArray bytes = (QStringLiteral("Tessaric: ") + text + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

inline std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Parameter records travel as JSON texts; anything else is a caller fault.
inline std::optional<json> paramObject(const json& data) {
  if (!data.is_string()) return std::nullopt;
  try {
    json obj = json::parse(data.get<std::string>());
    if (obj.is_object()) return obj;
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

inline Reply ok(json data) {
  return Reply{std::move(data), 0};
}

inline std::uint32_t fnv1a(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

inline constexpr const char* kNotInitialised = "the engine is not initialised: initClash first";

}  // namespace tessaric
