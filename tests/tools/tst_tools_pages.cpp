// The tools page, the application settings, the developer options and the about page.

#include "tools_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>

#include "../net/http_stub.h"
#include "base/scheduler.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"
#include "models/navigation.h"
#include "net/request.h"
#include "register_views.h"
#include "theme/theme.h"
#include "tools_tests.h"
#include "views/tools/about_view.h"
#include "views/tools/application_setting_view.h"
#include "views/tools/developer_mode_detector.h"
#include "views/tools/developer_view.h"
#include "views/tools/tools_view.h"
#include "widgets/dialog.h"
#include "widgets/list_item.h"
#include "widgets/list_tile.h"
#include "widgets/options_dialog.h"
#include "widgets/switch.h"

using namespace std::chrono_literals;
using toolstest::Rig;
using velmora::ui::ListItem;
using velmora::views::ToolsView;

namespace toolstest {

// Moves the pointer 200 px right of and 50 px below the window, then captures the light picture
// and then the dark one. Each theme switch is followed by a settle so the repaint lands before the
// capture. The light theme is restored at the end, so the test that follows starts from light.
void screenshotBoth(QWidget* window, const QString& name) {
  // No row under the pointer: nothing shows its hover look.
  QCursor::setPos(window->mapToGlobal(QPoint(window->width() + 200, window->height() + 50)));
  // A widget that was hovered before the pointer moved can keep its hover look. So when no widget
  // lies under the new pointer position, every child of the window gets a synthetic Leave. When
  // some widget is under it, no Leave is sent.
  if (auto* leave = QApplication::widgetAt(QCursor::pos()); !leave) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
      QEvent event(QEvent::Leave);
      QApplication::sendEvent(w, &event);
    }
  }
  // The flag picks the suffix: false gives "<name>_light", true gives "<name>_dark".
  for (const bool dark : {false, true}) {
    testing::useTheme(dark);
    testing::settle();
    testing::saveScreenshot(window, name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
  }
  // Without this reset, the dark theme from the second capture would stay in force for whatever
  // runs next.
  testing::useTheme(false);
  testing::settle();
}

}  // namespace toolstest

namespace {

// Clicks the centre of the widget, then settles so the routes, dialogs and store writes the click
// starts have run before the caller checks them.
void click(QWidget* widget) {
  QVERIFY(widget);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  testing::settle();
}

// Writes width × 700 into the store's ViewSize slice and lets the change propagate. The tests pass
// the same width to the window size when they show the page.
void setWidth(Rig& rig, int width) {
  rig.store().set<Slice::ViewSize>(ViewSize{double(width), 700});
  testing::settle();
}

// Builds the row texts the tools page is expected to show, in order. "mobile" adds Requests and
// Connections after More. Logs appears only when mobile and logs are both set. Developer mode sits
// between Disclaimer and About. Example: desktop without developer gives 14 rows, while mobile
// with logs and without developer gives 17.
QStringList sectionRows(bool mobile, bool logs, bool developer) {
  QStringList out{"More"};
  if (mobile)
    out << "Requests"
        << "Connections";
  out << "Resources";
  if (mobile && logs) out << "Logs";
  out << "Settings"
      << "Language"
      << "Theme"
      << "Backup and Recovery"
      << "Hotkey Management"
      << "Loopback unlock tool"
      << "Basic configuration"
      << "Advanced configuration"
      << "Application"
      << "Other"
      << "Disclaimer";
  if (developer) out << "Developer mode";
  out << "About";
  return out;
}

QString localeText(const std::optional<std::string>& locale) {
  return locale ? QString::fromStdString(*locale) : QStringLiteral("<none>");
}

}  // namespace

// Each test slot builds its own Rig, so the store, the controller and the window are fresh for
// every function and every data row.
class TestToolsPages : public QObject {
  Q_OBJECT

 private slots:
  // Runs after every test function. It puts English back, so a locale set by one test never leaks
  // into the next.
  void cleanup() { l10n::applyLocaleSetting(QStringLiteral("en"), {}); }
  void sections_data();
  void sections();
  void developerRowLive();
  void language_data();
  void language();
  void languages_data();
  void languages();
  void disclaimer_data();
  void disclaimer();
  void applicationRows_data();
  void applicationRows();
  void developerOptions();
  void clearData_data();
  void clearData();
  void detector();
  void detectorOnPage();
  void updateCheck_data();
  void updateCheck();
  void inTheFrame();
};

