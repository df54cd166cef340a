// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"

#include "../support/app_window.h"
#include "../support/closed_port.h"
#include "../support/held_port.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QHBoxLayout>
#include <QTextEdit>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include "app_frame.h"
#include "application.h"
#include "common/atomic_file.h"
#include "common/credential_store.h"
#include "common/picker.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "controller/update_loop.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"
#include "manager/screen_presenter.h"
#include "manager/theme_manager.h"
#include "pages/home_page.h"
#include "providers/global_state.h"
#include "register_views.h"
#include "startup.h"
#include "theme/theme.h"
#include "views/proxies/card_metrics.h"
#include "views/proxies/delay_test.h"
#include "views/proxies/delay_test_button.h"
#include "views/proxies/group_tab_bar.h"
#include "views/proxies/list_layout.h"
#include "views/proxies/page_slide.h"
#include "views/proxies/providers_view.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_setting.h"
#include "views/proxies/proxies_tab_view.h"
#include "views/proxies/proxies_view.h"
#include "views/proxies/proxy_actions.h"
#include "views/proxies/proxy_items_area.h"
#include "views/proxies/upload_path.h"
#include "widget_test_support.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/list_tile.h"
#include "widgets/motion.h"
#include "widgets/overlay.h"
#include "widgets/paint.h"
#include "widgets/scaffold.h"
#include "widgets/setting_card.h"

using namespace velmora::views::proxies;
using namespace std::chrono_literals;

namespace {

Proxy proxy(const std::string& name, const std::string& type = "Shadowsocks") {
  return Proxy{name, type, std::nullopt};
}

Group group(const std::string& name, GroupType type, std::vector<std::string> members,
            std::optional<std::string> now = std::nullopt) {
  Group g;
  g.name = name;
  g.type = type;
  g.hidden = false;
  g.now = std::move(now);
  for (const auto& m : members) g.all.push_back(proxy(m));
  return g;
}

std::vector<std::string> names(int n, const std::string& prefix = "p") {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The fixture profile: a Selector, a URLTest with a pinned member and delays in all five
// states, a hidden group and GLOBAL.
void useFixture(ProxiesType style = ProxiesType::tab) {
  Config config;
  Profile profile = Profile::normal("fixture");
  profile.id = "1";
  profile.selectedMap.set("Auto", "Osaka");
  profile.selectedMap.set("Proxy", "Tokyo 01");
  config.profiles = {profile};
  config.currentProfileId = "1";
  config.proxiesStyle.type = style;
  AppState app;
  app.isInit = true;
  app.pageLabel = PageLabel::proxies;
  app.viewSize = ViewSize{1000, 700};
  Group select = group("Proxy", GroupType::Selector,
                       {"Auto", "Tokyo 01", "Tokyo 02 \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "Frankfurt",
                        "Home HTTP", "Lab SOCKS with a rather long name that does not fit", "DIRECT"});
  select.all.edit(0).type = "URLTest";
  Group autoGroup = group("Auto", GroupType::URLTest,
                          {"Tokyo 01", "Osaka", "Frankfurt", "Seoul", "Lab SOCKS", "Busan"}, "Tokyo 01");
  Group hidden = group("Hidden", GroupType::Selector, {"DIRECT"});
  hidden.hidden = true;
  Group global = group("GLOBAL", GroupType::Selector, {"Proxy", "DIRECT"});
  Group hk = group("HK", GroupType::LoadBalance, {"sg-01", "sg-02", "hk-01"});
  Group streaming = group("Streaming services worldwide", GroupType::Selector, {"Proxy", "DIRECT"});
  app.groups = {select, autoGroup, hk, streaming, hidden, global};
  Store& store = globalState().store();
  store.resetConfig(config);
  store.resetApp(app);
  const std::string url = config.appSetting.testUrl;
  store.setDelays({{"Tokyo 01", url, 80},
                   {"Osaka", url, 0},
                   {"Frankfurt", url, 599},
                   {"Seoul", url, 600},
                   {"Lab SOCKS", url, -1},
                   {"Home HTTP", url, 1200}});
}

void setStyle(ProxiesType type) {
  Store& store = globalState().store();
  ProxiesStyle s = store.config().proxiesStyle;
  s.type = type;
  store.set<Slice::ProxiesStyleSetting>(s);
  testing::settle();
}

// A loopback subscription server: every GET gets the current body.
class SubscriptionServer : public QObject {
 public:
  SubscriptionServer() {
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          ++requests;
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: text/yaml\r\nConnection: close\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return m_server.serverPort(); }
  int requests = 0;
  QByteArray body;

 private:
  QTcpServer m_server;
};

// A file dialog that always picks one file.
class PickOne : public FileDialogs {
 public:
  explicit PickOne(QString path) : m_path(std::move(path)) {}
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override { co_return m_path; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return std::nullopt; }

 private:
  QString m_path;
};

QByteArray providerYaml(const QStringList& names) {
  QByteArray out = "proxies:\n";
  int i = 40;
  for (const QString& n : names)
    out += "  - {name: \"" + n.toUtf8() + "\", type: trojan, server: 203.0.113." + QByteArray::number(i++) +
           ", port: 443, password: x}\n";
  return out;
}

// The mouse click a user makes on a painted card.
void clickCard(ProxyItemsArea* area, int target) {
  QVERIFY(target >= 0);
  QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, area->itemRect(target).center().toPoint());
}

int memberIndex(const Group& g, const std::string& name) {
  for (std::size_t i = 0; i < g.all.size(); ++i)
    if (g.all[i].name == name) return int(i);
  return -1;
}

}  // namespace

// An application controller over an engine link that is never started: what the screens
// store goes through it as in the program.
struct ControllerRig {
  QTemporaryDir home;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> core;
  std::unique_ptr<velmora::controller::UpdateLoop> loop;
  std::unique_ptr<velmora::controller::AppController> controller;

  ControllerRig() {
    AppPath::instance().setHomeDirPath(home.path());
    service = std::make_unique<velmora::core::CoreService>(enginetest::fastOptions(), nullptr, &events);
    core = std::make_unique<velmora::core::CoreController>(service.get());
    loop = std::make_unique<velmora::controller::UpdateLoop>(globalState(), *core);
    velmora::controller::ControllerDeps deps{globalState(), *core, *loop};
    controller = std::make_unique<velmora::controller::AppController>(std::move(deps));
    globalState().setAppController(controller.get());
  }
  ~ControllerRig() {
    globalState().setAppController(nullptr);
    controller.reset();
    loop.reset();
    enginetest::await([](velmora::core::CoreService* s) -> QCoro::Task<bool> {
      co_return co_await s->destroy();
    }(service.get()));
    AppPath::instance().setHomeDirPath({});
  }
};

// Calls `read` with the window after each frame it draws: its update request handled, or its
// exposure (the first frame of a window just shown is drawn there, with no update request).
class FrameReader : public QObject {
 public:
  explicit FrameReader(std::function<void(QWidget*)> read) : read_(std::move(read)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWidget* drawn = nullptr;
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
      drawn = static_cast<QWidget*>(watched);
    } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == watched) drawn = top;
    }
    if (drawn) {
      QPointer<QWidget> window = drawn;
      QMetaObject::invokeMethod(
          this,
          [this, window] {
            if (window) read_(window);
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void(QWidget*)> read_;
};

class TestProxies : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cardHeights_data();
  void cardHeights();
  void scrollToSelected_data();
  void scrollToSelected();
  void delayLooks_data();
  void delayLooks();
  void listOffsets();
  void headerPush_data();
  void headerPush();
  void makeVisible_data();
  void makeVisible();
  void groupOffsets();
  void picks_data();
  void picks();
  void delayBatches();
  void delayResolvesGroups();
  void uploadPath_data();
  void uploadPath();
  void utf8();
  void tabStyle();
  void tabsMeasuredInView();
  void tabsMeasuredOverTurns();
  void fontStepsKnownAhead();
  void cardTextsOverTurns_data();
  void cardTextsOverTurns();
  void cutTypeShowsWhole();
  void listStyle();
  void delayViewsPerTestUrl();
  void cardPresses_data();
  void cardPresses();
  void tabSwitchSlides();
  void swipeChangesGroup_data();
  void swipeChangesGroup();
  void settingsRowsHaveNoBar();
  void tabRowScrollsWithSwitch_data();
  void tabRowScrollsWithSwitch();
  void locateAndDelayButtonCurves();
  void foldChevronTurns();
  void searchAndLeave();
  void sharesTheStoresGroups();
  void menuAndStyle();
  void settingsSheet();
  void providersSheet();
  void accessibility();
  void endToEnd();
  void unreachableProvider();
};

void TestProxies::initTestCase() {
  testing::startWidgetTests();
  // These tests settle in a few rounds of the event loop without waiting for timers: the tabs
  // in view are measured at once. Measuring over several turns has a test of its own.
  ProxiesTabView::measureSlices() = {std::chrono::hours(1), std::chrono::hours(1)};
  ProxyItemsArea::textSlices() = {std::chrono::hours(1), std::chrono::hours(1)};
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
}

void TestProxies::cardHeights_data() {
  QTest::addColumn<double>("scale");
  QTest::newRow("1.0") << 1.0;
  QTest::newRow("1.4") << 1.4;
}

// min is exactly H(bm) less than shrink, expand exactly H(ls) + 6 more; at scale 1 the card
// sizes are 106, 84 and 64 and the group header 70.
void TestProxies::cardHeights() {
  QFETCH(double, scale);
  TextHeights h{20 * scale, 16 * scale, 16 * scale, 24 * scale};
  const double shrink = getItemHeight(ProxyCardType::shrink, h);
  QCOMPARE(shrink, 2 * h.bodyMedium + 16 + h.bodySmall + 8 + 4);
  QCOMPARE(getItemHeight(ProxyCardType::min, h), shrink - h.bodyMedium);
  QCOMPARE(getItemHeight(ProxyCardType::expand, h), shrink + h.labelSmall + 6);
  QCOMPARE(listHeaderHeight(h), h.titleMedium + 26 + h.bodyMedium);
  if (scale == 1.0) {
    QCOMPARE(getItemHeight(ProxyCardType::expand, h), 106.0);
    QCOMPARE(getItemHeight(ProxyCardType::min, h), 64.0);
    QCOMPARE(listHeaderHeight(h), 70.0);
    QCOMPARE(getItemHeight(ProxyCardType::expand), 106.0);  // the theme's own heights
  }
}

void TestProxies::scrollToSelected_data() {
  QTest::addColumn<int>("columns");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<double>("offset");
  QTest::newRow("4 columns, position 9") << 4 << "p9" << 2 * 100.0 + 8;
  QTest::newRow("first row") << 4 << "p3" << -8.0;
  QTest::newRow("none selected") << 4 << "" << -8.0;
  QTest::newRow("unknown name") << 2 << "x" << -8.0;
  QTest::newRow("2 columns, position 9") << 2 << "p9" << 4 * 100.0 + 3 * 8;
}

void TestProxies::scrollToSelected() {
  QFETCH(int, columns);
  QFETCH(QString, selected);
  QFETCH(double, offset);
  std::vector<Proxy> list;
  for (const auto& n : names(12)) list.push_back(proxy(n));
  const auto pick = selected.isEmpty() ? std::nullopt : std::optional<std::string>(selected.toStdString());
  QCOMPARE(getScrollToSelectedOffset(list, pick, columns, 100), offset);
}

void TestProxies::delayLooks_data() {
  QTest::addColumn<std::optional<std::int64_t>>("delay");
  QTest::addColumn<int>("look");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QColor>("color");
  QTest::newRow("none") << std::optional<std::int64_t>() << int(DelayLook::testButton) << "" << QColor();
  QTest::newRow("0") << std::optional<std::int64_t>(0) << int(DelayLook::running) << "" << QColor();
  QTest::newRow("1") << std::optional<std::int64_t>(1) << int(DelayLook::text) << "1 ms"
                     << QColor(0xFF4CAF50);
  QTest::newRow("599") << std::optional<std::int64_t>(599) << int(DelayLook::text) << "599 ms"
                       << QColor(0xFF4CAF50);
  QTest::newRow("600") << std::optional<std::int64_t>(600) << int(DelayLook::text) << "600 ms"
                       << QColor(0xFFC57F0A);
  QTest::newRow("-1") << std::optional<std::int64_t>(-1) << int(DelayLook::text) << "Timeout"
                      << QColor(0xFFF44336);
}

void TestProxies::delayLooks() {
  QFETCH(std::optional<std::int64_t>, delay);
  QFETCH(int, look);
  QFETCH(QString, text);
  QFETCH(QColor, color);
  QCOMPARE(int(delayLook(delay)), look);
  QCOMPARE(delayText(delay), text);
  QCOMPARE(delayColor(delay), color);
}

// All folded: a header and a gap per group. Unfolding 5 members in 2 columns adds three rows
// (the last with one card), a gap between rows and one after the last.
void TestProxies::listOffsets() {
  const double H = 70, h = 106;
  std::vector<Group> groups{group("A", GroupType::Selector, names(3)),
                            group("B", GroupType::Selector, names(5)),
                            group("C", GroupType::Selector, names(1))};
  ListLayout folded = buildListLayout(groups, {}, 2, H, h);
  QCOMPARE(folded.headerOffsets, (std::vector<double>{0, H + 8, 2 * (H + 8)}));
  QCOMPARE(folded.height, 3 * (H + 8));
  OrderedSet<std::string> open;
  open.insert("B");
  ListLayout layout = buildListLayout(groups, open, 2, H, h);
  QCOMPARE(layout.headerOffsets[2], 2 * (H + 8) + 3 * h + 3 * 8);
  std::vector<int> rowCounts;
  for (const auto& e : layout.entries)
    if (e.kind == ListEntry::Kind::row) rowCounts.push_back(e.count);
  QCOMPARE(rowCounts, (std::vector<int>{2, 2, 1}));
}

void TestProxies::headerPush_data() {
  QTest::addColumn<double>("x");
  QTest::addColumn<double>("push");
  QTest::addColumn<int>("index");
  // Headers at 0 and 100, header height 50: the push starts at 100 - 50 - 8 = 42.
  QTest::newRow("top") << 0.0 << 0.0 << 0;
  QTest::newRow("10 before the push") << 32.0 << 0.0 << 0;
  QTest::newRow("at the push start") << 42.0 << 0.0 << 0;
  QTest::newRow("10 into the push") << 52.0 << 10.0 << 0;
  QTest::newRow("just before the next") << 99.0 << 57.0 << 0;
  QTest::newRow("at the next header") << 100.0 << 0.0 << 1;
  QTest::newRow("past the last") << 500.0 << 0.0 << 1;
}

void TestProxies::headerPush() {
  QFETCH(double, x);
  QFETCH(double, push);
  QFETCH(int, index);
  QCOMPARE(headerState({0, 100}, x, 50), (HeaderState{push, index}));
  QCOMPARE(findInterval({0, 100}, -1), -1);
}

void TestProxies::makeVisible_data() {
  QTest::addColumn<double>("start");
  QTest::addColumn<double>("top");
  QTest::addColumn<double>("max");
  QTest::addColumn<double>("target");  // -1: no jump
  // Header 50 high, viewport 300.
  QTest::newRow("inside") << 100.0 << 50.0 << 1000.0 << -1.0;
  QTest::newRow("above") << 0.0 << 100.0 << 1000.0 << 0.0;
  QTest::newRow("below") << 400.0 << 0.0 << 1000.0 << 174.0;
  QTest::newRow("half under the bottom") << 280.0 << 0.0 << 1000.0 << 54.0;
  QTest::newRow("half over the top") << 80.0 << 100.0 << 1000.0 << 80.0;
  QTest::newRow("clamped") << 400.0 << 0.0 << 100.0 << 100.0;
}

void TestProxies::makeVisible() {
  QFETCH(double, start);
  QFETCH(double, top);
  QFETCH(double, max);
  QFETCH(double, target);
  const auto jump = makeVisibleTarget(start, 50, top, 300, max);
  QCOMPARE(jump.value_or(-1), target);
}

// A name that is not displayed counts as the first group; a list that cannot scroll gives 0.
void TestProxies::groupOffsets() {
  std::vector<Group> groups{group("A", GroupType::Selector, {}), group("B", GroupType::Selector, {})};
  QCOMPARE(groupOffset(groups, {0, 78}, "B", 500), 78.0);
  QCOMPARE(groupOffset(groups, {10, 78}, "Z", 500), 10.0);
  QCOMPARE(groupOffset(groups, {10, 78}, "B", 0), 0.0);
}

void TestProxies::picks_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("pressed");
  QTest::addColumn<QString>("pick");
  QTest::newRow("selector") << int(GroupType::Selector) << "a"
                            << "a"
                            << "a";
  QTest::newRow("url-test pin released") << int(GroupType::URLTest) << "a"
                                         << "a"
                                         << "";
  QTest::newRow("url-test pinned again") << int(GroupType::URLTest) << ""
                                         << "a"
                                         << "a";
  QTest::newRow("fallback other") << int(GroupType::Fallback) << "a"
                                  << "b"
                                  << "b";
}

