/*
 * Declares the Qt Test case for run-time state, view records and setup checks.
 */
#pragma once

#include <QObject>

class StateTest : public QObject {
  Q_OBJECT

 private slots:
  void viewModes_data();
  void viewModes();
  void initialState();
  void boundedListIdentity();
  void uiRecords();
  void genericTuples();
  void needSetup_data();
  void needSetup();
};
