#include "core/protocol.h"

#include "base/ids.h"

namespace velmora::core {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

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
  return readParsedLine(
      ojson::parse(line.data(), line.data() + line.size(), nullptr, /*allow_exceptions=*/false));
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