// sections() counts a width as mobile when it is 600 or below. So "laptop" at 700 gets the desktop
// rows, and only the last two rows get Requests and Connections.
void TestToolsPages::sections_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("logs");
  QTest::addColumn<bool>("developer");
  QTest::newRow("desktop") << 1000 << true << false;
  QTest::newRow("laptop, developer") << 700 << false << true;
  QTest::newRow("mobile") << 600 << false << false;
  QTest::newRow("mobile, logs, developer") << 500 << true << true;
}

// "More" lists what the layout has no room for; "Other" has the developer row only in the
// developer mode.
void TestToolsPages::sections() {
  QFETCH(int, width);
  QFETCH(bool, logs);
  QFETCH(bool, developer);
  Rig rig;
  // The slice is updated by handing a copy of the settings to the lambda and storing the copy it
  // returns.
  rig.store().update<Slice::AppSetting>([&](AppSettingProps s) {
    s.openLogs = logs;
    s.developerMode = developer;
    return s;
  });
  setWidth(rig, width);
  auto* page = new ToolsView;
  rig.show(page, QSize(width, 700));
  // Example: the "desktop" row has logs set, but at width 1000 it is not mobile, so Logs is left
  // out and the list has 14 entries.
  QCOMPARE(page->shownTexts(), sectionRows(width <= 600, logs, developer));
  // Every row is a button the keyboard reaches, named by its title.
  for (auto* row : page->findChildren<ListItem*>()) {
    // TabFocus is a bit of the policy, so the check masks for it instead of comparing with one
    // value.
    QVERIFY(row->focusPolicy() & Qt::TabFocus);
    QCOMPARE(row->accessibleName(), row->tile()->title());
  }
  QCOMPARE(page->row("Theme")->tile()->subtitle(), QString("Set dark mode,adjust the color"));
  QCOMPARE(page->row("Loopback unlock tool")->tile()->subtitle(), QString("Used for UWP loopback unlocking"));
  // A page that is built opens above the tools page.
  click(page->row("Application"));
  QTRY_VERIFY(rig.window.window->findChild<velmora::views::ApplicationSettingView*>());
  QVERIFY(rig.window.navigator->canPop());
  // The loopback tool exists only on Windows: here the tap changes nothing.
  rig.window.navigator->pop();
  testing::settle();
  click(page->row("Loopback unlock tool"));
  QVERIFY(!rig.window.navigator->canPop());
  // show() resets the nested-loop count, so zero here means none of the clicks since then left a
  // modal loop running.
  QCOMPARE(testing::nestedLoops(), 0);
}

// Turning the developer mode on and off shows and hides the row at once; the page stays the same
// object and keeps its scroll position.
void TestToolsPages::developerRowLive() {
  Rig rig;
  setWidth(rig, 900);
  auto* page = new ToolsView;
  rig.show(page, QSize(900, 300));
  page->list()->verticalScrollBar()->setValue(120);
  rig.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.developerMode = true;
    return s;
  });
  testing::settle();
  QCOMPARE(page->shownTexts(), sectionRows(false, false, true));
  QCOMPARE(page->list()->verticalScrollBar()->value(), 120);
  const QStringList texts = page->shownTexts();
  // The developer row must come directly after Disclaimer.
  QCOMPARE(texts.indexOf("Developer mode") - texts.indexOf("Disclaimer"), 1);
  rig.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.developerMode = false;
    return s;
  });
  testing::settle();
  QCOMPARE(page->shownTexts(), sectionRows(false, false, false));
}