void TestProxies::picks() {
  QFETCH(int, type);
  QFETCH(QString, stored);
  QFETCH(QString, pressed);
  QFETCH(QString, pick);
  QCOMPARE(QString::fromStdString(nextPick(GroupType(type), stored.toStdString(), pressed.toStdString())),
           pick);
}

// 250 names (one repeated) run in batches of 100, 100 and 50; each batch starts when the last
// one has finished; the sort counter grows once, after the last batch.
void TestProxies::delayBatches() {
  Store store;
  std::vector<std::shared_ptr<velmora::core::OneShot<bool>>> pending;
  std::vector<std::string> asked;
  int sorts = 0;
  std::vector<Delay> stored;
  DelayTestHooks hooks;
  hooks.getDelay = [&](std::string url, std::string name) -> QCoro::Task<Delay> {
    auto gate = velmora::core::OneShot<bool>::create();
    pending.push_back(gate);
    asked.push_back(name);
    co_await gate->wait();
    co_return Delay{name, url, 42};
  };
  hooks.setDelay = [&](const Delay& d) { stored.push_back(d); };
  hooks.addSortNum = [&] { ++sorts; };
  std::vector<Proxy> list;
  for (const auto& n : names(250)) list.push_back(proxy(n));
  list.push_back(proxy("p7"));  // a repeat is tested once
  bool done = false;
  auto run = [](const Store& s, DelayTestHooks h, std::vector<Proxy> l, bool& d) -> QCoro::Task<void> {
    auto task = delayTest(s, std::move(h), std::move(l), std::string("http://127.0.0.1:9/t"));
    co_await std::move(task);
    d = true;
  };
  detach(run(store, hooks, list, done), "test");
  for (std::size_t batch : {100u, 100u, 50u}) {
    QTRY_COMPARE(pending.size(), batch);
    testing::settle();
    QCOMPARE(pending.size(), batch);  // nothing of the next batch yet
    QCOMPARE(sorts, 0);
    auto gates = std::move(pending);
    pending.clear();
    for (auto& g : gates) g->complete(true);
  }
  QTRY_VERIFY(done);
  QCOMPARE(sorts, 1);
  QCOMPARE(asked.size(), std::size_t(250));
  QCOMPARE(stored.size(), std::size_t(500));  // 0 while running, then the result
  QCOMPARE(stored.front().value, std::optional<std::int64_t>(0));
  QCOMPARE(stored.back().value, std::optional<std::int64_t>(42));
  // An empty list still bumps the counter.
  done = false;
  detach(run(store, hooks, {}, done), "test");
  QTRY_VERIFY(done);
  QCOMPARE(sorts, 2);
}

// A member that is itself a group is tested through the proxy that group really uses, with that
// group's test URL; a name that leads nowhere is skipped.
void TestProxies::delayResolvesGroups() {
  AppState app;
  Group outer = group("Outer", GroupType::Selector, {"Inner", "x"}, "Inner");
  outer.all.edit(0).type = "URLTest";
  Group inner = group("Inner", GroupType::URLTest, {"leaf", "other"}, "leaf");
  inner.testUrl = "http://127.0.0.1:9/inner";
  app.groups = {outer, inner};
  Store store({}, app);
  std::vector<std::pair<std::string, std::string>> asked;
  DelayTestHooks hooks;
  hooks.getDelay = [&](std::string url, std::string name) -> QCoro::Task<Delay> {
    asked.emplace_back(url, name);
    co_return Delay{name, url, 7};
  };
  hooks.setDelay = [](const Delay&) {};
  hooks.addSortNum = [] {};
  enginetest::await(proxyDelayTest(store, hooks, "Inner", std::nullopt));
  enginetest::await(proxyDelayTest(store, hooks, "plain", std::string("http://127.0.0.1:9/own")));
  QCOMPARE(asked.size(), std::size_t(2));
  QCOMPARE(asked[0], std::make_pair(std::string("http://127.0.0.1:9/inner"), std::string("leaf")));
  QCOMPARE(asked[1], std::make_pair(std::string("http://127.0.0.1:9/own"), std::string("plain")));
}

void TestProxies::uploadPath_data() {
  QTest::addColumn<QString>("relative");
  QTest::addColumn<bool>("inside");
  QTest::newRow("new file in a new folder") << "data/providers/p.yaml" << true;
  QTest::newRow("existing folder") << "data/sub/p.yaml" << true;
  QTest::newRow("resolved dot-dot inside") << "data/sub/../p.yaml" << true;
  QTest::newRow("sibling with the same prefix") << "data2/p.yaml" << false;
  QTest::newRow("dot-dot out") << "data/../data2/p.yaml" << false;
  QTest::newRow("dot-dot in a new part") << "data/new/../../data2/p.yaml" << false;
  QTest::newRow("link to outside") << "data/out/p.yaml" << false;
  QTest::newRow("link file to outside") << "data/file-link" << false;
  QTest::newRow("the folder itself") << "data" << false;
}

void TestProxies::uploadPath() {
  QFETCH(QString, relative);
  QFETCH(bool, inside);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("data/sub"));
  QVERIFY(QDir(dir.path()).mkpath("data2"));
  QVERIFY(enginetest::writeFile(dir.filePath("data2/target"), "x"));
  QVERIFY(QFile::link(dir.filePath("data2"), dir.filePath("data/out")));
  QVERIFY(QFile::link(dir.filePath("data2/target"), dir.filePath("data/file-link")));
  QCOMPARE(isInsideFolder(dir.filePath(relative), dir.filePath("data")), inside);
  if (!inside) return;
  // Inside: written with its folders, replacing what was there.
  QCOMPARE(writeFileAtomically(dir.filePath(relative), "first"), QString());
  QCOMPARE(writeFileAtomically(dir.filePath(relative), "second"), QString());
  QCOMPARE(enginetest::readFile(dir.filePath(relative)), QByteArray("second"));
}

void TestProxies::utf8() {
  QCOMPARE(decodeUtf8("proxies: []\n# \xC3\xA9"),
           std::optional<QString>(QString::fromUtf8("proxies: []\n# é")));
  QVERIFY(!decodeUtf8("proxies: \xC3\x28"));
  QVERIFY(!decodeUtf8("\xFF\xFE"));
}

// The tab style: tabs of the displayed groups (rule mode: no hidden group, no GLOBAL), the
// stored current group shown, delays in all five states and the pin mark.
void TestProxies::tabStyle() {
  for (bool dark : {false, true}) {
    testing::useTheme(dark);
    useFixture();
    globalState().store().update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].currentGroupName = "Auto";
      return list;
    });
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 700), view);
    testing::settle();
    auto* tab = view->tabView();
    QVERIFY(tab);
    QCOMPARE(tab->tabBar()->names(), (QStringList{"Proxy", "Auto", "HK", "Streaming services worldwide"}));
    QCOMPARE(tab->tabBar()->currentIndex(), 1);
    QCOMPARE(tab->shownGroup()->name, std::string("Auto"));
    QCOMPARE(tab->grid()->targets().size(), std::size_t(6));
    const CardContent pinned = tab->grid()->cardContent(0, 1);
    QVERIFY(pinned.pinned);
    QCOMPARE(pinned.delay, std::optional<std::int64_t>(0));
    QVERIFY(tab->grid()->cardContent(0, 0).selected);  // the engine's pick of a URLTest group
    QVERIFY(!tab->moreButton()->isVisible());
    QVERIFY(view->locateButton() && view->delayButton());
    // The tabs are accessible page tabs; the shown one is selected.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(tab->tabBar());
    QCOMPARE(tabs->role(), QAccessible::PageTabList);
    QCOMPARE(tabs->childCount(), 4);
    QCOMPARE(tabs->child(1)->text(QAccessible::Name), QString("Auto"));
    QVERIFY(tabs->child(1)->state().selected);
    QVERIFY(!tabs->child(0)->state().selected);
    testing::saveScreenshot(w.window.get(), dark ? "proxies_tab_dark" : "proxies_tab_light");
    {
      // A card's delay view changing from text to the running ring fades through in 300 ms;
      // a new value of the same view (text to text) simply shows.
      velmora::ui::motion::Scope manual(1.0, true);
      const std::string url = globalState().config().appSetting.testUrl;
      globalState().store().setDelays({{"Tokyo 01", url, 0}});
      testing::settle();
      tab->grid()->viewport()->grab();
      QVariantAnimation* swap = tab->grid()->delaySwap("Tokyo 01");
      QVERIFY(swap);
      QCOMPARE(swap->duration(), 300);
      swap->setCurrentTime(300);
      tab->grid()->viewport()->grab();
      QVERIFY(!tab->grid()->delaySwap("Tokyo 01"));
      globalState().store().setDelays({{"Tokyo 01", url, 80}});
      testing::settle();
      tab->grid()->viewport()->grab();
      tab->grid()->delaySwap("Tokyo 01")->setCurrentTime(300);
      globalState().store().setDelays({{"Tokyo 01", url, 95}});
      testing::settle();
      tab->grid()->viewport()->grab();
      QVERIFY(!tab->grid()->delaySwap("Tokyo 01"));
      globalState().store().setDelays({{"Tokyo 01", url, 80}});
      testing::settle();
    }
    // Narrow: the tabs overflow and the more button shows.
    globalState().store().set<Slice::ViewSize>(ViewSize{330, 700});
    w.window->resize(330, 700);
    testing::settle();
    QVERIFY(tab->moreButton()->isVisible());
    if (!dark) testing::saveScreenshot(w.window.get(), "proxies_tab_narrow");
    // A tap on a tab shows its group (storing it is the controller's part: end to end).
    tab->tabBar()->setCurrentIndex(0);
    testing::settle();
    QCOMPARE(tab->shownGroup()->name, std::string("Proxy"));
    // A change of the current group made elsewhere moves no tab.
    globalState().store().update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].currentGroupName = "HK";
      return list;
    });
    testing::settle();
    QCOMPARE(tab->tabBar()->currentIndex(), 0);
    // The group sheet: its cards centred in each line, the current group selected; while it
    // is open it follows a change of the current group.
    tab->showGroupSheet();
    testing::settle();
    QWidget* cards = tab->groupSheetCards();
    QVERIFY(cards);
    auto selectedNames = [cards] {
      QStringList out;
      for (auto* c : cards->findChildren<velmora::ui::SettingTextCard*>())
        if (c->isSelected() && c->isVisible()) out << c->accessibleName();
      return out;
    };
    QCOMPARE(selectedNames(), QStringList{"HK"});
    const auto shown = cards->findChildren<velmora::ui::SettingTextCard*>();
    QCOMPARE(shown.size(), 4);
    int left = cards->width(), right = 0;
    for (auto* c : shown)
      if (c->y() == shown.front()->y()) {
        left = std::min(left, c->x());
        right = std::max(right, c->geometry().right());
      }
    QVERIFY2(std::abs((left - 16) - (cards->width() - 16 - 1 - right)) <= 1,
             qPrintable(QString("%1..%2 of %3").arg(left).arg(right).arg(cards->width())));
    if (!dark) testing::saveScreenshot(w.window.get(), "proxies_tab_group_sheet_narrow");
    globalState().store().update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].currentGroupName = "Auto";
      return list;
    });
    testing::settle();
    QCOMPARE(selectedNames(), QStringList{"Auto"});
    velmora::ui::Route::popOf(cards);
    testing::settle();
  }
  testing::useTheme(false);
}

