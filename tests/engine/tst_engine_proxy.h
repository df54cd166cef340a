/*
 * Declares the proxy listener tests; Qt Test calls init before and cleanup after each slot, and
 * startEngine prepares the engine and the port each test connects to.
 */
#pragma once

#include <QObject>

class EngineClient;

class EngineProxyTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void httpRequestIsForwarded();
  void connectTunnelIsTrackedAndClosed();
  void closeAllConnections();
  void onlyLoopbackTargets_data();
  void onlyLoopbackTargets();
  void rejectRuleAndDeadUpstream_data();
  void rejectRuleAndDeadUpstream();
  void routingModes_data();
  void routingModes();
  void socksIsRefusedAtOnce();
  void listenerFollowsSettings();
  void logEventsOnlyWhileLogging();

 private:
  bool startEngine();
  /* Created in init and deleted in cleanup, once per test. */
  EngineClient* engine = nullptr;
  quint16 mixedPort = 0;
};