void TestToolsPages::language_data() {
  QTest::addColumn<QString>("stored");  // "" for none
  QTest::addColumn<int>("marked");      // -1: none marked
  QTest::addColumn<int>("choice");      // -1: dismissed
  QTest::addColumn<QString>("after");   // "" for none
  QTest::addColumn<QString>("subtitle");
  QTest::newRow("none, dismissed") << "" << 0 << -1 << ""
                                   << "Default";
  QTest::newRow("ja, dismissed: kept") << "ja" << 2 << -1 << "ja"
                                       << "Japanese";
  QTest::newRow("ja, Default: none") << "ja" << 2 << 0 << ""
                                     << "Default";
  QTest::newRow("none, Russian") << "" << 0 << 3 << "ru"
                                 << "Russian";
  QTest::newRow("zh_CN, the same again") << "zh_CN" << 4 << 4 << "zh_CN"
                                         << "Simplified Chinese";
  QTest::newRow("unknown text: none marked") << "fr" << -1 << 1 << "en"
                                             << "English";
}

// The language dialog: five options, the current one marked; its result is stored, and closing
// it without a choice keeps the setting.
void TestToolsPages::language() {
  QFETCH(QString, stored);
  QFETCH(int, marked);
  QFETCH(int, choice);
  QFETCH(QString, after);
  QFETCH(QString, subtitle);
  Config config;
  // An empty "stored" leaves the locale unset, which is the "Default" case.
  if (!stored.isEmpty()) config.appSetting.locale = stored.toStdString();
  Rig rig(config);
  auto* page = new ToolsView;
  rig.show(page);
  click(page->row("Language"));
  auto* dialog = rig.window.window->findChild<velmora::ui::OptionsDialog*>();
  QVERIFY(dialog);
  QStringList labels;
  for (auto* row : dialog->rows()) labels << row->tile()->title();
  QCOMPARE(labels, (QStringList{"Default", "English", "Japanese", "Russian", "Simplified Chinese"}));
  // A stored locale that matches no option leaves the group without a value.
  if (marked < 0) {
    QVERIFY(!dialog->group()->value());
  } else {
    QVERIFY(dialog->group()->value());
    const QStringList names{"", "en", "ja", "ru", "zh_CN"};
    QCOMPARE(dialog->group()->value()->toString(), names[marked]);
  }
  if (choice < 0) {
    // Clicking the route near its top-left corner, away from the options, closes the dialog
    // without a choice.
    auto* route = velmora::ui::Route::of(dialog);
    QVERIFY(route);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
  } else {
    click(dialog->rows()[choice]);
  }
  testing::settle();
  QTRY_VERIFY(!rig.window.window->findChild<velmora::ui::OptionsDialog*>());
  // An empty "after" means the setting must end up unset.
  const auto expected = after.isEmpty() ? std::optional<std::string>() : std::optional(after.toStdString());
  QCOMPARE(localeText(rig.appSetting().locale), localeText(expected));
  QTRY_COMPARE(page->row("Language")->tile()->subtitle(), subtitle);
}

// Each locale is applied while its row is built, so the expected titles are the translated ones.
// English is restored afterwards so that building the data leaves no locale behind.
void TestToolsPages::languages_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("tools");
  QTest::addColumn<QString>("settings");
  for (const char* name : {"en", "ja", "ru", "zh_CN"}) {
    l10n::applyLocaleSetting(QString::fromLatin1(name), {});
    QTest::newRow(name) << name << appLocalizations().tools() << appLocalizations().settings();
  }
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
}

// The page in each language, as the running window shows it after the choice.
void TestToolsPages::languages() {
  QFETCH(QString, locale);
  QFETCH(QString, tools);
  QFETCH(QString, settings);
  Rig rig;
  setWidth(rig, 1000);
  auto* page = new ToolsView;
  rig.show(page, QSize(1000, 900));
  page->list()->verticalScrollBar()->setValue(0);
  rig.store().update<Slice::AppSetting>([&](AppSettingProps s) {
    s.locale = locale.toStdString();
    return s;
  });
  // Both the store's locale and the active translation are changed, as a choice in the running app
  // would do.
  l10n::applyLocaleSetting(locale, {});
  testing::settle();
  QTRY_COMPARE(page->ownAppBar()->findChild<QWidget*>() != nullptr, true);
  QVERIFY(page->shownTexts().contains(settings));
  // The Language row is found by its translated title. Its subtitle must be the locale's display
  // name from byName.
  QCOMPARE(page->row(appLocalizations().language())->tile()->subtitle(), appLocalizations().byName(locale));
  // In the other locales no row keeps the English title "Language".
  QVERIFY(!page->row("Language") || locale == "en");
  // Translation must not add or drop rows: the count stays the 14 rows of desktop without logs or
  // developer.
  QVERIFY2(page->shownTexts().size() == sectionRows(false, false, false).size(),
           qPrintable(page->shownTexts().join(", ")));
  Q_UNUSED(tools);
  toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_page_") + locale);
}