// 500 groups: only the tabs in view are measured, each at its real width; the tab picked last
// shows whole; scrolling back keeps in place the tabs that stay in view while the ones coming
// into view get their real widths.
namespace {
// The fixture with 500 groups in narrow and wide letters (an estimate from the letter count is
// wrong both ways); gives their names.
QStringList useManyGroups() {
  useFixture();
  Store& store = globalState().store();
  AppState app = store.app();
  std::vector<Group> groups;
  QStringList labels;
  for (int i = 0; i < 500; ++i) {
    const std::string name = (i % 2 ? "WWWWWWWW " : "iiiiiiiiiiiiiiii ") + std::to_string(i);
    groups.push_back(group(name, GroupType::Selector, {"DIRECT"}));
    labels << QString::fromStdString(name);
  }
  app.groups = std::move(groups);
  store.resetApp(app);
  return labels;
}
}  // namespace

void TestProxies::tabsMeasuredInView() {
  const QStringList labels = useManyGroups();
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  GroupTabBar* bar = view->tabView()->tabBar();
  QWidget* viewport = bar->parentWidget();
  auto* scroll = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
  QVERIFY(scroll);
  QCOMPARE(bar->count(), 500);
  const QFontMetricsF fm(velmora::ui::textFont(velmora::theme::TextRole::titleSmall));
  auto onScreen = [&](int i) {
    return QRect(bar->mapTo(viewport, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
  };
  auto checkInView = [&](const char* where) {
    int measured = 0;
    for (int i = 0; i < bar->count(); ++i) {
      measured += bar->isMeasured(i) ? 1 : 0;
      if (!onScreen(i).intersects(viewport->rect())) continue;
      QVERIFY2(bar->isMeasured(i), qPrintable(QString("%1: tab %2").arg(where).arg(i)));
      QCOMPARE(bar->tabRect(i).width(),
               int(std::ceil(fm.horizontalAdvance(labels[i]))) + 2 * GroupTabBar::kPadding);
    }
    QVERIFY2(measured < 40, qPrintable(QString("%1: %2 tabs measured").arg(where).arg(measured)));
  };
  checkInView("first");
  // The last group picked: its tab is scrolled into view, whole.
  bar->setCurrentIndex(499);
  testing::settle();
  QVERIFY(viewport->rect().contains(onScreen(499)));
  checkInView("last");
  // Back by 300 px: what stays in view moves by exactly that much.
  int kept = -1;
  for (int i = 0; i < bar->count() && kept < 0; ++i)
    if (viewport->rect().contains(onScreen(i))) kept = i;
  const int x = onScreen(kept).x();
  scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->value() - 300);
  testing::settle();
  QCOMPARE(onScreen(kept).x(), x + 300);
  checkInView("back");
  // By wheel, as a user scrolls the row.
  for (int turn = 0; turn < 5; ++turn) {
    const int before = onScreen(kept).x();
    QWheelEvent wheel(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    testing::settle();
    QCOMPARE(onScreen(kept).x(), before + 60);
    checkInView("wheel");
  }
  testing::saveScreenshot(w.window.get(), "proxies_tabs_measured_in_view");
}

// Each turn of the event loop measures tab names for a short time only (here none: the turn that
// builds the page measures the current tab, each later turn one tab). A tab shows no label until
// measured; the turns go on by themselves until every tab in
// view shows its label at its real width.
void TestProxies::tabsMeasuredOverTurns() {
  const QStringList labels = useManyGroups();
  const auto slices = std::exchange(ProxiesTabView::measureSlices(), {});
  ProxiesTabView::measureSlices().later = std::chrono::milliseconds(0);
  const auto restore = qScopeGuard([slices] { ProxiesTabView::measureSlices() = slices; });
  auto* view = new ProxiesView;
  GroupTabBar* bar = view->tabView()->tabBar();
  // Built: the current tab alone.
  int measured = 0;
  for (int i = 0; i < bar->count(); ++i) measured += bar->isMeasured(i) ? 1 : 0;
  QCOMPARE(measured, 1);
  QVERIFY(bar->isMeasured(0));
  QVERIFY(!bar->isMeasured(5));
  const QRect fifth = bar->tabRect(5);
  auto inked = [&](const QRect& r) {
    const QImage img = bar->grab(r).toImage();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != img.pixel(0, 0)) return true;
    return false;
  };
  QVERIFY(!inked(fifth));
  auto w = testing::makeWindow(QSize(1000, 700), view);
  QWidget* viewport = bar->parentWidget();
  const QFontMetricsF fm(velmora::ui::textFont(velmora::theme::TextRole::titleSmall));
  auto allInViewMeasured = [&] {
    for (int i = 0; i < bar->count(); ++i) {
      const QRect r(bar->mapTo(viewport, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
      if (r.intersects(viewport->rect()) && !bar->isMeasured(i)) return false;
    }
    return true;
  };
  QTRY_VERIFY(allInViewMeasured());
  for (int i = 0; i < bar->count(); ++i) {
    const QRect r(bar->mapTo(viewport, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
    if (!r.intersects(viewport->rect())) continue;
    QCOMPARE(bar->tabRect(i).width(),
             int(std::ceil(fm.horizontalAdvance(labels[i]))) + 2 * GroupTabBar::kPadding);
    QVERIFY2(inked(bar->tabRect(i)), qPrintable(QString("tab %1 shows no label").arg(i)));
  }
}

// Loading the font of another script is a step of its own, milliseconds long: which step loads
// one is known before it is taken, so that a turn takes it first and not on top of a slice it
// already used. A second name in the same script loads none, nor does a name the role's own font
// draws.
void TestProxies::fontStepsKnownAhead() {
  const TextHeights h = currentTextHeights();
  const QRectF rect(0, 0, 240, getItemHeight(ProxyCardType::expand, h));
  CardContent own;
  own.name = QStringLiteral("Frankfurt fonts 0");
  own.type = own.desc = QStringLiteral("HTTP");
  QVERIFY(!cardTextsReady(rect, own, h));
  QVERIFY(!cardTextsNextStepLoadsFont(rect, own, h));
  CardContent thai = own;  // a script of its own, which the role's font lacks
  thai.name = QString::fromUtf8("\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2 fonts 1");
  QVERIFY(cardTextsNextStepLoadsFont(rect, thai, h));
  int fontSteps = 0;
  while (cardTextsNextStepLoadsFont(rect, thai, h)) {
    QVERIFY(prepareCardTextsStep(rect, thai, h, QImage::Format_RGB32, 1));
    QVERIFY(++fontSteps < 10);
  }
  // The name is still to be shaped: that step loads nothing.
  QVERIFY(!cardTextsReady(rect, thai, h));
  QVERIFY(prepareCardTextsStep(rect, thai, h, QImage::Format_RGB32, 1));
  CardContent again = thai;
  again.name = QString::fromUtf8("\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2 fonts 2");
  QVERIFY(!cardTextsReady(rect, again, h));
  QVERIFY(!cardTextsNextStepLoadsFont(rect, again, h));
}

void TestProxies::cardTextsOverTurns_data() {
  QTest::addColumn<bool>("held");
  QTest::newRow("held until named") << true;
  QTest::newRow("hold over at once") << false;
}

// Card names as subscriptions write them (flags, other scripts) are made ready in steps, for a
// slice of time per turn of the event loop (here none: one step per turn). A page that comes into
// view keeps its cards back until those in view have their texts, so that none of the window's
// frames shows a card without its name; once the hold is over (here at once), a card not reached
// shows without its texts. Either way the turns go on by themselves until every card in view
// shows its name.
void TestProxies::cardTextsOverTurns() {
  QFETCH(bool, held);
  useFixture();
  static const char* const places[] = {
      "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 \xE6\x97\xA5\xE6\x9C\xAC",
      "\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
      "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7 \xEC\x84\x9C\xEC\x9A\xB8", "Frankfurt"};
  std::vector<std::string> members;
  for (int i = 0; i < 8; ++i)
    members.push_back(std::string(places[i % 4]) + (held ? " held " : " turns ") + std::to_string(i));
  Store& store = globalState().store();
  AppState app = store.app();
  app.groups = {group("Proxy", GroupType::Selector, members)};
  store.resetApp(app);
  const auto slices = std::exchange(ProxyItemsArea::textSlices(), {});
  ProxyItemsArea::textSlices() = {
      std::chrono::milliseconds(0), std::chrono::milliseconds(0),
      held ? std::chrono::milliseconds(std::chrono::hours(1)) : std::chrono::milliseconds(0)};
  const auto restore = qScopeGuard([slices] { ProxyItemsArea::textSlices() = slices; });
  auto* view = new ProxiesView;
  ProxyItemsArea* grid = view->tabView()->grid();
  grid->resize(1000, 640);
  std::vector<int> cards;
  for (int i = 0; i < int(grid->targets().size()); ++i)
    if (grid->itemRect(i).intersects(QRectF(grid->viewport()->rect()))) cards.push_back(i);
  QCOMPARE(cards.size(), members.size());
  auto ready = [&] {
    int n = 0;
    for (const int i : cards) n += grid->cardTextsReady(i) ? 1 : 0;
    return n;
  };
  QCOMPARE(ready(), 0);
  // The name's part of a card holds ink only when the name is drawn; `at` places a point of the
  // grid's viewport in the picture.
  auto named = [&](const QImage& img, int card, const std::function<QPoint(QPointF)>& at) {
    const QRectF r = grid->itemRect(card);
    const QRect box = QRect(at(QPointF(r.left() + 12, r.top() + 4)),
                            at(QPointF(r.left() + 12 + r.width() * 0.6, r.top() + r.height() * 0.4)))
                          .intersected(img.rect());
    if (box.isEmpty()) return false;
    const QRgb plain = img.pixel(box.topLeft());
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (img.pixel(x, y) != plain) return true;
    return false;
  };
  const auto inGrid = [](QPointF p) { return p.toPoint(); };
  // A paint of its own (here before the page is shown) makes nothing ready beyond its slice: the
  // cards show without their texts.
  const QImage first = grid->viewport()->grab().toImage();
  QCOMPARE(ready(), 0);
  for (const int i : cards)
    QVERIFY2(!named(first, i, inGrid), qPrintable(QString("card %1 shows a name").arg(i)));
  // Every frame the window shows, as its backing store holds it once drawn: the cards it shows
  // (a card's fill where the surface lies beside it) and how many of them with their names.
  struct Frame {
    int shown = 0;
    int named = 0;
  };
  std::vector<Frame> frames;
  FrameReader reader([&](QWidget* window) {
    if (window != grid->window() || !grid->isVisible()) return;
    QPaintDevice* device = window->backingStore() ? window->backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return;
    const QImage& img = *static_cast<QImage*>(device);
    const QPointF origin = QPointF(grid->viewport()->mapTo(window, QPoint(0, 0)));
    const auto at = [&](QPointF p) { return ((origin + p) * img.devicePixelRatio()).toPoint(); };
    // A backing store not yet of the window's size holds no frame of the page.
    if (!img.rect().contains(QRect(at(QPointF(0, 0)), at(QPointF(grid->viewport()->rect().bottomRight())))))
      return;
    Frame f;
    for (const int i : cards) {
      const QRectF r = grid->itemRect(i);
      if (img.pixel(at(QPointF(r.left() + 12, r.top() + 4))) ==
          img.pixel(at(QPointF(r.left() - 4, r.center().y()))))
        continue;
      ++f.shown;
      f.named += named(img, i, at) ? 1 : 0;
    }
    frames.push_back(f);
  });
  auto w = testing::makeWindow(QSize(1000, 700), view);
  QTRY_COMPARE(ready(), int(cards.size()));
  testing::settle();
  QTRY_VERIFY(!frames.empty() && frames.back().shown == int(cards.size()));
  const auto withCards =
      std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.shown > 0; });
  QVERIFY(withCards != frames.end());
  if (held) {
    // Several turns made the texts (one step each); meanwhile the frames showed no card.
    QCOMPARE(withCards->shown, int(cards.size()));
    for (const Frame& f : frames) QCOMPARE(f.named, f.shown);
  } else {
    QCOMPARE(withCards->named, 0);
    QCOMPARE(frames.back().named, int(cards.size()));
  }
  const QImage all = grid->viewport()->grab().toImage();
  for (const int i : cards)
    QVERIFY2(named(all, i, inGrid), qPrintable(QString("card %1 shows no name").arg(i)));
  testing::saveScreenshot(w.window.get(), held ? "proxies_card_texts_held" : "proxies_card_texts_over_turns");
}

// On shrink and min cards the type text is cut when it does not fit; then, and only on it, a
// tooltip shows it whole, as it is (markup-looking types are not read as markup).
void TestProxies::cutTypeShowsWhole() {
  useFixture();
  const std::string longType = "<b>Shadowsocks</b> over a plug-in chain far too long for any card";
  Store& store = globalState().store();
  AppState app = store.app();
  Group g = group("Proxy", GroupType::Selector, {"long", "short"});
  g.all.edit(0).type = longType;
  g.all.edit(1).type = "HTTP";
  app.groups = {g};
  store.resetApp(app);
  for (const ProxyCardType type : {ProxyCardType::shrink, ProxyCardType::min}) {
    ProxiesStyle style = store.config().proxiesStyle;
    style.cardType = type;
    store.set<Slice::ProxiesStyleSetting>(style);
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 700), view);
    testing::settle();
    ProxyItemsArea* grid = view->tabView()->grid();
    QCOMPARE(grid->targets().size(), std::size_t(2));
    const TextHeights h = currentTextHeights();
    const double nameBox = type == ProxyCardType::min ? h.bodyMedium : 2 * h.bodyMedium;
    auto tipAt = [&](QPointF pos) {
      QToolTip::hideText();
      if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000))
        return QStringLiteral("(never hidden)");
      QHelpEvent help(QEvent::ToolTip, pos.toPoint(), grid->viewport()->mapToGlobal(pos.toPoint()));
      QApplication::sendEvent(grid->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    for (int card : {0, 1}) {
      const QRectF r = grid->itemRect(card);
      const double content = nameBox + 8 + h.bodySmall;
      const QPointF onType(r.left() + 16, r.top() + (r.height() + content) / 2 - h.bodySmall / 2);
      const QPointF onName(r.left() + 16, r.top() + (r.height() - content) / 2 + h.bodyMedium / 2);
      const QString tip = tipAt(onType);
      if (card == 0) {
        QVERIFY2(!tip.isEmpty(), "a cut type shows no tooltip");
        QVERIFY(tip.contains("&lt;b&gt;Shadowsocks&lt;/b&gt;"));
        QVERIFY(tip.contains("far too long for any card"));
      } else {
        QVERIFY2(tip.isEmpty(), qPrintable(tip));
      }
      QVERIFY(tipAt(onName).isEmpty());
    }
    QToolTip::hideText();
  }
}

// The list style: one group unfolded, scrolled so that its header is pinned while its cards pass
// under it; the pinned header is recomputed when the list is rebuilt, not only on scroll.
void TestProxies::listStyle() {
  for (bool dark : {false, true}) {
    testing::useTheme(dark);
    useFixture(ProxiesType::list);
    globalState().store().update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].unfoldSet.insert("Proxy");
      return list;
    });
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 520), view);
    testing::settle();
    QVERIFY(!view->tabView());
    QVERIFY(!view->locateButton() || !view->locateButton()->isVisible());
    QVERIFY(!view->delayButton() || !view->delayButton()->isVisible());
    auto* list = view->listView()->list();
    QCOMPARE(list->model().groups.size(), std::size_t(4));
    const double H = list->headerHeight();
    list->jumpTo(H + 8 + 60);
    testing::settle();
    QCOMPARE(list->headerState()->currentIndex, 0);
    QCOMPARE(list->pinnedGroup(), 0);
    testing::saveScreenshot(w.window.get(), dark ? "proxies_list_pinned_dark" : "proxies_list_pinned_light");
    // Scrolled to the last headers, a search rebuilds the list with fewer groups: the pinned
    // header is recomputed with the rebuild, before any scroll.
    list->jumpTo(list->maxScroll());
    testing::settle();
    globalState().store().setQuery(QueryTag::proxies, "tokyo");
    testing::settle();
    QCOMPARE(list->model().groups.size(), std::size_t(2));
    QCOMPARE(list->headerState(), std::optional<HeaderState>(
                                      headerState(list->layoutOf().headerOffsets, list->scrollOffset(), H)));
    globalState().store().setQuery(QueryTag::proxies, "");
    testing::settle();
  }
  testing::useTheme(false);
  // Each header enters once, when first painted: faded out and smaller at the start, whole at
  // 300 ms; the pinned copy and later paints play nothing.
  {
    velmora::ui::motion::Scope manual(1.0, true);
    useFixture(ProxiesType::list);
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 520), view);
    testing::settle();
    auto* list = view->listView()->list();
    list->viewport()->grab();  // a first paint
    // The second header (the first lies under its pinned copy).
    const std::string second = list->model().groups[1].name;
    QVariantAnimation* enter = list->headerEntrance(second);
    QVERIFY(enter);
    QCOMPARE(enter->duration(), 300);
    const QRectF r = list->itemRect(list->headerTarget(1));
    const QPoint edge = QPointF(r.left() + 4, r.center().y()).toPoint();
    const QPoint beside(2, edge.y());  // in the list's margin
    enter->setCurrentTime(0);
    QCOMPARE(testing::pixelAt(list->viewport(), edge), testing::pixelAt(list->viewport(), beside));
    enter->setCurrentTime(300);
    QVERIFY(testing::pixelAt(list->viewport(), edge) != testing::pixelAt(list->viewport(), beside));
    QVERIFY(list->headerEntrance(second) == enter);
  }
}

