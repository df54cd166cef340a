#include "core/line_decoder.h"

#include "core/line_splitter.h"
#include "models/record_simd.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::core {
namespace {

namespace dom = simdjson::dom;
using rec::simd::Reject;

// The link hands over lines as views into its splitter's buffer: parsed there, not copied.
static_assert(std::size_t(LineSplitter::kReadAhead) >= simdjson::SIMDJSON_PADDING);
using rec::simd::take;

// The keys seen so far, as an open-addressed table of their hashes and places: a key costs one
// hash and usually one probe, with no allocation per key (a node-based set spent most of a
// large table's reading on its nodes).
class SeenKeys {
 public:
  explicit SeenKeys(std::size_t expected) { resize(expected); }

  // False when `key` was seen before.
  bool add(std::string_view key) {
    if (2 * (keys_.size() + 1) > slots_.size()) resize(slots_.size());
    const std::size_t hash = std::hash<std::string_view>{}(key);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.place == 0) {
        keys_.push_back(key);
        slot = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(keys_.size())};
        return true;
      }
      if (slot.hash == static_cast<std::uint32_t>(hash) && keys_[slot.place - 1] == key) return false;
    }
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t place = 0;  // 1 + index into keys_; 0 = empty
  };

  void resize(std::size_t expected) {
    std::size_t size = 64;
    while (size < 2 * (expected + 1)) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    std::vector<std::string_view> keys;
    keys.reserve(size / 2);
    keys.swap(keys_);
    for (std::string_view k : keys) add(k);
  }

  std::vector<Slot> slots_;
  std::vector<std::string_view> keys_;  // views into the parser's buffer, alive for this line
  std::size_t mask_ = 0;
};

// `expected`: the size of the previous table, which the next one usually has; reserving it
// spares moving every entry as the table grows.
std::shared_ptr<const ProxiesTable> readProxiesTable(dom::object o, std::size_t expected) {
  auto table = std::make_shared<ProxiesTable>();
  SeenKeys keys(expected);
  table->entries.reserve(expected);
  for (const dom::key_value_pair field : o) {
    // A repeated key keeps its first place with its last value: left to the JSON reader.
    if (!keys.add(field.key)) throw Reject{};
    auto& entry = table->entries.emplace_back(std::string(field.key), ProxyTableEntry{});
    rec::simd::readRecordInto(field.value, entry.second);
  }
  return table;
}

template <class T>
std::vector<T> readList(dom::element v) {
  std::vector<T> out;
  rec::simd::readInto(v, out);
  return out;
}

std::vector<TrackerInfo> readConnections(dom::element v) {
  std::vector<TrackerInfo> out;
  bool seen = false;
  for (const dom::key_value_pair field : take(v.get_object())) {
    if (field.key != "connections") continue;
    if (seen) throw Reject{};
    seen = true;
    if (field.value.is_null()) continue;
    rec::simd::readInto(field.value, out);
  }
  return out;
}

template <class T>
T readOne(dom::element v) {
  T out{};
  rec::simd::readRecordInto(v, out);
  return out;
}

}  // namespace

// Parsers reused from line to line (they keep their buffers); a second one reads the JSON
// texts that some replies carry as their data while the line's own document is still in use.
struct LineDecoder::Parsers {
  dom::parser line;
  dom::parser inner;
  rec::simd::PaddedText lineText;
  rec::simd::PaddedText innerText;
  std::size_t lastTableSize = 0;  // entries of the last proxy table read

  // A JSON text carried as a reply's data, read into its records; monostate when it is not
  // one this reader takes (the caller then reads the text as before, errors included).
  ReplyRecords readText(ActionMethod method, std::string_view text) {
    if (text.empty()) return {};
    try {
      const dom::element root = rec::simd::parse(inner, innerText.copy(text));
      switch (method) {
        case ActionMethod::getConnections:
          return readConnections(root);
        case ActionMethod::getExternalProviders:
          return readList<ExternalProvider>(root);
        case ActionMethod::getExternalProvider:
          return std::make_shared<ExternalProvider>(readOne<ExternalProvider>(root));
        case ActionMethod::getTraffic:
        case ActionMethod::getTotalTraffic:
          return readOne<Traffic>(root);
        case ActionMethod::asyncTestDelay:
          return readOne<Delay>(root);
        default:
          return {};
      }
    } catch (const Reject&) {
      return {};
    }
  }