// Each answer maps to the exact step sequence the desktop hooks must record. Agreement records
// none.
void TestToolsPages::disclaimer_data() {
  QTest::addColumn<int>("answer");  // 1 agree, 0 exit, -1 dismissed
  QTest::addColumn<QStringList>("steps");
  QTest::newRow("agree") << 1 << QStringList{};
  QTest::newRow("exit") << 0 << QStringList{"arm", "stopProxy", "exit"};
  QTest::newRow("no answer") << -1 << QStringList{"arm", "stopProxy", "exit"};
}

// Anything but agreement ends the program, the system proxy cleared first.
void TestToolsPages::disclaimer() {
  QFETCH(int, answer);
  QFETCH(QStringList, steps);
  Rig rig;
  // A dismissal is scripted as an empty answer, and a button as true or false.
  rig.scripted.answers.push_back(answer < 0 ? std::nullopt : std::optional<bool>(answer == 1));
  auto* page = new ToolsView;
  rig.show(page);
  click(page->row("Disclaimer"));
  QCOMPARE(rig.scripted.messages.size(), std::size_t(1));
  QCOMPARE(rig.scripted.messages[0].title, QString("Disclaimer"));
  QCOMPARE(rig.scripted.messages[0].confirmText, QString("Agree"));
  QCOMPARE(rig.scripted.messages[0].cancelText, QString("Exit"));
  // Only its buttons answer: no tap beside it, no back request.
  QVERIFY(!rig.scripted.messages[0].dismissible);
  // After the expected steps appear, a 50 ms wait and a second comparison check that no further
  // steps follow.
  QTRY_COMPARE(rig.steps, steps);
  QTest::qWait(50);
  QCOMPARE(rig.steps, steps);
}

// Each tuple holds the title, the subtitle, the default value and the JSON field name. The loop
// index becomes the row's position on the page, and the title names the data row.
void TestToolsPages::applicationRows_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("subtitle");
  QTest::addColumn<bool>("byDefault");
  QTest::addColumn<QString>("key");  // the field's name in the stored document
  const QList<std::tuple<const char*, const char*, bool, const char*>> rows{
      {"Minimize on exit", "Modify the default system exit event", true, "minimizeOnExit"},
      {"Auto launch", "Follow the system self startup", false, "autoLaunch"},
      {"SilentLaunch", "Start in the background", false, "silentLaunch"},
      {"AutoRun", "Auto run when the application is opened", false, "autoRun"},
      {"Tab animation", "Effective only in mobile view", true, "isAnimateToPage"},
      {"Logcat", "Disabling will hide the log entry", false, "openLogs"},
      {"Auto close connections", "Auto close connections after change node", true, "closeConnections"},
      {"Only statistics proxy", "When turned on, only statistics proxy traffic", false,
       "onlyStatisticsProxy"},
      {"Auto check updates", "Auto check for updates when the app starts", true, "autoCheckUpdate"},
  };
  for (int i = 0; i < rows.size(); ++i)
    QTest::newRow(std::get<0>(rows[i]))
        << i << std::get<0>(rows[i]) << std::get<1>(rows[i]) << std::get<2>(rows[i]) << std::get<3>(rows[i]);
}

