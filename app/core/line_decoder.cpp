#include "core/line_decoder.h"

#include "models/record_simd.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::core {
namespace {

namespace od = simdjson::ondemand;
using rec::simd::Reject;
using rec::simd::take;

bool isType(od::value v, od::json_type type) {
  return take(v.type()) == type;
}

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
std::shared_ptr<const ProxiesTable> readProxiesTable(od::value v, std::size_t expected) {
  auto table = std::make_shared<ProxiesTable>();
  SeenKeys keys(expected);
  table->entries.reserve(expected);
  for (auto f : take(v.get_object())) {
    od::field field = take(std::move(f));
    const std::string_view key = take(field.unescaped_key());
    // A repeated key keeps its first place with its last value: left to the JSON reader.
    if (!keys.add(key)) throw Reject{};
    auto& entry = table->entries.emplace_back(std::string(key), ProxyTableEntry{});
    rec::simd::readRecordInto(field.value(), entry.second);
  }
  return table;
}

template <class T>
std::vector<T> readList(od::value v) {
  std::vector<T> out;
  rec::simd::readInto(v, out);
  return out;
}

std::vector<TrackerInfo> readConnections(od::value v) {
  std::vector<TrackerInfo> out;
  bool seen = false;
  for (auto f : take(v.get_object())) {
    od::field field = take(std::move(f));
    if (take(field.unescaped_key()) != "connections") {
      rec::simd::checkValue(field.value());
      continue;
    }
    if (seen) throw Reject{};
    seen = true;
    od::value list = field.value();
    if (take(list.is_null())) continue;
    rec::simd::readInto(list, out);
  }
  return out;
}

template <class T>
T readOne(od::value v) {
  T out{};
  rec::simd::readRecordInto(v, out);
  return out;
}

// Anything but blanks after the value.
void expectEnd(od::document& doc) {
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == simdjson::SUCCESS) throw Reject{};
}

}  // namespace

// Parsers reused from line to line (they keep their buffers); a second one reads the JSON
// texts that some replies carry as their data while the line itself is still being read.
struct LineDecoder::Parsers {
  od::parser line;
  od::parser inner;
  rec::simd::PaddedText lineText;
  rec::simd::PaddedText innerText;
  std::size_t lastTableSize = 0;  // entries of the last proxy table read

  // A JSON text carried as a reply's data, read into its records; monostate when it is not
  // one this reader takes (the caller then reads the text as before, errors included).
  ReplyRecords readText(ActionMethod method, std::string_view text) {
    if (text.empty()) return {};
    try {
      od::document doc = take(inner.iterate(innerText.view(text)));
      od::value root = take(doc.get_value());
      ReplyRecords out;
      switch (method) {
        case ActionMethod::getConnections:
          out = readConnections(root);
          break;
        case ActionMethod::getExternalProviders:
          out = readList<ExternalProvider>(root);
          break;
        case ActionMethod::getExternalProvider:
          out = std::make_shared<ExternalProvider>(readOne<ExternalProvider>(root));
          break;
        case ActionMethod::getTraffic:
        case ActionMethod::getTotalTraffic:
          out = readOne<Traffic>(root);
          break;
        case ActionMethod::asyncTestDelay:
          out = readOne<Delay>(root);
          break;
        default:
          return {};
      }
      expectEnd(doc);
      return out;
    } catch (const Reject&) {
      return {};
    }
  }

  // {"type": ..., "data": ...}: log, delay and request events are read into records; the
  // others keep their JSON.
  void readEvent(od::value v, IncomingLine& out) {
    std::optional<CoreEventType> type;
    bool haveData = false;
    for (auto f : take(v.get_object())) {
      od::field field = take(std::move(f));
      const std::string_view key = take(field.unescaped_key());
      if (key == "type") {
        if (type) throw Reject{};
        type = fromWire<CoreEventType>(take(field.value().get_string()));
        if (!type) throw Reject{};
      } else if (key == "data") {
        if (!type || haveData) throw Reject{};
        haveData = true;
        od::value data = field.value();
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
      } else {
        rec::simd::checkValue(field.value());
      }
    }
    if (!type || !haveData) throw Reject{};
    if (!std::holds_alternative<std::monostate>(out.event)) out.eventType = *type;
  }

