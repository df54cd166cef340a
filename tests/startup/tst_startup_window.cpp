/*
 * Widget tests for PlaceholderWindow that run inside the test process. Each test creates a Theme
 * and a GlobalState, and shows a window on the GlobalState's store. The tests then drive the
 * window in two ways: by setting store slices and reading its text getters, or by calling
 * showMessage and clicking buttons found by their visible text. saveShot grabs the window into
 * binaryPath("screenshots") after a short wait.
 */
#include <QLabel>
#include <QPushButton>

#include "l10n/l10n.h"
#include "placeholder_window.h"
#include "providers/global_state.h"
#include "startup_support.h"
#include "theme/theme.h"

using namespace starttest;
using velmora::app::PlaceholderWindow;

namespace {

// Returns the first visible push button with exactly this text, or nullptr. Hidden buttons are
// skipped, so a button of a question that is no longer shown does not count. A nullptr result is
// how the tests check that a button is absent.
QPushButton* buttonWithText(QWidget* root, const QString& text) {
  for (auto* b : root->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// Builds a group whose proxies have only a name set; now is the group's current selection as the
// engine reports it.
Group group(const std::string& name, std::vector<std::string> members, std::optional<std::string> now) {
  Group g;
  g.name = name;
  for (auto& m : members) {
    Proxy p;
    p.name = m;
    g.all.push_back(p);
  }
  // now may be empty, which models a group without a current selection.
  g.now = std::move(now);
  return g;
}

void saveShot(QWidget* w, const QString& name) {
  QTest::qWait(100);  // let the layout follow the new texts
  QDir().mkpath(binaryPath("screenshots"));
  QVERIFY(w->grab().save(binaryPath("screenshots/" + name)));
}

}  // namespace

class TestStartupWindow : public QObject {
  Q_OBJECT

 private slots:
  void showsState();
  void messages_data();
  void messages();
  void stackedMessages();
};

// Checks the texts before any change, then sets the profile, current id, core status, groups and
// traffic in the store. It then waits for the window to follow.
void TestStartupWindow::showsState() {
  velmora::theme::Theme theme;
  GlobalState global;
  Store& store = global.store();
  PlaceholderWindow window(store);
  window.show();
  QCOMPARE(window.statusText(), QString("Core: connecting"));
  QCOMPARE(window.profileText(), QString("Profile: none"));

  // The angle brackets in the name test that the label shows it as plain text rather than
  // rendering markup.
  Profile p = profileWithId("1700000000001", "Work <b>profile</b>");
  // The user's selection for Proxy is "b", while the engine reports "a" as current. Auto has no
  // stored selection, so the engine's "a" shows for it.
  p.selectedMap.set("Proxy", "b");
  store.setProfile(p);
  store.set<Slice::CurrentProfileId>(p.id);
  store.set<Slice::CoreStatus>(CoreStatus::connected);
  store.set<Slice::Groups>(
      {group("Proxy", {"a", "b"}, std::string("a")), group("Auto", {"a", "b"}, std::string("a"))});
  // 2048 bytes up shows as 2KB (2048 / 1024), and 3 * 1024 * 1024 bytes down shows as 3MB.
  store.set<Slice::TotalTraffic>(Traffic{2048, 3 * 1024 * 1024});
  // Views refresh on the next event-loop turn.
  QVERIFY(QTest::qWaitFor([&] { return window.statusText() == "Core: connected"; }, 5000));
  QCOMPARE(window.profileText(), QString("Profile: Work <b>profile</b>"));  // plain text, never markup
  QVERIFY2(window.groupsText().contains("Proxy: b"), qPrintable(window.groupsText()));  // the user's choice
  QVERIFY2(window.groupsText().contains("Auto: a"), qPrintable(window.groupsText()));   // the engine's choice
  QVERIFY2(window.trafficText().contains("total up 2KB  down 3MB"), qPrintable(window.trafficText()));
  // Every label, not only those checked above, must use plain text.
  for (auto* label : window.findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
  saveShot(&window, "startup_window.png");
}

void TestStartupWindow::messages_data() {
  QTest::addColumn<bool>("cancelable");
  QTest::addColumn<QString>("press");  // "confirm", "cancel" or "" (window closed unanswered)
  QTest::addColumn<int>("expected");   // 1 true, 0 false, -1 none
  QTest::newRow("confirm") << true << "confirm" << 1;
  QTest::newRow("cancel") << true << "cancel" << 0;
  QTest::newRow("not cancelable, confirm") << false << "confirm" << 1;
  QTest::newRow("closed unanswered") << true << "" << -1;
}

// The callback counts its calls and must be called exactly once in every row. The unanswered row
// destroys the window with reset(), and that must still answer once with no value.
void TestStartupWindow::messages() {
  QFETCH(bool, cancelable);
  QFETCH(QString, press);
  QFETCH(int, expected);
  velmora::theme::Theme theme;
  GlobalState global;
  // The window is held in a unique_ptr so the closed-unanswered row can destroy it before the
  // answer is checked.
  auto window = std::make_unique<PlaceholderWindow>(global.store());
  window->show();
  MessageRequest request;
  request.title = appLocalizations().tip();
  request.message = plainText(appLocalizations().cacheCorrupt());
  request.confirmText = "Confirm";
  request.cancelText = "Cancel";
  request.cancelable = cancelable;
  int calls = 0;
  std::optional<bool> answer;
  window->showMessage(request, [&](std::optional<bool> a) {
    ++calls;
    answer = a;
  });
  // A Cancel button is shown only for a cancelable request.
  QCOMPARE(buttonWithText(window.get(), "Cancel") != nullptr, cancelable);
  if (press == "confirm" && cancelable) saveShot(window.get(), "startup_question.png");
  if (press.isEmpty()) {
    window.reset();
  } else {
    QPushButton* button = buttonWithText(window.get(), press == "confirm" ? "Confirm" : "Cancel");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // After the click no visible Confirm button is left, so the question was removed and not only
    // answered.
    QVERIFY(!buttonWithText(window.get(), "Confirm"));  // the question is gone
  }
  QCOMPARE(calls, 1);
  // -1 stands for no answer, matching the encoding of the expected column.
  QCOMPARE(answer.has_value() ? int(*answer) : -1, expected);
}

// A question asked while another is open does not answer the first: the newest is shown,
// and once it is answered the earlier one comes back for its own answer.
void TestStartupWindow::stackedMessages() {
  velmora::theme::Theme theme;
  GlobalState global;
  auto window = std::make_unique<PlaceholderWindow>(global.store());
  window->show();
  // Confirm text, title and message are all the same string, while every question uses "Exit" to
  // cancel. buttonWithText ignores hidden buttons, so "Exit" finds the button of the question
  // shown on top.
  const auto ask = [&](const QString& confirm, std::vector<std::optional<bool>>& answers) {
    MessageRequest request;
    request.title = confirm;
    request.message = plainText(confirm);
    request.confirmText = confirm;
    request.cancelText = "Exit";
    window->showMessage(request, [&answers](std::optional<bool> a) { answers.push_back(a); });
  };
  std::vector<std::optional<bool>> first, second;
  ask("Agree", first);
  ask("Go to download", second);
  QVERIFY(first.empty());
  QVERIFY(buttonWithText(window.get(), "Go to download"));
  // This cancels the newer question, which must answer false only to its own callback.
  QTest::mouseClick(buttonWithText(window.get(), "Exit"), Qt::LeftButton);
  QCOMPARE(second, std::vector<std::optional<bool>>{false});
  QVERIFY(first.empty());
  QPushButton* agree = buttonWithText(window.get(), "Agree");
  QVERIFY(agree);
  QTest::mouseClick(agree, Qt::LeftButton);
  QCOMPARE(first, std::vector<std::optional<bool>>{true});
  QVERIFY(!buttonWithText(window.get(), "Agree"));
}

QTEST_MAIN(TestStartupWindow)
#include "tst_startup_window.moc"
