/*
 * Declares the Qt Test class for the engine models. Each private slot is one test function that
 * QTest runs, and each slot ending in _data supplies the rows for the slot of the same name.
 */
#pragma once

#include <QObject>

class EngineTest : public QObject {
  Q_OBJECT

 private slots:
  void recordedLines();
  void replyRules_data();
  void replyRules();
  void deepNesting();
  void resultTexts();
  void parameterTexts();
  void deepEquality();
  void dataReaders();
  void plainJsonReaders();
  void logLines();
  void selectedName_data();
  void selectedName();
  void delayOrder();
  void logFilter_data();
  void logFilter();
  void connectionFilter_data();
  void connectionFilter();
  void ipInfoReaders_data();
  void ipInfoReaders();
  void derivedTexts();
};
