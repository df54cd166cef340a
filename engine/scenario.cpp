/*
 * Reads a scenario JSON file into a Scenario, which holds top-level switches, timed events, an
 * optional log burst, a write style and per-method scripts keyed by method name. Absent fields
 * leave the struct's defaults. A value of the wrong JSON type throws inside load, which catches
 * every exception and returns no scenario, with an error text naming the file. Byte strings go
 * through bytesOf, so scripted stderr output and junk lines can hold bytes that are not UTF-8.
 * method() then finds one method's script by name.
 */
#include "scenario.h"

#include <QFile>

#include <stdexcept>

namespace tessaric {

namespace {

// A byte string is either a JSON text (UTF-8) or {"hex": "..."} for bytes that are not UTF-8.
QByteArray bytesOf(const json& v) {
  // A plain JSON string is taken byte for byte from its UTF-8 text.
  if (v.is_string()) return QByteArray::fromStdString(v.get<std::string>());
  if (v.is_object() && v.contains("hex") && v["hex"].is_string()) {
    const auto hex = QByteArray::fromStdString(v["hex"].get<std::string>());
    // Pairs of hex digits become bytes, e.g. {"hex": "ff00"} gives the two bytes 0xFF 0x00.
    return QByteArray::fromHex(hex);
  }
  throw std::runtime_error("a byte string must be a text or {\"hex\": text}");
}

std::vector<QByteArray> bytesList(const json& v) {
  std::vector<QByteArray> out;
  // An explicit null counts as an empty list, so "stderr": null gives no writes.
  if (v.is_null()) return out;
  if (!v.is_array()) throw std::runtime_error("expected a list of byte strings");
  for (const auto& e : v) out.push_back(bytesOf(e));
  return out;
}

int intOf(const json& obj, const char* key, int fallback) {
  // Absent and null both give the fallback. A float or a text throws rather than being truncated
  // or converted.
  if (!obj.contains(key) || obj[key].is_null()) return fallback;
  if (!obj[key].is_number_integer())
    throw std::runtime_error(std::string("\"") + key + "\" must be an integer");
  return obj[key].get<int>();
}

}  // namespace

const MethodScript* Scenario::method(const std::string& name) const {
  auto it = methods.find(name);
  // The pointer points into `methods`, so it is valid only while this Scenario and its map entry
  // exist.
  return it == methods.end() ? nullptr : &it->second;
}

std::optional<Scenario> Scenario::load(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read scenario %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  try {
    const json root = json::parse(file.readAll().toStdString());
    if (!root.is_object()) throw std::runtime_error("the scenario must be a JSON object");
    Scenario s;
    // Only a present, non-null value sets the optional, so 0 here is a real exit code and not
    // "unset".
    if (root.contains("exitBeforeConnect") && !root["exitBeforeConnect"].is_null())
      s.exitBeforeConnect = intOf(root, "exitBeforeConnect", 0);
    if (root.contains("stderr")) s.stderrWrites = bytesList(root["stderr"]);
    // Passing the current value as the fallback keeps the 50 ms default when the key is absent.
    s.stderrPauseMs = intOf(root, "stderrPauseMs", s.stderrPauseMs);
    // value() converts a present value with get, so null or a non-boolean throws and is reported
    // as a bad scenario.
    s.neverConnect = root.value("neverConnect", false);
    if (root.contains("exitAfterConnectMs") && !root["exitAfterConnectMs"].is_null())
      s.exitAfterConnectMs = intOf(root, "exitAfterConnectMs", 0);
    s.silent = root.value("silent", false);
    s.connectTwice = root.value("connectTwice", false);
    s.dropAfterRequests = intOf(root, "dropAfterRequests", 0);
    s.exitAfterRequests = intOf(root, "exitAfterRequests", 0);
    s.exitCode = intOf(root, "exitCode", 0);
    if (root.contains("junk")) s.junk = bytesList(root["junk"]);
    if (root.contains("events")) {
      if (!root["events"].is_array()) throw std::runtime_error("\"events\" must be a list");
      for (const auto& e : root["events"]) {
        if (!e.is_object()) throw std::runtime_error("each event must be an object");
        ScriptedEvent ev;
        // Each event is rebuilt with only "type" and "data", missing ones as null. Timing keys are
        // read separately and are never forwarded.
        ev.event = json::object();
        ev.event["type"] = e.value("type", json());
        ev.event["data"] = e.value("data", json());
        ev.afterMs = intOf(e, "afterMs", 0);
        ev.repeat = intOf(e, "repeat", 1);
        s.events.push_back(std::move(ev));
      }
    }
    if (root.contains("logBurst")) {
      const auto& b = root["logBurst"];
      // The bare-count form sets only the count, and level and payload keep their defaults.
      if (b.is_number_integer()) {
        s.logBurst = b.get<int>();
      } else if (b.is_object()) {
        s.logBurst = intOf(b, "count", 0);
        s.logBurstLevel = b.value("level", s.logBurstLevel);
        s.logBurstPayload = b.value("payload", s.logBurstPayload);
        s.logBurstAfterMs = intOf(b, "afterMs", 0);
      } else {
        throw std::runtime_error("\"logBurst\" must be a count or an object");
      }
    }
    // The file's key is "connections".
    s.madeUpConnections = intOf(root, "connections", 0);
    if (root.contains("write")) {
      const auto& w = root["write"];
      if (!w.is_object()) throw std::runtime_error("\"write\" must be an object");
      const std::string term = w.value("terminator", std::string("lf"));
      if (term == "lf")
        s.write.terminator = "\n";
      else if (term == "crlf")
        s.write.terminator = "\r\n";
      else if (term == "cr")
        s.write.terminator = "\r";
      else
        throw std::runtime_error("\"terminator\" must be lf, crlf or cr");
      s.write.padding = w.value("padding", false);
      s.write.chunkSize = intOf(w, "chunkSize", 0);
      s.write.chunkPauseMs = intOf(w, "chunkPauseMs", 1);
    }
    if (root.contains("methods")) {
      if (!root["methods"].is_object()) throw std::runtime_error("\"methods\" must be an object");
      for (const auto& [name, m] : root["methods"].items()) {
        if (!m.is_object()) throw std::runtime_error("method script " + name + " must be an object");
        MethodScript ms;
        ms.delayMs = intOf(m, "delayMs", 0);
        ms.holdMs = intOf(m, "holdMs", 0);
        ms.busyMs = intOf(m, "busyMs", 0);
        if (m.contains("holdUntil")) {
          if (!m["holdUntil"].is_string()) throw std::runtime_error("\"holdUntil\" must be a method name");
          ms.holdUntil = m["holdUntil"].get<std::string>();
        }
        ms.silent = m.value("silent", false);
        ms.hang = m.value("hang", false);
        // hasReply tells an explicit "reply": null apart from no reply at all, because the reply
        // may itself be null.
        if (m.contains("reply")) {
          ms.hasReply = true;
          ms.reply = m["reply"];
        }
        ms.code = intOf(m, "code", 0);
        if (m.contains("junkBefore")) ms.junkBefore = bytesList(m["junkBefore"]);
        ms.cutAfter = intOf(m, "cutAfter", 0);
        if (m.contains("eventsAfter")) {
          if (!m["eventsAfter"].is_array()) throw std::runtime_error("\"eventsAfter\" must be a list");
          for (const auto& e : m["eventsAfter"]) {
            if (!e.is_object()) throw std::runtime_error("each event must be an object");
            // These follow the events' shape but carry no delay or repeat.
            ms.eventsAfter.push_back(
                json::object({{"type", e.value("type", json())}, {"data", e.value("data", json())}}));
          }
        }
        s.methods.emplace(name, std::move(ms));
      }
    }
    return s;
  } catch (const std::exception& e) {
    error = QStringLiteral("bad scenario %1: %2").arg(path, QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace tessaric
