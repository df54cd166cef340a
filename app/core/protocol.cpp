#include "core/protocol.h"

#include "base/ids.h"
#include "core/key_index.h"

#include <vector>

namespace velmora::core {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Builds the document exactly as ojson::parse does (a repeated key keeps its first place and
// takes its last value), but finds a key of a large object through an index instead of a search
// of its keys: a reply of tens of thousands of proxies is read in time linear in its size.
class OrderedBuilder {
 public:
  using number_integer_t = ojson::number_integer_t;
  using number_unsigned_t = ojson::number_unsigned_t;
  using number_float_t = ojson::number_float_t;
  using string_t = ojson::string_t;
  using binary_t = ojson::binary_t;

  ojson root;

  bool null() { return put(ojson(nullptr)); }
  bool boolean(bool v) { return put(ojson(v)); }
  bool number_integer(number_integer_t v) { return put(ojson(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(ojson(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(ojson(v)); }
  bool string(string_t& v) { return put(ojson(std::move(v))); }
  bool binary(binary_t& v) {
    ojson value(ojson::value_t::binary);
    value.get_binary() = std::move(v);
    return put(std::move(value));
  }
  bool start_object(std::size_t) {
    m_frames.push_back(Frame{place(ojson(ojson::value_t::object)), {}});
    return true;
  }
  bool key(string_t& k) {
    Frame& frame = m_frames.back();
    // Its list of fields, read by place (the map's own operator[] takes a key).
    auto& map = static_cast<ojson::object_t::Container&>(frame.value->get_ref<ojson::object_t&>());
    std::int64_t at = -1;
    if (map.size() >= kSearchLimit) {
      for (std::size_t i = frame.index.size(); i < map.size(); ++i) frame.index.add(map[i].first, i);
      at = frame.index.find(k, [&map](std::size_t i) -> const std::string& { return map[i].first; });
    } else {
      for (std::size_t i = 0; i < map.size(); ++i) {
        ++KeyIndex::comparisons();
        if (map[i].first == k) {
          at = std::int64_t(i);
          break;
        }
      }
    }
    if (at >= 0) {
      m_slot = &map[std::size_t(at)].second;
      return true;
    }
    // Appended to the object's list of fields: its own insertion would search them all again.
    map.emplace_back(std::move(k), nullptr);
    m_slot = &map.back().second;
    return true;
  }
  bool end_object() {
    m_frames.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    m_frames.push_back(Frame{place(ojson(ojson::value_t::array)), {}});
    return true;
  }
  bool end_array() {
    m_frames.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const ojson::exception&) { return false; }

 private:
  // Objects with fewer keys are searched: a record's handful of fields needs no index.
  static constexpr std::size_t kSearchLimit = 16;

  struct Frame {
    ojson* value;    // the object or array being filled
    KeyIndex index;  // an object's keys, once it has kSearchLimit of them
  };

  // Where a new value goes: the root, the end of the open array, or the open object's field.
  // Its place holds while it is filled: nothing is added to its parent meanwhile.
  ojson* place(ojson&& value) {
    if (m_frames.empty()) {
      root = std::move(value);
      return &root;
    }
    ojson* parent = m_frames.back().value;
    if (parent->is_array()) {
      auto& list = parent->get_ref<ojson::array_t&>();
      list.push_back(std::move(value));
      return &list.back();
    }
    *m_slot = std::move(value);
    return m_slot;
  }
  bool put(ojson&& value) {
    place(std::move(value));
    return true;
  }

  std::vector<Frame> m_frames;
  ojson* m_slot = nullptr;  // the value of the open object's last key
};

}  // namespace

QByteArrayView trimLine(QByteArrayView line) {
  qsizetype b = 0, e = line.size();
  while (b < e && isBlank(line[b])) ++b;
  while (e > b && isBlank(line[e - 1])) --e;
  return line.sliced(b, e - b);
}

std::variant<IncomingLine, LineError> decodeLine(QByteArrayView line) {
  line = trimLine(line);
  if (line.isEmpty()) return LineError{"empty line"};
  OrderedBuilder builder;
  if (!ojson::sax_parse(line.data(), line.data() + line.size(), &builder))
    return readParsedLine(ojson(ojson::value_t::discarded));
  return readParsedLine(std::move(builder.root));
}

std::variant<IncomingLine, LineError> readParsedLine(ojson j) {
  if (j.is_discarded()) return LineError{"not JSON (or not UTF-8)"};
  if (!j.is_object()) return LineError{"not a JSON object"};
  IncomingLine out;
  auto m = j.find("method");
  if (m == j.end() || !m->is_string()) return LineError{"no method text"};
  const auto method = fromWire<ActionMethod>(m->get_ref<const std::string&>());
  if (!method) return LineError{"unknown method '" + m->get<std::string>() + "'"};
  out.method = *method;
  if (auto c = j.find("code"); c != j.end() && !c->is_null()) {
    if (!c->is_number()) return LineError{"code is not a number"};
    const double code = c->get<double>();
    if (code == -1)
      out.error = true;
    else if (code != 0)
      return LineError{"code " + c->dump() + " is neither 0 nor -1"};
  }
  if (auto i = j.find("id"); i != j.end() && !i->is_null()) {
    if (!i->is_string()) return LineError{"id is not a text"};
    out.id = std::move(i->get_ref<std::string&>());
  }
  if (auto d = j.find("data"); d != j.end()) out.data = std::move(*d);
  return out;
}

QByteArray encodeRequest(ActionMethod method, const ojson& data, std::string_view id) {
  ojson action = ojson::object();
  action["method"] = std::string(wireText(method));
  action["data"] = data;
  action["id"] = std::string(id);
  std::string text = action.dump(-1, ' ', false, ojson::error_handler_t::replace);
  text.push_back('\n');
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string makeRequestId(ActionMethod method) {
  std::string id(wireText(method));
  id += '#';
  id += Utils::id();
  return id;
}

}  // namespace velmora::core