  void readData(od::value v, IncomingLine& out) {
    switch (out.method) {
      case ActionMethod::getProxies:
        if (isType(v, od::json_type::object)) {
          auto table = readProxiesTable(v, lastTableSize);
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
        if (isType(v, od::json_type::string)) {
          const std::string_view text = take(v.get_string());
          out.records = readText(out.method, text);
          out.data = std::string(text);
        } else {
          out.data = rec::simd::toJson(v);
        }
        return;
      case ActionMethod::message:
        if (isType(v, od::json_type::object))
          readEvent(v, out);
        else
          out.data = rec::simd::toJson(v);
        return;
      default:
        out.data = rec::simd::toJson(v);
        return;
    }
  }

  IncomingLine read(QByteArrayView bytes, const QByteArray* whole) {
    od::document doc =
        take(line.iterate(lineText.view(std::string_view(bytes.constData(), std::size_t(bytes.size())))));
    IncomingLine out;
    bool haveMethod = false, haveId = false, haveCode = false, haveData = false, dataFirst = false;
    for (auto f : take(doc.get_object())) {
      od::field field = take(std::move(f));
      const std::string_view key = take(field.unescaped_key());
      od::value value = field.value();
      if (key == "method") {
        if (haveMethod) throw Reject{};
        haveMethod = true;
        const auto method = fromWire<ActionMethod>(take(value.get_string()));
        if (!method) throw Reject{};
        out.method = *method;
      } else if (key == "id") {
        if (haveId) throw Reject{};
        haveId = true;
        if (!take(value.is_null())) out.id = std::string(take(value.get_string()));
      } else if (key == "code") {
        if (haveCode) throw Reject{};
        haveCode = true;
        if (!take(value.is_null())) {
          const double code = take(value.get_double());
          if (code == -1)
            out.error = true;
          else if (code != 0)
            throw Reject{};
        }
      } else if (key == "data") {
        if (haveData) throw Reject{};
        haveData = true;
        // The data is read in its method's form: before the method it is read on a second pass.
        if (haveMethod) {
          readData(value, out);
        } else {
          // Read on a second pass, in its method's form. Checked now: a value left unread is
          // skipped by its brackets alone, so a malformed one could hide the fields after it.
          rec::simd::checkValue(value);
          dataFirst = true;
        }
      } else {
        rec::simd::checkValue(value);
      }
    }
    if (!haveMethod) throw Reject{};
    expectEnd(doc);
    if (dataFirst) {
      doc.rewind();
      for (auto f : take(doc.get_object())) {
        od::field field = take(std::move(f));
        if (take(field.unescaped_key()) != "data") continue;
        readData(field.value(), out);
        break;
      }
    }
    if (std::holds_alternative<std::shared_ptr<const ProxiesTable>>(out.records))
      out.line = whole ? *whole : bytes.toByteArray();
    return out;
  }
};

LineDecoder::LineDecoder() : m_parsers(std::make_unique<Parsers>()) {}

LineDecoder::~LineDecoder() = default;

std::variant<IncomingLine, LineError> LineDecoder::decode(QByteArrayView line) {
  return decode(line, nullptr);
}

std::variant<IncomingLine, LineError> LineDecoder::decode(const QByteArray& line) {
  return decode(line, &line);
}

std::variant<IncomingLine, LineError> LineDecoder::decode(QByteArrayView line, const QByteArray* whole) {
  std::optional<IncomingLine> fast;
  try {
    fast = m_parsers->read(line, whole);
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
  if (p.line.capacity() > keep) p.line = od::parser{};
  if (p.inner.capacity() > keep) p.inner = od::parser{};
  if (p.lineText.capacity() > keep) p.lineText.release();
  if (p.innerText.capacity() > keep) p.innerText.release();
}

}  // namespace velmora::core
