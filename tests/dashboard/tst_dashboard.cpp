// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"
#include "../support/scripted_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "../support/held_port.h"
#include "app_frame.h"
#include "application.h"
#include "base/function.h"
#include "base/num.h"
#include "base/scheduler.h"
#include "common/credential_store.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"
#include "manager/screen_presenter.h"
#include "manager/status_manager_state.h"
#include "manager/theme_manager.h"
#include "models/navigation.h"
#include "pages/home_page.h"
#include "providers/global_state.h"
#include "startup.h"
#include "theme/theme.h"
#include "views/dashboard/add_tiles_sheet.h"
#include "views/dashboard/core_status_button.h"
#include "views/dashboard/dashboard_layout.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/intranet_ip.h"
#include "views/dashboard/memory_info.h"
#include "views/dashboard/network_detection.h"
#include "views/dashboard/network_items.h"
#include "views/dashboard/network_speed.h"
#include "views/dashboard/outbound_mode.h"
#include "views/dashboard/outside_text.h"
#include "views/dashboard/quick_options.h"
#include "views/dashboard/start_button.h"
#include "views/dashboard/tile_value.h"
#include "views/dashboard/traffic_usage.h"
#include "widget_test_support.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/circle_loading.h"
#include "widgets/donut_chart.h"
#include "widgets/entry_editor.h"
#include "widgets/fade_box.h"
#include "widgets/floating_action_button.h"
#include "widgets/line_chart.h"
#include "widgets/list_item.h"
#include "widgets/list_tile.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"
#include "widgets/options_dialog.h"
#include "widgets/overlay.h"
#include "widgets/paint.h"
#include "widgets/pop_scope.h"
#include "widgets/sheet.h"
#include "widgets/switch.h"
#include "widgets/tab_bar.h"
#include "widgets/tooltip_text.h"

using namespace std::chrono_literals;
using namespace velmora::views::dashboard;
using W = DashboardWidget;

namespace {

QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/" + rel;
}

Store& store() {
  return globalState().store();
}

Profile profile(const std::string& id) {
  Profile p = Profile::normal("sample");
  p.id = id;
  return p;
}

void setTiles(std::vector<W> tiles) {
  store().update<Slice::AppSetting>([&](AppSettingProps s) {
    s.dashboardWidgets = std::move(tiles);
    return s;
  });
}

std::vector<W> storedTiles() {
  return store().config().appSetting.dashboardWidgets;
}

// The controller and the engine link behind globalState(), with the stand-in engine not
// started until a test asks for it.
struct Rig {
  enginetest::EngineHome home;
  QTemporaryDir assets;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<velmora::app::Application> app;

  explicit Rig(const ojson& scenario = ojson::object())
      : home(scenario, enginetest::engineOptions(30s, 20s)) {
    for (const QString& name : velmora::core::CoreController::geoFileNames())
      enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8());
    home.controller->setAssetRoot(assets.path());
    preferences = std::make_unique<Preferences>(home.home.filePath("shared_preferences.json"),
                                                std::make_shared<MemoryCredentialStore>());
    velmora::app::ApplicationOptions options;
    options.preferences = preferences.get();
    options.env = velmora::builder::BuildEnv::current("1.0.0");
    velmora::app::ApplicationHooks hooks;
    hooks.handleExit = []() -> QCoro::Task<void> { co_return; };
    app = std::make_unique<velmora::app::Application>(globalState(), *home.controller, home.events, options,
                                                      hooks, velmora::controller::DesktopServices{});
  }
  ~Rig() {
    app.reset();
    globalState().setAppController(nullptr);
  }
  velmora::controller::AppController& controller() { return app->controller(); }
};

// The dashboard as the root page of a window, the view size following the window.
struct Page {
  testing::TestWindow w;
  DashboardView* view = nullptr;

  explicit Page(QSize size = QSize(532, 900)) {
    store().set<Slice::SideWidth>(0);
    store().set<Slice::ViewSize>(ViewSize{double(size.width()), double(size.height())});
    view = new DashboardView;
    w = testing::makeWindow(size, view);
    testing::settle();
  }
  void resize(QSize size) {
    store().set<Slice::ViewSize>(ViewSize{double(size.width()), double(size.height())});
    w.window->resize(size);
    testing::settle();
  }
  template <class T>
  T* tile() const {
    for (DashboardTile* t : view->tiles())
      if (auto* x = qobject_cast<T*>(t)) return x;
    return nullptr;
  }
  // A tile's place in the grid's coordinates.
  QRect place(W kind) const {
    for (DashboardTile* t : view->tiles())
      if (t->kind() == kind) return t->geometry();
    return {};
  }
  velmora::ui::AdaptiveSheetScaffold* sheet() const {
    auto* s = w.window->findChild<velmora::ui::AdaptiveSheetScaffold*>();
    return s && s->isVisible() ? s : nullptr;
  }
};

template <class T>
T* visibleChild(QWidget* root, const QString& name = {}) {
  for (T* c : root->findChildren<T*>(name))
    if (c->isVisible()) return c;
  return nullptr;
}

}  // namespace

class TestDashboard : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();

  void columns_data();
  void columns();
  void defaultPacking();
  void columnsFollowWidth();
  void storedLists_data();
  void storedLists();
  void editDeleteAddBack();
  void editKeepsTilePlaces_data();
  void editKeepsTilePlaces();
  void addSheetPreviews();
  void editDropOrder();
  void deleteWaitsForRepack();
  void editsReachTheList_data();
  void editsReachTheList();
  void statusControl_data();
  void statusControl();
  void startButtonTexts_data();
  void startButtonTexts();
  void startButtonDebounceAndFollow();
  void startButtonShadow_data();
  void startButtonShadow();
  void modeTiles();
  void modeRowsWithoutInk();
  void quickSwitchesAndRows();
  void bypassEditor();
  void tunStackDialog();
  void chartInputs();
  void trafficDonut();
  void flags_data();
  void flags();
  void detectionAndAddress();
  void memoryPolling();
  void largeTextLayout_data();
  void largeTextLayout();
  void longTitlesReadWhole_data();
  void longTitlesReadWhole();
  void screenshots_data();
  void screenshots();
  void endToEnd();

 private:
  ScriptedPresenter presenter_;
  std::unique_ptr<Rig> rig_;
};

void TestDashboard::initTestCase() {
  testing::startWidgetTests();
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
  globalState().isPre = false;
  globalState().setPresenter(&presenter_);
  rig_ = std::make_unique<Rig>();
}

void TestDashboard::init() {
  testing::useTheme(false);
  Config config;
  config.profiles = {profile("1700000000001")};
  config.currentProfileId = "1700000000001";
  store().resetConfig(config);
  store().resetApp(AppState{});
  presenter_.messages.clear();
  presenter_.answers.clear();
  presenter_.defaultAnswer.reset();
}

void TestDashboard::cleanupTestCase() {
  rig_.reset();
  globalState().setPresenter(nullptr);
}

void TestDashboard::columns_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<int>("columns");
  QTest::newRow("none") << 0.0 << 8;
  QTest::newRow("500") << 500.0 << 8;
  QTest::newRow("560") << 560.0 << 8;
  QTest::newRow("561") << 561.0 << 12;
  QTest::newRow("840") << 840.0 << 12;
  QTest::newRow("1120") << 1120.0 << 16;
  QTest::newRow("1121") << 1121.0 << 20;
}

void TestDashboard::columns() {
  QFETCH(double, width);
  QFETCH(int, columns);
  QCOMPARE(dashboardColumns(width), columns);
}

