#pragma once

// Table-driven enumerations: one X-macro per enumeration gives each value its
// name (for the text form "Mode.rule") and its wire text (stored and exchanged).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

template <class E>
struct EnumInfo;  // specialised by VM_ENUM for every enumeration

template <class E>
struct EnumEntry {
  E value;
  std::string_view name;
  std::string_view wire;
};

template <class E>
concept TableEnum = requires {
  EnumInfo<E>::kName;
  EnumInfo<E>::kEntries;
};

namespace enum_detail {
// `delete` and similar keywords are spelled with a trailing underscore in code.
constexpr std::string_view plainName(std::string_view id) {
  return (!id.empty() && id.back() == '_') ? id.substr(0, id.size() - 1) : id;
}
}  // namespace enum_detail

#define VM_ENUM_ID_(id) id,
#define VM_ENUM_ID_W_(id, wire) id,
#define VM_ENUM_ROW_(id) EnumEntry<Ty>{Ty::id, enum_detail::plainName(#id), enum_detail::plainName(#id)},
#define VM_ENUM_ROW_W_(id, wire) EnumEntry<Ty>{Ty::id, enum_detail::plainName(#id), wire},

// LIST(X, W): X(value) when the wire text is the name, W(value, "wire") otherwise.
#define VM_ENUM(E, LIST)                                                             \
  enum class E { LIST(VM_ENUM_ID_, VM_ENUM_ID_W_) };                                 \
  template <>                                                                        \
  struct EnumInfo<E> {                                                               \
    using Ty = E;                                                                    \
    static constexpr std::string_view kName = #E;                                    \
    static constexpr EnumEntry<E> kEntries[] = {LIST(VM_ENUM_ROW_, VM_ENUM_ROW_W_)}; \
  };

template <TableEnum E>
constexpr std::size_t enumCount() {
  return std::size(EnumInfo<E>::kEntries);
}

template <TableEnum E>
constexpr std::array<E, enumCount<E>()> enumValues() {
  std::array<E, enumCount<E>()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = EnumInfo<E>::kEntries[i].value;
  return out;
}

template <TableEnum E>
constexpr std::size_t enumIndex(E e) {
  return static_cast<std::size_t>(e);
}

template <TableEnum E>
constexpr std::string_view wireText(E e) {
  const auto i = enumIndex(e);
  return i < enumCount<E>() ? EnumInfo<E>::kEntries[i].wire : std::string_view{};
}

template <TableEnum E>
constexpr std::string_view enumName(E e) {
  const auto i = enumIndex(e);
  return i < enumCount<E>() ? EnumInfo<E>::kEntries[i].name : std::string_view{"?"};
}

// "Mode.rule"
template <TableEnum E>
std::string textForm(E e) {
  std::string s(EnumInfo<E>::kName);
  s += '.';
  s += enumName(e);
  return s;
}

template <TableEnum E>
constexpr std::optional<E> fromWire(std::string_view text) {
  for (const auto& entry : EnumInfo<E>::kEntries)
    if (entry.wire == text) return entry.value;
  return std::nullopt;
}

template <TableEnum E>
constexpr std::optional<E> fromName(std::string_view text) {
  for (const auto& entry : EnumInfo<E>::kEntries)
    if (entry.name == text) return entry.value;
  return std::nullopt;
}

// "rule, global, direct" for error messages.
template <TableEnum E>
std::string acceptedWireTexts() {
  std::string s;
  for (const auto& entry : EnumInfo<E>::kEntries) {
    if (!s.empty()) s += ", ";
    s += '\'';
    s += entry.wire;
    s += '\'';
  }
  return s;
}