// Each switch shows its field (the document's default when it has none) and writes only it.
void TestToolsPages::applicationRows() {
  QFETCH(int, index);
  QFETCH(QString, title);
  QFETCH(QString, subtitle);
  QFETCH(bool, byDefault);
  QFETCH(QString, key);
  // A stored document without the application settings reads as the defaults.
  const Config config = safeFromJson<Config>(ojson::parse(R"({"appSetting": {}})"));
  Rig rig(config);
  auto* page = new velmora::views::ApplicationSettingView;
  rig.show(page);
  QCOMPARE(page->rows().size(), 9);
  auto* row = page->rows()[index];
  QCOMPARE(row->tile()->title(), title);
  QCOMPARE(row->tile()->subtitle(), subtitle);
  QCOMPARE(row->switchControl()->isChecked(), byDefault);
  // The stored document names the field: the row's switch must write that one and no other.
  const ojson before = toJson(rig.appSetting());
  QCOMPARE(before.at(key.toStdString()).get<bool>(), byDefault);
  QList<bool> switches;
  for (auto* r : page->rows()) switches << r->switchControl()->isChecked();
  // Comparing the whole dumped document catches a write to any other field. ordered_json keeps the
  // key order, and assigning an existing key keeps its place, so the two dumps line up.
  click(row->switchControl());
  ojson expected = before;
  expected[key.toStdString()] = !byDefault;
  QCOMPARE(QString::fromStdString(toJson(rig.appSetting()).dump()), QString::fromStdString(expected.dump()));
  // Only the tapped switch may change; the rest must keep the states recorded before the tap.
  switches[index] = !byDefault;
  for (int i = 0; i < page->rows().size(); ++i)
    QCOMPARE(page->rows()[i]->switchControl()->isChecked(), switches[i]);
  // A change from elsewhere (the tray's launch-at-login item) shows in the row.
  rig.store().update<Slice::AppSetting>([&](AppSettingProps s) {
    // Setting the field by name through a JSON round trip resets it to the default the same way
    // for every row.
    ojson j = toJson(s);
    j[key.toStdString()] = byDefault;
    return fromJson<AppSettingProps>(j);
  });
  testing::settle();
  QCOMPARE(row->switchControl()->isChecked(), byDefault);
  // One screenshot is enough, so only the first data row takes it.
  if (index == 0)
    toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_application_settings"));
}

// The mode's switch, the notice, 1,000 log lines and the busy indicator.
void TestToolsPages::developerOptions() {
  Config config;
  config.appSetting.developerMode = true;
  Rig rig(config);
  auto* page = new velmora::views::DeveloperView;
  rig.show(page);
  QCOMPARE(page->options().size(), 4);
  QStringList titles;
  for (auto* row : page->options()) titles << row->tile()->title();
  QCOMPARE(titles, (QStringList{"Message test", "Logs test", "Clear Data", "Load test"}));
  toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_developer"));

  click(page->options()[0]);
  QCOMPARE(rig.scripted.noticeTexts(), QStringList{"This is a message."});

  // The handle is taken before the click. Its size of 1000 afterwards shows the lines went into
  // that same container.
  auto logs = rig.store().app().logs;
  int told = 0;
  // Counts Logs change signals during the click; none is expected.
  const auto counting =
      connect(&rig.store(), &Store::changed, this, [&](Slice s) { told += s == Slice::Logs; });
  click(page->options()[1]);
  disconnect(counting);
  QCOMPARE(told, 0);  // appended in place, shown at the list's next change
  QCOMPARE(logs->size(), std::size_t(1000));
  // Spot-checks the first, second, middle and last entries. Example: entry 500 must start with
  // "[500]", followed by 20 to 200 more characters, and have a 19-character timestamp.
  for (int i : {0, 1, 500, 999}) {
    const Log& log = (*logs)[std::size_t(i)];
    const QString payload = QString::fromStdString(log.payload);
    const QString prefix = QStringLiteral("[%1]").arg(i);
    QVERIFY2(payload.startsWith(prefix), qPrintable(payload));
    QVERIFY(payload.size() - prefix.size() >= 20 && payload.size() - prefix.size() <= 200);
    QVERIFY(log.logLevel == LogLevel::info);
    QCOMPARE(log.dateTime.size(), std::size_t(19));
  }

  // The fourth option toggles the loading flag: on with the first tap, off with the second.
  QVERIFY(!rig.store().app().loading);
  click(page->options()[3]);
  QVERIFY(rig.store().app().loading);
  click(page->options()[3]);
  QVERIFY(!rig.store().app().loading);

  // Switching the mode off keeps the page open.
  click(page->modeRow()->switchControl());
  QVERIFY(!rig.appSetting().developerMode);
  QVERIFY(page->isVisible());
  QVERIFY(!page->modeRow()->switchControl()->isChecked());
}