// The default list at 8 columns: each tile goes to the lowest place where it fits, left-most
// on ties.
void TestDashboard::defaultPacking() {
  Page page;
  QCOMPARE(page.view->columns(), 8);
  QCOMPARE(page.view->shownKinds(), defaultDashboardWidgets());
  const QRect speed = page.place(W::networkSpeed), proxy = page.place(W::systemProxyButton),
              tun = page.place(W::tunButton), mode = page.place(W::outboundMode),
              detection = page.place(W::networkDetection), traffic = page.place(W::trafficUsage),
              ip = page.place(W::intranetIp);
  const int width = page.view->grid()->geometry().width();
  QCOMPARE(speed.topLeft(), QPoint(0, 0));
  QVERIFY(speed.width() >= width - 1);
  QCOMPARE(proxy.left(), 0);
  QCOMPARE(tun.top(), proxy.top());
  QVERIFY(tun.left() > proxy.right());
  QVERIFY(proxy.top() > speed.bottom());
  QCOMPARE(mode.left(), 0);
  QCOMPARE(detection.left(), tun.left());
  QCOMPARE(mode.top(), detection.top());
  QVERIFY(mode.top() > proxy.bottom());
  // Traffic under detection on the right, intranet IP under outbound mode on the left.
  QCOMPARE(traffic.left(), tun.left());
  QVERIFY(traffic.top() > detection.bottom());
  QCOMPARE(ip.left(), 0);
  QVERIFY(ip.top() > mode.bottom());
  // Heights follow the grid rows: 176 for two, 80 for one (text scale 1).
  QCOMPARE(speed.height(), 176);
  QCOMPARE(proxy.height(), 80);
  QCOMPARE(speed.top() + 176 + 14, proxy.top());
}

void TestDashboard::columnsFollowWidth() {
  Page page;
  QCOMPARE(page.view->columns(), 8);
  page.resize(QSize(800, 900));
  QCOMPARE(page.view->columns(), 12);
  // At 12 columns the system proxy tile fits beside the 8-column speed tile.
  QCOMPARE(page.place(W::systemProxyButton).top(), 0);
  QVERIFY(page.place(W::systemProxyButton).left() > page.place(W::networkSpeed).right());
  // The side bar's width is taken off.
  store().set<Slice::SideWidth>(300);
  testing::settle();
  QCOMPARE(page.view->columns(), 8);
}

void TestDashboard::storedLists_data() {
  QTest::addColumn<std::vector<W>>("stored");
  QTest::addColumn<std::vector<W>>("shown");
  QTest::addColumn<int>("addable");
  QTest::newRow("vpn skipped") << std::vector<W>{W::vpnButton, W::memoryInfo} << std::vector<W>{W::memoryInfo}
                               << 8;
  QTest::newRow("empty") << std::vector<W>{} << std::vector<W>{} << 9;
  std::vector<W> all = offeredDashboardWidgets();
  QTest::newRow("all") << all << all << 0;
}

// What a stored list shows and offers; leaving edit mode saves without the VPN tile; with
// nothing left to add the add button is absent.
void TestDashboard::storedLists() {
  QFETCH(std::vector<W>, stored);
  QFETCH(std::vector<W>, shown);
  QFETCH(int, addable);
  setTiles(stored);
  Page page;
  QCOMPARE(page.view->shownKinds(), shown);
  QCOMPARE(int(page.view->addable().size()), addable);
  for (W kind : page.view->addable()) QVERIFY(kind != W::vpnButton);
  page.view->editButton()->click();
  testing::settle();
  QVERIFY(page.view->isEdit());
  QCOMPARE(page.view->addButton() != nullptr, addable > 0);
  if (addable > 0) {
    page.view->addButton()->click();
    testing::settle();
    QVERIFY(page.sheet());
    QCOMPARE(page.view->addSheetBody()->containers().size(), addable);
    QCOMPARE(page.view->addSheetBody()->kinds(), page.view->addable());
    velmora::ui::Route::popOf(page.sheet());
    testing::settle();
  }
  page.view->editButton()->click();
  testing::settle();
  QVERIFY(!page.view->isEdit());
  QCOMPARE(storedTiles(), shown);
}

// Edit mode: a delete saves at once and offers the tile again; the add sheet appends and keeps
// open; a back request leaves edit mode without leaving the page and is blocked for the window.
void TestDashboard::editDeleteAddBack() {
  Page page;
  int rootBacks = 0;
  velmora::ui::back::setRootHandler([&] { ++rootBacks; });
  QVERIFY(!velmora::ui::SystemBackBlock::isBlocked());
  page.view->editButton()->click();
  testing::settle();
  QVERIFY(page.view->superGrid());
  QVERIFY(velmora::ui::SystemBackBlock::isBlocked());
  QCOMPARE(page.view->addable(), (std::vector<W>{W::outboundModeV2, W::memoryInfo}));
  testing::saveScreenshot(page.w.window.get(), "dashboard_edit_light");

  // Delete the TUN tile.
  DashboardTile* tun = nullptr;
  for (auto* t : page.view->tiles())
    if (t->kind() == W::tunButton) tun = t;
  auto* del = qobject_cast<QAbstractButton*>(page.view->superGrid()->deleteButton(tun));
  QVERIFY(del);
  del->click();
  testing::settle();
  std::vector<W> expected = defaultDashboardWidgets();
  std::erase(expected, W::tunButton);
  QCOMPARE(storedTiles(), expected);
  QCOMPARE(page.view->addable(), (std::vector<W>{W::outboundModeV2, W::tunButton, W::memoryInfo}));

  // Add the memory tile from the sheet; the sheet stays open and no longer offers it.
  page.view->addButton()->click();
  testing::settle();
  QVERIFY(page.sheet());
  testing::saveScreenshot(page.w.window.get(), "dashboard_add_sheet_light");
  AddedContainer* memory = nullptr;
  for (auto* c : page.view->addSheetBody()->containers())
    if (c->kind() == W::memoryInfo) memory = c;
  QVERIFY(memory);
  QVERIFY(memory->preview()->testAttribute(Qt::WA_TransparentForMouseEvents));
  QTest::mouseClick(memory->addButton(), Qt::LeftButton);
  testing::settle();
  expected.push_back(W::memoryInfo);
  QCOMPARE(storedTiles(), expected);
  QVERIFY(page.sheet());
  QCOMPARE(page.view->addSheetBody()->kinds(), (std::vector<W>{W::outboundModeV2, W::tunButton}));
  velmora::ui::Route::popOf(page.sheet());
  testing::settle();

  // Back: edit mode ends, the page stays, the window's back-or-exit is not reached.
  QVERIFY(velmora::ui::back::request(page.view));
  testing::settle();
  QVERIFY(!page.view->isEdit());
  QCOMPARE(rootBacks, 0);
  QVERIFY(!velmora::ui::SystemBackBlock::isBlocked());
  QCOMPARE(page.view->shownKinds(), expected);
  // A second back now reaches the root.
  velmora::ui::back::request(page.view);
  QCOMPARE(rootBacks, 1);
  velmora::ui::back::setRootHandler({});
}

void TestDashboard::editKeepsTilePlaces_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("532 wide") << QSize(532, 900);
  QTest::newRow("800 wide") << QSize(800, 700);
}

// Entering edit mode moves and resizes no tile: each keeps the place and size it has in the
// view grid, and its delete button sticks out 8 above and right of it, whole.
void TestDashboard::editKeepsTilePlaces() {
  QFETCH(QSize, size);
  Page page(size);
  QWidget* window = page.w.window.get();
  std::map<W, QRect> before;
  for (DashboardTile* tile : page.view->tiles())
    before[tile->kind()] = QRect(tile->mapTo(window, QPoint(0, 0)), tile->size());
  QVERIFY(before.size() > 3);
  const int range = page.view->scrollArea()->verticalScrollBar()->maximum();
  page.view->editButton()->click();
  testing::settle();
  velmora::ui::SuperGrid* grid = page.view->superGrid();
  QVERIFY(grid);
  testing::saveScreenshot(window, QString("dashboard_edit_places_%1").arg(page.view->columns()));
  const QPoint origin = grid->mapTo(window, QPoint(0, 0));
  QCOMPARE(page.view->tiles().size(), before.size());
  for (DashboardTile* tile : page.view->tiles()) {
    const QString what = QString::fromUtf8(enumName(tile->kind()).data());
    const QRect was = before.at(tile->kind());
    QCOMPARE(QRect(tile->mapTo(window, QPoint(0, 0)), tile->size()), was);
    // Drawn there too (to the pixel, the picture being placed at fractions).
    const QRectF drawn = grid->displayedRect(tile).translated(origin);
    QVERIFY2(std::abs(drawn.left() - was.left()) <= 0.5 && std::abs(drawn.top() - was.top()) <= 0.5 &&
                 std::abs(drawn.right() - (was.left() + was.width())) <= 0.5 &&
                 std::abs(drawn.bottom() - (was.top() + was.height())) <= 0.5,
             qPrintable(what));
    QWidget* del = grid->deleteButton(tile);
    QVERIFY2(del, qPrintable(what));
    const QRect button(del->mapTo(window, QPoint(0, 0)), del->size());
    QCOMPARE(button.top(), was.top() - 8);
    QCOMPARE(button.right(), was.right() + 8);
    QVERIFY2(grid->rect().contains(del->geometry()), qPrintable(what));
  }
  QCOMPARE(page.view->scrollArea()->verticalScrollBar()->maximum(), range);
  // And back.
  page.view->editButton()->click();
  testing::settle();
  QVERIFY(!page.view->isEdit());
  for (DashboardTile* tile : page.view->tiles())
    QCOMPARE(QRect(tile->mapTo(window, QPoint(0, 0)), tile->size()), before.at(tile->kind()));
}