  // {"type": ..., "data": ...}: log, delay and request events are read into records; the
  // others keep their JSON.
  void readEvent(dom::object o, IncomingLine& out) {
    std::optional<CoreEventType> type;
    bool haveData = false;
    for (const dom::key_value_pair field : o) {
      if (field.key == "type") {
        if (type) throw Reject{};
        type = fromWire<CoreEventType>(take(field.value.get_string()));
        if (!type) throw Reject{};
      } else if (field.key == "data") {
        if (!type || haveData) throw Reject{};
        haveData = true;
        const dom::element data = field.value;
        switch (*type) {
          case CoreEventType::log:
            out.event = readOne<Log>(data);
            break;
          case CoreEventType::delay:
            out.event = readOne<Delay>(data);
            break;
          case CoreEventType::request:
            out.event = std::make_shared<const TrackerInfo>(readOne<TrackerInfo>(data));
            break;
          case CoreEventType::loaded:
          case CoreEventType::crash:
            out.data = ojson{{"type", std::string(wireText(*type))}, {"data", rec::simd::toJson(data)}};
            break;
        }
      }
    }
    if (!type || !haveData) throw Reject{};
    if (!std::holds_alternative<std::monostate>(out.event)) out.eventType = *type;
  }

  void readData(dom::element v, IncomingLine& out) {
    switch (out.method) {
      case ActionMethod::getProxies:
        if (v.is_object()) {
          auto table = readProxiesTable(take(v.get_object()), lastTableSize);
          lastTableSize = table->entries.size();
          out.records = std::move(table);
        } else
          out.data = rec::simd::toJson(v);
        return;
      case ActionMethod::getConnections:
      case ActionMethod::getExternalProviders:
      case ActionMethod::getExternalProvider:
      case ActionMethod::getTraffic:
      case ActionMethod::getTotalTraffic:
      case ActionMethod::asyncTestDelay:
        if (v.is_string()) {
          const std::string_view text = take(v.get_string());
          out.records = readText(out.method, text);
          out.data = std::string(text);
        } else {
          out.data = rec::simd::toJson(v);
        }
        return;
      case ActionMethod::message:
        if (v.is_object())
          readEvent(take(v.get_object()), out);
        else
          out.data = rec::simd::toJson(v);
        return;
      default:
        out.data = rec::simd::toJson(v);
        return;
    }
  }

  IncomingLine read(QByteArrayView bytes, qsizetype readAhead, const QByteArray* whole) {
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    const dom::element root = rec::simd::parse(
        line, std::size_t(readAhead) >= simdjson::SIMDJSON_PADDING ? text : lineText.copy(text));
    IncomingLine out;
    bool haveMethod = false, haveId = false, haveCode = false;
    std::optional<dom::element> data;
    for (const dom::key_value_pair field : take(root.get_object())) {
      const dom::element value = field.value;
      if (field.key == "method") {
        if (haveMethod) throw Reject{};
        haveMethod = true;
        const auto method = fromWire<ActionMethod>(take(value.get_string()));
        if (!method) throw Reject{};
        out.method = *method;
      } else if (field.key == "id") {
        if (haveId) throw Reject{};
        haveId = true;
        if (!value.is_null()) out.id = std::string(take(value.get_string()));
      } else if (field.key == "code") {
        if (haveCode) throw Reject{};
        haveCode = true;
        if (!value.is_null()) {
          const double code = take(value.get_double());
          if (code == -1)
            out.error = true;
          else if (code != 0)
            throw Reject{};
        }
      } else if (field.key == "data") {
        if (data) throw Reject{};
        data = value;  // read in its method's form once the method is known
      }
    }
    if (!haveMethod) throw Reject{};
    if (data) readData(*data, out);
    if (std::holds_alternative<std::shared_ptr<const ProxiesTable>>(out.records))
      out.line = whole ? *whole : bytes.toByteArray();
    return out;
  }
};

LineDecoder::LineDecoder() : m_parsers(std::make_unique<Parsers>()) {}

LineDecoder::~LineDecoder() = default;

std::variant<IncomingLine, LineError> LineDecoder::decode(QByteArrayView line) {
  return decode(line, 0, nullptr);
}

std::variant<IncomingLine, LineError> LineDecoder::decode(QByteArrayView line, qsizetype readAhead) {
  return decode(line, readAhead, nullptr);
}

std::variant<IncomingLine, LineError> LineDecoder::decode(const QByteArray& line) {
  return decode(line, 0, &line);
}

std::variant<IncomingLine, LineError> LineDecoder::decode(QByteArrayView line, qsizetype readAhead,
                                                          const QByteArray* whole) {
  std::optional<IncomingLine> fast;
  try {
    fast = m_parsers->read(line, readAhead, whole);
  } catch (const Reject&) {
  } catch (const ReadError&) {
  }
  if (fast) return std::move(*fast);
  return decodeLine(line);
}

LineDecoder::Capacity LineDecoder::capacity() const {
  const Parsers& p = *m_parsers;
  return {p.lineText.capacity() + p.innerText.capacity(), p.line.capacity() + p.inner.capacity()};
}

void LineDecoder::release(std::size_t keep) {
  Parsers& p = *m_parsers;
  if (p.line.capacity() > keep) p.line = dom::parser{};
  if (p.inner.capacity() > keep) p.inner = dom::parser{};
  if (p.lineText.capacity() > keep) p.lineText.release();
  if (p.innerText.capacity() > keep) p.innerText.release();
}

}  // namespace velmora::core
