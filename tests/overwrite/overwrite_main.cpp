/*
 * Sets up the overwrite tests: a fixture that opens a test window and puts its screen presenter in
 * the global state until the fixture is destroyed, lookup and press of visible buttons by
 * accessible name, numbered sample rules, the per-run and per-test setup, and the entry point that
 * runs the TestOverwrite slots.
 */
#include "overwrite_tests.h"

#include <QApplication>

#include "l10n/language_change.h"
#include "providers/global_state.h"
#include "register_views.h"
#include "widgets/buttons.h"
#include "widgets/compact_buttons.h"
#include "widgets/navigator.h"

ScreenFixture::ScreenFixture(QSize size) : status(nullptr) {
  window = testing::makeWindow(size);
  presenter = std::make_unique<velmora::manager::ScreenPresenter>(status, window.navigator);
  // Dialogs shown through the global state open in this window only while the fixture lives; the
  // destructor unregisters the presenter.
  globalState().setPresenter(presenter.get());
}

ScreenFixture::~ScreenFixture() {
  globalState().setPresenter(nullptr);
}

QAbstractButton* ScreenFixture::button(const QString& name) const {
  for (auto* b : top()->findChildren<QAbstractButton*>())
    if (b->accessibleName() == name && b->isVisible()) return b;
  return nullptr;
}

bool ScreenFixture::press(const QString& name) {
  QAbstractButton* b = button(name);
  if (!b) return false;
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  testing::settle(6);
  return true;
}

bool ScreenFixture::hasOpenRoute() const {
  return window.navigator->canPop();
}

std::vector<Rule> sampleRules(int count) {
  std::vector<Rule> out;
  for (int i = 0; i < count; ++i)
    out.push_back(Rule{"00000000-0000-4000-8000-00000000000" + std::to_string(i),
                       "DOMAIN-SUFFIX,site" + std::to_string(i) + ".test,DIRECT"});
  return out;
}

void TestOverwrite::initTestCase() {
  testing::startWidgetTests();
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
  velmora::app::registerViews();
}

void TestOverwrite::init() {
  // The store is reset before every test so rules saved by one slot cannot leak into the next.
  globalState().store().resetConfig(Config{});
  testing::resetNestedLoops();
}

int main(int argc, char** argv) {
  // Under a display (Xvfb in CI) the window is a real X11 window; without one, offscreen.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QApplication app(argc, argv);
  TestOverwrite test;
  return QTest::qExec(&test, argc, argv);
}
