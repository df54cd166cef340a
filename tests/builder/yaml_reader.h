#pragma once

// Reads YAML back into JSON with yaml-cpp, so that tests can check that what we
// write is read as the same tree: quoted and block scalars are texts, plain ones
// are null, booleans or numbers.

#include <yaml-cpp/yaml.h>

#include <nlohmann/json.hpp>
#include <string>

namespace yamltest {

inline nlohmann::ordered_json toJson(const YAML::Node& n) {
  using J = nlohmann::ordered_json;
  switch (n.Type()) {
    case YAML::NodeType::Null:
      return nullptr;
    case YAML::NodeType::Sequence: {
      J a = J::array();
      for (const auto& e : n) a.push_back(toJson(e));
      return a;
    }
    case YAML::NodeType::Map: {
      J o = J::object();
      for (const auto& kv : n) o[kv.first.as<std::string>()] = toJson(kv.second);
      return o;
    }
    case YAML::NodeType::Scalar: {
      const std::string& s = n.Scalar();
      if (n.Tag() != "?") return s;  // quoted or block: a text
      if (s == "null" || s == "~") return nullptr;
      if (s == "true") return true;
      if (s == "false") return false;
      try {
        std::size_t used = 0;
        long long i = std::stoll(s, &used);
        if (used == s.size()) return i;
      } catch (...) {
      }
      try {
        std::size_t used = 0;
        unsigned long long u = std::stoull(s, &used);
        if (used == s.size() && s[0] != '-') return u;
      } catch (...) {
      }
      try {
        std::size_t used = 0;
        double d = std::stod(s, &used);
        if (used == s.size()) return d;
      } catch (...) {
      }
      return s;  // a plain text: never written by our emitter
    }
    default:
      return nullptr;
  }
}

inline nlohmann::ordered_json read(const std::string& text) {
  return toJson(YAML::Load(text));
}

}  // namespace yamltest
