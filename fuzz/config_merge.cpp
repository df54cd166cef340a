// A subscription's content on its way to the engine: the YAML text is read (as the engine
// reads it into the configuration map), the user's options are laid over it, and the result is
// written as YAML again. The merge either refuses the profile with a BuildError or gives a map;
// the text written from that map reads back with the same keys in the same order.

#include "builder/config_merge.h"
#include "builder/yaml.h"
#include "fuzz/check.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using velmora::builder::Json;

// Plain scalars typed as the engine's reader types them (the YAML core schema).
Json scalarOf(const YAML::Node& node) {
  if (node.Tag() == "!") return node.Scalar();  // quoted: always a text
  const std::string& s = node.Scalar();
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  try {
    std::size_t used = 0;
    const long long n = std::stoll(s, &used, 10);
    if (used == s.size()) return n;
  } catch (...) {
  }
  return s;
}

Json toJson(const YAML::Node& node, int depth) {
  if (depth > 64) throw YAML::Exception(YAML::Mark(), "too deep");
  switch (node.Type()) {
    case YAML::NodeType::Map: {
      Json out = Json::object();
      for (const auto& kv : node) {
        if (!kv.first.IsScalar()) continue;
        out[kv.first.Scalar()] = toJson(kv.second, depth + 1);
      }
      return out;
    }
    case YAML::NodeType::Sequence: {
      Json out = Json::array();
      for (const auto& item : node) out.push_back(toJson(item, depth + 1));
      return out;
    }
    case YAML::NodeType::Scalar:
      return scalarOf(node);
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  velmora::builder::MergeInput input;
  input.overrideDns = in.ConsumeBool();
  input.appendSystemDns = in.ConsumeBool();
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i)
    input.addedRules.push_back(in.ConsumeRandomLengthString(30));
  input.packageUa = "Velmora/v1.0.0 clash-verge Platform/linux";
  input.profilesDir = "/nonexistent/velmora-fuzz/profiles";
  input.profileId = "1700000000000";
  if (in.ConsumeBool()) {
    input.overlay["mixed-port"] = in.ConsumeIntegralInRange(1, 65535);
    input.overlay["tun"] = Json{{"enable", in.ConsumeBool()}};
    input.overlay["dns"] = Json{{"enable", true}, {"nameserver", Json::array({"127.0.0.1:53"})}};
  }
  const std::string text = in.ConsumeRemainingBytesAsString();
  // The YAML reader recurses per level of nesting: texts nested deeper than any profile are
  // left out, so that its stack, not the merge, is what runs out.
  int open = 0, indent = 0, line = 0;
  for (char c : text) {
    if (c == '[' || c == '{') ++open;
    if (c == '\n') {
      line = 0;
    } else if (c == ' ' && line >= 0) {
      indent = std::max(indent, ++line);
    } else {
      line = -1;
    }
  }
  if (open > 100 || indent > 100) return 0;
  // The engine hands the profile over as JSON, whose texts are UTF-8: a text that is not UTF-8
  // never reaches the merge.
  try {
    (void)Json(text).dump();
  } catch (const nlohmann::json::exception&) {
    return 0;
  }

  // YAML allows no raw control characters besides tab and line breaks: the engine's reader
  // refuses them (this stand-in reader would turn a raw NUL into a stray byte instead).
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) return 0;
  }

  Json raw;
  try {
    const YAML::Node node = YAML::Load(text);
    raw = toJson(node, 0);
  } catch (const YAML::Exception&) {
    return 0;  // the engine refuses such a profile before any merge
  }
  if (!raw.is_object()) return 0;  // the engine's reader gives a map or refuses
  // Escapes can still name what is no character ("\uD800"): the engine refuses those, and
  // what it hands over is JSON, whose texts are UTF-8.
  try {
    (void)raw.dump();
  } catch (const nlohmann::json::exception&) {
    return 0;
  }

  Json merged;
  try {
    merged = velmora::builder::mergeRealConfig(raw, input);
  } catch (const velmora::builder::BuildError& e) {
    FUZZ_CHECK(e.what()[0] != '\0', "a refused profile says why");
    return 0;
  }
  FUZZ_CHECK(merged.is_object(), "the merge gives a map");
  const std::string written = velmora::Yaml::encode(merged);
  YAML::Node back;
  try {
    back = YAML::Load(written);
  } catch (const YAML::Exception&) {
    FUZZ_CHECK(false, "the written configuration reads back");
  }
  FUZZ_CHECK(back.IsMap() || merged.empty(), "the written configuration is a map");
  std::vector<std::string> keys;
  for (const auto& item : merged.items()) keys.push_back(item.key());
  std::size_t i = 0;
  for (const auto& kv : back) {
    FUZZ_CHECK(i < keys.size(), "no key is added");
    FUZZ_CHECK(kv.first.Scalar() == keys[i], "keys keep their order");
    ++i;
  }
  FUZZ_CHECK(i == keys.size(), "no key is lost");
  return 0;
}