// The add sheet shows each tile at its own size: the preview fills its cell of the 8-column
// grid (width from its span, height the tile's), rows 16 apart; the add button sticks out 8
// above and right of the preview, drawn whole, and a press on the part outside adds the tile.
void TestDashboard::addSheetPreviews() {
  setTiles({W::networkSpeed});
  Page page;
  page.view->editButton()->click();
  testing::settle();
  page.view->addButton()->click();
  testing::settle();
  QVERIFY(page.sheet());
  QWidget* window = page.w.window.get();
  testing::saveScreenshot(window, "dashboard_add_sheet_previews_light");
  const QList<AddedContainer*> containers = page.view->addSheetBody()->containers();
  QVERIFY(containers.size() >= 4);
  QWidget* host = containers[0]->parentWidget();
  const QRect area = host->contentsRect().marginsRemoved(host->layout()->contentsMargins());
  const double column = (area.width() - 7 * 16.0) / 8;
  const QImage shot = window->grab().toImage();
  const QColor primary = velmora::theme::colorScheme().primary;
  int sampled = 0;
  for (AddedContainer* c : containers) {
    const QString what = QString::fromUtf8(enumName(c->kind()).data());
    const int span = tileColumns(c->kind());
    QCOMPARE(c->preview()->geometry(), c->rect());
    QVERIFY2(std::abs(c->width() - (column * span + 16 * (span - 1))) <= 1,
             qPrintable(QString("%1: %2 wide").arg(what).arg(c->width())));
    QCOMPARE(c->height(), int(std::lround(tileHeight(c->kind()))));
    const QRect preview(c->preview()->mapTo(window, QPoint(0, 0)), c->preview()->size());
    AddTileButton* add = c->addButton();
    QVERIFY2(add->isVisible(), qPrintable(what));
    const QRect button(add->mapTo(window, QPoint(0, 0)), add->size());
    QCOMPARE(button.top(), preview.top() - 8);
    QCOMPARE(button.right(), preview.right() + 8);
    QVERIFY2(add->parentWidget()->rect().contains(add->geometry()), qPrintable(what));
    // Drawn outside the preview too: beside the plus, above the preview's top edge (where the
    // sheet shows it).
    const QPoint outside = button.center() + QPoint(6, -6);
    QVERIFY(!preview.contains(outside));
    if (!add->visibleRegion().contains(add->mapFrom(window, outside))) continue;
    ++sampled;
    const QColor got = shot.pixelColor(outside);
    QVERIFY2(std::abs(got.red() - primary.red()) + std::abs(got.green() - primary.green()) +
                     std::abs(got.blue() - primary.blue()) <
                 30,
             qPrintable(what + ": " + got.name()));
  }
  QVERIFY(sampled > 0);
  // Rows: a preview not at the top starts 16 below the bottom of another one.
  int below = 0;
  for (AddedContainer* c : containers) {
    if (c->y() == area.top()) continue;
    ++below;
    const bool stacked = std::any_of(containers.begin(), containers.end(), [&](AddedContainer* o) {
      return o->geometry().bottom() + 1 + 16 == c->y();
    });
    QVERIFY2(stacked, qPrintable(QString::fromUtf8(enumName(c->kind()).data())));
  }
  QVERIFY(below > 0);
  // A press on the part of the button outside the preview adds that tile.
  AddedContainer* first = containers[0];
  const W kind = first->kind();
  AddTileButton* add = first->addButton();
  const QPoint outside = add->rect().center() + QPoint(6, -6);
  QTest::mouseClick(add, Qt::LeftButton, {}, outside);
  testing::settle();
  QCOMPARE(storedTiles().back(), kind);
  velmora::ui::Route::popOf(page.sheet());
  testing::settle();
}

// Dragging a tile over another and dropping it stores the new order.
void TestDashboard::editDropOrder() {
  setTiles({W::intranetIp, W::memoryInfo, W::networkDetection});
  Page page;
  page.view->editButton()->click();
  testing::settle();
  velmora::ui::SuperGrid* grid = page.view->superGrid();
  auto tiles = page.view->tiles();
  const QPoint start = grid->displayedRect(tiles[0]).center().toPoint();
  QTest::mousePress(grid, Qt::LeftButton, {}, start);
  QTest::mouseMove(grid, start + QPoint(6, 0));
  const QPoint over = grid->displayedRect(tiles[2]).center().toPoint();
  const std::vector<QWidget*> before = grid->displayOrder();
  QTest::mouseMove(grid, over);
  // The others make room once the pointer has rested 300 ms (waited for, not timed: a loaded
  // machine may run the rest's timer late).
  QTRY_VERIFY_WITH_TIMEOUT(grid->displayOrder() != before, 30000);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->displayedRect(tiles[0]).center().toPoint());
  testing::settle();
  QCOMPARE(storedTiles(), (std::vector<W>{W::memoryInfo, W::networkDetection, W::intranetIp}));
}

// A delete whose re-pack is still running saves once it has ended.
void TestDashboard::deleteWaitsForRepack() {
  setTiles({W::intranetIp, W::memoryInfo, W::networkDetection});
  Page page;
  page.view->editButton()->click();
  testing::settle();
  velmora::ui::SuperGrid* grid = page.view->superGrid();
  DashboardTile* first = page.view->tiles()[0];
  {
    velmora::ui::motion::Scope manual(1.0, true);
    qobject_cast<QAbstractButton*>(grid->deleteButton(first))->click();
    grid->deleteController(first)->setCurrentTime(300);
    grid->transformController()->setCurrentTime(150);
    testing::settle();
    QCOMPARE(storedTiles(), (std::vector<W>{W::intranetIp, W::memoryInfo, W::networkDetection}));
    grid->transformController()->setCurrentTime(300);
  }
  testing::settle();
  QCOMPARE(storedTiles(), (std::vector<W>{W::memoryInfo, W::networkDetection}));
}

void TestDashboard::editsReachTheList_data() {
  QTest::addColumn<int>("edit");
  QTest::newRow("tile added while a drop lands") << 0;
  QTest::newRow("page left while a drop lands") << 1;
  QTest::newRow("page left while a delete runs") << 2;
}

// Every edit of the grid reaches the stored list: a tile added while a dropped one is still
// flying, and a move or delete whose animation the page does not live to see end.
void TestDashboard::editsReachTheList() {
  QFETCH(int, edit);
  setTiles({W::intranetIp, W::memoryInfo, W::networkDetection});
  auto page = std::make_unique<Page>();
  page->view->editButton()->click();
  testing::settle();
  velmora::ui::SuperGrid* grid = page->view->superGrid();
  const auto tiles = page->view->tiles();
  velmora::ui::motion::Scope manual(1.0, true);
  if (edit == 2) {
    qobject_cast<QAbstractButton*>(grid->deleteButton(tiles[0]))->click();
    grid->deleteController(tiles[0])->setCurrentTime(100);
    testing::settle();
    page.reset();
    testing::settle();
    QCOMPARE(storedTiles(), (std::vector<W>{W::memoryInfo, W::networkDetection}));
    return;
  }
  const QPoint start = grid->displayedRect(tiles[0]).center().toPoint();
  QTest::mousePress(grid, Qt::LeftButton, {}, start);
  QTest::mouseMove(grid, start + QPoint(6, 0));
  const QPoint over = grid->displayedRect(tiles[2]).center().toPoint();
  const std::vector<QWidget*> before = grid->displayOrder();
  QTest::mouseMove(grid, over);
  // The others make room once the pointer has rested 300 ms.
  QTRY_VERIFY_WITH_TIMEOUT(grid->displayOrder() != before, 30000);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, over);
  testing::settle();
  QVERIFY(grid->isSettling());
  if (edit == 1) {
    page.reset();
    testing::settle();
    QCOMPARE(storedTiles(), (std::vector<W>{W::memoryInfo, W::networkDetection, W::intranetIp}));
    return;
  }
  page->view->addTile(W::outboundModeV2);
  testing::settle();
  grid->settleController()->setCurrentTime(grid->settleController()->duration());
  testing::settle();
  QVERIFY(!grid->isSettling());
  QCOMPARE(storedTiles(),
           (std::vector<W>{W::memoryInfo, W::networkDetection, W::intranetIp, W::outboundModeV2}));
  QCOMPARE(page->view->shownKinds(),
           (std::vector<W>{W::memoryInfo, W::networkDetection, W::intranetIp, W::outboundModeV2}));
}

