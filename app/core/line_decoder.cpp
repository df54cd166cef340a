#include "core/line_decoder.h"

#include "core/line_splitter.h"
#include "models/packed_names.h"
#include "models/record_simd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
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

  // The place of `key` in the order of adding; -1 when it was not added.
  std::int64_t find(std::string_view key) const {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.place == 0) return -1;
      if (slot.hash == static_cast<std::uint32_t>(hash) && keys_[slot.place - 1] == key)
        return slot.place - 1;
    }
  }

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

// An entry's member names ("all"): none when missing or null; with a repeated key the last one
// counts, as for the record's own fields. Anything but a list of texts is left to the JSON reader.
std::optional<dom::array> memberList(dom::element entry) {
  std::optional<dom::array> all;
  for (const dom::key_value_pair field : take(entry.get_object())) {
    if (field.key != "all") continue;
    all.reset();
    if (field.value.is_null()) continue;
    all = take(field.value.get_array());
    for (const dom::element name : *all)
      if (!name.is_string()) throw Reject{};
  }
  return all;
}

// `expected`: the size of the previous table, which the next one usually has; reserving it
// spares moving every entry as the table grows.
std::shared_ptr<const ProxiesTable> readProxiesTable(dom::object o, std::size_t expected) {
  auto table = std::make_shared<ProxiesTable>();
  SeenKeys keys(expected);
  table->entries.reserve(expected);
  std::size_t listed = 0;
  for (const dom::key_value_pair field : o) {
    // A repeated key keeps its first place with its last value: left to the JSON reader.
    if (!keys.add(field.key)) throw Reject{};
    auto& entry = table->entries.emplace_back(std::string(field.key), ProxyTableEntry{});
    rec::simd::readRecordInto(field.value, entry.second);
    if (const auto all = memberList(field.value)) listed += all->size();
  }
  // Every key known now, members are read again from the document as places.
  table->members.reserve(listed);
  table->memberStarts.reserve(table->entries.size() + 1);
  table->memberStarts.push_back(0);
  for (const dom::key_value_pair field : o) {
    if (const auto all = memberList(field.value)) {
      for (const dom::element name : *all) {
        const std::int64_t place = keys.find(take(name.get_string()));
        if (place >= 0) table->members.push_back(static_cast<std::uint32_t>(place));
      }
    }
    table->memberStarts.push_back(static_cast<std::uint32_t>(table->members.size()));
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

// A profile's configuration (getConfig's reply) is the one large free-form value the engine
// sends. It is read straight from the text into its tree, as nlohmann's own parser reads it, but
// with no document of the parser's beside the tree, and with its groups' member lists and its
// rules packed (models/packed_names.h): together a few times less memory than the parser's document and
// a tree of one JSON text per name.
constexpr qsizetype kConfigReadFrom = 4096;

// Whether a line may be a configuration: "getConfig" near its start or end, where the method
// of a reply lies (its data is the middle). The tree read tells for sure.
bool mayBeConfig(QByteArrayView line) {
  if (line.size() < kConfigReadFrom) return false;
  constexpr qsizetype kNear = 256;
  const QByteArrayView name("\"getConfig\"");
  return line.first(kNear).indexOf(name) >= 0 || line.last(kNear).indexOf(name) >= 0;
}

// The line's characters as nlohmann's parser reads them, the place it has read up to kept where
// the tree reader sees it: at the start of a list, the text ahead tells the list's size.
class TrackedChars {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedChars(const char* at, const char** mirror) : at_(at), mirror_(mirror) {}
  reference operator*() const { return *at_; }
  TrackedChars& operator++() {
    *mirror_ = ++at_;
    return *this;
  }
  TrackedChars operator++(int) {
    TrackedChars before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedChars& other) const { return at_ == other.at_; }
  bool operator!=(const TrackedChars& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char** mirror_;
};

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes the packed form of the list ahead takes, `at` just past its "[": read from the text,
// a text's escapes counted as written (never fewer bytes than they stand for). nullopt when the
// text ahead is not a list of texts alone.
std::optional<std::size_t> packedSizeAhead(const char* at, const char* end) {
  const auto skipSpace = [&] {
    while (at < end && isJsonSpace(*at)) ++at;
  };
  skipSpace();
  if (at < end && *at == ']') return 0;
  std::size_t size = 0;
  for (;;) {
    skipSpace();
    if (at == end || *at != '"') return std::nullopt;
    const char* const start = ++at;
    for (;;) {
      at = static_cast<const char*>(std::memchr(at, '"', std::size_t(end - at)));
      if (!at) return std::nullopt;
      std::size_t backslashes = 0;
      while (at - backslashes > start && at[-1 - std::ptrdiff_t(backslashes)] == '\\') ++backslashes;
      if (backslashes % 2 == 0) break;
      ++at;
    }
    size += packed::packedNameSize(std::size_t(at - start));
    ++at;
    skipSpace();
    if (at == end) return std::nullopt;
    if (*at == ']') return size;
    if (*at++ != ',') return std::nullopt;
  }
}

// nlohmann's event interface, building the tree its parser would build: a repeated key keeps
// its first place and takes the last value. Objects are gathered first and moved into their
// map at its final size (the map's entries have constant keys, so growing it copies every
// value read so far); the lists at data -> proxy-groups -> (each) -> proxies and the rule list
// at data -> rule are packed, each into room of its final size (read ahead in the text).
class ConfigTreeReader {
 public:
  // `at`: where the parser has read up to in the text, which ends at `end`.
  ConfigTreeReader(const char* const& at, const char* end) : at_(at), end_(end) {}

  using number_integer_t = ojson::number_integer_t;
  using number_unsigned_t = ojson::number_unsigned_t;
  using number_float_t = ojson::number_float_t;
  using string_t = ojson::string_t;
  using binary_t = ojson::binary_t;

  bool null() { return add(ojson(nullptr)); }
  bool boolean(bool v) { return add(ojson(v)); }
  bool number_integer(number_integer_t v) { return add(ojson(v)); }
  bool number_unsigned(number_unsigned_t v) { return add(ojson(v)); }
  bool number_float(number_float_t v, const string_t&) { return add(ojson(v)); }
  bool string(string_t& v) { return add(ojson(std::move(v))); }
  bool binary(binary_t& v) { return add(ojson::binary(std::move(v))); }
  bool start_object(std::size_t) {
    open(true);
    return true;
  }
  bool key(string_t& k) {
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() {
    Frame& f = frames_.back();
    ojson out = ojson::object();
    auto& map = out.get_ref<ojson::object_t&>();
    map.reserve(f.entries.size());
    for (auto& entry : f.entries) map.emplace_back(std::move(entry.first), std::move(entry.second));
    frames_.pop_back();
    return add(std::move(out));
  }
  bool start_array(std::size_t) {
    open(false);
    return true;
  }
  bool end_array() {
    Frame& f = frames_.back();
    ojson out;
    if (f.packing && !f.packed.empty()) {
      // Room read ahead fits unless escapes were many; grown room (only where the text ahead
      // could not be read) fits small lists and wastes little on a large one, which is not copied
      // once more for it.
      const std::size_t spare = f.packed.capacity() - f.packed.size();
      if (spare > 0 && (f.packed.size() <= kFitUpTo || spare > f.packed.size() / 8)) f.packed.shrink_to_fit();
      out = packed::packedValue(std::move(f.packed));
    } else {
      out = ojson::array();
      out.get_ref<ojson::array_t&>() = std::move(f.items);
    }
    frames_.pop_back();
    return add(std::move(out));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  ojson take() { return std::move(root_); }

 private:
  // How far a container lies on the path to a group's member list or the rule list; -1 off it.
  static constexpr int kRoot = 0, kData = 1, kGroups = 2, kGroup = 3, kMemberList = 4, kRuleList = 5;
  static constexpr std::size_t kFitUpTo = std::size_t{1} << 20;

  struct Frame {
    bool object = false;
    int level = -1;
    std::string key;  // the key whose value comes next
    std::vector<std::pair<std::string, ojson>> entries;
    std::unordered_map<std::string, std::size_t> index;  // entries by key, once there are many
    ojson::array_t items;
    // A member or rule list is packed as it is read, while it holds only texts: it is never held
    // as one JSON text per name, not even until its end.
    bool packing = false;
    std::vector<std::uint8_t> packed;
  };

  void open(bool object) {
    int level = -1;
    if (frames_.empty()) {
      level = object ? kRoot : -1;
    } else {
      const Frame& parent = frames_.back();
      if (parent.level == kRoot && object && parent.key == "data")
        level = kData;
      else if (parent.level == kData && !object && parent.key == "proxy-groups")
        level = kGroups;
      else if (parent.level == kData && !object && parent.key == "rule")
        level = kRuleList;
      else if (parent.level == kGroups && object)
        level = kGroup;
      else if (parent.level == kGroup && !object && parent.key == "proxies")
        level = kMemberList;
    }
    Frame& f = frames_.emplace_back();
    f.object = object;
    f.level = level;
    f.packing = level == kMemberList || level == kRuleList;
    // Grown as it is read, a list of many megabytes would be held twice over at each step.
    if (f.packing)
      if (const auto size = packedSizeAhead(at_, end_)) f.packed.reserve(*size);
  }

  bool add(ojson v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& f = frames_.back();
    if (!f.object) {
      if (f.packing) {
        if (v.is_string()) {
          const std::string& name = v.get_ref<const std::string&>();
          // Where its room was not read ahead, grown by a quarter at a time: a list of many
          // megabytes is not held twice over while it grows, and at its end wastes little room.
          const std::size_t need = f.packed.size() + packed::packedNameSize(name.size());
          if (need > f.packed.capacity())
            f.packed.reserve(
                std::max({need, f.packed.capacity() + f.packed.capacity() / 4, std::size_t(256)}));
          packed::appendPackedName(f.packed, name);
          return true;
        }
        // Not a list of texts alone: kept as the list it is.
        f.packing = false;
        if (!f.packed.empty()) {
          const ojson names = packed::packedValue(std::move(f.packed));
          f.items = std::move(packed::unpackNames(names).get_ref<ojson::array_t&>());
        }
        f.packed = {};
      }
      f.items.push_back(std::move(v));
      return true;
    }
    constexpr std::size_t kLinear = 16;
    std::size_t at = f.entries.size();
    if (f.entries.size() <= kLinear) {
      for (std::size_t i = 0; i < f.entries.size(); ++i)
        if (f.entries[i].first == f.key) at = i;
    } else {
      if (f.index.empty())
        for (std::size_t i = 0; i < f.entries.size(); ++i) f.index.emplace(f.entries[i].first, i);
      if (auto it = f.index.find(f.key); it != f.index.end())
        at = it->second;
      else
        f.index.emplace(f.key, f.entries.size());
    }
    if (at < f.entries.size())
      f.entries[at].second = std::move(v);
    else
      f.entries.emplace_back(std::move(f.key), std::move(v));
    return true;
  }

  const char* const& at_;
  const char* const end_;
  std::vector<Frame> frames_;
  ojson root_;
};

// The line read as decodeLine reads it, the configuration's member lists packed. A reply that
// turns out not to be a configuration gets its lists back.
std::variant<IncomingLine, LineError> readConfigLine(QByteArrayView line) {
  line = trimLine(line);
  const char* const end = line.data() + line.size();
  const char* at = line.data();
  ConfigTreeReader reader(at, end);
  const bool parsed = ojson::sax_parse(TrackedChars(at, &at), TrackedChars(end, &at), &reader);
  auto read = readParsedLine(parsed ? reader.take() : ojson(ojson::value_t::discarded));
  if (auto* in = std::get_if<IncomingLine>(&read); in && (in->method != ActionMethod::getConfig || in->error))
    packed::expandPackedNames(in->data);
  return read;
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
          if (textRead && *textRead) {
            // Everything below reads the parser's document; a failure reads it again as text.
            textGone = true;
            (*textRead)();
          }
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

  // Set for one line: called before the proxy table is read (LineDecoder::decode).
  const std::function<void()>* textRead = nullptr;
  bool textGone = false;
  dom::element lineRoot;  // the last line's document, in `line`

  IncomingLine read(QByteArrayView bytes, qsizetype readAhead) {
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    lineRoot = rec::simd::parse(
        line, std::size_t(readAhead) >= simdjson::SIMDJSON_PADDING ? text : lineText.copy(text));
    const dom::element root = lineRoot;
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
    return out;
  }
};

LineDecoder::LineDecoder() : m_parsers(std::make_unique<Parsers>()) {}

LineDecoder::~LineDecoder() = default;

std::variant<IncomingLine, LineError> LineDecoder::decode(QByteArrayView line, qsizetype readAhead,
                                                          const std::function<void()>& textRead) {
  if (mayBeConfig(line)) return readConfigLine(line);
  Parsers& p = *m_parsers;
  p.textRead = &textRead;
  p.textGone = false;
  std::optional<IncomingLine> fast;
  try {
    fast = p.read(line, readAhead);
  } catch (const Reject&) {
  } catch (const ReadError&) {
  }
  p.textRead = nullptr;
  if (fast) return std::move(*fast);
  if (!p.textGone) return decodeLine(line);
  // The text went once the document was parsed; the document, written out again, is the same
  // JSON (the exact reader then reads it as it would have read the line).
  const std::string again = simdjson::to_string(p.lineRoot);
  return decodeLine(QByteArrayView(again.data(), qsizetype(again.size())));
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