// One proxy in two groups with their own test URLs: each card shows its own delay and changes
// on its own (a shared view restarted its fade at every paint, the cards showing each other's
// delay); a card coming into view, in the list or on another tab, shows its delay as it is.
void TestProxies::delayViewsPerTestUrl() {
  const std::string a = "http://127.0.0.1:9/a", b = "http://127.0.0.1:9/b";
  auto use = [&](ProxiesType style) {
    useFixture(style);
    Store& store = globalState().store();
    AppState app = store.app();
    Group one = group("One", GroupType::Selector, {"Tokyo 01", "Osaka"});
    one.testUrl = a;
    Group two = group("Two", GroupType::Selector, {"Tokyo 01", "Seoul"});
    two.testUrl = b;
    app.groups = {one, two};
    store.resetApp(app);
    store.setDelays({{"Tokyo 01", a, 80}});
    store.update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].unfoldSet.insert("One");
      list[0].unfoldSet.insert("Two");
      list[0].currentGroupName = "One";
      return list;
    });
  };
  // The delay view of a card as painted.
  auto delayView = [](ProxyItemsArea* area, int target) {
    const ProxyItemsArea::Target& t = area->targets()[std::size_t(target)];
    const QRect r =
        cardDelayRect(area->itemRect(target), area->cardContent(t.group, t.member), currentTextHeights())
            .toAlignedRect();
    return area->viewport()->grab(r).toImage();
  };
  {
    use(ProxiesType::list);
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 700), view);
    testing::settle();
    velmora::ui::motion::Scope manual(1.0, true);
    auto* list = view->listView()->list();
    for (int paint = 0; paint < 3; ++paint) list->viewport()->grab();
    QVERIFY(!list->delaySwap("Tokyo 01", a));
    QVERIFY(!list->delaySwap("Tokyo 01", b));
    // Untested under b: the bolt, as on the untested card beside it.
    QCOMPARE(delayView(list, list->cardTarget(1, 0)), delayView(list, list->cardTarget(1, 1)));
    QVERIFY(delayView(list, list->cardTarget(0, 0)) != delayView(list, list->cardTarget(1, 0)));
    testing::saveScreenshot(w.window.get(), "proxies_list_one_proxy_two_urls");
    // A test under a: that card alone fades, and later paints do not restart it.
    globalState().store().setDelays({{"Tokyo 01", a, 0}});
    testing::settle();
    list->viewport()->grab();
    QVariantAnimation* swap = list->delaySwap("Tokyo 01", a);
    QVERIFY(swap);
    QVERIFY(!list->delaySwap("Tokyo 01", b));
    swap->setCurrentTime(150);
    list->viewport()->grab();
    list->viewport()->grab();
    QCOMPARE(list->delaySwap("Tokyo 01", a), swap);
    QCOMPARE(swap->currentTime(), 150);
    swap->setCurrentTime(300);
    list->viewport()->grab();
    QVERIFY(!list->delaySwap("Tokyo 01", a));
  }
  {
    use(ProxiesType::tab);
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 700), view);
    testing::settle();
    auto* tab = view->tabView();
    auto* grid = tab->grid();
    QCOMPARE(tab->shownGroup()->name, std::string("One"));
    velmora::ui::motion::Scope manual(1.0, true);
    grid->viewport()->grab();
    auto switchTo = [&](int index) {
      tab->tabBar()->setCurrentIndex(index);
      testing::settle();
      if (QVariantAnimation* slide = tab->pageSlide()->animation()) slide->setCurrentTime(300);
      grid->viewport()->grab();
    };
    switchTo(1);
    QCOMPARE(tab->shownGroup()->name, std::string("Two"));
    QVERIFY(!grid->delaySwap("Tokyo 01", b));
    QCOMPARE(delayView(grid, grid->cardTarget(0, 0)), delayView(grid, grid->cardTarget(0, 1)));
    // Tested under a while the other tab shows: back on its tab, the card shows the ring at once.
    globalState().store().setDelays({{"Tokyo 01", a, 0}});
    testing::settle();
    grid->viewport()->grab();
    switchTo(0);
    QVERIFY(!grid->delaySwap("Tokyo 01", a));
  }
}

void TestProxies::cardPresses_data() {
  QTest::addColumn<int>("delay");  // -2: untested
  QTest::addColumn<bool>("onDelayView");
  QTest::addColumn<bool>("picks");
  QTest::addColumn<bool>("tests");
  QTest::newRow("the bolt tests") << -2 << true << false << true;
  QTest::newRow("the delay text tests again") << 599 << true << false << true;
  QTest::newRow("a timeout tests again") << -1 << true << false << true;
  QTest::newRow("the ring of a running test picks") << 0 << true << true << false;
  QTest::newRow("the card beside the ring picks") << 0 << false << true << false;
  QTest::newRow("the card beside the text picks") << 599 << false << true << false;
}

// Only the bolt and the delay text run a delay test; the ring of a test under way is no button:
// a press on it is a press on the card, which picks the proxy and starts no second test.
void TestProxies::cardPresses() {
  QFETCH(int, delay);
  QFETCH(bool, onDelayView);
  QFETCH(bool, picks);
  QFETCH(bool, tests);
  ControllerRig rig;
  useFixture();
  Store& store = globalState().store();
  store.update<Slice::Profiles>([](std::vector<Profile> list) {
    list[0].currentGroupName = "Proxy";
    return list;
  });
  const std::string url = globalState().config().appSetting.testUrl;
  store.setDelays({{"Frankfurt", url, delay == -2 ? std::nullopt : std::optional<std::int64_t>(delay)}});
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  auto* grid = view->tabView()->grid();
  QCOMPARE(view->tabView()->shownGroup()->name, std::string("Proxy"));
  const int member = memberIndex(*view->tabView()->shownGroup(), "Frankfurt");
  const int target = grid->cardTarget(0, member);
  QVERIFY(target >= 0);
  int started = 0;
  grid->onCardDelay = [&started](int, int) { ++started; };
  const QRectF card = grid->itemRect(target);
  const QRectF delayView = cardDelayRect(card, grid->cardContent(0, member), currentTextHeights());
  const QPoint at = (onDelayView ? delayView.center() : QPointF(card.left() + 16, card.top() + 16)).toPoint();
  QVERIFY(!delayView.adjusted(-4, -4, 4, 4).contains(QPointF(at)) || onDelayView);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  testing::settle();
  QCOMPARE(started, tests ? 1 : 0);
  QCOMPARE(sel::getProxyName(store, "Proxy").value_or(""), std::string(picks ? "Frankfurt" : "Tokyo 01"));
}

