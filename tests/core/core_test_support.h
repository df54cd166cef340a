#pragma once

// QtTest first: the records' generic toString must not be visible to QtTest's own overloads.
#include <QTest>

// Shared pieces of the engine-link tests: the real stand-in engine, its scenario and record
// files and a log capture (from tests/support), a listener that records events and a helper
// stand-in.

#include <algorithm>

#include "../support/engine_support.h"
#include "models/core.h"

namespace coretest {

using enginetest::await;
using enginetest::EngineFiles;
using enginetest::enginePath;
using enginetest::engineRunOptions;
using enginetest::fastOptions;
using enginetest::LogCapture;
using enginetest::ojson;

struct SeenEvent {
  QString kind;
  QString text;
  bool superseded = false;
};

class RecordingListener : public velmora::core::CoreEventListener {
 public:
  std::vector<SeenEvent> seen;
  void onLog(const Log& log) override { seen.push_back({"log", QString::fromStdString(log.payload)}); }
  void onDelay(const Delay& d) override {
    seen.push_back({"delay", QString::fromStdString(d.name) + "=" + QString::number(d.value.value_or(-99))});
  }
  void onRequest(const TrackerInfo& t) override { seen.push_back({"request", QString::fromStdString(t.id)}); }
  void onLoaded(const QString& name) override { seen.push_back({"loaded", name}); }
  void onCrash(const QString& message, bool superseded) override {
    seen.push_back({"crash", message, superseded});
  }
  int count(const QString& kind) const {
    return int(std::count_if(seen.begin(), seen.end(), [&](const SeenEvent& e) { return e.kind == kind; }));
  }
};

// A helper-service stand-in that is never usable and counts stop requests.
class CountingHelper : public velmora::core::CoreHelperLink {
 public:
  int stops = 0;
  QCoro::Task<bool> isUsable() override { co_return false; }
  QCoro::Task<bool> startCore(QString) override { co_return false; }
  QCoro::Task<bool> stopCore() override {
    ++stops;
    co_return false;
  }
};

}  // namespace coretest
