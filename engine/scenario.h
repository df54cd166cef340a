#pragma once

#include "wire.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaric {

using json = nlohmann::ordered_json;

// Scripted behaviour of one method.
struct MethodScript {
  int delayMs = 0;
  // The method itself runs this much later (its effect, then its answer): an engine still
  // loading. Requests that come meanwhile are served at once, against the state before it.
  int holdMs = 0;
  std::string holdUntil;  // a request of this method, once served, ends the hold at once
  // The engine's one thread is busy this long before the method runs: nothing else is read or
  // answered meanwhile (a large profile on a loaded machine).
  int busyMs = 0;
  bool silent = false;    // never answer
  bool hang = false;      // never answer this request nor any later one (the engine hangs)
  bool hasReply = false;  // answer with `reply` instead of the real result
  json reply;             // may be null or of any JSON type
  int code = 0;
  std::vector<QByteArray> junkBefore;  // raw lines written just before the reply; %ID% = the request id
  int cutAfter = 0;                    // write only this many bytes of the reply line, then hang up
  std::vector<json> eventsAfter;       // {"type", "data"} pushed right after the reply
};

// An event pushed after connecting.
struct ScriptedEvent {
  json event;  // {"type", "data"}
  int afterMs = 0;
  int repeat = 1;
};

// Faults and extras read from the JSON file named by TESSARIC_SCENARIO; see SCENARIOS.md.
struct Scenario {
  std::optional<int> exitBeforeConnect;
  bool neverConnect = false;              // run without ever connecting
  std::optional<int> exitAfterConnectMs;  // exit with `exitCode` this long after connecting
  bool silent = false;                    // answer no request at all
  std::vector<QByteArray> stderrWrites;
  int stderrPauseMs = 50;
  bool connectTwice = false;
  int dropAfterRequests = 0;
  int exitAfterRequests = 0;
  int exitCode = 0;
  std::vector<QByteArray> junk;
  std::vector<ScriptedEvent> events;
  int logBurst = 0;
  std::string logBurstLevel = "info";
  std::string logBurstPayload = "burst";
  int logBurstAfterMs = 0;    // from the first startLog
  int madeUpConnections = 0;  // listed by getConnections besides the real ones
  WriteStyle write;
  std::map<std::string, MethodScript> methods;

  const MethodScript* method(const std::string& name) const;

  // Reads the scenario; an error text names what is wrong.
  static std::optional<Scenario> load(const QString& path, QString& error);
};

}  // namespace tessaric