// A tab picked by the user: the underline slides from the old tab to the new one and the pages
// slide by the grid's width, both in 300 ms along the ease curve; the page comes from the side of
// its tab. A pick in the group sheet moves them the same way. A new list of tabs moves nothing.
void TestProxies::tabSwitchSlides() {
  useFixture();
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  auto* tab = view->tabView();
  GroupTabBar* bar = tab->tabBar();
  QCOMPARE(bar->currentIndex(), 0);
  const double ease = velmora::ui::curves::ease().valueForProgress(0.5);
  QVERIFY(std::abs(ease - 0.8024) < 1e-3);
  auto underline = [bar](int index) {
    const QRect r = bar->tabRect(index);
    const double w = r.width() - 2 * GroupTabBar::kPadding;
    return QRectF(r.center().x() - w / 2.0, r.bottom() - 2, w, 3);
  };
  auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
  {
    velmora::ui::motion::Scope manual(1.0, true);
    const QRectF from = bar->indicatorRect();
    QCOMPARE(from, underline(0));
    bar->setCurrentIndex(2);
    testing::settle();
    QCOMPARE(tab->shownGroup()->name, std::string("HK"));
    QVariantAnimation* move = bar->switchAnimation();
    QVERIFY(move);
    QCOMPARE(move->duration(), 300);
    QVariantAnimation* slide = tab->pageSlide()->animation();
    QVERIFY(slide);
    QCOMPARE(slide->duration(), 300);
    const QRectF to = underline(2);
    QCOMPARE(bar->indicatorRect(), from);
    QCOMPARE(tab->grid()->x(), tab->pageSlide()->width());
    move->setCurrentTime(150);
    slide->setCurrentTime(150);
    const QRectF mid = bar->indicatorRect();
    QVERIFY2(near(mid.left(), from.left() + (to.left() - from.left()) * ease) &&
                 near(mid.right(), from.right() + (to.right() - from.right()) * ease),
             qPrintable(QString("%1..%2").arg(mid.left()).arg(mid.right())));
    QCOMPARE(tab->grid()->x(), int(std::lround((1 - ease) * tab->pageSlide()->width())));
    testing::saveScreenshot(w.window.get(), "proxies_tab_switch_mid");
    move->setCurrentTime(300);
    slide->setCurrentTime(300);
    QVERIFY(!bar->switchAnimation());
    QVERIFY(!tab->pageSlide()->animation());
    QCOMPARE(bar->indicatorRect(), to);
    QCOMPARE(tab->grid()->x(), 0);
    // Back to the first tab: the page comes from the left.
    bar->setCurrentIndex(0);
    testing::settle();
    QVERIFY(tab->pageSlide()->animation());
    tab->pageSlide()->animation()->setCurrentTime(150);
    QCOMPARE(tab->grid()->x(), -int(std::lround((1 - ease) * tab->pageSlide()->width())));
    tab->pageSlide()->animation()->setCurrentTime(300);
    bar->switchAnimation()->setCurrentTime(300);
  }
  // The group sheet's pick.
  tab->showGroupSheet();
  testing::settle();
  velmora::ui::SettingTextCard* auto_ = nullptr;
  for (auto* c : tab->groupSheetCards()->findChildren<velmora::ui::SettingTextCard*>())
    if (c->accessibleName() == "Auto" && c->isVisible()) auto_ = c;
  QVERIFY(auto_);
  {
    velmora::ui::motion::Scope manual(1.0, true);
    QTest::mouseClick(auto_, Qt::LeftButton);
    QCOMPARE(bar->currentIndex(), 1);
    QVERIFY(bar->switchAnimation());
    QVERIFY(tab->pageSlide()->animation());
    QCOMPARE(bar->indicatorRect(), underline(0));
    bar->switchAnimation()->setCurrentTime(300);
    tab->pageSlide()->animation()->setCurrentTime(300);
  }
  testing::settle();
  QCOMPARE(tab->shownGroup()->name, std::string("Auto"));
  // Another list of tabs (a search) shows its page at once.
  {
    velmora::ui::motion::Scope manual(1.0, true);
    globalState().store().setQuery(QueryTag::proxies, "tokyo");
    testing::settle();
    QVERIFY(!bar->switchAnimation());
    QVERIFY(!tab->pageSlide()->animation());
    globalState().store().setQuery(QueryTag::proxies, "");
    testing::settle();
  }
}

// A horizontal drag over the cards, or a horizontal wheel or touchpad scroll, goes to the
// neighbouring group with the page slide and stores it as a tab tap does; vertical moves and
// short drags change nothing, and the card a swipe began on does not act. The mouse goes
// through the window system (QTest on the QWindow); the wheel is delivered to the cards.
void TestProxies::swipeChangesGroup_data() {
  QTest::addColumn<int>("from");       // the tab shown first
  QTest::addColumn<QString>("input");  // "drag dx dy", "wheel dx dy", "touchpad dx count", "smooth dx count"
  QTest::addColumn<int>("to");
  QTest::newRow("drag to the left: next") << 0 << "drag -220 10" << 1;
  QTest::newRow("drag to the right: previous") << 2 << "drag 220 -10" << 1;
  QTest::newRow("drag to the right on the first") << 0 << "drag 220 0" << 0;
  QTest::newRow("drag to the left on the last") << 3 << "drag -220 0" << 3;
  QTest::newRow("short drag") << 1 << "drag -30 0" << 1;
  QTest::newRow("vertical drag") << 1 << "drag -60 200" << 1;
  QTest::newRow("wheel to the right: next") << 1 << "wheel -120 0" << 2;
  QTest::newRow("wheel to the left: previous") << 1 << "wheel 120 0" << 0;
  QTest::newRow("two notches") << 0 << "wheel -240 0" << 2;
  QTest::newRow("vertical wheel") << 1 << "wheel 0 -120" << 1;
  QTest::newRow("mostly vertical wheel") << 1 << "wheel -40 -120" << 1;
  QTest::newRow("one touchpad gesture: one group") << 0 << "touchpad -30 20" << 1;
  QTest::newRow("touchpad gesture to the left") << 2 << "touchpad 25 12" << 1;
  QTest::newRow("touchpad, too short") << 1 << "touchpad -20 3" << 1;
  QTest::newRow("fine steps without phases: one group") << 0 << "smooth -24 25" << 1;
}

void TestProxies::swipeChangesGroup() {
  QFETCH(int, from);
  QFETCH(QString, input);
  QFETCH(int, to);
  useFixture();
  ControllerRig rig;
  const QStringList groups{"Proxy", "Auto", "HK", "Streaming services worldwide"};
  globalState().store().update<Slice::Profiles>([&](std::vector<Profile> list) {
    list[0].currentGroupName = groups[from].toStdString();
    return list;
  });
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  auto* tab = view->tabView();
  GroupTabBar* bar = tab->tabBar();
  QCOMPARE(bar->currentIndex(), from);
  const auto selectedBefore = sel::currentProfile(globalState().store())->selectedMap;
  QWidget* cards = tab->grid()->viewport();
  const QStringList parts = input.split(' ');
  const int dx = parts[1].toInt(), dy = parts[2].toInt();
  {
    velmora::ui::motion::Scope manual(1.0, true);
    if (parts[0] == "drag") {
      // From the middle of the first card, in steps as a hand moves.
      QWindow* window = w.window->windowHandle();
      QVERIFY(window);
      const QPoint start = cards->mapTo(w.window.get(), tab->grid()->itemRect(0).center().toPoint());
      QTest::mousePress(window, Qt::LeftButton, {}, start);
      for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, start + QPoint(dx * step / 10, dy * step / 10));
      QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(dx, dy));
    } else if (parts[0] == "wheel") {
      const QPointF at = QRectF(cards->rect()).center();
      QWheelEvent wheel(at, cards->mapToGlobal(at), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(cards, &wheel);
    } else if (parts[0] == "smooth") {
      const QPointF at = QRectF(cards->rect()).center();
      for (int i = 0; i < dy; ++i) {
        QWheelEvent wheel(at, cards->mapToGlobal(at), QPoint(), QPoint(dx, 0), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(cards, &wheel);
      }
    } else {
      const QPointF at = QRectF(cards->rect()).center();
      const int count = dy;
      for (int i = 0; i <= count + 1; ++i) {
        const Qt::ScrollPhase phase = i == 0 ? Qt::ScrollBegin : i > count ? Qt::ScrollEnd : Qt::ScrollUpdate;
        const int step = i == 0 || i > count ? 0 : dx;
        QWheelEvent wheel(at, cards->mapToGlobal(at), QPoint(step / 4, 0), QPoint(step, 0), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QApplication::sendEvent(cards, &wheel);
      }
    }
    QCOMPARE(bar->currentIndex(), to);
    if (to != from) {
      // The page slides in from the side of its tab.
      QVariantAnimation* slide = tab->pageSlide()->animation();
      QVERIFY(slide);
      slide->setCurrentTime(0);
      QCOMPARE(tab->grid()->x(), to > from ? tab->pageSlide()->width() : -tab->pageSlide()->width());
      slide->setCurrentTime(150);
      const int mid = tab->grid()->x();
      QVERIFY2(std::abs(mid) > 0 && std::abs(mid) < tab->pageSlide()->width(),
               qPrintable(QString::number(mid)));
      slide->setCurrentTime(300);
      QCOMPARE(tab->grid()->x(), 0);
    } else {
      QVERIFY(!tab->pageSlide()->animation());
    }
    if (QVariantAnimation* move = bar->switchAnimation()) move->setCurrentTime(300);
  }
  testing::settle();
  QCOMPARE(QString::fromStdString(tab->shownGroup()->name), groups[to]);
  // Stored as the profile's current group, as a tab tap stores it.
  QCOMPARE(sel::currentProfile(globalState().store())->currentGroupName,
           std::optional<std::string>(groups[to].toStdString()));
  // The card under the drag did not act.
  QVERIFY(sel::currentProfile(globalState().store())->selectedMap == selectedBefore);
  if (QTest::currentDataTag() == QByteArray("drag to the left: next"))
    testing::saveScreenshot(w.window.get(), "proxies_swiped_to_next");
}

// The settings sheet's rows of cards scroll sideways without a scroll bar: none shows even
// where the cards overflow a narrow window, and a sideways wheel scrolls them.
void TestProxies::settingsRowsHaveNoBar() {
  useFixture();
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(200, 700), view);
  testing::settle();
  view->openSettings();
  testing::settle();
  auto* sheet = w.window->findChild<ProxiesSetting*>();
  QVERIFY(sheet);
  int overflowing = 0;
  int rows = 0;
  for (auto* area : sheet->findChildren<QScrollArea*>()) {
    if (!area->widget() || !qobject_cast<QHBoxLayout*>(area->widget()->layout())) continue;
    if (!area->isVisibleTo(sheet)) continue;  // the list style's icon style
    ++rows;
    QScrollBar* across = area->horizontalScrollBar();
    QVERIFY(!across->isVisible());
    QVERIFY(!area->verticalScrollBar()->isVisible());
    if (across->maximum() <= 0) continue;
    ++overflowing;
    const int before = across->value();
    const QPointF at = QRectF(area->viewport()->rect()).center();
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    QVERIFY2(across->value() > before, qPrintable(QString::number(across->value())));
  }
  QCOMPARE(rows, 4);
  QVERIFY2(overflowing > 0, "no row overflows: the window is not narrow enough for the check");
  testing::saveScreenshot(w.window.get(), "proxies_settings_narrow");
}

// A picked tab outside the visible part of the tab row: the row scrolls to show it whole over the
// switch's 300 ms along the ease curve, measuring the tabs it passes as before (the tab stands at
// the same place whatever widths the names turn out to have). The first show and a new list of
// tabs place the row at once.
void TestProxies::tabRowScrollsWithSwitch_data() {
  QTest::addColumn<bool>("many");      // 500 groups, else the fixture in a narrow window
  QTest::addColumn<QString>("how");    // "sheet", "end" or "home"
  QTest::addColumn<bool>("measured");  // every tab measured before: the path is exact
  QTest::newRow("group sheet") << false << "sheet" << true;
  QTest::newRow("End key") << true << "end" << true;
  QTest::newRow("Home key") << true << "home" << true;
  QTest::newRow("End key, tabs measured on the way") << true << "end" << false;
}