void TestDashboard::statusControl_data() {
  QTest::addColumn<CoreStatus>("status");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("question");  // "" none asked
  QTest::newRow("connecting") << CoreStatus::connecting << "Connecting..."
                              << "";
  QTest::newRow("connected") << CoreStatus::connected << ""
                             << "Are you sure you want to force restart the core?";
  QTest::newRow("disconnected") << CoreStatus::disconnected << "Disconnected"
                                << "Are you sure you want to restart the core?";
}

// The control's look per state; a press asks first (not while connecting), and a cancelled
// question leaves the engine alone.
void TestDashboard::statusControl() {
  QFETCH(CoreStatus, status);
  QFETCH(QString, label);
  QFETCH(QString, question);
  store().set<Slice::CoreStatus>(status);
  Page page;
  CoreStatusButton* control = page.view->statusButton();
  QCOMPARE(control->status(), status);
  QCOMPARE(control->label(), label);
  QCOMPARE(control->toolTip(), QString("Core status"));
  // Read out as its state, "Connected" too (it shows only a check mark).
  QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description),
           label.isEmpty() ? QString("Connected") : label);
  QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
  presenter_.defaultAnswer = false;
  globalState().pendingCoreRestart = false;
  control->click();
  testing::settle();
  QCOMPARE(presenter_.messages.size(), question.isEmpty() ? size_t(0) : size_t(1));
  if (!question.isEmpty()) {
    QCOMPARE(presenter_.messages[0].title, QString("tip"));
    QCOMPARE(presenter_.messages[0].message.at(0).text, question);
  }
  QVERIFY(!globalState().pendingCoreRestart);
  // The control follows the state in place.
  store().set<Slice::CoreStatus>(CoreStatus::disconnected);
  testing::settle();
  QCOMPARE(page.view->statusButton()->status(), CoreStatus::disconnected);
  {
    // A new state swaps the control with the fade-and-scale switch; the edit button turns
    // into the save button with the fade-rotation-scale switch.
    velmora::ui::motion::Scope manual(1.0, true);
    store().set<Slice::CoreStatus>(CoreStatus::connected);
    testing::settle();
    QCOMPARE(page.view->statusBox()->outgoingCount(), 1);
    QCOMPARE(page.view->statusButton()->status(), CoreStatus::connected);
    page.view->editButton()->click();
    testing::settle();
    QCOMPARE(page.view->editBox()->key(), QString("save"));
    QCOMPARE(page.view->editBox()->outgoingCount(), 1);
    QCOMPARE(page.view->editBox()->entries().front()->animation->duration(), 300);
  }
}

void TestDashboard::startButtonTexts_data() {
  QTest::addColumn<std::optional<qint64>>("runTime");
  QTest::addColumn<QString>("text");
  QTest::newRow("stopped") << std::optional<qint64>() << "00:00:00";
  QTest::newRow("1h 2m 3s") << std::optional<qint64>(3723000) << "01:02:03";
  QTest::newRow("100 hours") << std::optional<qint64>(360000000) << "99:59:59";
}

void TestDashboard::startButtonTexts() {
  QFETCH(std::optional<qint64>, runTime);
  QFETCH(QString, text);
  store().set<Slice::RunTime>(runTime);
  StartButton button;
  QCOMPARE(button.timeText(), text);
  QCOMPARE(button.isStart(), runTime.has_value());
  QCOMPARE(button.value(), runTime ? 1.0 : 0.0);
  // The label room is the measured time text plus 16; running the button is that much wider.
  const double w = QFontMetricsF(velmora::ui::textFont(velmora::theme::TextRole::titleMedium))
                       .horizontalAdvance("00:00:00");
  QVERIFY(std::abs(button.labelWidth() - (w + 16)) < 4);
  // The widget keeps room for the shadow around the button.
  QCOMPARE(button.sizeHint().width() - 2 * StartButton::kShadow,
           runTime ? int(std::lround(56 + button.labelWidth())) : 56);
  QCOMPARE(button.sizeHint().height() - 2 * StartButton::kShadow, 56);
}

// Shown only once initialised with a profile; a burst of presses makes one call with the final
// state after 300 ms; a stop made elsewhere turns the button back.
void TestDashboard::startButtonDebounceAndFollow() {
  VirtualScheduler clock;
  Debouncer debouncer(&clock);
  store().set<Slice::Profiles>({});
  StartButton button(nullptr, &debouncer);
  std::vector<bool> calls;
  button.setStatusHandler([&](bool on) { calls.push_back(on); });
  button.refresh();
  QVERIFY(button.isHidden());
  store().set<Slice::Init>(true);
  testing::settle();
  QVERIFY(button.isHidden());
  store().set<Slice::Profiles>({profile("1700000000001")});
  testing::settle();
  QVERIFY(!button.isHidden());

  button.handleSwitchStart();
  QVERIFY(button.isStart());
  QCOMPARE(button.value(), 1.0);
  QCOMPARE(button.accessibleName(), QString("Stop"));
  clock.advance(200ms);
  button.handleSwitchStart();
  QVERIFY(!button.isStart());
  clock.advance(299ms);
  QVERIFY(calls.empty());
  clock.advance(1ms);
  QCOMPARE(calls, std::vector<bool>{false});

  button.handleSwitchStart();
  clock.advance(300ms);
  QCOMPARE(calls, (std::vector<bool>{false, true}));

  // Started and stopped elsewhere (tray, hot key).
  store().set<Slice::RunTime>(std::optional<std::int64_t>(1000));
  testing::settle();
  QVERIFY(button.isStart());
  QCOMPARE(button.timeText(), QString("00:00:01"));
  store().set<Slice::RunTime>(std::nullopt);
  testing::settle();
  QVERIFY(!button.isStart());
  QCOMPARE(button.value(), 0.0);
  QCOMPARE(calls.size(), size_t(2));
}

void TestDashboard::startButtonShadow_data() {
  QTest::addColumn<bool>("running");
  QTest::newRow("stopped") << false;
  QTest::newRow("running") << true;
}

