#pragma once

// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"

#include <QAbstractButton>
#include <QObject>
#include <memory>

#include "manager/screen_presenter.h"
#include "manager/status_manager_state.h"
#include "widget_test_support.h"

// A window with a navigator whose dialogs go through the global state, as in the program.
struct ScreenFixture {
  velmora::manager::StatusManagerState status;
  testing::TestWindow window;
  std::unique_ptr<velmora::manager::ScreenPresenter> presenter;

  explicit ScreenFixture(QSize size = QSize(900, 700));
  ~ScreenFixture();
  QWidget* top() const { return window.window.get(); }
  // A visible button of that accessible name (dialogs included), or nullptr.
  QAbstractButton* button(const QString& name) const;
  // Presses the visible button of that name; false when there is none.
  bool press(const QString& name);
  bool hasOpenRoute() const;
};

// Rules with fixed ids for the list tests.
std::vector<Rule> sampleRules(int count);

class TestOverwrite : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  // tst_rules.cpp
  void ruleDialog_data();
  void ruleDialog();
  void ruleDialogKinds();
  void ruleDialogInRoute();
  void ruleRows();
  void moveRule_data();
  void moveRule();
  void selectionOps();
  void toggleDisabled_data();
  void toggleDisabled();

  // tst_screens.cpp
  void overwriteType();
  void typeCardsScrollWithoutBar();
  void overwriteRules();
  void overwriteDeleteAndBack_data();
  void overwriteDeleteAndBack();
  void overwriteScripts();
  void globalSwitches();
  void addedRules();
  void addedRulesReset();
  void pageLinks();
  void screenshots_data();
  void screenshots();

  // tst_end_to_end.cpp
  void endToEnd();
};