void TestProxies::tabRowScrollsWithSwitch() {
  QFETCH(bool, many);
  QFETCH(QString, how);
  QFETCH(bool, measured);
  QStringList labels;
  if (many) {
    labels = useManyGroups();
  } else {
    useFixture();
    globalState().store().set<Slice::ViewSize>(ViewSize{330, 700});
  }
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(many ? QSize(1000, 700) : QSize(330, 700), view);
  testing::settle();
  auto* tab = view->tabView();
  GroupTabBar* bar = tab->tabBar();
  QWidget* viewport = bar->parentWidget();
  QScrollBar* row = qobject_cast<QScrollArea*>(viewport->parentWidget())->horizontalScrollBar();
  QVERIFY(row->maximum() > 0);
  if (measured) bar->measureSpan(0, bar->width());
  const int last = bar->count() - 1;
  if (how == "home") {
    bar->setCurrentIndex(last);  // motion off: at once
    testing::settle();
    QVERIFY(!tab->tabRowScroll());
  }
  auto wholeInView = [&](int index) {
    const QRect r(bar->mapTo(viewport, bar->tabRect(index).topLeft()), bar->tabRect(index).size());
    return viewport->rect().contains(r);
  };
  const int target = how == "home" ? 0 : last;
  QVERIFY(!wholeInView(target));
  const double ease = velmora::ui::curves::ease().valueForProgress(0.5);
  {
    velmora::ui::motion::Scope manual(1.0, true);
    const int from = row->value();
    if (how == "sheet") {
      tab->showGroupSheet();
      testing::settle();
      velmora::ui::SettingTextCard* card = nullptr;
      for (auto* c : tab->groupSheetCards()->findChildren<velmora::ui::SettingTextCard*>())
        if (c->accessibleName() == bar->names()[last] && c->isVisible()) card = c;
      QVERIFY(card);
      QTest::mouseClick(card, Qt::LeftButton);
    } else {
      bar->setFocus(Qt::TabFocusReason);
      QTest::keyClick(bar, how == "home" ? Qt::Key_Home : Qt::Key_End);
    }
    QCOMPARE(bar->currentIndex(), target);
    QCOMPARE(row->value(), from);  // 0 ms
    QVariantAnimation* scroll = tab->tabRowScroll();
    QVERIFY(scroll);
    QCOMPARE(scroll->duration(), GroupTabBar::kSwitchMs);
    scroll->setCurrentTime(150);
    bar->switchAnimation()->setCurrentTime(150);
    if (QVariantAnimation* slide = tab->pageSlide()->animation()) slide->setCurrentTime(150);
    const int mid = row->value();
    testing::saveScreenshot(w.window.get(),
                            "proxies_tab_row_scroll_mid_" + how + (measured ? "" : "_measuring"));
    QVERIFY2(how == "home" ? mid < from : mid > from, qPrintable(QString("%1 from %2").arg(mid).arg(from)));
    scroll->setCurrentTime(300);
    bar->switchAnimation()->setCurrentTime(300);
    if (QVariantAnimation* slide = tab->pageSlide()->animation()) slide->setCurrentTime(300);
    QVERIFY(!tab->tabRowScroll());
    const int to = row->value();
    QVERIFY(wholeInView(target));
    if (measured)
      QVERIFY2(std::abs(mid - (from + (to - from) * ease)) <= 1,
               qPrintable(QString("%1 on the way from %2 to %3").arg(mid).arg(from).arg(to)));
  }
  testing::settle();
  QVERIFY(wholeInView(target));
  QCOMPARE(tab->shownGroup()->name, bar->names()[target].toStdString());
  if (!measured) {
    for (int i = 0; i < bar->count(); ++i) {
      const QRect r(bar->mapTo(viewport, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
      if (r.intersects(viewport->rect())) QVERIFY2(bar->isMeasured(i), qPrintable(QString("tab %1").arg(i)));
    }
  }
  // A new list of tabs (another group gone, the picked one kept) and a new page on a far tab: the
  // row stands at once.
  {
    velmora::ui::motion::Scope manual(1.0, true);
    const QString current = bar->names()[target];
    const int before = bar->count();
    Store& store = globalState().store();
    // What the controller stores (absent here).
    store.update<Slice::Profiles>([&](std::vector<Profile> list) {
      list[0].currentGroupName = current.toStdString();
      return list;
    });
    AppState app = store.app();
    std::vector<Group> groups(app.groups.begin(), app.groups.end());
    groups.erase(std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return QString::fromStdString(g.name) == bar->names()[target == 0 ? 1 : 0];
    }));
    app.groups = std::move(groups);
    store.resetApp(app);
    testing::settle();
    QCOMPARE(bar->count(), before - 1);
    QCOMPARE(bar->names()[bar->currentIndex()], current);
    QVERIFY(!tab->tabRowScroll());
    QVERIFY(wholeInView(bar->currentIndex()));
    auto* again = new ProxiesView;
    auto other = testing::makeWindow(many ? QSize(1000, 700) : QSize(330, 700), again);
    testing::settle();
    QVERIFY(!again->tabView()->tabRowScroll());
    GroupTabBar* otherBar = again->tabView()->tabBar();
    QCOMPARE(otherBar->names()[otherBar->currentIndex()], current);
    QWidget* otherViewport = otherBar->parentWidget();
    const QRect r(otherBar->mapTo(otherViewport, otherBar->tabRect(otherBar->currentIndex()).topLeft()),
                  otherBar->tabRect(otherBar->currentIndex()).size());
    QVERIFY2(otherViewport->rect().contains(r),
             qPrintable(QString("%1+%2 in %3").arg(r.x()).arg(r.width()).arg(otherViewport->width())));
  }
}

// The locate action scrolls along the ease-in curve (0.42, 0, 1, 1), the floating delay button
// shrinks along the ease-in-out-back curve (0.68, -0.55, 0.265, 1.55): first a little above
// full size, at the end below nothing.
void TestProxies::locateAndDelayButtonCurves() {
  useFixture();
  {
    Store& store = globalState().store();
    AppState app = store.app();
    app.groups = {group("Many", GroupType::Selector, names(80))};
    store.resetApp(app);
    store.update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].selectedMap.set("Many", "p70");
      return list;
    });
  }
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  auto* grid = view->tabView()->grid();
  QVERIFY(grid->maxScroll() > 0);
  grid->jumpTo(0);
  {
    velmora::ui::motion::Scope manual(1.0, true);
    view->tabView()->scrollToGroupSelected();
    QVariantAnimation* scroll = grid->scrollAnimation();
    QVERIFY(scroll);
    QCOMPARE(scroll->duration(), 300);
    const double end = scroll->endValue().toDouble();
    QVERIFY(end > 100);
    scroll->setCurrentTime(150);
    const double expected = end * 0.31536;  // ease-in at half time
    QVERIFY2(std::abs(grid->scrollOffset() - expected) <= 1.0,
             qPrintable(QString("%1, not %2").arg(grid->scrollOffset()).arg(expected)));
    scroll->setCurrentTime(300);
    QCOMPARE(grid->scrollOffset(), std::round(end));
  }
  {
    velmora::ui::motion::Scope manual(1.0, true);
    DelayTestButton button([]() -> QCoro::Task<void> { co_return; });
    button.resize(button.sizeHint());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QVariantAnimation* run = button.animation();
    QCOMPARE(run->state(), QAbstractAnimation::Paused);
    QCOMPARE(run->duration(), DelayTestButton::kDurationMs);
    run->setCurrentTime(100);
    QVERIFY2(std::abs(button.value() - 1.08281) < 1e-3, qPrintable(QString::number(button.value())));
    run->setCurrentTime(300);
    QVERIFY2(std::abs(button.value() + 0.08917) < 1e-3, qPrintable(QString::number(button.value())));
    run->stop();
  }
}

// A group header's fold chevron turns half a turn in 200 ms along the legacy curve when the
// group is unfolded, and back when folded; it does not swap to another icon at once.
void TestProxies::foldChevronTurns() {
  useFixture(ProxiesType::list);
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  auto* list = view->listView()->list();
  QCOMPARE(list->model().groups[1].name, std::string("Auto"));
  auto chevron = [list] {
    const int header = list->headerTarget(1);
    const QRectF fold = headerParts(list->itemRect(header), list->headerContent(1)).fold;
    return list->viewport()->grab(fold.toAlignedRect()).toImage();
  };
  auto unfold = [](bool on) {
    globalState().store().update<Slice::Profiles>([on](std::vector<Profile> list) {
      if (on)
        list[0].unfoldSet.insert("Auto");
      else
        list[0].unfoldSet.remove("Auto");
      return list;
    });
    testing::settle();
  };
  const QImage folded = chevron();
  velmora::ui::motion::Scope manual(1.0, true);
  unfold(true);
  QVERIFY(list->headerContent(1).unfolded);
  QVariantAnimation* turn = list->foldTurn("Auto");
  QVERIFY(turn);
  QCOMPARE(turn->duration(), ProxyItemsArea::kFoldTurnMs);
  QCOMPARE(ProxyItemsArea::kFoldTurnMs, 200);
  QVERIFY(!list->foldTurn("Proxy"));
  QCOMPARE(chevron(), folded);
  turn->setCurrentTime(100);
  QCOMPARE(list->headerContent(1).foldTurn, 0.5);
  const QImage mid = chevron();
  QVERIFY(mid != folded);
  testing::saveScreenshot(w.window.get(), "proxies_list_fold_mid_turn");
  turn->setCurrentTime(200);
  QVERIFY(!list->foldTurn("Auto"));
  QCOMPARE(list->headerContent(1).foldTurn, 1.0);
  const QImage unfolded = chevron();
  QVERIFY(unfolded != folded && unfolded != mid);
  // Turned half a turn: the folded chevron upside down.
  // Turned half a turn: the folded chevron upside down (to a pixel of placement and smoothing).
  auto sameUpToAPixel = [](const QImage& a, const QImage& b) {
    int best = a.width() * a.height();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int off = 0;
        for (int y = 1; y < a.height() - 1; ++y)
          for (int x = 1; x < a.width() - 1; ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x + dx, y + dy);
            off += std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue())}) > 64;
          }
        best = std::min(best, off);
      }
    return best <= a.width() * a.height() / 50;
  };
  QVERIFY(sameUpToAPixel(unfolded, folded.mirrored(true, true)));
  QVERIFY(!sameUpToAPixel(unfolded, folded));
  // Folding turns it back, from where it stands.
  unfold(false);
  turn = list->foldTurn("Auto");
  QVERIFY(turn);
  QCOMPARE(chevron(), unfolded);
  turn->setCurrentTime(100);
  QCOMPARE(chevron(), mid);
  turn->setCurrentTime(0);
  QVERIFY(!list->foldTurn("Auto"));
  QCOMPARE(chevron(), folded);
}

// A search narrows members by name, case-insensitively, and drops groups left empty; leaving the
// page empties it and closes the search.
void TestProxies::searchAndLeave() {
  useFixture(ProxiesType::list);
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  view->frame()->enterSearching();
  testing::settle();
  QTest::keyClicks(view->frame()->searchInput(), "HK");
  testing::settle();
  QCOMPARE(globalState().store().query(QueryTag::proxies), std::string("HK"));
  auto* list = view->listView()->list();
  QCOMPARE(list->model().groups.size(), std::size_t(1));
  QCOMPARE(list->model().groups[0].name, std::string("HK"));
  QCOMPARE(list->model().groups[0].all.size(), std::size_t(1));
  view->frame()->searchInput()->selectAll();
  QTest::keyClicks(view->frame()->searchInput(), "nothing matches");
  testing::settle();
  QVERIFY(view->listView()->showsEmptyState());
  view->frame()->searchInput()->selectAll();
  QTest::keyClicks(view->frame()->searchInput(), "tokyo");
  testing::settle();
  QCOMPARE(list->model().groups.size(), std::size_t(2));
  globalState().store().set<Slice::CurrentPageLabel>(PageLabel::profiles);
  testing::settle();
  QCOMPARE(globalState().store().query(QueryTag::proxies), std::string());
  QVERIFY(!view->frame()->isSearching());
  QCOMPARE(list->model().groups.size(), std::size_t(4));
  // Direct mode shows the empty state; global mode shows GLOBAL and hidden groups.
  globalState().store().set<Slice::CurrentPageLabel>(PageLabel::proxies);
  globalState().store().updatePatchClashConfig([](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig n = c;
    n.mode = Mode::direct;
    return n;
  });
  testing::settle();
  QVERIFY(view->listView()->showsEmptyState());
  testing::saveScreenshot(w.window.get(), "proxies_empty");
  globalState().store().updatePatchClashConfig([](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig n = c;
    n.mode = Mode::global;
    return n;
  });
  testing::settle();
  QCOMPARE(list->model().groups.size(), std::size_t(6));
}

// Both styles show the store's own group records: a pick or a resize rebuilds nothing, and a
// groups refresh in which only the engine's choices moved is taken over without a new layout,
// letting the older groups go.
void TestProxies::sharesTheStoresGroups() {
  for (ProxiesType style : {ProxiesType::list, ProxiesType::tab}) {
    useFixture(style);
    Store& store = globalState().store();
    store.update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].unfoldSet.insert("Proxy");
      return list;
    });
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 700), view);
    testing::settle();
    ProxyItemsArea* area = style == ProxiesType::list ? view->listView()->list() : view->tabView()->grid();
    const Group* proxy = &store.app().groups[0];
    QCOMPARE(&area->model().groups[0], proxy);
    if (style == ProxiesType::tab) QCOMPARE(view->tabView()->shownGroup(), proxy);
    const auto targets = area->targets().size();

    store.update<Slice::Profiles>([](std::vector<Profile> list) {
      list[0].selectedMap.set("Proxy", "Frankfurt");
      return list;
    });
    store.set<Slice::ViewSize>(ViewSize{1001, 700});
    testing::settle();
    QCOMPARE(&area->model().groups[0], proxy);

    const std::weak_ptr<const GroupList::List> before = store.app().groups.shared();
    std::vector<Group> moved = store.app().groups.items();
    moved[0].now = "Frankfurt";
    moved[1].now = "Seoul";
    moved[0].all.edit(0).now = "Seoul";
    store.set<Slice::Groups>(std::move(moved));
    testing::settle();
    QCOMPARE(&area->model().groups[0], &store.app().groups[0]);
    QCOMPARE(area->targets().size(), targets);
    QVERIFY(before.expired());
    // A renamed member is shown.
    std::vector<Group> renamed = store.app().groups.items();
    renamed[0].all.edit(3).name = "Frankfurt 2";
    store.set<Slice::Groups>(std::move(renamed));
    testing::settle();
    QCOMPARE(area->model().groups[0].all[3].name, std::string("Frankfurt 2"));
    QCOMPARE(&area->model().groups[0], &store.app().groups[0]);
  }
}

