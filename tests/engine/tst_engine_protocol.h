/*
 * Declares the private slots that Qt Test runs as test functions, in declaration order; each slot
 * ending in _data fills the data rows for the slot of the same name without that suffix, which
 * then runs once per row.
 */
#pragma once

#include <QObject>

class EngineProtocolTest : public QObject {
  Q_OBJECT
 private slots:
  void framing_data();
  void framing();
  void replyLineForm();
  void unreadableInputIsSkipped();
  void finalLineWithoutTerminator();
  void replyShapes_data();
  void replyShapes();
  void unsupportedMethods_data();
  void unsupportedMethods();
  void cannedReplies_data();
  void cannedReplies();
  void methodDelay();
  void heldAndBusyMethods();
  void silentMethod();
  void junkLines();
  void writeStyles_data();
  void writeStyles();
  void exitBeforeConnect();
  void stderrWrites();
  void connectTwice();
  void pushedEvents();
  void logBurst();
  void dropAfterRequests();
  void repliesScriptedAroundARequest();
  void replyCutMidLine();
  void exitAfterRequests();
  void nobodyListening();
  void badStart_data();
  void badStart();
};