void TestToolsPages::clearData_data() {
  QTest::addColumn<int>("answer");  // 1 confirm, 0 cancel, -1 dismissed
  QTest::newRow("confirm") << 1;
  QTest::newRow("cancel") << 0;
  QTest::newRow("dismissed") << -1;
}

// Only an explicit confirmation clears the stored data: the desktop proxy is cleared first, then
// the preferences, the WebDAV password and the profile files go, and the program exits.
void TestToolsPages::clearData() {
  QFETCH(int, answer);
  Config config;
  config.appSetting.developerMode = true;
  config.appSetting.testUrl = "http://127.0.0.1:9/kept";
  config.dav = DAV{"http://127.0.0.1:9/dav", "user", "secret", "backup.zip"};
  // Whether the data was still there when the desktop proxy was cleared the first time.
  std::optional<bool> dataAtProxyStop;
  // A lambda, because the profiles path depends on the home directory that the Rig constructor
  // sets. Evaluated earlier, it would point elsewhere.
  auto profileFile = [] { return AppPath::instance().profilesPath() + "/1700000000000.yaml"; };
  Rig rig(config, [&](velmora::controller::ControllerDeps& deps) {
    // Wraps the Rig's own hook, so "stopProxy" is still recorded after the check.
    auto record = deps.desktop.stopProxy;
    deps.desktop.stopProxy = [record, &dataAtProxyStop, profileFile] {
      if (!dataAtProxyStop) dataAtProxyStop = QFile::exists(profileFile());
      return record();
    };
  });
  // Saving first puts the preferences file on disk, so its removal can be observed.
  QVERIFY(enginetest::await(rig.preferences->saveConfig(globalState().config())));
  const QString file = AppPath::instance().sharedPreferencesPath();
  QVERIFY(QFile::exists(file));
  const QString davKey = CredentialStore::davKey("http://127.0.0.1:9/dav", "user");
  QCOMPARE(enginetest::await(rig.credentials->read(davKey)).secret, std::optional<QString>("secret"));
  const QString profile = profileFile();
  // The profile and the config file exist before the tap; only a confirmation may delete them.
  QVERIFY(enginetest::writeFile(profile, "proxies: []\n"));
  QVERIFY(enginetest::writeFile(AppPath::instance().configFilePath(), "mode: rule\n"));
  rig.scripted.answers.push_back(answer < 0 ? std::nullopt : std::optional<bool>(answer == 1));
  auto* page = new velmora::views::DeveloperView;
  rig.show(page);
  click(page->options()[2]);
  QCOMPARE(rig.scripted.messages.size(), std::size_t(1));
  QCOMPARE(rig.scripted.messages[0].title, QString("tip"));
  QCOMPARE(joinedText(rig.scripted.messages[0].message), QString("Are you sure you want to clear all data?"));
  testing::settle();
  if (answer == 1) {
    QTRY_COMPARE(rig.appSetting().testUrl, AppSettingProps{}.testUrl);
    QVERIFY(!rig.appSetting().developerMode);
    QTRY_VERIFY(rig.steps.contains("exit"));
    // Unlike the disclaimer path, the steps here start with stopProxy. The data still being
    // present at that moment shows the proxy was cleared before anything was deleted.
    QVERIFY2(rig.steps.first() == "stopProxy" && dataAtProxyStop == true, qPrintable(rig.steps.join(' ')));
    QVERIFY(!QFile::exists(profile));
    QVERIFY(!QFile::exists(AppPath::instance().configFilePath()));
    QCOMPARE(enginetest::await(rig.credentials->read(davKey)).secret, std::optional<QString>());
    // After clearing, the preferences either hold no config or no longer hold the kept URL.
    QVERIFY(!enginetest::await(rig.preferences->getConfig()).has_value() ||
            enginetest::await(rig.preferences->getConfig())->appSetting.testUrl != "http://127.0.0.1:9/kept");
  } else {
    // For cancel or dismissal, the wait gives any wrongly started clearing time to act before
    // everything is checked intact.
    QTest::qWait(50);
    QCOMPARE(rig.appSetting().testUrl, std::string("http://127.0.0.1:9/kept"));
    const auto stored = enginetest::await(rig.preferences->getConfig());
    QVERIFY(stored);
    QCOMPARE(stored->appSetting.testUrl, std::string("http://127.0.0.1:9/kept"));
    QVERIFY(QFile::exists(profile));
    QCOMPARE(enginetest::await(rig.credentials->read(davKey)).secret, std::optional<QString>("secret"));
    QVERIFY(rig.steps.isEmpty());
  }
}