// "Providers" joins the menu as soon as a provider exists; the list style has no locate button
// and no floating button, and switching back to tab brings both.
void TestProxies::menuAndStyle() {
  useFixture();
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  QCOMPARE(view->menuLabels(), (QStringList{"Settings"}));
  ExternalProvider p;
  p.name = "Remote";
  p.type = "Proxy";
  p.vehicleType = "HTTP";
  globalState().store().update<Slice::Providers>([&](auto) { return std::vector<ExternalProvider>{p}; });
  testing::settle();
  QCOMPARE(view->menuLabels(), (QStringList{"Settings", "Providers"}));
  setStyle(ProxiesType::list);
  QVERIFY(!view->locateButton() || !view->locateButton()->isVisible());
  QVERIFY(!view->frame()->floatingActionButton());
  setStyle(ProxiesType::tab);
  QVERIFY(view->locateButton() && view->locateButton()->isVisible());
  QVERIFY(view->frame()->floatingActionButton());
}

// The settings sheet: four sections in the tab style, the icon style joins in the list style;
// the expand size reads "Standard".
void TestProxies::settingsSheet() {
  for (bool dark : {false, true}) {
    testing::useTheme(dark);
    useFixture();
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 700), view);
    testing::settle();
    view->openSettings();
    testing::settle();
    auto* sheet = w.window->findChild<ProxiesSetting*>();
    QVERIFY(sheet);
    QCOMPARE(sheet->sectionTitles(), (QStringList{"Style", "Sort", "Layout", "Size"}));
    QStringList cards;
    for (auto* c : sheet->findChildren<velmora::ui::CommonCard*>())
      if (c->isVisibleTo(sheet)) cards << c->accessibleName();
    QVERIFY(cards.contains("Standard"));
    QCOMPARE(cards.count("Standard"), 2);  // layout standard and size expand
    // A pick marks its card in place: the card pressed keeps its focus, the others stay.
    QPointer<velmora::ui::CommonCard> byDelay;
    for (auto* c : sheet->findChildren<velmora::ui::CommonCard*>())
      if (c->accessibleName() == "Delay") byDelay = c;
    QVERIFY(byDelay && !byDelay->isSelected());
    const int before = int(sheet->findChildren<velmora::ui::CommonCard*>().size());
    QTest::mouseClick(byDelay, Qt::LeftButton, {}, byDelay->rect().center());
    testing::settle();
    QCOMPARE(globalState().config().proxiesStyle.sortType, ProxiesSortType::delay);
    QVERIFY2(byDelay, "the sheet was made anew");
    QVERIFY(byDelay->isSelected());
    QCOMPARE(byDelay->window()->focusWidget(), byDelay.data());
    QCOMPARE(int(sheet->findChildren<velmora::ui::CommonCard*>().size()), before);
    setStyle(ProxiesType::list);
    QCOMPARE(sheet->sectionTitles(), (QStringList{"Style", "Sort", "Layout", "Size", "Icon style"}));
    testing::saveScreenshot(w.window.get(), dark ? "proxies_settings_dark" : "proxies_settings_light");
    setStyle(ProxiesType::tab);
    QCOMPARE(sheet->sectionTitles().size(), 4);
  }
  testing::useTheme(false);
}

// The providers sheet: sections only where there are providers, the age line and the chips.
void TestProxies::providersSheet() {
  for (bool dark : {false, true}) {
    testing::useTheme(dark);
    useFixture();
    ExternalProvider http;
    http.name = "Remote";
    http.type = "Proxy";
    http.vehicleType = "HTTP";
    http.count = 42;
    http.updateAt = DateTime::fromUtcMicros((QDateTime::currentSecsSinceEpoch() - 3 * 3600 - 60) * 1000000LL);
    http.subscriptionInfo = SubscriptionInfo{1LL << 30, 3LL << 30, 10LL << 30, 0};
    ExternalProvider file = http;
    file.name = "Local";
    file.vehicleType = "File";
    file.count = 0;
    file.subscriptionInfo.reset();
    ExternalProvider never = file;
    never.name = "Never";
    never.updateAt = {};
    QCOMPARE(providerDesc(http), QString("3 hours ago  \u00B7  42 entries"));
    QCOMPARE(providerDesc(file), QString("3 hours ago"));
    QCOMPARE(providerDesc(never), QString());
    globalState().store().update<Slice::Providers>([&](auto) {
      return std::vector<ExternalProvider>{http, file};
    });
    auto* view = new ProxiesView;
    auto w = testing::makeWindow(QSize(1000, 700), view);
    testing::settle();
    view->openProviders();
    testing::settle();
    auto* sheet = w.window->findChild<ProvidersView*>();
    QVERIFY(sheet);
    QCOMPARE(sheet->shownTexts(), (QStringList{"#Proxy", "Remote", "Local"}));
    QStringList chips;
    for (auto* b : sheet->findChildren<QAbstractButton*>()) chips << b->accessibleName();
    QVERIFY(chips.contains("Sync Remote"));
    QVERIFY(!chips.contains("Sync Local"));
    QVERIFY(chips.contains("Upload Local"));
    // Neighbouring providers are parted by a divider line.
    auto dividers = [sheet] {
      QList<velmora::ui::Divider*> out;
      for (auto* d : sheet->findChildren<velmora::ui::Divider*>())
        if (d->isVisible()) out << d;
      return out;
    };
    {
      const auto shown = dividers();
      QCOMPARE(shown.size(), qsizetype(1));
      auto* remote = sheet->findChild<QWidget*>("provider_Remote");
      auto* local = sheet->findChild<QWidget*>("provider_Local");
      QVERIFY(remote && local);
      QCOMPARE(shown[0]->y(), remote->geometry().bottom() + 1);
      QCOMPARE(local->y(), shown[0]->geometry().bottom() + 1);
      QCOMPARE(testing::pixelAt(shown[0], shown[0]->rect().center()),
               velmora::theme::colorScheme(sheet).outlineVariant);
    }
    testing::saveScreenshot(w.window.get(), dark ? "proxies_providers_dark" : "proxies_providers_light");
    // An updating HTTP provider shows the progress indicator in place of Sync.
    http.isUpdating = true;
    globalState().store().setProvider(http);
    testing::settle();
    QVERIFY(sheet->findChild<QWidget*>("providerUpdating"));
    // Rule providers alone: the rule section alone.
    ExternalProvider rule = file;
    rule.type = "Rule";
    globalState().store().update<Slice::Providers>([&](auto) { return std::vector<ExternalProvider>{rule}; });
    testing::settle();
    QCOMPARE(sheet->shownTexts(), (QStringList{"#Rule", "Local"}));
    QVERIFY(dividers().isEmpty());
  }
  testing::useTheme(false);
}

