/*
 * Declares a QtTest test class whose private slots QtTest runs as test functions in declaration
 * order; each slot ending in _data fills the row table for the slot of the same name without that
 * suffix.
 */
#pragma once

#include <QObject>

class EngineProfilesTest : public QObject {
  Q_OBJECT
 private slots:
  void validateConfig_data();
  void validateConfig();
  void validateSampleProfile();
  void getConfig();
  void getConfigMergeKeys();
  void scalarTyping_data();
  void scalarTyping();
  void getConfigErrors_data();
  void getConfigErrors();
  void setupBuildsProxyTable();
  void setupErrorsKeepPreviousConfig();
  void changeProxy_data();
  void changeProxy();
  void delayTest_data();
  void delayTest();
  void providers();
  void subscriptionUpdate_data();
  void subscriptionUpdate();
  void deleteFile_data();
  void deleteFile();
  void memoryIsResidentSize();
};