// Five taps, each within 1 s of the one before, call back; a pause of 1 s starts anew.
void TestToolsPages::detector() {
  // Trace: four taps 999 ms apart leave count 4. One more millisecond makes 1000 ms since the last
  // tap, which resets it. Four taps and a 1000 ms pause also reset. Ten taps 300 ms apart fire
  // twice, at the fifth and tenth taps, and leave no timer behind.
  VirtualScheduler clock;
  int calls = 0;
  velmora::views::DeveloperModeDetector d(
      new QWidget, [&] { ++calls; }, &clock);
  for (int i = 0; i < 4; ++i) {
    d.handleTap();
    clock.advance(999ms);
  }
  QCOMPARE(d.count(), 4);
  clock.advance(1ms);
  QCOMPARE(d.count(), 0);
  QVERIFY(!d.timerPending());
  for (int i = 0; i < 4; ++i) {
    d.handleTap();
    clock.advance(500ms);
  }
  clock.advance(1000ms);
  QCOMPARE(calls, 0);
  for (int i = 0; i < 10; ++i) {
    d.handleTap();
    clock.advance(300ms);
  }
  QCOMPARE(calls, 2);
  QCOMPARE(d.count(), 0);
  QVERIFY(!d.timerPending());
  QCOMPARE(clock.pending(), std::size_t(0));
  // Going away cancels a pending reset.
  {
    velmora::views::DeveloperModeDetector other(
        new QWidget, [] {}, &clock);
    other.handleTap();
    QCOMPARE(clock.pending(), std::size_t(1));
  }
  QCOMPARE(clock.pending(), std::size_t(0));
}

// On the about page: clicks on the header turn the developer mode on, with the notice every time.
void TestToolsPages::detectorOnPage() {
  // The virtual clock is handed to the page, so the 200 ms gaps between clicks are simulated and
  // not waited.
  VirtualScheduler clock;
  Rig rig;
  auto* page = new velmora::views::AboutView(&clock);
  rig.show(page, QSize(600, 600));
  toolstest::screenshotBoth(rig.window.window.get(), QStringLiteral("tools_about"));
  auto* header = page->detector();
  // The second round runs with the mode already on and must still give a new notice.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5; ++i) {
      QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
      clock.advance(200ms);
    }
    QVERIFY(rig.appSetting().developerMode);
    QCOMPARE(rig.scripted.noticeTexts().size(), round + 1);
  }
  QCOMPARE(rig.scripted.noticeTexts().last(), QString("Developer mode is enabled."));
  // The keyboard does the same.
  header->setFocus();
  // Five Space presses with no clock advance between them produce the third notice.
  for (int i = 0; i < 5; ++i) QTest::keyClick(header, Qt::Key_Space);
  QCOMPARE(rig.scripted.noticeTexts().size(), 3);
}