// Painted cards and headers are accessible children: name, delay, selected state, and a press.
void TestProxies::accessibility() {
  useFixture(ProxiesType::list);
  // The fold is stored through the controller, as in the program (its engine is not started).
  ControllerRig rig;
  globalState().store().update<Slice::Profiles>([](std::vector<Profile> list) {
    list[0].unfoldSet.insert("Auto");
    return list;
  });
  auto* view = new ProxiesView;
  auto w = testing::makeWindow(QSize(1000, 700), view);
  testing::settle();
  auto* list = view->listView()->list();
  QAccessibleInterface* area = QAccessible::queryAccessibleInterface(list);
  QVERIFY(area);
  QCOMPARE(area->role(), QAccessible::List);
  QCOMPARE(area->childCount(), 4 + 6);
  QAccessibleInterface* header = area->child(list->headerTarget(1));
  QCOMPARE(header->text(QAccessible::Name), QString("Auto"));
  QCOMPARE(header->role(), QAccessible::Button);
  QVERIFY(header->state().expanded);
  QAccessibleInterface* card = area->child(list->cardTarget(1, 0));
  QCOMPARE(card->text(QAccessible::Name), QString("Tokyo 01"));
  QCOMPARE(card->text(QAccessible::Description), QString("Shadowsocks, 80 ms"));
  QVERIFY(card->state().selected);
  QAccessibleInterface* seoul = area->child(list->cardTarget(1, 3));
  QCOMPARE(seoul->text(QAccessible::Description), QString("Shadowsocks, 600 ms"));
  QVERIFY(!seoul->state().selected);
  QCOMPARE(area->indexOfChild(seoul), list->cardTarget(1, 3));
  QVERIFY(seoul->actionInterface());
  QCOMPARE(seoul->actionInterface()->actionNames(),
           (QStringList{QAccessibleActionInterface::pressAction(), appLocalizations().testDelay()}));
  // A card whose test runs offers no second one: its delay action is gone, and asked for anyway
  // it starts nothing.
  QAccessibleInterface* osaka = area->child(list->cardTarget(1, 1));
  QCOMPARE(osaka->text(QAccessible::Name), QString("Osaka"));
  QCOMPARE(osaka->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  int started = 0;
  list->onCardDelay = [&started](int, int) { ++started; };
  osaka->actionInterface()->doAction(appLocalizations().testDelay());
  QCOMPARE(started, 0);
  seoul->actionInterface()->doAction(appLocalizations().testDelay());
  QCOMPARE(started, 1);
  // The fold action of the header folds the group.
  header->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  testing::settle();
  QVERIFY(!globalState().config().profiles[0].unfoldSet.contains("Auto"));
  QVERIFY(!header->state().expanded);
}

// Against the stand-in engine through the real window: a pick changes the engine's selection
// (picks in two groups within 600 ms both arrive), the floating button fills in real delays, a
// provider syncs from a loopback server and takes an uploaded file, and a provider the engine
// has no record of stops spinning.
void TestProxies::endToEnd() {
  SubscriptionServer subscription;
  subscription.body = providerYaml({"Remote A", "Remote B"});
  enginetest::EngineHome home(ojson::object(), enginetest::engineOptions(30s, 20s));
  QTemporaryDir assets;
  for (const QString& name : velmora::core::CoreController::geoFileNames())
    QVERIFY(enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8()));
  home.controller->setAssetRoot(assets.path());
  const QString providerPath = home.home.filePath("providers/remote.yaml");
  const QByteArray profile =
      "mixed-port: " + QByteArray::number(heldPort()) +
      "\nmode: rule\nlog-level: info\nproxies:\n"
      "  - {name: \"Tokyo 01\", type: trojan, server: 203.0.113.10, port: 443, password: x}\n"
      "  - {name: \"Frankfurt\", type: trojan, server: 203.0.113.20, port: 443, password: x}\n"
      "  - {name: \"Seoul\", type: trojan, server: 203.0.113.30, port: 443, password: x}\n"
      "proxy-providers:\n  Remote:\n    type: http\n    url: http://127.0.0.1:" +
      QByteArray::number(subscription.port()) + "/sub\n    path: " + providerPath.toUtf8() +
      "\nproxy-groups:\n"
      "  - {name: Proxy, type: select, proxies: [\"Tokyo 01\", Frankfurt, Seoul, DIRECT], use: "
      "[Remote]}\n"
      "  - {name: Other, type: select, proxies: [Seoul, Frankfurt, DIRECT]}\n"
      "rules:\n  - MATCH,Proxy\n";
  QTemporaryDir source;
  QVERIFY(enginetest::writeFile(source.filePath("proxies-e2e.yaml"), profile));
  GlobalState& global = globalState();
  global.store().resetConfig(Config{});
  global.store().resetApp(AppState{});
  global.isPre = false;
  QVERIFY(
      velmora::startup::importSampleProfile(global.store(), source.filePath("proxies-e2e.yaml")).isEmpty());
  AppWindow window(global, home, AppWindow::Pages::registered);
  auto& app = window.app;
  auto* controller = window.controller;
  auto& frame = window.frame;
  QVERIFY(window.show());
  app->start();
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().isInit && global.appState().coreStatus == CoreStatus::connected,
                           30000);
  QTRY_VERIFY_WITH_TIMEOUT(sel::hasCurrentGroups(Mode::rule, global.appState().groups), 30000);
  controller->toPage(PageLabel::proxies);
  testing::settle();
  ProxiesView* view = nullptr;
  QTRY_VERIFY((view = frame->findChild<ProxiesView*>()) && view->isVisible());
  ProxiesTabView* tab = view->tabView();
  QTRY_COMPARE(tab->tabBar()->names(), (QStringList{"Proxy", "Other"}));
  QTRY_VERIFY(tab->shownGroup() && tab->shownGroup()->name == "Proxy");
  QCOMPARE(sel::currentProfile(global.store())->currentGroupName, std::optional<std::string>("Proxy"));

  // A pick reaches the engine and comes back as the group's choice.
  auto sent = [&home](const std::string& group) {
    std::vector<std::string> out;
    for (ojson j : home.files.requests("changeProxy")) {
      ojson d =
          j["data"].is_string() ? ojson::parse(j["data"].get<std::string>(), nullptr, false) : j["data"];
      if (d.is_object() && d.value("group-name", std::string()) == group)
        out.push_back(d.value("proxy-name", ""));
    }
    return out;
  };
  clickCard(tab->grid(), memberIndex(*tab->shownGroup(), "Frankfurt"));
  QCOMPARE(sel::currentProfile(global.store())->selectedMap.value("Proxy"), std::string("Frankfurt"));
  QTRY_COMPARE_WITH_TIMEOUT(sent("Proxy"), (std::vector<std::string>{"Frankfurt"}), 10000);
  QTRY_COMPARE_WITH_TIMEOUT(sel::getSelectedProxyName(global.store(), "Proxy"),
                            std::optional<std::string>("Frankfurt"), 10000);
  // Picks in two groups within 600 ms both reach the engine.
  clickCard(tab->grid(), memberIndex(*tab->shownGroup(), "Seoul"));
  tab->tabBar()->setCurrentIndex(1);
  testing::settle();
  QCOMPARE(tab->shownGroup()->name, std::string("Other"));
  QCOMPARE(sel::currentProfile(global.store())->currentGroupName, std::optional<std::string>("Other"));
  clickCard(tab->grid(), memberIndex(*tab->shownGroup(), "DIRECT"));
  QTRY_COMPARE_WITH_TIMEOUT(sent("Other"), (std::vector<std::string>{"DIRECT"}), 10000);
  QTRY_COMPARE_WITH_TIMEOUT(sent("Proxy"), (std::vector<std::string>{"Frankfurt", "Seoul"}), 10000);
  // A search that removes the current group puts the tabs on the first group and stores it.
  global.store().setQuery(QueryTag::proxies, "tokyo");
  testing::settle();
  QTRY_COMPARE(tab->tabBar()->names(), (QStringList{"Proxy"}));
  QCOMPARE(sel::currentProfile(global.store())->currentGroupName, std::optional<std::string>("Proxy"));
  global.store().setQuery(QueryTag::proxies, "");
  testing::settle();
  tab->tabBar()->setCurrentIndex(1);
  testing::settle();
  QCOMPARE(tab->shownGroup()->name, std::string("Other"));

  // The floating button tests the shown group: real delays from the engine.
  QTest::mouseClick(view->delayButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(sel::getDelay(global.store(), "Frankfurt").value_or(0) > 0, 15000);
  QTRY_VERIFY_WITH_TIMEOUT(sel::getDelay(global.store(), "Seoul").value_or(0) > 0, 15000);
  QTRY_VERIFY_WITH_TIMEOUT(!view->delayButton()->isBusy(), 15000);
  QVERIFY(!home.files.requests("asyncTestDelay").empty());
  const CardContent card = tab->grid()->cardContent(0, memberIndex(*tab->shownGroup(), "Frankfurt"));
  QCOMPARE(card.delay, sel::getDelay(global.store(), "Frankfurt"));
  testing::saveScreenshot(frame.get(), "proxies_end_to_end");

  // Sync: the provider fetches from the loopback server; its proxies join the group.
  QTRY_VERIFY_WITH_TIMEOUT(!global.appState().providers.empty(), 15000);
  view->openProviders();
  testing::settle();
  auto* sheet = frame->findChild<ProvidersView*>();
  QVERIFY(sheet);
  // The sheet builds its rows again whenever a provider changes: a control is found afresh
  // before each press.
  auto press = [sheet](const QString& name) {
    QAbstractButton* button = nullptr;
    for (auto* b : sheet->findChildren<QAbstractButton*>())
      if (b->accessibleName() == name) button = b;
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    return true;
  };
  // Keys on the focused chip; the chip keeps the focus while the rows are built again.
  auto pressByKey = [sheet](const QString& name, Qt::Key key) {
    // Return presses only the focused button, and a widget has the focus only in the active
    // window. Activation is delivered later and another top-level window may take it meanwhile;
    // the rows may be built again (a provider changed, and the focus goes back to the chip last
    // pressed). So until a shown chip of that name holds the focus, the window is activated,
    // the chip found afresh and focused.
    QPointer<QAbstractButton> target;
    const bool focused = QTest::qWaitFor(
        [&] {
          QWidget* window = sheet->window();
          if (!window->isActiveWindow()) {
            window->activateWindow();
            return false;
          }
          if (!target || !target->isVisible()) {
            target = nullptr;
            for (auto* b : sheet->findChildren<QAbstractButton*>())
              if (b->accessibleName() == name && b->isVisible()) target = b;
          }
          if (target && !target->hasFocus()) target->setFocus(Qt::TabFocusReason);
          return target && target->hasFocus();
        },
        30000);
    if (!focused) return false;
    QTest::keyClick(target, key);
    return true;
  };
  auto focusedName = [sheet] {
    QWidget* focused = sheet->window()->focusWidget();
    return focused ? focused->accessibleName() : QString();
  };
  QVERIFY(pressByKey("Sync Remote", Qt::Key_Space));
  QTRY_VERIFY_WITH_TIMEOUT(subscription.requests >= 1, 15000);
  auto provider = [&global](const std::string& name) {
    for (const auto& p : global.appState().providers)
      if (p.name == name) return std::optional<ExternalProvider>(p);
    return std::optional<ExternalProvider>();
  };
  QTRY_COMPARE_WITH_TIMEOUT(provider("Remote")->count, std::int64_t(2), 15000);
  QVERIFY(!provider("Remote")->isUpdating);
  QTRY_VERIFY_WITH_TIMEOUT(memberIndex(*getGroup(global.appState().groups, "Proxy"), "Remote B") >= 0, 15000);
  testing::settle();
  QCOMPARE(focusedName(), QString("Sync Remote"));

  // Upload: the picked file lands in the provider's path and the engine loads it.
  QTemporaryDir picked;
  QVERIFY(enginetest::writeFile(picked.filePath("three.yaml"), providerYaml({"Up 1", "Up 2", "Up 3"})));
  Picker::instance().setDialogs(std::make_shared<PickOne>(picked.filePath("three.yaml")));
  QVERIFY(pressByKey("Upload Remote", Qt::Key_Return));
  QTRY_COMPARE_WITH_TIMEOUT(provider("Remote")->count, std::int64_t(3), 15000);
  testing::settle();
  QCOMPARE(focusedName(), QString("Upload Remote"));
  // The configuration keeps HTTP providers' files in the data folder.
  const QString written = QString::fromStdString(provider("Remote")->path.value_or(std::string()));
  QVERIFY2(written.startsWith(home.home.path() + "/"), qPrintable(written));
  QCOMPARE(enginetest::readFile(written), providerYaml({"Up 1", "Up 2", "Up 3"}));
  // A file that is no UTF-8 text, and one the engine refuses, leave the file the next start
  // reads as it was.
  const QByteArray good = enginetest::readFile(written);
  QVERIFY(enginetest::writeFile(picked.filePath("latin1.yaml"),
                                "proxies:\n  - {name: Z\xfcrich, type: http, server: 127.0.0.1, port: 1}\n"));
  QVERIFY(enginetest::writeFile(picked.filePath("refused.yaml"), "proxies: 5\n"));
  for (const char* name : {"latin1.yaml", "refused.yaml"}) {
    const std::size_t loads = home.files.requests("sideLoadExternalProvider").size();
    Picker::instance().setDialogs(std::make_shared<PickOne>(picked.filePath(name)));
    QVERIFY(press("Upload Remote"));
    testing::settle();
    if (QString(name) == "refused.yaml")
      QTRY_COMPARE_WITH_TIMEOUT(home.files.requests("sideLoadExternalProvider").size(), loads + 1, 15000);
    testing::settle(6);
    QCOMPARE(enginetest::readFile(written), good);
    QCOMPARE(provider("Remote")->count, std::int64_t(3));
  }
  Picker::instance().setDialogs({});
  testing::saveScreenshot(frame.get(), "proxies_end_to_end_providers");

  // A provider the engine has no record of stops spinning after its refresh.
  ExternalProvider ghost;
  ghost.name = "Ghost";
  ghost.type = "Proxy";
  ghost.vehicleType = "HTTP";
  global.store().update<Slice::Providers>([&](std::vector<ExternalProvider> list) {
    list.push_back(ghost);
    return list;
  });
  const QString error = enginetest::await(refreshProvider(ghost));
  QVERIFY2(error.contains("not found"), qPrintable(error));
  QVERIFY(provider("Ghost") && !provider("Ghost")->isUpdating);

  // Sync all: every provider at once, then one message naming only those that failed.
  const int fetched = subscription.requests;
  auto* syncAll = sheet->findChild<QAbstractButton*>("syncAll");
  QVERIFY(syncAll);
  QTest::mouseClick(syncAll, Qt::LeftButton, {}, QPoint(syncAll->width() / 2, syncAll->height() / 2));
  QWidget* summary = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((summary = frame->findChild<QWidget*>("messageBody")), 15000);
  QVERIFY2(summary->accessibleName().startsWith("Ghost: "), qPrintable(summary->accessibleName()));
  QVERIFY(!summary->accessibleName().contains("Remote"));
  QVERIFY(subscription.requests > fetched);
  QVERIFY(!provider("Remote")->isUpdating && !provider("Ghost")->isUpdating);

  global.setPresenter(nullptr);
  frame.reset();
  app.reset();
}

// A provider whose address does not answer has never been updated: its row shows no age, neither
// before a sync nor after the failed one.
void TestProxies::unreachableProvider() {
  enginetest::EngineHome home(ojson::object(), enginetest::engineOptions(30s, 20s));
  const ClosedPort down;
  const QByteArray profile =
      "mixed-port: " + QByteArray::number(heldPort()) +
      "\nmode: rule\nlog-level: info\nproxies:\n"
      "  - {name: Seoul, type: trojan, server: 203.0.113.30, port: 443, password: x}\n"
      "proxy-providers:\n  Down:\n    type: http\n    url: http://127.0.0.1:" +
      QByteArray::number(down.port()) +
      "/sub\n    path: " + home.home.filePath("providers/down.yaml").toUtf8() +
      "\nproxy-groups:\n  - {name: Proxy, type: select, proxies: [Seoul], use: [Down]}\n"
      "rules:\n  - MATCH,Proxy\n";
  QTemporaryDir source;
  QVERIFY(enginetest::writeFile(source.filePath("down.yaml"), profile));
  GlobalState& global = globalState();
  global.store().resetConfig(Config{});
  global.store().resetApp(AppState{});
  global.isPre = false;
  QVERIFY(velmora::startup::importSampleProfile(global.store(), source.filePath("down.yaml")).isEmpty());
  AppWindow window(global, home, AppWindow::Pages::registered);
  QVERIFY(window.show());
  window.app->start();
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().isInit && global.appState().coreStatus == CoreStatus::connected,
                           30000);
  QTRY_VERIFY_WITH_TIMEOUT(!global.appState().providers.empty(), 30000);
  window.controller->toPage(PageLabel::proxies);
  testing::settle();
  ProxiesView* view = nullptr;
  QTRY_VERIFY((view = window.frame->findChild<ProxiesView*>()) && view->isVisible());
  view->openProviders();
  testing::settle();
  auto* sheet = window.frame->findChild<ProvidersView*>();
  QVERIFY(sheet);
  auto ageLine = [&]() -> QString {
    QWidget* row = sheet->findChild<QWidget*>("provider_Down");
    if (!row) return QStringLiteral("<no row>");
    auto* age = row->findChild<QLabel*>("providerDesc");
    return age ? age->text() : QString();
  };
  QCOMPARE(global.appState().providers[0].name, std::string("Down"));
  QVERIFY(global.appState().providers[0].updateAt.micros < 1);
  QTRY_COMPARE(ageLine(), QString());

  QAbstractButton* sync = nullptr;
  for (auto* b : sheet->findChildren<QAbstractButton*>())
    if (b->accessibleName() == "Sync Down") sync = b;
  QVERIFY(sync);
  QTest::mouseClick(sync, Qt::LeftButton, {}, QPoint(sync->width() / 2, sync->height() / 2));
  QWidget* message = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((message = window.frame->findChild<QWidget*>("messageBody")), 30000);
  QVERIFY2(message->accessibleName().contains("Down"), qPrintable(message->accessibleName()));
  QTRY_VERIFY_WITH_TIMEOUT(!global.appState().providers[0].isUpdating, 30000);
  testing::settle();
  QVERIFY(global.appState().providers[0].updateAt.micros < 1);
  QTRY_COMPARE(ageLine(), QString());
  testing::saveScreenshot(window.frame.get(), "proxies_unreachable_provider");

  // Sync all: one dialog of failure lines, each in the title-medium style.
  velmora::ui::Route::popOf(message);
  QTRY_VERIFY(!window.frame->findChild<QWidget*>("messageBody"));
  QTest::mouseClick(sheet->findChild<QAbstractButton*>("syncAll"), Qt::LeftButton);
  QTextEdit* failures = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((failures = window.frame->findChild<QTextEdit*>("messageBody")), 30000);
  QVERIFY2(failures->accessibleName().startsWith("Down: "), qPrintable(failures->accessibleName()));
  QTextCursor at(failures->document());
  at.movePosition(QTextCursor::NextCharacter);
  const QFont want = velmora::ui::textFont(velmora::theme::TextRole::titleMedium);
  const QFont shown = at.charFormat().font();
  QCOMPARE(shown.pixelSize(), want.pixelSize());
  QCOMPARE(shown.pointSizeF(), want.pointSizeF());
  QCOMPARE(shown.weight(), want.weight());
  testing::saveScreenshot(window.frame.get(), "proxies_sync_all_failures");
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QApplication app(argc, argv);
  TestProxies test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_proxies.moc"