// The start button is a floating action button like the others: its face keeps its place, 16
// from the page's corner, and casts the same shadow as theirs, one step higher while hovered.
// A press on the shadow is no press.
void TestDashboard::startButtonShadow() {
  QFETCH(bool, running);
  using velmora::ui::FloatingActionButton;
  store().set<Slice::Init>(true);
  if (running) store().set<Slice::RunTime>(std::optional<std::int64_t>(3723000));
  auto back = qScopeGuard([] { store().set<Slice::RunTime>(std::nullopt); });
  setTiles({W::intranetIp});
  Page page;
  StartButton* button = page.view->startButton();
  QVERIFY(button->isVisible());
  QWidget* window = page.w.window.get();
  const QRect face(button->mapTo(window, button->face().topLeft()), button->face().size());
  const QPoint corner = page.view->mapTo(window, QPoint(page.view->width(), page.view->height()));
  QCOMPARE(face.bottomRight() + QPoint(1, 1), corner - QPoint(16, 16));
  QCOMPARE(face.height(), 56);
  QCOMPARE(face.width(), running ? int(std::lround(56 + button->labelWidth())) : 56);
  QCOMPARE(button->elevation(), FloatingActionButton::kElevation);
  testing::saveScreenshot(window,
                          running ? "dashboard_start_shadow_running" : "dashboard_start_shadow_stopped");

  // The colours below the middle of the face's bottom edge, going down.
  const auto below = [](const QImage& image, QRect f) {
    QList<QRgb> out;
    for (int dy = 1; dy <= FloatingActionButton::kShadow; ++dy)
      out << image.pixel(f.center().x(), f.bottom() + dy);
    return out;
  };
  const QImage shot = window->grab().toImage();
  const QRgb page_ = shot.pixel(face.left() - 40, face.bottom() + 3);
  const QList<QRgb> shadow = below(shot, face);
  QVERIFY2(qGray(shadow[1]) < qGray(page_) - 4,
           qPrintable(QString("%1 vs page %2").arg(qGray(shadow[1])).arg(qGray(page_))));
  // The same as the profiles page's floating button, on the same background.
  if (!running) {
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(page_));
    host.setPalette(pal);
    host.resize(120, 120);
    auto* fab = new FloatingActionButton("add", {}, QStringLiteral("Add"), &host);
    fab->setGeometry(QRect(QPoint(20, 20), fab->sizeHint()));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QRect fabFace =
        fab->geometry().adjusted(FloatingActionButton::kShadow, FloatingActionButton::kShadow,
                                 -FloatingActionButton::kShadow, -FloatingActionButton::kShadow);
    QCOMPARE(below(host.grab().toImage(), fabFace), shadow);
  }
  // Hovered: one step higher, a deeper shadow.
  const QPointF inside = QPointF(button->face().center());
  QEnterEvent enter(inside, button->mapTo(window, inside), button->mapToGlobal(inside));
  QApplication::sendEvent(button, &enter);
  QCOMPARE(button->elevation(), FloatingActionButton::kHoverElevation);
  const QList<QRgb> hovered = below(window->grab().toImage(), face);
  QVERIFY2(qGray(hovered[3]) < qGray(shadow[3]),
           qPrintable(QString("%1 vs %2").arg(qGray(hovered[3])).arg(qGray(shadow[3]))));
  // The pointer on the shadow is not over the button.
  const QPointF onShadow(button->face().center().x(), button->face().bottom() + 3);
  QMouseEvent move(QEvent::MouseMove, onShadow, button->mapTo(window, onShadow),
                   button->mapToGlobal(onShadow), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &move);
  QCOMPARE(button->elevation(), FloatingActionButton::kElevation);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  // A click on the shadow below the face changes nothing.
  const bool was = button->isStart();
  QTest::mouseClick(button, Qt::LeftButton, {},
                    QPoint(button->face().center().x(), button->face().bottom() + 3));
  QCOMPARE(button->isStart(), was);
}

// Both mode tiles change the mode through the controller and follow a change from elsewhere.
void TestDashboard::modeTiles() {
  setTiles({W::outboundModeV2, W::outboundMode});
  Page page;
  auto* v2 = page.tile<OutboundModeV2Tile>();
  auto* v1 = page.tile<OutboundModeTile>();
  QVERIFY(v1 && v2);
  QCOMPARE(v2->shownMode(), Mode::rule);
  // The segments' labels are title-small, one point larger.
  QCOMPARE(v2->tabBar()->labelPixelSize(), 15.0);
  // Global on the segmented switch: "GLOBAL" becomes the current group, both tiles show it.
  velmora::ui::CommonTabBar* bar = v2->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(1).center().toPoint());
  testing::settle();
  QCOMPARE(store().config().patchClashConfig.mode, Mode::global);
  QCOMPARE(store().config().profiles[0].currentGroupName, std::optional<std::string>("GLOBAL"));
  QCOMPARE(v2->shownMode(), Mode::global);
  QCOMPARE(v1->group()->value(), std::optional<QVariant>(int(Mode::global)));
  // Direct on the radio rows.
  v1->rows()[2]->activate();
  testing::settle();
  QCOMPARE(store().config().patchClashConfig.mode, Mode::direct);
  // From elsewhere (tray, hot key): the thumb, the strip and the radio move.
  store().updatePatchClashConfig([](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig n = c;
    n.mode = Mode::direct;
    return n;
  });
  testing::settle();
  const auto scheme = velmora::theme::colorScheme(v2);
  QCOMPARE(v2->shownMode(), Mode::direct);
  QCOMPARE(modeColor(scheme, Mode::direct), scheme.tertiaryContainer);
  QCOMPARE(modeTextColor(scheme, Mode::direct), scheme.onTertiaryContainer);
  QCOMPARE(v2->tabBar()->groupValue().toInt(), int(Mode::direct));
  QCOMPARE(v1->group()->value(), std::optional<QVariant>(int(Mode::direct)));
  // The strip is the card's bottom edge: its colour reaches the last row with no outline line
  // under it, and its corners stay inside the card's rounded ones.
  {
    QWidget* strip = v2->strip();
    QWidget* window = page.w.window.get();
    const QImage shot = window->grab().toImage();
    const QPoint middle = strip->mapTo(window, QPoint(strip->width() / 2, strip->height() / 2));
    const QPoint bottom = strip->mapTo(window, QPoint(strip->width() / 2, strip->height() - 1));
    const QPoint corner = strip->mapTo(window, QPoint(0, strip->height() - 1));
    QCOMPARE(shot.pixelColor(bottom), shot.pixelColor(middle));
    QCOMPARE(shot.pixelColor(corner), shot.pixelColor(corner - QPoint(2, 0)));  // the page behind
  }
  store().updatePatchClashConfig([](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig n = c;
    n.mode = Mode::rule;
    return n;
  });
  testing::settle();
  QCOMPARE(v2->tabBar()->groupValue().toInt(), int(Mode::rule));
  QCOMPARE(v1->group()->value(), std::optional<QVariant>(int(Mode::rule)));
}

// The mode rows of the radio tile show no hover or press shading (the same row with shading
// on does, so the samples can see it); keyboard focus still draws its ring.
void TestDashboard::modeRowsWithoutInk() {
  setTiles({W::outboundMode});
  Page page;
  auto* tile = page.tile<OutboundModeTile>();
  QVERIFY(tile);
  for (velmora::ui::ListItem* row : tile->rows()) QVERIFY(!row->inkEffects());
  velmora::ui::ListItem* row = tile->rows()[0];
  QWidget* window = page.w.window.get();
  // Beside the title, inside the row's end padding; and on the row's top edge.
  const QPoint spot = row->mapTo(window, QPoint(row->width() - 6, row->height() / 2));
  const QPoint edge = row->mapTo(window, QPoint(row->width() / 2, 1));
  const auto sample = [&](QPoint at) { return window->grab().toImage().pixelColor(at); };
  const QColor idle = sample(spot);
  const QColor idleEdge = sample(edge);
  const QPointF inside(row->width() - 6, row->height() / 2);
  const auto hover = [&] {
    QEnterEvent enter(inside, row->mapTo(window, inside), row->mapToGlobal(inside));
    QApplication::sendEvent(row, &enter);
  };
  const auto leave = [&] {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(row, &event);
  };
  hover();
  QCOMPARE(sample(spot), idle);
  row->setDown(true);
  QCOMPARE(sample(spot), idle);
  testing::saveScreenshot(window, "dashboard_mode_row_pressed_light");
  // The same row with shading on: hovered and pressed it is shaded.
  row->setInkEffects(true);
  QVERIFY(sample(spot) != idle);
  row->setDown(false);
  QVERIFY(sample(spot) != idle);
  row->setInkEffects(false);
  QCOMPARE(sample(spot), idle);
  leave();
  // Keyboard focus: the ring.
  QVERIFY(testing::activate(row));
  row->setFocus(Qt::TabFocusReason);
  QVERIFY(row->hasFocus());
  QVERIFY(sample(edge) != idleEdge);
}