// Expected outcomes per reply. A 500 or a tag that is not a version gives one notice and no
// dialog. A tag equal to the app's 1.0.0 gives the "latest version" dialog. v2.0.0 gives the
// new-version dialog, whose text is the tag followed by each dash line of the body with " \n"
// after it. A body without dashes adds nothing after the tag.
void TestToolsPages::updateCheck_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<int>("notices");
  QTest::addColumn<QString>("dialog");  // title of the message dialog, "" for none
  QTest::addColumn<QString>("text");
  QTest::newRow("server error") << 500 << QByteArray("{}") << 1 << ""
                                << "";
  QTest::newRow("not a version") << 200 << QByteArray(R"({"tag_name": "latest"})") << 1 << ""
                                 << "";
  QTest::newRow("not newer") << 200 << QByteArray(R"({"tag_name": "v1.0.0"})") << 0 << "Check for updates"
                             << "The current application is already the latest version";
  QTest::newRow("newer, notes without dashes")
      << 200
      << QByteArray(R"({"tag_name": "v2.0.0", "body": "just text", "download_page": "https://127.0.0.1/"})")
      << 0 << "Discover the new version"
      << "v2.0.0 \n\n";
  QTest::newRow("newer, notes")
      << 200
      << QByteArray(
             R"({"tag_name": "v2.0.0", "body": "- one <b>two</b>\n- three", "download_page": "https://127.0.0.1/"})")
      << 0 << "Discover the new version"
      << "v2.0.0 \n\n- one <b>two</b> \n- three \n";
}

// The manual check against a loopback server: a failure shows only the failure.
void TestToolsPages::updateCheck() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(int, notices);
  QFETCH(QString, dialog);
  QFETCH(QString, text);
  // A loopback stub answers /update/check with the row's status and body.
  HttpStub server;
  StubReply reply;
  reply.status = status;
  reply.body = body;
  server.route(QStringLiteral("/update/check"), reply);
  velmora::net::NetSettings settings;
  // The app version matches the 1.0.0 the Rig writes into the package info.
  settings.updateBase = server.url(QStringLiteral("/"));
  settings.appVersion = QStringLiteral("1.0.0");
  velmora::net::Request request(settings);
  // The controller's update check is replaced by this Request, so the about page talks to the
  // stub.
  Rig rig({}, [&request](velmora::controller::ControllerDeps& deps) {
    deps.checkForUpdate = [&request] { return request.checkForUpdate(); };
  });
  // Every scripted confirmation answers yes, so the new-version dialog leads on to opening the
  // download page.
  rig.scripted.defaultAnswer = true;  // "go download"
  auto* page = new velmora::views::AboutView;
  rig.show(page);
  click(page->checkUpdateRow());
  // Waits for the first notice or dialog, then 100 ms more so a second, unexpected output would be
  // counted too.
  QTRY_VERIFY(rig.scripted.notices.size() + rig.scripted.messages.size() > 0);
  QTest::qWait(100);
  QCOMPARE(int(rig.scripted.notices.size()), notices);
  // Exactly one request reaches the stub, so the check is not repeated.
  QCOMPARE(server.requests().size(), 1);
  if (dialog.isEmpty()) {
    QVERIFY(rig.scripted.messages.empty());
    return;
  }
  QCOMPARE(rig.scripted.messages.size(), std::size_t(1));
  QCOMPARE(rig.scripted.messages[0].title, dialog);
  QCOMPARE(joinedText(rig.scripted.messages[0].message), text);
  // The URL is recorded by the Rig's openUrl hook.
  if (dialog == "Discover the new version") QTRY_COMPARE(rig.opened, QList<QUrl>{QUrl("https://127.0.0.1/")});
  // The loading flag must be cleared once the dialog has been handled.
  QTRY_VERIFY(!rig.store().app().loading);
}

// Through the real frame: the rail's Tools destination shows this page.
void TestToolsPages::inTheFrame() {
  // Registration fills the navigation model. The Tools item's builder must be buildToolsView, and
  // the page it builds must open on the "More" row.
  velmora::app::registerViews();
  const auto items = navigation().getItems(false, false);
  const auto tools = std::find_if(items.begin(), items.end(),
                                  [](const NavigationItem& i) { return i.label == PageLabel::tools; });
  QVERIFY(tools != items.end());
  QVERIFY(tools->builder == &velmora::views::buildToolsView);
  Rig rig;
  QWidget* page = tools->builder();
  QVERIFY(qobject_cast<ToolsView*>(page));
  rig.show(page);
  QCOMPARE(qobject_cast<ToolsView*>(page)->shownTexts().first(), QString("More"));
}

// Returns QtTest's count of failed tests; main adds it to the other suite's count.
int runPageTests(int argc, char** argv) {
  TestToolsPages t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_tools_pages.moc"
