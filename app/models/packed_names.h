#pragma once

// A list of names kept as one packed value in a JSON tree. A large profile's groups list
// about a million member names; as JSON texts each costs about 64 bytes, packed about its
// length plus one. The value is a binary one of its own subtype, which no JSON text can
// produce, so nothing reads it as data by mistake. Only the configuration on its way from
// the engine to "config.yaml" holds it (the YAML writer writes it as the list it stands for);
// every other reader gets the list back first (expandPackedNames).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::packed {

using Json = nlohmann::ordered_json;

inline constexpr Json::binary_t::subtype_type kNamesSubtype = 0x4E;

inline bool isPackedNames(const Json& v) {
  if (!v.is_binary()) return false;
  const Json::binary_t& b = v.get_binary();
  return b.has_subtype() && b.subtype() == kNamesSubtype && !b.empty();
}

// Whether `list` can be packed: a non-empty list of texts only.
inline bool packable(const Json::array_t& list) {
  if (list.empty()) return false;
  for (const Json& v : list)
    if (!v.is_string()) return false;
  return true;
}

// The bytes appendPackedName takes for a name of `n` bytes.
inline constexpr std::size_t packedNameSize(std::size_t n) {
  std::size_t size = n + 1;
  for (n >>= 7; n > 0; n >>= 7) ++size;
  return size;
}

// Appends one name to packed bytes: its length (7 bits a byte, low bits first) and its bytes.
inline void appendPackedName(std::vector<std::uint8_t>& bytes, std::string_view name) {
  std::size_t n = name.size();
  do {
    bytes.push_back(static_cast<std::uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
    n >>= 7;
  } while (n > 0);
  bytes.insert(bytes.end(), name.begin(), name.end());
}

// The packed value of bytes made by appendPackedName (at least one name), taken as they are.
inline Json packedValue(std::vector<std::uint8_t> bytes) {
  return Json::binary(std::move(bytes), kNamesSubtype);
}

// Each name as appendPackedName writes it. `list` must be packable.
inline Json packNames(const Json::array_t& list) {
  std::size_t size = 0;
  for (const Json& v : list) size += packedNameSize(v.get_ref<const std::string&>().size());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  for (const Json& v : list) appendPackedName(bytes, v.get_ref<const std::string&>());
  return packedValue(std::move(bytes));
}

// The names of `first` followed by those of `second` (both packed), as one packed list.
inline Json concatPacked(Json first, Json second) {
  Json::binary_t& out = first.get_binary();
  const Json::binary_t& tail = second.get_binary();
  out.reserve(out.size() + tail.size());
  out.insert(out.end(), tail.begin(), tail.end());
  return first;
}

// Calls `f(std::string_view)` for each name of a packed list, in order.
template <class F>
void forEachPackedName(const Json& packed, F&& f) {
  const Json::binary_t& b = packed.get_binary();
  const auto* data = reinterpret_cast<const char*>(b.data());
  std::size_t at = 0;
  while (at < b.size()) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<std::uint8_t>(data[at++]);
      n |= std::size_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) break;
    }
    f(std::string_view(data + at, n));
    at += n;
  }
}

// The list a packed value stands for.
inline Json unpackNames(const Json& packed) {
  Json list = Json::array();
  auto& items = list.get_ref<Json::array_t&>();
  forEachPackedName(packed, [&](std::string_view name) { items.emplace_back(std::string(name)); });
  return list;
}

// Replaces every packed list in the tree with the list it stands for. Walked with a list of
// its own, not by recursion: a tree can be nested as deeply as its text was.
inline void expandPackedNames(Json& tree) {
  std::vector<Json*> todo{&tree};
  while (!todo.empty()) {
    Json* v = todo.back();
    todo.pop_back();
    if (isPackedNames(*v)) {
      *v = unpackNames(*v);
    } else if (v->is_object()) {
      for (auto& entry : v->get_ref<Json::object_t&>()) todo.push_back(&entry.second);
    } else if (v->is_array()) {
      for (Json& item : v->get_ref<Json::array_t&>()) todo.push_back(&item);
    }
  }
}

// Every list of texts in the tree packed, wherever it lies (the form the checks of the
// writer and the readers compare with).
inline Json packTextLists(Json tree) {
  std::vector<Json*> todo{&tree};
  while (!todo.empty()) {
    Json* v = todo.back();
    todo.pop_back();
    if (v->is_array() && packable(v->get_ref<const Json::array_t&>()))
      *v = packNames(v->get_ref<const Json::array_t&>());
    else if (v->is_object() || v->is_array())
      for (Json& child : *v) todo.push_back(&child);
  }
  return tree;
}

// How many packed lists the tree holds.
inline int countPackedLists(const Json& tree) {
  if (isPackedNames(tree)) return 1;
  int n = 0;
  if (tree.is_object() || tree.is_array())
    for (const Json& child : tree) n += countPackedLists(child);
  return n;
}

}  // namespace velmora::packed