// The tile switch and the sheet row watch the same field: either one turns both.
void TestDashboard::quickSwitchesAndRows() {
  setTiles({W::systemProxyButton, W::tunButton});
  Page page;
  auto tiles = page.view->tiles();
  auto* proxy = qobject_cast<QuickOptionTile*>(tiles[0]);
  auto* tun = qobject_cast<QuickOptionTile*>(tiles[1]);
  QVERIFY(proxy->switchControl()->isChecked());  // on by default
  QVERIFY(!tun->switchControl()->isChecked());
  tun->switchControl()->click();
  testing::settle();
  QVERIFY(store().config().patchClashConfig.tun.enable);
  // The card (outside the switch) opens the TUN sheet: its switch row is on as well.
  QTest::mouseClick(tun->card(), Qt::LeftButton, {}, QPoint(20, 20));
  testing::settle();
  QVERIFY(page.sheet());
  auto* row = page.sheet()->findChild<TunItem*>();
  QVERIFY(row);
  QVERIFY(page.sheet()->findChild<TunStackItem*>());
  QCOMPARE(row->tile()->subtitle(), QString("only effective in administrator mode"));
  QVERIFY(row->switchControl()->isChecked());
  testing::saveScreenshot(page.w.window.get(), "dashboard_tun_sheet_light");
  row->switchControl()->click();
  testing::settle();
  QVERIFY(!store().config().patchClashConfig.tun.enable);
  QVERIFY(!tun->switchControl()->isChecked());
  velmora::ui::Route::popOf(page.sheet());
  testing::settle();
  // The system proxy: the tile's switch and the sheet's row.
  proxy->showOptions();
  testing::settle();
  auto* proxyRow = page.sheet()->findChild<SystemProxyItem*>();
  QVERIFY(proxyRow && page.sheet()->findChild<BypassDomainItem*>());
  proxyRow->switchControl()->click();
  testing::settle();
  QVERIFY(!store().config().networkProps.systemProxy);
  QVERIFY(!proxy->switchControl()->isChecked());
  proxy->switchControl()->click();
  testing::settle();
  QVERIFY(proxyRow->switchControl()->isChecked());
  QVERIFY(store().config().networkProps.systemProxy);
  velmora::ui::Route::popOf(page.sheet());
  testing::settle();
}

// The bypass list editor opens with the current list; removing everything stores an empty
// list; a result that is no list changes nothing.
void TestDashboard::bypassEditor() {
  store().update<Slice::NetworkSetting>([](NetworkProps p) {
    p.bypassDomain = {"localhost", "*.lan"};
    return p;
  });
  Page page;
  auto* item = new BypassDomainItem;
  velmora::ui::Navigator::push(page.view, item);
  testing::settle();
  item->activate();
  testing::settle(6);
  auto* editor = visibleChild<velmora::ui::ListInputPage>(page.w.window.get());
  QVERIFY(editor);
  QCOMPARE(editor->items(), (QStringList{"localhost", "*.lan"}));
  editor->handleSelectAll();
  editor->handleDelete();
  testing::settle();
  editor->requestLeave();  // the selection is gone with the entries: the page closes
  testing::settle(6);
  QCOMPARE(store().config().networkProps.bypassDomain, std::vector<std::string>{});
  BypassDomainItem::store(QVariant(42));
  QCOMPARE(store().config().networkProps.bypassDomain, std::vector<std::string>{});
  BypassDomainItem::store(QVariant(QStringList{"a.example"}));
  QCOMPARE(store().config().networkProps.bypassDomain, std::vector<std::string>{"a.example"});
}

// The stack dialog lists gvisor, system and mixed by name; dismissing it changes nothing.
void TestDashboard::tunStackDialog() {
  Page page;
  auto* item = new TunStackItem;
  velmora::ui::Navigator::push(page.view, item);
  testing::settle();
  QCOMPARE(item->tile()->subtitle(), QString("mixed"));
  item->activate();
  testing::settle();
  auto* dialog = visibleChild<velmora::ui::OptionsDialog>(page.w.window.get());
  QVERIFY(dialog);
  QCOMPARE(dialog->rows().size(), 3);
  QCOMPARE(dialog->rows()[0]->tile()->title(), QString("gvisor"));
  QCOMPARE(dialog->rows()[2]->tile()->title(), QString("mixed"));
  dialog->rows()[0]->activate();
  testing::settle(6);
  QCOMPARE(store().config().patchClashConfig.tun.stack, TunStack::gvisor);
  QCOMPARE(item->tile()->subtitle(), QString("gvisor"));
  item->activate();
  testing::settle();
  dialog = visibleChild<velmora::ui::OptionsDialog>(page.w.window.get());
  velmora::ui::Route::popOf(dialog);
  testing::settle(6);
  QCOMPARE(store().config().patchClashConfig.tun.stack, TunStack::gvisor);
}

// The speed chart's points and text from the samples.
void TestDashboard::chartInputs() {
  QCOMPARE(speedPoints({}), (std::vector<QPointF>{{0, 0}, {1, 0}}));
  std::vector<Traffic> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back({double(i), 1.0});
  const auto points = speedPoints(thirty);
  QCOMPARE(points.size(), size_t(32));
  QCOMPARE(points.front().x(), 0.0);
  QCOMPARE(points.back(), QPointF(31, 30));

  NetworkSpeedTile tile;
  QCOMPARE(tile.speedText(), QString("↑ 0B/s   ↓ 0B/s"));
  QCOMPARE(tile.chart()->points().size(), size_t(2));
  store().addTraffic({1536, 0});
  store().addTraffic({1536, 2048});
  testing::settle();
  QCOMPARE(tile.speedText(), QString("↑ 1.5KB/s   ↓ 2KB/s"));
  QCOMPARE(tile.chart()->points().size(), size_t(4));
  QCOMPARE(tile.chart()->points()[3], QPointF(3, 3584));
  store().clearTraffics();
  testing::settle();
  QCOMPARE(tile.chart()->points().size(), size_t(2));
}

// 0/0 totals give two equal arcs; a narrow tile has no legend but keeps its value lines.
void TestDashboard::trafficDonut() {
  Page page;
  auto* tile = page.tile<TrafficUsageTile>();
  QVERIFY(tile);
  const auto data = tile->donut()->data();
  QCOMPARE(data.size(), size_t(2));
  QCOMPARE(data[0].value(), data[1].value());
  QVERIFY(tile->legendShown());
  QCOMPARE(tile->valueTexts(), (QStringList{"0B", "0B"}));
  store().set<Slice::TotalTraffic>(Traffic{3 * 1024.0 * 1024, 1536});
  testing::settle();
  QCOMPARE(tile->valueTexts(), (QStringList{"3MB", "1.5KB"}));
  QCOMPARE(tile->donut()->data()[0].color(), uploadColor(velmora::theme::colorScheme(tile)));
  {
    // Totals of steady traffic, a few hundred bytes more each second: the ring looks the same,
    // so its transition is not played again; a visible change plays it.
    velmora::ui::motion::Scope manual(1.0, true);
    QAbstractAnimation* ring = tile->donut()->controller();
    ring->stop();
    for (int tick = 1; tick <= 3; ++tick) {
      store().set<Slice::TotalTraffic>(Traffic{3 * 1024.0 * 1024 + 256 * tick, 1536.0 + 256 * tick});
      testing::settle();
      QCOMPARE(ring->state(), QAbstractAnimation::Stopped);
    }
    store().set<Slice::TotalTraffic>(Traffic{3 * 1024.0 * 1024, 3 * 1024.0 * 1024});
    testing::settle();
    QCOMPARE(ring->state(), QAbstractAnimation::Paused);  // manual stepping: started, at its start
  }
  TrafficUsageTile narrow;
  narrow.resize(110, 176);
  narrow.show();
  testing::settle();
  QVERIFY(!narrow.legendShown());
}

void TestDashboard::flags_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("shown");
  QTest::newRow("gb") << "gb" << QString::fromUcs4(U"\U0001F1EC\U0001F1E7");
  QTest::newRow("US") << "US" << QString::fromUcs4(U"\U0001F1FA\U0001F1F8");
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("three") << "EU1"
                         << "EU1";
}

void TestDashboard::flags() {
  QFETCH(QString, code);
  QFETCH(QString, shown);
  QCOMPARE(countryCodeToEmoji(code), shown);
}

