#pragma once

#include "core/protocol.h"

#include <QByteArrayView>

#include <memory>
#include <variant>

namespace velmora::core {

// Reads engine lines on the reader thread: the replies that carry bulk data (the proxy table,
// connections, providers, traffic, delays) and the pushed events are read straight into records
// in one pass; any other data becomes JSON as before. A line this reader does not take as it
// is, is read by decodeLine instead, so odd lines keep exactly the handling they had.
class LineDecoder {
 public:
  LineDecoder();
  ~LineDecoder();
  LineDecoder(const LineDecoder&) = delete;
  LineDecoder& operator=(const LineDecoder&) = delete;

  std::variant<IncomingLine, LineError> decode(QByteArrayView line);

 private:
  struct Parsers;
  std::unique_ptr<Parsers> m_parsers;
};

}  // namespace velmora::core
