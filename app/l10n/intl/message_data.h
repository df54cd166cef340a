#pragma once

#include <cstdint>

// The compiled message tables, as generate_messages.py emits them.
namespace l10n {

enum class MessageKind : std::uint8_t { Simple, Argument, Plural };

// One message of one language, UTF-8. Simple and one-argument messages keep
// their text in `other`; plural messages have the forms their language uses
// and nullptr for the rest.
struct MessageData {
  MessageKind kind;
  const char* one;
  const char* few;
  const char* many;
  const char* other;
};

struct GeneratedTable {
  const char* name;         // "en", "ja", "ru", "zh_CN"
  const MessageData* rows;  // kMessageKeyCount rows, in key order
};

extern const int kMessageKeyCount;
extern const char* const kMessageKeys[];
extern const GeneratedTable kGeneratedTables[];  // English first
extern const int kGeneratedTableCount;

}  // namespace l10n