// The detection tile's three values, the flag, bounded outside texts; the local address tile.
void TestDashboard::detectionAndAddress() {
  NetworkDetectionTile detection;
  QCOMPARE(detection.shownValue(), QString("loading"));
  QVERIFY(detection.flagText().isEmpty());
  detection.setState({false, IpInfo{"127.0.0.1", "gb"}});
  QCOMPARE(detection.shownValue(), QString("ip"));
  QCOMPARE(detection.valueText(), QString("127.0.0.1"));
  QCOMPARE(detection.flagText(), countryCodeToEmoji("gb"));
  detection.setState({false, std::nullopt});
  QCOMPARE(detection.shownValue(), QString("timeout"));
  QCOMPARE(detection.valueText(), QString("timeout"));
  // The catalogue's text in every language.
  for (const char* table : {"ja", "ru", "zh_CN"}) {
    l10n::applyLocaleSetting(QString::fromLatin1(table), {});
    detection.setState({false, std::nullopt});
    QCOMPARE(detection.valueText(), appLocalizations().timeout());
    QVERIFY(detection.valueText() != QString("timeout"));
  }
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
  {
    // A change of the value cross-fades: the old value has gone after 90 ms, the new one is
    // fully there at 300 ms.
    velmora::ui::motion::Scope manual(1.0, true);
    detection.setState({true, std::nullopt});
    auto* box = detection.valueBox();
    QCOMPARE(box->outgoingCount(), 1);
    for (const auto& e : box->entries()) e->animation->setCurrentTime(90);
    for (const auto& e : box->entries())
      if (e->leaving) QCOMPARE(velmora::ui::FadeThroughBox::fadeThrough(e->value(), true).opacity, 0.0);
    std::vector<QPointer<QVariantAnimation>> running;
    for (const auto& e : box->entries()) running.emplace_back(e->animation.get());
    for (auto& a : running)
      if (a) a->setCurrentTime(300);
    testing::settle();
    QCOMPARE(box->outgoingCount(), 0);
    QCOMPARE(detection.shownValue(), QString("loading"));
  }
  // An answer from outside is plain text of bounded length.
  const std::string longIp = "<b>" + std::string(300, '1') + "\n</b>";
  detection.setState({false, IpInfo{longIp, "EU1"}});
  QCOMPARE(detection.valueText().size(), kOutsideTextLimit);
  QVERIFY(!detection.valueText().contains('\n'));
  QCOMPARE(detection.flagText(), QString("EU1"));
  // The info button's tip offers only the confirm button.
  detection.infoButton()->click();
  testing::settle();
  QCOMPARE(presenter_.messages.size(), size_t(1));
  QVERIFY(!presenter_.messages[0].cancelable);
  QCOMPARE(presenter_.messages[0].message.at(0).text,
           QString("Relying on third-party api is for reference only"));

  IntranetIpTile ip;
  QVERIFY(ip.isLoading());
  store().set<Slice::LocalIp>(std::optional<std::string>(""));
  testing::settle();
  QVERIFY(!ip.isLoading());
  QCOMPARE(ip.text(), QString("No network"));
  store().set<Slice::LocalIp>(std::optional<std::string>("192.168.1.20"));
  testing::settle();
  QCOMPARE(ip.text(), QString("192.168.1.20"));
}

// Memory is polled at once and every 2 s only while the tile is shown; a new tile starts with
// the last value.
void TestDashboard::memoryPolling() {
  VirtualScheduler clock;
  auto host = std::make_unique<QWidget>();
  auto* tile = new MemoryInfoTile(host.get(), &clock);
  tile->resize(200, 80);
  host->resize(200, 80);
  host->show();
  QVERIFY(QTest::qWaitForWindowExposed(host.get()));
  testing::settle();
  QTRY_COMPARE(tile->polls(), 1);
  // The engine is not connected: this process's own memory only.
  QTRY_VERIFY(MemoryState::instance().value() > 0);
  QVERIFY(!tile->valueText().startsWith("0 "));
  clock.advance(1999ms);
  QCOMPARE(tile->polls(), 1);
  clock.advance(1ms);
  QTRY_COMPARE(tile->polls(), 2);
  host->hide();
  testing::settle();
  clock.advance(10s);
  QCOMPARE(tile->polls(), 2);
  QCOMPARE(clock.pending(), size_t(0));
  host->show();
  testing::settle();
  QTRY_COMPARE(tile->polls(), 3);
  const qint64 last = MemoryState::instance().value();
  delete tile;
  clock.advance(10s);
  QCOMPARE(clock.pending(), size_t(0));
  MemoryInfoTile again(nullptr, &clock);
  QCOMPARE(again.valueText(),
           QString::fromStdString(traffic(double(last)).value + " " + traffic(double(last)).unit));
}

void TestDashboard::largeTextLayout_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<bool>("dark");
  // The page's share of a 680 × 580 window (side bar and title bar aside), of a narrow one
  // and of a wide one.
  QTest::newRow("680x580 light") << QSize(584, 540) << false;
  QTest::newRow("680x580 dark") << QSize(584, 540) << true;
  QTest::newRow("500 wide") << QSize(500, 540) << false;
  QTest::newRow("1600 wide") << QSize(1504, 900) << true;
}

// At text scale 1.3, scrolled to the end, the start button covers no tile, and every tile's
// picture lies inside the page's content.
void TestDashboard::largeTextLayout() {
  QFETCH(QSize, size);
  QFETCH(bool, dark);
  auto& theme = testing::useTheme(dark);
  velmora::theme::ThemeSettings settings = theme.settings();
  settings.textScaleEnabled = true;
  settings.textScale = 1.3;
  theme.setSettings(settings);
  auto restore = qScopeGuard([&theme] {
    velmora::theme::ThemeSettings back = theme.settings();
    back.textScaleEnabled = false;
    back.textScale = 1.0;
    theme.setSettings(back);
    testing::useTheme(false);
  });
  store().set<Slice::RunTime>(std::optional<std::int64_t>(3723000));
  {
    Page page(size);
    QScrollBar* bar = page.view->scrollArea()->verticalScrollBar();
    const QString name = QString("dashboard_text_1_3_%1x%2_%3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(dark ? "dark" : "light");
    testing::saveScreenshot(page.w.window.get(), name + "_top");
    bar->setValue(bar->maximum());
    testing::settle();
    testing::saveScreenshot(page.w.window.get(), name + "_end");
    QWidget* window = page.w.window.get();
    const QRect button(page.view->startButton()->mapTo(window, QPoint(0, 0)),
                       page.view->startButton()->size());
    for (DashboardTile* tile : page.view->tiles()) {
      const QRect r(tile->mapTo(window, QPoint(0, 0)), tile->size());
      QVERIFY2(!r.intersects(button),
               qPrintable(QString("tile %1 under the start button").arg(int(tile->kind()))));
      // The tile's content fits the tile.
      QVERIFY2(tile->height() >= tile->minimumSizeHint().height(),
               qPrintable(QString("tile %1: %2 < %3")
                              .arg(int(tile->kind()))
                              .arg(tile->height())
                              .arg(tile->minimumSizeHint().height())));
    }
  }
  store().set<Slice::RunTime>(std::nullopt);
}

void TestDashboard::longTitlesReadWhole_data() {
  QTest::addColumn<QString>("language");
  QTest::newRow("ru") << "ru";
  QTest::newRow("en") << "en";
}

// At the default window size, a tile title cut to fit keeps the title style and is still read
// whole: as the tile's tooltip, as the accessible name of the title and of the tile.
void TestDashboard::longTitlesReadWhole() {
  QFETCH(QString, language);
  l10n::applyLocaleSetting(language, {});
  auto back = qScopeGuard([] { l10n::applyLocaleSetting(QStringLiteral("en"), {}); });
  setTiles({W::networkSpeed, W::outboundModeV2, W::systemProxyButton, W::tunButton, W::outboundMode,
            W::networkDetection, W::trafficUsage, W::intranetIp, W::memoryInfo});
  // The page's share of the default 680 × 580 window.
  Page page(QSize(584, 540));
  testing::saveScreenshot(page.w.window.get(), "dashboard_titles_" + language);
  int cut = 0;
  for (DashboardTile* tile : page.view->tiles()) {
    const QString title = tileTitle(tile->kind());
    const QString where = QString::fromUtf8(enumName(tile->kind()).data()) + ": ";
    auto* header = tile->findChild<velmora::ui::InfoHeader*>();
    if (!header) continue;  // a tile without a title row (the mode switch)
    velmora::ui::TooltipText* label = header->label();
    QCOMPARE(label->text(), title);
    QCOMPARE(label->textFont(), velmora::ui::textFont(velmora::theme::TextRole::titleSmall));
    QCOMPARE(label->accessibleName(), title);
    QCOMPARE(tile->accessibleName(), title);
    if (auto* card = tile->card(); card && card->focusPolicy() != Qt::NoFocus) {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
      QVERIFY2(iface->text(QAccessible::Name).contains(title),
               qPrintable(where + iface->text(QAccessible::Name)));
    }
    if (!label->isElided()) continue;
    ++cut;
    // Shown on hovering the title.
    QCOMPARE(label->toolTip(), title);
  }
  if (language == "ru") QVERIFY2(cut > 0, "no title is cut: the check checks nothing");
}

void TestDashboard::screenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

// The page at 8 and 12 columns with fixture data, the start button stopped and running, edit
// mode with the add sheet.
void TestDashboard::screenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  store().set<Slice::Init>(true);
  store().set<Slice::CoreStatus>(CoreStatus::connected);
  store().set<Slice::LocalIp>(std::optional<std::string>("192.168.1.20"));
  std::vector<Traffic> samples;
  for (int i = 0; i < 30; ++i)
    store().addTraffic({1024.0 * (40 + 30 * std::sin(i / 3.0)), 1024.0 * (200 + 150 * std::cos(i / 4.0))});
  store().set<Slice::TotalTraffic>(Traffic{37.5 * 1024 * 1024, 812.0 * 1024 * 1024});
  MemoryState::instance().setValue(qint64(96.4 * 1024 * 1024));
  setTiles({W::networkSpeed, W::outboundModeV2, W::systemProxyButton, W::tunButton, W::outboundMode,
            W::networkDetection, W::trafficUsage, W::intranetIp, W::memoryInfo});
  {
    Page page(QSize(532, 1100));
    page.tile<NetworkDetectionTile>()->setState({false, IpInfo{"127.0.0.1", "gb"}});
    testing::settle();
    QCOMPARE(page.view->columns(), 8);
    testing::saveScreenshot(page.w.window.get(), "dashboard_8_columns_stopped" + suffix);
    store().set<Slice::RunTime>(std::optional<std::int64_t>(3723000));
    testing::settle();
    QVERIFY(page.view->startButton()->isStart());
    testing::saveScreenshot(page.w.window.get(), "dashboard_8_columns_running" + suffix);
    store().set<Slice::RunTime>(std::nullopt);
  }
  {
    Page page(QSize(800, 760));
    QCOMPARE(page.view->columns(), 12);
    store().set<Slice::CoreStatus>(CoreStatus::disconnected);
    testing::settle();
    testing::saveScreenshot(page.w.window.get(), "dashboard_12_columns" + suffix);
    setTiles({W::networkSpeed, W::systemProxyButton, W::tunButton, W::outboundMode, W::trafficUsage});
    testing::settle();
    page.view->editButton()->click();
    testing::settle();
    page.view->addButton()->click();
    testing::settle();
    testing::saveScreenshot(page.w.window.get(), "dashboard_edit_add_sheet" + suffix);
    velmora::ui::Route::popOf(page.sheet());
    testing::settle();
  }
  testing::useTheme(false);
}

