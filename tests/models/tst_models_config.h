/*
 * Declares the Qt Test suite for the configuration models. Each slot ending in _data fills a table
 * of rows, and the slot with the same name then runs once per row, as Qt Test requires.
 */
#pragma once

#include <QObject>

class ConfigTest : public QObject {
  Q_OBJECT

 private slots:
  void fullDocumentRoundTrip();
  void defaultsAndKeyOrder_data();
  void defaultsAndKeyOrder();
  void safeReaders_data();
  void safeReaders();
  void legacyUpgrade();
  void legacyEngineOptions();
  void legacyUpgradeCases_data();
  void legacyUpgradeCases();
  void smallRecords();
  void profiles();
  void subscriptionHeader_data();
  void subscriptionHeader();
  void profileIds_data();
  void profileIds();
  void engineOptions();
  void ruleTexts_data();
  void ruleTexts();
  void ruleList();
};
