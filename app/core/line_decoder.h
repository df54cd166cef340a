#pragma once

#include "core/protocol.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <variant>

namespace velmora::core {

// Reads engine lines on the reader thread: the replies that carry bulk data (the proxy table,
// connections, providers, traffic, delays) and the pushed events are read straight into records
// in one pass; a profile's configuration is read into its tree with its groups' member lists
// packed; any other data becomes JSON as before. A line this reader does not take as it
// is, is read by decodeLine instead, so odd lines keep exactly the handling they had.
class LineDecoder {
 public:
  LineDecoder();
  ~LineDecoder();
  LineDecoder(const LineDecoder&) = delete;
  LineDecoder& operator=(const LineDecoder&) = delete;

  // `line` may be followed by `readAhead` bytes that may be read (not written; see
  // LineSplitter::kReadAhead): with enough of them the line is parsed where it lies, else a
  // copy with that room is parsed. `textRead` is called (at most once) when the parser holds
  // the proxy table's document and the line's text is not read again, so that its buffer can
  // go before the records are made. The view is not used after that call.
  std::variant<IncomingLine, LineError> decode(QByteArrayView line, qsizetype readAhead = 0,
                                               const std::function<void()>& textRead = {});

  // The parsers and the copies of the text they read keep the size of the longest line so far,
  // so that a stream of lines reuses them.
  struct Capacity {
    std::size_t text = 0;     // bytes of text copies
    std::size_t parsers = 0;  // document bytes the parsers are sized for
  };
  Capacity capacity() const;
  // Gives back every parser and text copy sized for more than `keep` bytes.
  void release(std::size_t keep);

 private:
  struct Parsers;
  std::unique_ptr<Parsers> m_parsers;
};

}  // namespace velmora::core