// The program's parts over the real stand-in engine: the dashboard is the first page; start
// makes the engine run and the run time count; the mode tile changes the engine's mode;
// traffic through the engine's mixed port moves the speed chart.
void TestDashboard::endToEnd() {
  rig_.reset();
  // A free loopback port for the engine's mixed port, and a small HTTP server behind it.
  const quint16 mixedPort = heldPort();
  QVERIFY(mixedPort != 0);
  QTcpServer web;
  QVERIFY(web.listen(QHostAddress::LocalHost, 0));
  const QByteArray body(256 * 1024, 'x');
  connect(&web, &QTcpServer::newConnection, &web, [&] {
    while (QTcpSocket* s = web.nextPendingConnection()) {
      connect(s, &QTcpSocket::readyRead, s, [s, &body] {
        if (!s->readAll().contains("\r\n\r\n")) return;
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
      });
    }
  });

  Rig rig;
  Config config;
  store().resetConfig(config);
  store().resetApp(AppState{});
  QVERIFY(
      velmora::startup::importSampleProfile(store(), sourcePath("samples/sample-profile.yaml")).isEmpty());
  store().updatePatchClashConfig([&](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig n = c;
    n.mixedPort = mixedPort;
    return n;
  });
  setTiles({W::networkSpeed, W::outboundModeV2, W::trafficUsage, W::memoryInfo});
  navigation().setBuilder(PageLabel::dashboard, &buildDashboard);
  auto* controller = &rig.controller();
  velmora::pages::HomeActions actions;
  actions.toPage = [controller](PageLabel label) { controller->toPage(label); };
  auto frame = std::make_unique<velmora::app::AppFrame>(globalState(), rig.app->status(), std::move(actions));
  velmora::manager::ScreenPresenter presenter(rig.app->status(), frame->navigator());
  globalState().setPresenter(&presenter);
  frame->resize(1000, 760);
  rig.app->themeManager().setView(frame.get());
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  rig.app->start();
  QTRY_VERIFY_WITH_TIMEOUT(
      globalState().appState().isInit && globalState().appState().coreStatus == CoreStatus::connected, 30000);
  // The first page is the dashboard.
  auto* view = qobject_cast<DashboardView*>(frame->homePage()->pageView()->currentPage());
  QVERIFY(view);
  QTRY_VERIFY(view->statusButton() && view->statusButton()->status() == CoreStatus::connected);
  StartButton* start = view->startButton();
  QTRY_VERIFY(start->isVisible());
  QVERIFY(!start->isStart());

  // Start: the engine runs and the run time counts.
  QTest::mouseClick(start, Qt::LeftButton);
  QVERIFY(start->isStart());
  QTRY_VERIFY_WITH_TIMEOUT(globalState().appState().runTime.has_value(), 15000);
  QTRY_VERIFY_WITH_TIMEOUT(start->timeText() >= QString("00:00:02"), 15000);

  // The mode tile: the engine's mode changes.
  OutboundModeV2Tile* modeTile = nullptr;
  for (auto* t : view->tiles())
    if (auto* m = qobject_cast<OutboundModeV2Tile*>(t)) modeTile = m;
  QVERIFY(modeTile);
  QTest::mouseClick(modeTile->tabBar(), Qt::LeftButton, {},
                    modeTile->tabBar()->segmentRect(1).center().toPoint());
  QCOMPARE(globalState().config().patchClashConfig.mode, Mode::global);
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        for (const ojson& r : rig.home.files.requests("updateConfig"))
          if (r.dump().find("\\\"mode\\\":\\\"global\\\"") != std::string::npos ||
              r.dump().find("\"mode\":\"global\"") != std::string::npos)
            return true;
        return false;
      }(),
      15000);

  // Traffic through the mixed port moves the speed chart.
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
  for (int i = 0; i < 3; ++i) {
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/data").arg(web.serverPort()))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->readAll().size(), body.size());
    reply->deleteLater();
  }
  NetworkSpeedTile* speed = nullptr;
  for (auto* t : view->tiles())
    if (auto* s = qobject_cast<NetworkSpeedTile*>(t)) speed = s;
  QVERIFY(speed);
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        for (const QPointF& p : speed->chart()->points())
          if (p.y() >= body.size()) return true;
        return false;
      }(),
      10000);
  QVERIFY(!speed->speedText().startsWith("↑ 0B/s   ↓ 0B/s"));
  // The memory tile adds the engine's memory.
  QTRY_VERIFY_WITH_TIMEOUT(!rig.home.files.requests("getMemory").empty(), 10000);
  testing::saveScreenshot(frame.get(), "dashboard_end_to_end");

  // Stop again.
  QTest::mouseClick(start, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!globalState().appState().runTime.has_value(), 15000);
  QVERIFY(!start->isStart());

  // The status control, confirmed: the engine is started anew and connects again.
  const size_t inits = rig.home.files.requests("initClash").size();
  QTest::mouseClick(view->statusButton(), Qt::LeftButton);
  testing::settle();
  velmora::ui::TextButton* confirm = nullptr;
  QTRY_VERIFY([&] {
    for (auto* b : frame->findChildren<velmora::ui::TextButton*>())
      if (b->accessibleName() == "Confirm" && b->isVisible()) confirm = b;
    return confirm != nullptr;
  }());
  QTest::mouseClick(confirm, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(rig.home.files.requests("initClash").size() > inits, 20000);
  QTRY_VERIFY_WITH_TIMEOUT(globalState().appState().coreStatus == CoreStatus::connected, 20000);
  globalState().setPresenter(&presenter_);
  frame.reset();
}

int main(int argc, char** argv) {
  // Under a display (Xvfb in CI) the window is a real X11 window; without one, offscreen.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QApplication app(argc, argv);
  TestDashboard test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_dashboard.moc"
