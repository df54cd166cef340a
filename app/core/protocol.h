#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/reply_records.h"
#include "enum/enum.h"

namespace velmora::core {

using ojson = nlohmann::ordered_json;

// One line received from the engine: a reply (matched by id) or, when the id is the empty
// text, a pushed event.
struct IncomingLine {
  ActionMethod method = ActionMethod::message;
  ojson data;
  std::optional<std::string> id;  // absent: neither a reply nor an event
  bool error = false;             // "code" -1
  // Bulk data already read into records (LineDecoder); `data` then holds a text reply's text
  // still, but not the proxy table.
  ReplyRecords records;
  // A pushed log, delay or request event read into its record (`data` then stays null).
  std::optional<CoreEventType> eventType;
  EventRecord event;
};

struct LineError {
  std::string reason;
};

// Strict reading of one line (already split off the stream): surrounding white space is
// trimmed; the rest must be a UTF-8 JSON object with a known "method", an "id" that is a text
// or null, and a "code" of 0, -1 or null.
std::variant<IncomingLine, LineError> decodeLine(QByteArrayView line);
// The line without the white space around it, as decodeLine parses it.
QByteArrayView trimLine(QByteArrayView line);
// decodeLine's checks of the line's parsed JSON (discarded when it did not parse).
std::variant<IncomingLine, LineError> readParsedLine(ojson j);

// A request line: compact JSON {"method","data","id"} and a final "\n". Non-ASCII characters
// are written as themselves; control characters are escaped, so no raw line break can occur.
QByteArray encodeRequest(ActionMethod method, const ojson& data, std::string_view id);

// "getProxies#1718000000000000qwhzkdma": the method, "#", microseconds since the epoch and
// eight random letters.
std::string makeRequestId(ActionMethod method);

}  // namespace velmora::core
