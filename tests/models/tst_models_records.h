/*
 * Declares the Qt Test case for record models. QTest runs each slot once per row that its matching
 * `_data` slot adds, and runs the slots without a `_data` partner once.
 */
#pragma once

#include <QObject>

class RecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void enumTables_data();
  void enumTables();
  void enumCounts();
  void enumSpecialTexts_data();
  void enumSpecialTexts();
  void groupTypeTexts_data();
  void groupTypeTexts();
  void enumOperations();
  void fieldTable();
  void readErrors_data();
  void readErrors();
  void integerReading_data();
  void integerReading();
  void invalidUtf8IsReplaced();
  void orderFreeCollections();
  void dateTimes_data();
  void dateTimes();
  void dateTimeHelpers();
  void fixedAndTraffic_data();
  void fixedAndTraffic();
  void identifiers();
};
