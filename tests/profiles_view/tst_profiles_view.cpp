// The profiles page and its add, edit and order pages in a real window over the application
// core, the real stand-in engine (validation, the effective configuration) and loopback
// subscription servers.

// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../core/core_test_support.h"

#include "../support/app_window.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "../net/http_stub.h"
#include "../support/scripted_presenter.h"
#include "app_frame.h"
#include "application.h"
#include "base/clock.h"
#include "base/function.h"
#include "base/guarded.h"
#include "base/scheduler.h"
#include "common/credential_store.h"
#include "common/path.h"
#include "common/picker.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "controller/update_loop.h"
#include "core/core_controller.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"
#include "manager/screen_presenter.h"
#include "manager/theme_manager.h"
#include "models/navigation.h"
#include "net/request.h"
#include "pages/home_page.h"
#include "pages/home_page_view.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "register_views.h"
#include "startup.h"
#include "views/editor/editor_page.h"
#include "views/profiles/add_profile_view.h"
#include "views/profiles/edit_profile_view.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profile_texts.h"
#include "views/profiles/profiles_view.h"
#include "views/profiles/reorderable_profiles_sheet.h"
#include "widget_test_support.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/circle_loading.h"
#include "widgets/compact_buttons.h"
#include "widgets/fade_box.h"
#include "widgets/floating_action_button.h"
#include "widgets/font_loads.h"
#include "widgets/input_dialog.h"
#include "widgets/list_item.h"
#include "widgets/motion.h"
#include "widgets/null_status.h"
#include "widgets/page_links.h"
#include "widgets/picker_widgets.h"
#include "widgets/pop_scope.h"
#include "widgets/popup.h"
#include "widgets/reorderable_list.h"
#include "widgets/sheet.h"
#include "widgets/text_field.h"

using namespace std::chrono_literals;
using coretest::await;
using velmora::controller::AppController;
using velmora::views::EditProfileView;
using velmora::views::ProfileItem;
using velmora::views::ProfilesView;

namespace {

const QByteArray kGood =
    "proxies:\n  - {name: P1, type: http, server: 127.0.0.1, port: 9}\n"
    "proxy-groups:\n  - {name: G, type: select, proxies: [P1, DIRECT]}\n"
    "rules:\n  - MATCH,G\n";
const QByteArray kOther =
    "proxies:\n  - {name: P2, type: http, server: 127.0.0.1, port: 10}\n"
    "proxy-groups:\n  - {name: H, type: select, proxies: [P2, DIRECT]}\n"
    "rules:\n  - MATCH,H\n";
// Parses as YAML but names a proxy that does not exist: the engine refuses it.
const QByteArray kRejected = "proxy-groups:\n  - {name: G, type: select, proxies: [Nope]}\n";

Profile makeProfile(const std::string& id, const std::string& label, const std::string& url = {}) {
  Profile p = Profile::normal(label, url);
  p.id = id;
  return p;
}

QImage qrImage(const std::string& text) {
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
  writer.setMargin(4);
  const ZXing::BitMatrix matrix = writer.encode(text, 200, 200);
  QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x)
      image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

// The file dialogs, answered from a script; saves are recorded.
class ScriptedDialogs : public FileDialogs {
 public:
  std::optional<QString> nextOpen;
  std::optional<QString> nextSave;
  QStringList suggested;
  int opens = 0;
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override {
    ++opens;
    co_return nextOpen;
  }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString suggestedName) override {
    suggested << suggestedName;
    co_return nextSave;
  }
};

velmora::net::NetSettings netSettings() {
  velmora::net::NetSettings s;
  s.appVersion = QStringLiteral("1.0.0");
  s.proxyState = [] { return ProxyRunState{}; };
  // Short waits so a stalled server fails the test's download quickly.
  s.connectLimit = 1500ms;
  s.inactivityLimit = 1500ms;
  return s;
}

// The application core the screens reach through globalState(): the process-wide store with
// the given configuration, a controller over the real stand-in engine, scripted dialogs, and
// the profiles page as the root of a shown window.
struct Rig {
  // `awaitCards`: waits until every card is made (those whose names need fonts of other scripts
  // come in later turns).
  explicit Rig(const Config& config, QSize size = QSize(1000, 700), bool startEngine = true,
               bool awaitCards = true)
      : files(coretest::ojson::object()),
        global(GlobalState::instance()),
        request(netSettings()),
        dialogs(std::make_shared<ScriptedDialogs>()),
        picker(dialogs) {
    AppPath::instance().setHomeDirPath(home.path());
    for (const QString& name : velmora::core::CoreController::geoFileNames())
      QVERIFY(enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8()));
    auto options = coretest::fastOptions();
    options.connectionWait = 30s;
    options.replyLimit = 20s;
    service = std::make_unique<velmora::core::CoreService>(options, nullptr, &events);
    core = std::make_unique<velmora::core::CoreController>(service.get());
    core->setAssetRoot(assets.path());
    global.store().resetConfig(config);
    AppState app;
    app.viewSize = ViewSize{double(size.width()), double(size.height())};
    global.store().resetApp(app);
    global.setPresenter(&presenter);
    loop = std::make_unique<velmora::controller::UpdateLoop>(global, *core, nullptr);
    velmora::controller::ControllerDeps deps{global, *core, *loop};
    deps.debouncer = &debouncer;
    deps.env = velmora::builder::BuildEnv::current(QStringLiteral("1.0.0"));
    deps.profileServices.fetch = velmora::profiles::requestFetcher(request);
    deps.picker = &picker;
    deps.desktop.popToFirstRoute = [this] { ++pops; };
    preferences = std::make_unique<Preferences>(AppPath::instance().sharedPreferencesPath(),
                                                std::make_shared<MemoryCredentialStore>());
    deps.preferences = preferences.get();
    deps.checkForUpdate = []() -> QCoro::Task<std::optional<coretest::ojson>> { co_return std::nullopt; };
    controller = std::make_unique<AppController>(std::move(deps));
    global.setAppController(controller.get());
    if (startEngine) started = await(core->preload());
    view = new ProfilesView;
    window = testing::makeWindow(size, view);
    if (awaitCards) QVERIFY(QTest::qWaitFor([this] { return !view->isBuilding(); }, 60000));
    testing::settle();
  }
  ~Rig() {
    QTest::qWait(100);  // detached clean-ups end before the engine goes
    (void)QTest::qWaitFor([this] { return !global.store().app().loading; }, 5000);
    QTest::qWait(60);
    window.window.reset();
    testing::settle();
    debouncer.cancel(FunctionTag::applyProfile);
    global.setAppController(nullptr);
    controller.reset();
    loop.reset();
    await([](velmora::core::CoreService* s) -> QCoro::Task<bool> {
      co_return co_await s->destroy();
    }(service.get()));
    global.setPresenter(nullptr);
    global.store().resetConfig(Config{});
    AppPath::instance().setHomeDirPath({});
  }

  Store& store() { return global.store(); }
  QString profilePath(const std::string& id) const {
    return *AppPath::instance().getProfilePath(QString::fromStdString(id));
  }
  void writeProfile(const std::string& id, const QByteArray& bytes) {
    QVERIFY(enginetest::writeFile(profilePath(id), bytes));
  }
  QByteArray fileOf(const std::string& id) const { return enginetest::readFile(profilePath(id)); }
  const Profile* profile(const std::string& id) const {
    return getProfile(global.store().config().profiles, id);
  }
  ProfileItem* item(const std::string& id) const { return view->item(id); }
  velmora::ui::OverlayHost* overlay() const { return window.navigator->overlay(); }
  // The widget of type T in the top route of the window.
  template <class T>
  T* top() const {
    velmora::ui::Route* route = overlay()->top();
    return route ? route->findChild<T*>() : nullptr;
  }

  // The edit page of profile `id`, opened from its card as the card's menu does.
  EditProfileView* openEdit(const std::string& id) {
    item(id)->handleShowEditExtendPage();
    testing::settle(6);
    return top<EditProfileView>();
  }

  coretest::EngineFiles files;
  QTemporaryDir home;
  QTemporaryDir assets;
  GlobalState& global;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> core;
  ScriptedPresenter presenter;
  Debouncer debouncer;
  velmora::net::Request request;
  std::shared_ptr<ScriptedDialogs> dialogs;
  Picker picker;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<velmora::controller::UpdateLoop> loop;
  std::unique_ptr<AppController> controller;
  int pops = 0;
  QString started;
  ProfilesView* view = nullptr;
  testing::TestWindow window;
};

Config threeProfiles(const QUrl& a, const QUrl& b) {
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work", a.toString().toStdString()),
                makeProfile("1700000000002", "Home", b.toString().toStdString()),
                makeProfile("1700000000003", "Local file")};
  c.currentProfileId = "1700000000001";
  return c;
}

QStringList labels(const std::vector<PopupMenuItemData>& items) {
  QStringList out;
  for (const auto& i : items) out << QString::fromStdString(i.label);
  return out;
}

StubReply subscription(const QByteArray& body, const QByteArray& name = "sub.yaml") {
  StubReply r;
  r.body = body;
  r.headers = {
      {"Content-Type", "text/plain"},
      {"Content-Disposition", "attachment; filename=\"" + name + "\""},
      {"subscription-userinfo", "upload=1073741824; download=2147483648; total=10737418240; expire=0"}};
  return r;
}

}  // namespace

class TestProfilesView : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void columns_data();
  void columns();
  void emptyState();
  void cards();
  void cardsOutOfSightForScreenReaders();
  void cardsReadInTheOrderShown();
  void agesAsOfEachChange();
  void menuPerType_data();
  void menuPerType();
  void reorderMaths_data();
  void reorderMaths();
  void reorderSheet_data();
  void reorderSheet();
  void updateAll();
  void failedSyncKeepsLiveEdits_data();
  void failedSyncKeepsLiveEdits();
  void updateAllAsksBeforeOverwriting_data();
  void updateAllAsksBeforeOverwriting();
  void updateAllOutlivedByTheController();
  void syncRefusesBadDownloads_data();
  void syncRefusesBadDownloads();
  void exportFile_data();
  void exportFile();
  void exportFileGivesFocusBack_data();
  void exportFileGivesFocusBack();
  void copyLinkAndDelete();
  void fieldChecks_data();
  void fieldChecks();
  void addUrlDialog();
  void editForm_data();
  void editForm();
  void editUrlChange_data();
  void editUrlChange();
  void editUrlChangeOutlivedByTheController();
  void editUpload_data();
  void editUpload();
  void editBackGuard_data();
  void editBackGuard();
  void editKeepsLiveRecord_data();
  void editKeepsLiveRecord();
  void editClosedWhileSaving();
  void addThroughThePage();
  void previewText();
  void previewPage();
  void contentEditor_data();
  void contentEditor();
  void overrideLink();
  void registered();
  void inTheProgram();
  void stopSyncFromTheCard();
  void syncSwapsIconAndSpinnerInPlace();
  void manyProfilesInSlices();
  void namesWaitForTheirFonts();
  void cardsTellTheGridOnlyOfNewSizes();
  void screenshots_data();
  void screenshots();
};

void TestProfilesView::initTestCase() {
  testing::startWidgetTests();
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
}

void TestProfilesView::columns_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("side");
  QTest::addColumn<int>("columns");
  QTest::newRow("560 wide") << 560 << 0 << 2;
  QTest::newRow("100 wide") << 100 << 0 << 1;
  QTest::newRow("1000 wide, side bar of 160") << 1000 << 160 << 3;
  QTest::newRow("559 wide") << 559 << 0 << 1;
}

// As many columns of 280 as the content width holds, at least one.
void TestProfilesView::columns() {
  QFETCH(int, width);
  QFETCH(int, side);
  QFETCH(int, columns);
  Rig rig(threeProfiles(QUrl("http://127.0.0.1:9/a"), QUrl("http://127.0.0.1:9/b")), QSize(1000, 700), false);
  rig.store().set<Slice::SideWidth>(double(side));
  rig.store().set<Slice::ViewSize>(ViewSize{double(width), 700});
  testing::settle();
  QCOMPARE(rig.view->columns(), columns);
  QCOMPARE(sel::profilesColumns(double(width - side)), std::int64_t(columns));
}

// No profile: the empty state and the add button, no update-all or sort button; the first
// profile brings them.
void TestProfilesView::emptyState() {
  Rig rig(Config{}, QSize(1000, 700), false);
  QVERIFY(rig.view->nullStatus()->isVisible());
  QCOMPARE(rig.view->nullStatus()->label(), QString("No profile, Please add a profile"));
  QVERIFY(!rig.view->scrollArea()->isVisible());
  QVERIFY(!rig.view->updateAllButton());
  QVERIFY(!rig.view->sortButton());
  QVERIFY(rig.view->addButton()->isVisible());
  QCOMPARE(rig.view->addButton()->accessibleName(), QString("Add Profile"));
  testing::saveScreenshot(rig.window.window.get(), "profiles_empty_light");
  rig.store().setProfile(makeProfile("1700000000001", "Work"));
  testing::settle();
  QVERIFY(!rig.view->nullStatus()->isVisible());
  QVERIFY(rig.view->updateAllButton() && rig.view->updateAllButton()->isVisible());
  QVERIFY(rig.view->sortButton() && rig.view->sortButton()->isVisible());
  QCOMPARE(rig.view->items().size(), 1);
}

// Cards follow the store in list order; the current one is selected; a tap chooses a profile.
void TestProfilesView::cards() {
  Config c = threeProfiles(QUrl("http://127.0.0.1:9/a"), QUrl("http://127.0.0.1:9/b"));
  c.profiles[0].lastUpdateDate =
      DateTime::fromMSecsSinceEpochLocal(QDateTime::currentMSecsSinceEpoch() - 5 * 60000);
  c.profiles[0].subscriptionInfo = SubscriptionInfo{1, 2, 100, 0};
  c.profiles[1].label.reset();
  Rig rig(c, QSize(1000, 700), false);
  auto items = rig.view->items();
  QCOMPARE(items.size(), 3);
  QCOMPARE(items[0]->card()->accessibleName(), QString("Work"));
  QCOMPARE(items[1]->card()->accessibleName(), QString("1700000000002"));  // no label: the id
  QCOMPARE(items[0]->ageLabelText(), QString("5 minutes ago"));
  QVERIFY(items[0]->card()->isSelected());
  QVERIFY(!items[2]->card()->isSelected());
  QPointer<ProfileItem> first = items[0];
  QTest::mouseClick(items[2]->card(), Qt::LeftButton);
  QCOMPARE(rig.store().config().currentProfileId, std::optional<std::string>("1700000000003"));
  testing::settle();
  QVERIFY(items[2]->card()->isSelected());
  QVERIFY(!items[0]->card()->isSelected());
  // Tapping the current one sets the same id again.
  QTest::mouseClick(items[2]->card(), Qt::LeftButton);
  QCOMPARE(rig.store().config().currentProfileId, std::optional<std::string>("1700000000003"));
  // A change in the store changes the card in place; the spinner takes the menu button's
  // place, and its menu only stops the download.
  rig.store().updateProfile("1700000000001", [](Profile p) {
    p.isUpdating = true;
    return p;
  });
  testing::settle();
  QCOMPARE(rig.view->items()[0], first.data());
  QVERIFY(first->showsSpinner());
  QVERIFY(first->menuBox());
  QVERIFY(first->menuBox()->target()->findChild<velmora::ui::CommonCircleLoading*>());
  // A new order moves the cards.
  auto reordered = rig.store().config().profiles;
  std::rotate(reordered.begin(), reordered.begin() + 1, reordered.end());
  rig.store().set<Slice::Profiles>(reordered);
  testing::settle();
  QCOMPARE(rig.view->items().last(), first.data());
}

// A screen reader reads the cards in the order the page shows them: while a card whose spinner
// turns is stacked above the others (its frames then look at no sibling above it), and after
// the list takes a new order.
void TestProfilesView::cardsReadInTheOrderShown() {
  velmora::ui::motion::Scope turning(1.0, false);
  Config c;
  for (int i = 1; i <= 4; ++i)
    c.profiles.push_back(makeProfile("170000000000" + std::to_string(i), "Profile " + std::to_string(i)));
  Rig rig(c, QSize(1000, 700), false);
  QWidget* host = rig.view->scrollArea()->widget();
  // The cards under the page's list, through whatever groups them.
  const auto read = [host] {
    QStringList out;
    std::function<bool(QAccessibleInterface*)> visit = [&](QAccessibleInterface* iface) {
      for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || iface->indexOfChild(child) != i || child->parent() != iface) return false;
        if (auto* item = qobject_cast<ProfileItem*>(child->object()))
          out << QString::fromStdString(item->profile().id).right(1);
        else if (!visit(child))
          return false;
      }
      return true;
    };
    return visit(QAccessible::queryAccessibleInterface(host)) ? out : QStringList{"?"};
  };
  QCOMPARE(read(), QStringList({"1", "2", "3", "4"}));

  rig.store().updateProfile("1700000000002", [](Profile p) {
    p.isUpdating = true;
    return p;
  });
  testing::settle();
  ProfileItem* syncing = rig.item("1700000000002");
  QVERIFY(syncing->showsSpinner());
  QTRY_COMPARE_WITH_TIMEOUT(syncing->parentWidget()->children().last(), syncing, 30000);
  QCOMPARE(read(), QStringList({"1", "2", "3", "4"}));

  auto reordered = rig.store().config().profiles;
  std::reverse(reordered.begin(), reordered.end());
  rig.store().set<Slice::Profiles>(reordered);
  testing::settle();
  QCOMPARE(rig.item("1700000000002"), syncing);
  QCOMPARE(read(), QStringList({"4", "3", "2", "1"}));
}

// Every card tells the age of its content as of the last change of the list, as a list made
// anew would, not only the cards whose profile changed.
void TestProfilesView::agesAsOfEachChange() {
  const std::int64_t written = 1781000000000;
  std::int64_t nowMs = written + 30000;
  Clock::setNowLocal([&nowMs] { return DateTime::fromMSecsSinceEpochLocal(nowMs); });
  const auto restore = qScopeGuard([] { Clock::setNowLocal(nullptr); });
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work", "http://127.0.0.1:9/a.yaml"),
                makeProfile("1700000000002", "Home"), makeProfile("1700000000003", "Never written")};
  c.profiles[0].lastUpdateDate = DateTime::fromMSecsSinceEpochLocal(written);
  c.profiles[1].lastUpdateDate = DateTime::fromMSecsSinceEpochLocal(written);
  c.profiles[2].lastUpdateDate.reset();
  Rig rig(c, QSize(1000, 700), false);
  const auto ages = [&rig] {
    QStringList out;
    for (ProfileItem* item : rig.view->items()) out << item->ageLabelText();
    return out;
  };
  QCOMPARE(ages(), QStringList({"Just now", "Just now", ""}));
  // One card syncs five minutes later: the card beside it, written at the same time, ages too.
  nowMs = written + 5 * 60000;
  rig.store().updateProfile("1700000000001", [](Profile p) {
    p.isUpdating = true;
    return p;
  });
  testing::settle();
  QCOMPARE(ages(), QStringList({"5 minutes ago", "5 minutes ago", ""}));
  // Another profile chosen two hours on.
  nowMs = written + 2 * 3600000;
  rig.store().set<Slice::CurrentProfileId>(std::optional<std::string>("1700000000002"));
  testing::settle();
  QCOMPARE(ages(), QStringList({"2 hours ago", "2 hours ago", ""}));
}

// A screen reader passes over cards scrolled out of sight: they say so (offscreen), and a walk
// of the tree that skips such nodes reads the cards in view, not the whole list.
void TestProfilesView::cardsOutOfSightForScreenReaders() {
  Config c;
  for (int i = 0; i < 300; ++i)
    c.profiles.push_back(makeProfile(std::to_string(1700000000000LL + i), "Profile " + std::to_string(i)));
  Rig rig(c, QSize(1000, 700), false);
  QTRY_COMPARE(rig.view->items().size(), 300);  // cards are made in batches
  const auto items = rig.view->items();
  QScrollArea* scroll = rig.view->scrollArea();
  const auto inView = [scroll](QWidget* w) {
    const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    return r.intersects(scroll->viewport()->rect());
  };
  // The last batch is placed a turn after it is made: until then its cards lie at the top.
  QTRY_VERIFY(!inView(items[299]->card()));
  const auto offscreen = [](QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface && iface->state().offscreen;
  };
  // Walks as a screen reader's review does: nodes out of sight and their insides are skipped.
  const auto walk = [](QWidget* root) {
    QSet<QObject*> seen;
    std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* iface) {
      if (!iface || !iface->isValid() || iface->state().invisible || iface->state().offscreen) return;
      seen.insert(iface->object());
      for (int i = 0; i < iface->childCount(); ++i) visit(iface->child(i));
    };
    visit(QAccessible::queryAccessibleInterface(root));
    return seen;
  };
  for (bool atEnd : {false, true}) {
    if (atEnd) {
      // The scroll range grows as the last cards are placed: scroll until the end is in sight.
      QTRY_VERIFY([&] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        testing::settle();
        return inView(items[299]->card());
      }());
    }
    int shown = 0;
    const QSet<QObject*> seen = walk(rig.window.window.get());
    for (ProfileItem* item : items) {
      const bool visible = inView(item->card());
      shown += visible ? 1 : 0;
      QVERIFY2(offscreen(item->card()) == !visible, qPrintable(item->card()->accessibleName()));
      // The card's frame too: the walk does not even enter the cards out of sight.
      QVERIFY2(offscreen(item) == !visible, qPrintable(item->card()->accessibleName()));
      QCOMPARE(seen.contains(item), visible);
      QCOMPARE(seen.contains(item->card()), visible);
    }
    QVERIFY(shown > 0);
    QVERIFY2(shown < 40, qPrintable(QString::number(shown)));
    QVERIFY(inView(items[atEnd ? 299 : 0]->card()));
    QVERIFY(!inView(items[atEnd ? 0 : 299]->card()));
  }
}

void TestProfilesView::menuPerType_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QStringList>("more");
  QTest::newRow("URL profile") << "http://127.0.0.1:9/sub"
                               << QStringList{"Edit", "Preview", "Sync", "More", "Delete"}
                               << QStringList{"Override", "Copy link", "Export file"};
  QTest::newRow("file profile") << "" << QStringList{"Edit", "Preview", "More", "Delete"}
                                << QStringList{"Override", "Export file"};
}

// A file profile has no Sync and no Copy link; Delete is the dangerous one; every entry acts.
void TestProfilesView::menuPerType() {
  QFETCH(QString, url);
  QFETCH(QStringList, entries);
  QFETCH(QStringList, more);
  QStringList ran;
  velmora::views::ProfileMenuActions a;
  a.edit = [&] { ran << "edit"; };
  a.preview = [&] { ran << "preview"; };
  a.sync = [&] { ran << "sync"; };
  a.override_ = [&] { ran << "override"; };
  a.copyLink = [&] { ran << "copyLink"; };
  a.exportFile = [&] { ran << "exportFile"; };
  a.delete_ = [&] { ran << "delete"; };
  const auto items = velmora::views::profileMenuItems(makeProfile("1", "p", url.toStdString()), a);
  QCOMPARE(labels(items), entries);
  const auto& moreEntry = items[std::size_t(entries.indexOf("More"))];
  QVERIFY(!moreEntry.onPressed);
  QCOMPARE(labels(moreEntry.subItems), more);
  for (const auto& i : items) {
    QCOMPARE(i.danger, i.label == "Delete");
    if (i.onPressed) i.onPressed();
  }
  for (const auto& i : moreEntry.subItems) i.onPressed();
  QCOMPARE(ran.size(), entries.size() - 1 + more.size());

  // The card's own menu opens with the same entries.
  Config c;
  c.profiles = {makeProfile("1700000000001", "p", url.toStdString())};
  Rig rig(c, QSize(1000, 700), false);
  auto* item = rig.item("1700000000001");
  QVERIFY(item && item->menuBox());
  QTest::mouseClick(qobject_cast<QAbstractButton*>(item->menuBox()->target()), Qt::LeftButton);
  testing::settle();
  auto* menu = rig.top<velmora::ui::CommonPopupMenu>();
  QVERIFY(menu);
  QStringList shown;
  for (auto* entry : menu->list()->items()) shown << entry->text();
  QCOMPARE(shown, entries);
  if (!url.isEmpty()) {
    // More opens its entries in place.
    QTest::mouseClick(menu->list()->items()[entries.indexOf("More")], Qt::LeftButton);
    testing::settle(6);
    QVERIFY(menu->list()->showsSubMenu());
    QStringList sub;
    for (auto* entry : menu->list()->subMenu()->items()) sub << entry->text();
    QCOMPARE(sub, more);
    testing::saveScreenshot(rig.window.window.get(), "profiles_menu_more_light");
  }
}

void TestProfilesView::reorderMaths_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("slot");
  QTest::addColumn<QString>("order");
  QTest::newRow("first to the end") << 0 << 3 << "231";
  QTest::newRow("last to the front") << 2 << 0 << "312";
  QTest::newRow("first one down") << 0 << 2 << "213";
  QTest::newRow("onto itself") << 1 << 1 << "123";
  QTest::newRow("out of range") << 3 << 0 << "123";
}

// A drop lowers the slot by one when moving down, then moves the row.
void TestProfilesView::reorderMaths() {
  QFETCH(int, from);
  QFETCH(int, slot);
  QFETCH(QString, order);
  std::vector<Profile> list{makeProfile("1", "1"), makeProfile("2", "2"), makeProfile("3", "3")};
  QString got;
  for (const Profile& p : velmora::views::reorderProfiles(list, from, slot))
    got += QString::fromStdString(p.id);
  QCOMPARE(got, order);
}

void TestProfilesView::reorderSheet_data() {
  QTest::addColumn<bool>("confirm");
  QTest::newRow("check button stores") << true;
  QTest::newRow("closed otherwise: nothing stored") << false;
}

// The sheet stores only an order, on its check: applied by id to the records as they are then,
// so a rename and the end of a sync made while it was open stay.
void TestProfilesView::reorderSheet() {
  QFETCH(bool, confirm);
  Rig rig(threeProfiles(QUrl("http://127.0.0.1:9/a"), QUrl("http://127.0.0.1:9/b")), QSize(1000, 700), false);
  // Syncing when the sheet opens; done before it closes.
  rig.store().updateProfile("1700000000001", [](Profile p) {
    p.isUpdating = true;
    return p;
  });
  const auto before = rig.store().config().profiles;
  QTest::mouseClick(rig.view->sortButton(), Qt::LeftButton);
  testing::settle();
  auto* sheet = rig.top<velmora::views::ReorderableProfilesSheet>();
  QVERIFY(sheet);
  rig.store().updateProfile("1700000000002", [](Profile p) {
    p.label = "Renamed";
    return p;
  });
  rig.store().updateProfile("1700000000001", [](Profile p) {
    p.isUpdating = false;
    p.lastUpdateDate = DateTime::fromUtcMicros(1700000000000000);
    return p;
  });
  const Profile synced = *rig.profile("1700000000001");
  auto* list = sheet->list();
  QCOMPARE(list->count(), 3);
  const int rowHeight = list->rowHeight();
  list->beginDrag(0, QPoint(40, list->rowTop(0) + rowHeight / 2));
  list->moveDrag(QPoint(40, list->rowTop(2) + rowHeight));
  list->endDrag();
  testing::settle();
  QCOMPARE(sheet->profiles()[2].id, std::string("1700000000001"));
  if (!rig.window.window->isHidden() && confirm)
    testing::saveScreenshot(rig.window.window.get(), "profiles_sort_sheet_light");
  if (confirm) {
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  } else {
    rig.overlay()->top()->pop();
  }
  testing::settle(6);
  QVERIFY(!rig.overlay()->top());
  const auto& after = rig.store().config().profiles;
  QCOMPARE(after.size(), std::size_t(3));
  QCOMPARE(after[1].label, std::optional<std::string>(confirm ? "Local file" : "Renamed"));
  if (confirm) {
    QCOMPARE(after[0].id, std::string("1700000000002"));
    QCOMPARE(after[1].id, std::string("1700000000003"));
    QCOMPARE(after[2].id, std::string("1700000000001"));
    QCOMPARE(after[0].label, std::optional<std::string>("Renamed"));
    QCOMPARE(after[2], synced);
    testing::settle();
    QVERIFY(rig.item("1700000000001")->menuBox());
  } else {
    QCOMPARE(after[0].id, before[0].id);
  }
}

// Two failing servers: one dialog of two lines; each failed profile's menu is usable again;
// the file profile is untouched; a profile already updating is not started twice.
void TestProfilesView::updateAll() {
  HttpStub server;
  StubReply broken;
  broken.status = 500;
  broken.body = "down";
  server.route("/a", broken);
  server.route("/b", broken);
  server.route("/c", subscription(kGood));
  Config c = threeProfiles(server.url("/a"), server.url("/b"));
  Profile busy = makeProfile("1700000000004", "Busy", server.url("/c").toString().toStdString());
  c.profiles.push_back(busy);
  Rig rig(c, QSize(1000, 700), false);
  rig.store().updateProfile(busy.id, [](Profile p) {
    p.isUpdating = true;
    return p;
  });
  const Profile fileBefore = *rig.profile("1700000000003");
  QTest::mouseClick(rig.view->updateAllButton(), Qt::LeftButton);
  testing::settle();
  QVERIFY(rig.profile("1700000000001")->isUpdating);
  QVERIFY(rig.item("1700000000001")->showsSpinner());
  QTRY_COMPARE_WITH_TIMEOUT(rig.presenter.messages.size(), std::size_t(1), 15000);
  const MessageRequest& m = rig.presenter.messages[0];
  QCOMPARE(m.title, QString("tip"));
  QCOMPARE(m.message.size(), std::size_t(2));
  for (const auto& [index, label] : {std::pair{0, "Work"}, std::pair{1, "Home"}}) {
    const QString line = m.message[std::size_t(index)].text;
    QVERIFY2(line.startsWith(QString(label) + ": ") && line.endsWith(" \n") && line.contains("500"),
             qPrintable(line));
    QCOMPARE(m.message[std::size_t(index)].style, TextSpan::Style::titleMedium);
  }
  testing::settle();
  for (const char* id : {"1700000000001", "1700000000002"}) {
    QVERIFY(!rig.profile(id)->isUpdating);
    QVERIFY(!rig.item(id)->showsSpinner());
    QVERIFY(rig.item(id)->menuBox());
  }
  QCOMPARE(*rig.profile("1700000000003"), fileBefore);
  QCOMPARE(server.requests().size(), qsizetype(2));  // not /c: it was already updating
}

void TestProfilesView::failedSyncKeepsLiveEdits_data() {
  QTest::addColumn<bool>("fromCard");
  QTest::newRow("Sync on the card") << true;
  QTest::newRow("Update all") << false;
}

// A download that fails after a while: proxy choices and folded groups made
// meanwhile stay on the record; only the spinner goes.
void TestProfilesView::failedSyncKeepsLiveEdits() {
  QFETCH(bool, fromCard);
  HttpStub server;
  StubReply broken;
  broken.status = 500;
  broken.body = "down";
  broken.delayMs = 600;
  server.route("/sub", broken);
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work", server.url("/sub").toString().toStdString())};
  Rig rig(c, QSize(1000, 700), false);
  if (fromCard)
    rig.item("1700000000001")->updateProfile();
  else
    QTest::mouseClick(rig.view->updateAllButton(), Qt::LeftButton);
  QTRY_COMPARE(server.requests().size(), qsizetype(1));
  QVERIFY(rig.profile("1700000000001")->isUpdating);
  rig.store().updateProfile("1700000000001", [](Profile p) {
    p.selectedMap.set("G", "P1");
    p.unfoldSet.insert("G");
    return p;
  });
  Profile expected = *rig.profile("1700000000001");
  expected.isUpdating = false;
  QTRY_COMPARE_WITH_TIMEOUT(rig.presenter.messages.size(), std::size_t(1), 15000);
  QCOMPARE(*rig.profile("1700000000001"), expected);
  testing::settle();
  QVERIFY(rig.item("1700000000001")->menuBox());
}

// The program ends (its controller goes) while Update all waits on a slow server that then
// fails: nothing is touched and nothing is shown by the controller that is gone.
void TestProfilesView::updateAllOutlivedByTheController() {
  HttpStub server;
  StubReply broken;
  broken.status = 500;
  broken.body = "down";
  broken.delayMs = 1000;
  server.route("/sub", broken);
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work", server.url("/sub").toString().toStdString())};
  Rig rig(c, QSize(1000, 700), false);
  QTest::mouseClick(rig.view->updateAllButton(), Qt::LeftButton);
  QTRY_COMPARE(server.requests().size(), qsizetype(1));
  QVERIFY(rig.profile("1700000000001")->isUpdating);
  rig.global.setAppController(nullptr);
  rig.controller.reset();
  QTRY_COMPARE(server.completed(), 1);
  QTest::qWait(500);
  QVERIFY(rig.profile("1700000000001")->isUpdating);
  QVERIFY(rig.presenter.messages.empty());
}

void TestProfilesView::updateAllAsksBeforeOverwriting_data() {
  QTest::addColumn<int>("answer");  // to the overwrite question: 1 confirm, 0 cancel
  QTest::newRow("confirmed: downloaded too") << 1;
  QTest::newRow("cancelled: left as edited") << 0;
}

// A profile whose auto update the user turned off (after editing its content by hand) is
// downloaded by Update all only after the user agrees; the others are not held up.
void TestProfilesView::updateAllAsksBeforeOverwriting() {
  QFETCH(int, answer);
  HttpStub server;
  server.route("/a", subscription(kOther));
  server.route("/b", subscription(kOther));
  Config c = threeProfiles(server.url("/a"), server.url("/b"));
  c.profiles[1].autoUpdate = false;
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile("1700000000001", kGood);
  rig.writeProfile("1700000000002", kGood);
  rig.presenter.answers = {answer == 1};
  QTest::mouseClick(rig.view->updateAllButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(rig.fileOf("1700000000001"), kOther, 15000);
  QCOMPARE(rig.presenter.messages.size(), std::size_t(1));
  QCOMPARE(joinedText(rig.presenter.messages[0].message),
           QString("Auto update is off for Home, which may hold your own changes. Download and overwrite "
                   "them anyway?"));
  if (answer == 1) QTRY_COMPARE_WITH_TIMEOUT(rig.fileOf("1700000000002"), kOther, 15000);
  QTRY_VERIFY_WITH_TIMEOUT(
      !rig.profile("1700000000001")->isUpdating && !rig.profile("1700000000002")->isUpdating, 15000);
  testing::settle();
  QStringList paths;
  for (const auto& r : server.requests()) paths << r.path();
  paths.sort();
  const QStringList expectedPaths = answer == 1 ? QStringList{"/a", "/b"} : QStringList{"/a"};
  QCOMPARE(paths, expectedPaths);
  QCOMPARE(rig.fileOf("1700000000002"), answer == 1 ? kOther : kGood);
}

void TestProfilesView::syncRefusesBadDownloads_data() {
  QTest::addColumn<int>("mode");  // StubReply::Mode
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("error");
  QTest::newRow("server error") << int(StubReply::Mode::normal) << 500 << "500";
  QTest::newRow("stalls") << int(StubReply::Mode::stall) << 200 << "";
  QTest::newRow("endless body") << int(StubReply::Mode::endless) << 200 << "";
  QTest::newRow("rejected by the engine") << int(StubReply::Mode::normal) << 200 << "Nope";
  QTest::newRow("empty body") << int(StubReply::Mode::normal) << 200 << "empty profile";
  QTest::newRow("Latin-1 text") << int(StubReply::Mode::normal) << 200 << "not UTF-8";
  QTest::newRow("valid") << int(StubReply::Mode::normal) << 200 << "-";
}

// Sync from the card's menu: a failure is a dialog with its text, the old file stays byte for
// byte and the menu comes back; a valid download replaces the file and the usage.
void TestProfilesView::syncRefusesBadDownloads() {
  QFETCH(int, mode);
  QFETCH(int, status);
  QFETCH(QString, error);
  HttpStub server;
  // "Zürich" in Latin-1: one byte for the ü, which is no UTF-8.
  const QByteArray latin1 =
      "proxies:\n  - {name: Z\xfcrich, type: http, server: 127.0.0.1, port: 9}\n"
      "proxy-groups:\n  - {name: G, type: select, proxies: [Z\xfcrich]}\n";
  StubReply reply = subscription(error == "Nope"            ? kRejected
                                 : error == "empty profile" ? QByteArray()
                                 : error == "not UTF-8"     ? latin1
                                                            : kOther);
  reply.status = status;
  reply.mode = StubReply::Mode(mode);
  server.route("/sub", reply);
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work", server.url("/sub").toString().toStdString())};
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile("1700000000001", kGood);
  rig.item("1700000000001")->updateProfile();
  testing::settle();
  QVERIFY(rig.item("1700000000001")->showsSpinner());
  QTRY_VERIFY_WITH_TIMEOUT(!rig.profile("1700000000001")->isUpdating, 20000);
  testing::settle();
  QVERIFY(rig.item("1700000000001")->menuBox());
  if (error == "-") {
    QVERIFY(rig.presenter.messages.empty());
    QCOMPARE(rig.fileOf("1700000000001"), kOther);
    QVERIFY(rig.profile("1700000000001")->subscriptionInfo.has_value());
    return;
  }
  QCOMPARE(rig.presenter.messages.size(), std::size_t(1));
  QCOMPARE(rig.presenter.messages[0].title, QString("tip"));
  QVERIFY2(joinedText(rig.presenter.messages[0].message).contains(error),
           qPrintable(joinedText(rig.presenter.messages[0].message)));
  QCOMPARE(rig.fileOf("1700000000001"), kGood);
  QVERIFY(!rig.profile("1700000000001")->lastUpdateDate);
  if (reply.body.isEmpty() || error == "not UTF-8") {
    // The same answer to a new subscription adds nothing and says why.
    detach(rig.controller->addProfileFormURL(server.url("/sub").toString()), QStringLiteral("add"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.presenter.notices.size(), std::size_t(1), 15000);
    QVERIFY2(rig.presenter.notices[0].text.contains(error), qPrintable(rig.presenter.notices[0].text));
    QCOMPARE(rig.store().config().profiles.size(), std::size_t(1));
  }
}

void TestProfilesView::exportFile_data() {
  QTest::addColumn<bool>("fileExists");
  QTest::addColumn<bool>("chosen");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("suggested");
  QTest::newRow("exported") << true << true << "My profile"
                            << "My profile.yaml";
  QTest::newRow("dialog cancelled") << true << false << "My profile"
                                    << "My profile.yaml";
  QTest::newRow("file missing") << false << true << "My profile"
                                << "";
  QTest::newRow("label with its extension") << true << true << "sample-profile.YAML"
                                            << "sample-profile.YAML";
  QTest::newRow("label with .yml") << true << true << "old.yml"
                                   << "old.yml";
}

// Export suggests the label with ".yaml" (once); a missing file is an error and no empty file is
// made.
void TestProfilesView::exportFile() {
  QFETCH(bool, fileExists);
  QFETCH(bool, chosen);
  QFETCH(QString, label);
  QFETCH(QString, suggested);
  Config c;
  c.profiles = {makeProfile("1700000000001", label.toStdString())};
  Rig rig(c, QSize(1000, 700), false);
  if (fileExists) rig.writeProfile("1700000000001", kGood);
  QTemporaryDir out;
  if (chosen) rig.dialogs->nextSave = out.filePath("exported.yaml");
  rig.item("1700000000001")->handleExportFile();
  QTRY_VERIFY(!rig.store().app().loading);
  testing::settle();
  if (!fileExists) {
    QVERIFY(rig.dialogs->suggested.isEmpty());
    QCOMPARE(rig.presenter.noticeTexts(), QStringList{"The profile file is missing"});
    QVERIFY(!QFile::exists(rig.profilePath("1700000000001")));
    return;
  }
  QCOMPARE(rig.dialogs->suggested, QStringList{suggested});
  if (chosen) {
    QCOMPARE(enginetest::readFile(out.filePath("exported.yaml")), kGood);
    QCOMPARE(rig.presenter.noticeTexts(), QStringList{"Export Success"});
  } else {
    QVERIFY(rig.presenter.notices.empty());
  }
}

void TestProfilesView::exportFileGivesFocusBack_data() {
  QTest::addColumn<bool>("save");
  QTest::newRow("saved") << true;
  QTest::newRow("cancelled") << false;
}

// Export file, chosen from the card's menu by pointer through the window: the sub-menu keeps the
// focus inside the menu, and when the platform's save dialog closes (Save or Cancel) the focus
// is back on the card's menu button, not on the window's first control.
void TestProfilesView::exportFileGivesFocusBack() {
  QFETCH(bool, save);
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work"), makeProfile("1700000000002", "Home")};
  Rig rig(c, QSize(1000, 700), false);
  rig.writeProfile("1700000000001", kGood);
  QWidget* window = rig.window.window.get();
  rig.picker.setDialogs(std::make_shared<WidgetFileDialogs>(window));
  QVERIFY(testing::activate(window));
  QWindow* handle = window->windowHandle();
  const auto click = [&](QWidget* w) {
    QVERIFY(w && w->isVisible());
    QTest::mouseClick(handle, Qt::LeftButton, {}, w->mapTo(window, w->rect().center()));
    testing::settle(6);
  };
  const auto entry = [](velmora::ui::PopupMenuItems* list, const QString& label) -> QWidget* {
    if (!list) return nullptr;
    for (velmora::ui::PopupMenuItem* item : list->items())
      if (QString::fromStdString(item->data().label) == label) return item;
    return nullptr;
  };
  QWidget* menuButton = rig.item("1700000000001")->menuBox()->target();
  click(menuButton);
  auto* menu = rig.top<velmora::ui::PopupMenuItems>();
  QVERIFY(menu);
  click(entry(menu, QStringLiteral("More")));
  QTRY_VERIFY(menu->subMenu() && menu->subMenu()->isVisible());
  // The focus stays in the menu while it shows its sub-menu (the window's own focus: another
  // test's window may hold the display's activation for a moment).
  QTRY_VERIFY2(window->focusWidget() && menu->isAncestorOf(window->focusWidget()),
               window->focusWidget() ? window->focusWidget()->metaObject()->className() : "none");
  click(entry(menu->subMenu(), QStringLiteral("Export file")));
  QFileDialog* dialog = nullptr;
  QTRY_VERIFY((dialog = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return static_cast<QFileDialog*>(nullptr);
  }()));
  QTemporaryDir out;
  // The window is made active again once the dialog has gone. Other tests share the display and
  // one of their windows may take the activation right after: being activated once counts.
  bool activated = false;
  const QMetaObject::Connection watching =
      connect(qApp, &QGuiApplication::focusWindowChanged, window, [&activated, window](QWindow* w) {
        if (w && w == window->windowHandle()) activated = true;
      });
  if (save) {
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(out.filePath("exported.yaml"));
    static_cast<QDialog*>(dialog)->accept();
  } else {
    dialog->reject();
  }
  QTRY_VERIFY(!rig.store().app().loading);
  QTRY_VERIFY(activated || window->isActiveWindow());
  disconnect(watching);
  QTRY_COMPARE(window->focusWidget(), menuButton);
  testing::settle(6);
  QCOMPARE(window->focusWidget(), menuButton);
  QCOMPARE(QFile::exists(out.filePath("exported.yaml")), save);
}

// Copy link puts the URL on the clipboard; delete asks first and makes the next profile current.
void TestProfilesView::copyLinkAndDelete() {
  Config c = threeProfiles(QUrl("http://127.0.0.1:9/a"), QUrl("http://127.0.0.1:9/b"));
  Rig rig(c);
  rig.writeProfile("1700000000001", kGood);
  rig.item("1700000000001")->handleCopyLink();
  QCOMPARE(QApplication::clipboard()->text(), QString("http://127.0.0.1:9/a"));
  QCOMPARE(rig.presenter.noticeTexts(), QStringList{"Copy success"});

  rig.presenter.answers = {false};
  rig.item("1700000000001")->handleDeleteProfile();
  testing::settle();
  QCOMPARE(rig.presenter.messages.size(), std::size_t(1));
  QCOMPARE(joinedText(rig.presenter.messages[0].message),
           QString("Are you sure you want to delete the current Profile?"));
  QCOMPARE(rig.store().config().profiles.size(), std::size_t(3));

  rig.presenter.answers = {true};
  rig.item("1700000000001")->handleDeleteProfile();
  QTRY_COMPARE(rig.store().config().profiles.size(), std::size_t(2));
  QCOMPARE(rig.store().config().currentProfileId, std::optional<std::string>("1700000000002"));
  QTRY_VERIFY(!QFile::exists(rig.profilePath("1700000000001")));
  testing::settle();
  QCOMPARE(rig.view->items().size(), 2);
  QVERIFY(rig.item("1700000000002")->card()->isSelected());
}

void TestProfilesView::fieldChecks_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("error");  // "" acceptable
  QTest::newRow("add: empty") << "addUrl"
                              << ""
                              << "cannot be empty";
  QTest::newRow("add: upper-case scheme") << "addUrl"
                                          << "HTTP://127.0.0.1/sub"
                                          << "must be a url";
  QTest::newRow("add: no scheme") << "addUrl"
                                  << "127.0.0.1/sub"
                                  << "must be a url";
  QTest::newRow("add: https") << "addUrl"
                              << "https://127.0.0.1/sub"
                              << "";
  QTest::newRow("add: ftp") << "addUrl"
                            << "ftp://127.0.0.1/sub"
                            << "";
  QTest::newRow("name: empty") << "name"
                               << ""
                               << "Please input the profile name";
  QTest::newRow("name: given") << "name"
                               << "x"
                               << "";
  QTest::newRow("url: empty") << "url"
                              << ""
                              << "Please input the profile URL";
  QTest::newRow("url: invalid") << "url"
                                << "HTTP://x"
                                << "Please input a valid profile URL";
  QTest::newRow("interval: empty") << "interval"
                                   << ""
                                   << "Please enter the auto update interval time";
  QTest::newRow("interval: not a number") << "interval"
                                          << "1.5"
                                          << "Please input a valid interval time format";
  QTest::newRow("interval: zero") << "interval"
                                  << "0"
                                  << "";
  QTest::newRow("interval: negative") << "interval"
                                      << "-5"
                                      << "";
  QTest::newRow("interval: a thousand years") << "interval"
                                              << "527040000"
                                              << "";
  // As microseconds added to a date this would pass the 64-bit limit.
  QTest::newRow("interval: beyond any date") << "interval"
                                             << "153722867280"
                                             << "Please input a valid interval time format";
}

void TestProfilesView::fieldChecks() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QString, error);
  std::optional<QString> got;
  if (field == "addUrl") got = velmora::views::addUrlError(text);
  if (field == "name") got = velmora::views::profileNameError(text);
  if (field == "url") got = velmora::views::profileUrlError(text);
  if (field == "interval") got = velmora::views::autoUpdateIntervalError(text);
  QCOMPARE(got.value_or(QString()), error);
  QCOMPARE(velmora::views::intervalText(std::chrono::seconds(86400)), QString("1440"));
  QCOMPARE(velmora::views::intervalText(std::chrono::seconds(119)), QString("1"));
}

// The URL dialog checks when the field loses focus; a valid address is added as typed.
void TestProfilesView::addUrlDialog() {
  HttpStub server;
  server.route("/sub", subscription(kGood));
  Rig rig(Config{});
  QCOMPARE(rig.started, QString());
  QTest::mouseClick(rig.view->addButton(), Qt::LeftButton);
  testing::settle(6);
  auto* add = rig.top<velmora::views::AddProfileView>();
  QVERIFY(add);
  testing::saveScreenshot(rig.window.window.get(), "profiles_add_page_light");
  QTest::mouseClick(add->urlRow(), Qt::LeftButton);
  testing::settle(6);
  auto* dialog = rig.top<velmora::ui::InputDialog>();
  QVERIFY(dialog);
  auto* field = dialog->field();
  // The field losing focus, sent directly: under an X server without a window manager the
  // window need not be active.
  auto unfocus = [&] {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field->editor(), &out);
    testing::settle();
  };
  QTest::keyClicks(field->editor(), "HTTP://127.0.0.1/sub");
  unfocus();
  QCOMPARE(field->errorText().value_or(QString()), QString("must be a url"));
  field->editor()->selectAll();
  QTest::keyClick(field->editor(), Qt::Key_Delete);
  unfocus();
  QCOMPARE(field->errorText().value_or(QString()), QString("cannot be empty"));
  field->setText(server.url("/sub").toString());
  QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(rig.store().config().profiles.size(), std::size_t(1), 15000);
  QCOMPARE(rig.store().config().profiles[0].url, server.url("/sub").toString().toStdString());
  QCOMPARE(rig.store().config().currentProfileId,
           std::optional<std::string>(rig.store().config().profiles[0].id));
  QCOMPARE(rig.pops, 1);  // the add operation closes the pages above home
  testing::settle();
  QCOMPARE(rig.view->items().size(), 1);
}

void TestProfilesView::editForm_data() {
  QTest::addColumn<bool>("isUrl");
  QTest::addColumn<bool>("fileExists");
  QTest::newRow("URL profile") << true << true;
  QTest::newRow("file profile") << false << true;
  QTest::newRow("file profile without its file") << false << false;
}

// The form's rows per profile type, the interval in minutes, and saving without new content.
void TestProfilesView::editForm() {
  QFETCH(bool, isUrl);
  QFETCH(bool, fileExists);
  Profile p = makeProfile("1700000000001", "Work", isUrl ? "http://127.0.0.1:9/sub" : "");
  p.autoUpdateDuration = std::chrono::seconds(86400);
  Config c;
  c.profiles = {p};
  c.currentProfileId = p.id;
  Rig rig(c, QSize(1000, 700), false);
  if (fileExists) rig.writeProfile(p.id, kGood);
  auto* edit = rig.openEdit(p.id);
  QVERIFY(edit);
  QCOMPARE(edit->nameField()->text(), QString("Work"));
  QCOMPARE(edit->urlField() != nullptr, isUrl);
  QCOMPARE(edit->contentRow()->isVisible(), fileExists);
  if (isUrl) {
    QCOMPARE(edit->intervalField()->text(), QString("1440"));
    QVERIFY(edit->intervalField()->isVisible());
    testing::saveScreenshot(rig.window.window.get(), "profiles_edit_url_light");
    // Switching auto update off hides the interval; a text that is no number left there keeps
    // the current interval.
    edit->intervalField()->setText("soon");
    QTest::mouseClick(edit->autoUpdateRow(), Qt::LeftButton);
    testing::settle();
    QVERIFY(!edit->autoUpdate());
    QVERIFY(!edit->intervalField()->isVisible());
  }
  // An empty name stops the save with its message.
  edit->nameField()->setText("");
  QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  testing::settle();
  QCOMPARE(edit->nameField()->errorText().value_or(QString()), QString("Please input the profile name"));
  QVERIFY(rig.top<EditProfileView>());
  edit->nameField()->setText("Renamed");
  QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  testing::settle(6);
  QVERIFY(!rig.top<EditProfileView>());
  const Profile* stored = rig.profile(p.id);
  QCOMPARE(stored->label, std::optional<std::string>("Renamed"));
  QCOMPARE(stored->url, p.url);
  QCOMPARE(stored->autoUpdateDuration, p.autoUpdateDuration);
  QCOMPARE(stored->autoUpdate, !isUrl);  // switched off above for the URL profile
  QCOMPARE(rig.fileOf(p.id), fileExists ? kGood : QByteArray());
  QCOMPARE(QFile::exists(rig.profilePath(p.id)), fileExists);
}

void TestProfilesView::editUrlChange_data() {
  QTest::addColumn<bool>("succeeds");
  QTest::newRow("download succeeds") << true;
  QTest::newRow("download fails") << false;
}

// Changing only the URL closes the page at once; the download starts later and stores the
// edited fields only when it succeeds.
void TestProfilesView::editUrlChange() {
  QFETCH(bool, succeeds);
  HttpStub server;
  server.route("/old", subscription(kGood));
  StubReply fresh = subscription(kOther, "fresh.yaml");
  if (!succeeds) fresh.status = 500;
  server.route("/new", fresh);
  Profile p = makeProfile("1700000000001", "Work", server.url("/old").toString().toStdString());
  Config c;
  c.profiles = {p};
  c.currentProfileId = p.id;
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile(p.id, kGood);
  auto* edit = rig.openEdit(p.id);
  QVERIFY(edit);
  edit->urlField()->setText(server.url("/new").toString());
  edit->nameField()->setText("Work 2");
  edit->intervalField()->setText("30");
  QElapsedTimer sinceSave;
  sinceSave.start();
  QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  // The press closes the page and only arms the wait before the download: nothing is asked
  // and nothing stored yet (checked before the event loop runs, so a slow machine cannot
  // have let the wait pass).
  QCOMPARE(server.requests().size(), qsizetype(0));
  QCOMPARE(rig.profile(p.id)->url, p.url);
  testing::settle(6);
  QVERIFY(!rig.top<EditProfileView>());
  QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), qsizetype(1), 15000);
  QVERIFY2(sinceSave.elapsed() >= 300, qPrintable(QString::number(sinceSave.elapsed())));  // it waited
  QCOMPARE(server.requests()[0].path(), QString("/new"));
  if (succeeds) {
    QTRY_COMPARE_WITH_TIMEOUT(rig.profile(p.id)->url, server.url("/new").toString().toStdString(), 15000);
    QCOMPARE(rig.profile(p.id)->label, std::optional<std::string>("Work 2"));
    QCOMPARE(rig.profile(p.id)->autoUpdateDuration, std::chrono::microseconds(std::chrono::minutes(30)));
    QCOMPARE(rig.fileOf(p.id), kOther);
  } else {
    QTRY_COMPARE_WITH_TIMEOUT(rig.presenter.notices.size(), std::size_t(1), 15000);
    QVERIFY(rig.presenter.notices[0].text.contains("500"));
    QCOMPARE(*rig.profile(p.id), p);
    QCOMPARE(rig.fileOf(p.id), kGood);
  }
}

// The program ends (its controller goes) while the download waits: the wait ends with nothing
// asked and nothing touched.
void TestProfilesView::editUrlChangeOutlivedByTheController() {
  HttpStub server;
  server.route("/old", subscription(kGood));
  server.route("/new", subscription(kOther, "fresh.yaml"));
  Profile p = makeProfile("1700000000001", "Work", server.url("/old").toString().toStdString());
  Config c;
  c.profiles = {p};
  c.currentProfileId = p.id;
  {
    Rig rig(c);
    rig.writeProfile(p.id, kGood);
    auto* edit = rig.openEdit(p.id);
    QVERIFY(edit);
    edit->urlField()->setText(server.url("/new").toString());
    QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  }
  QTest::qWait(600);  // past the wait before the download
  QCOMPARE(server.requests().size(), qsizetype(0));
}

void TestProfilesView::editUpload_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("answer");  // to "disable auto update?": 1 confirm, 0 cancel
  QTest::addColumn<bool>("stored");
  QTest::newRow("confirm turns auto update off") << kOther << 1 << true;
  QTest::newRow("cancel keeps it on") << kOther << 0 << true;
  QTest::newRow("content the engine refuses") << kRejected << 0 << false;
}

// An upload on an auto-updating profile asks first; refused content is shown and the page stays.
void TestProfilesView::editUpload() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, answer);
  QFETCH(bool, stored);
  QTemporaryDir dir;
  QVERIFY(enginetest::writeFile(dir.filePath("picked.yaml"), bytes));
  Profile p = makeProfile("1700000000001", "Work", "http://127.0.0.1:9/sub");
  Config c;
  c.profiles = {p};
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile(p.id, kGood);
  auto* edit = rig.openEdit(p.id);
  QVERIFY(edit);
  rig.dialogs->nextOpen = dir.filePath("picked.yaml");
  QTest::mouseClick(edit->uploadChip(), Qt::LeftButton);
  QTRY_VERIFY(edit->fileData().has_value());
  QCOMPARE(*edit->fileData(), bytes);
  QCOMPARE(edit->fileInfo()->size, bytes.size());
  QCOMPARE(rig.fileOf(p.id), kGood);  // nothing written yet
  rig.presenter.answers = {answer == 1};
  QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  if (stored) {
    QTRY_VERIFY_WITH_TIMEOUT(!rig.top<EditProfileView>(), 15000);
    QCOMPARE(rig.presenter.messages.size(), std::size_t(1));
    QCOMPARE(joinedText(rig.presenter.messages[0].message),
             QString("The profile has been modified. Do you want to disable auto update?"));
    QCOMPARE(rig.fileOf(p.id), bytes);
    QCOMPARE(rig.profile(p.id)->autoUpdate, answer != 1);
    QVERIFY(rig.profile(p.id)->lastUpdateDate.has_value());
  } else {
    QTRY_COMPARE_WITH_TIMEOUT(rig.presenter.messages.size(), std::size_t(2), 15000);
    QCOMPARE(rig.presenter.messages[1].title, QString("tip"));
    QVERIFY2(joinedText(rig.presenter.messages[1].message).contains("Nope"),
             qPrintable(joinedText(rig.presenter.messages[1].message)));
    testing::settle();
    QVERIFY(rig.top<EditProfileView>());
    QCOMPARE(rig.fileOf(p.id), kGood);
    QCOMPARE(*rig.profile(p.id), p);
  }
}

void TestProfilesView::editBackGuard_data() {
  QTest::addColumn<bool>("newContent");
  QTest::addColumn<int>("answer");  // to "save the changes?": 1 confirm, 0 cancel
  QTest::newRow("only fields changed: closes at once") << false << 0;
  QTest::newRow("new content, cancel: closes unsaved") << true << 0;
  QTest::newRow("new content, confirm: saves") << true << 1;
}

// Back asks only with new content; cancelling drops the edits and writes nothing.
void TestProfilesView::editBackGuard() {
  QFETCH(bool, newContent);
  QFETCH(int, answer);
  QTemporaryDir dir;
  QVERIFY(enginetest::writeFile(dir.filePath("picked.yaml"), kOther));
  Profile p = makeProfile("1700000000001", "Work");
  Config c;
  c.profiles = {p};
  Rig rig(c);
  rig.writeProfile(p.id, kGood);
  auto* edit = rig.openEdit(p.id);
  QVERIFY(edit);
  edit->nameField()->setText("Changed");
  if (newContent) {
    rig.dialogs->nextOpen = dir.filePath("picked.yaml");
    edit->uploadProfileFile();
    QTRY_VERIFY(edit->fileData().has_value());
  }
  rig.presenter.answers = {answer == 1};
  QVERIFY(velmora::ui::back::request(rig.window.window.get()));
  QTRY_VERIFY_WITH_TIMEOUT(!rig.top<EditProfileView>(), 15000);
  QCOMPARE(rig.presenter.messages.size(), std::size_t(newContent ? 1 : 0));
  if (newContent)
    QCOMPARE(joinedText(rig.presenter.messages[0].message),
             QString("The file has been modified. Do you want to save the changes?"));
  const bool saved = newContent && answer == 1;
  QCOMPARE(rig.fileOf(p.id), saved ? kOther : kGood);
  QCOMPARE(rig.profile(p.id)->label, std::optional<std::string>(saved ? "Changed" : "Work"));
}

void TestProfilesView::editKeepsLiveRecord_data() {
  QTest::addColumn<bool>("newContent");
  QTest::newRow("fields only") << false;
  QTest::newRow("with new content") << true;
}

// A background update that ends while the edit page is open stays: the confirmation stores
// the page's fields into the record as it is then, not the copy the page opened with.
void TestProfilesView::editKeepsLiveRecord() {
  QFETCH(bool, newContent);
  QTemporaryDir dir;
  QVERIFY(enginetest::writeFile(dir.filePath("picked.yaml"), kOther));
  Profile p = makeProfile("1700000000001", "Work", "http://127.0.0.1:9/sub");
  p.autoUpdate = false;
  Config c;
  c.profiles = {p};
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile(p.id, kGood);
  auto* edit = rig.openEdit(p.id);
  QVERIFY(edit);
  edit->nameField()->setText("Work 2");
  if (newContent) {
    rig.dialogs->nextOpen = dir.filePath("picked.yaml");
    edit->uploadProfileFile();
    QTRY_VERIFY(edit->fileData().has_value());
  }
  // What an update finishing now brings, and a choice made on the proxies page.
  SubscriptionInfo usage;
  usage.total = 1000;
  rig.store().updateProfile(p.id, [&](Profile q) {
    q.subscriptionInfo = usage;
    q.lastUpdateDate = DateTime::fromUtcMicros(1700000000000000);
    q.selectedMap.set("G", "P1");
    return q;
  });
  QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.top<EditProfileView>(), 15000);
  const Profile* stored = rig.profile(p.id);
  QCOMPARE(stored->label, std::optional<std::string>("Work 2"));
  QCOMPARE(stored->subscriptionInfo, std::optional<SubscriptionInfo>(usage));
  QCOMPARE(stored->selectedMap.value("G"), std::string("P1"));
  QCOMPARE(stored->lastUpdateDate.has_value(), true);
  QCOMPARE(*stored->lastUpdateDate == DateTime::fromUtcMicros(1700000000000000), !newContent);
  QCOMPARE(rig.fileOf(p.id), newContent ? kOther : kGood);
}

// Closing the page while its confirmed content is written: the file and the record are both
// stored (never the file alone).
void TestProfilesView::editClosedWhileSaving() {
  QTemporaryDir dir;
  QVERIFY(enginetest::writeFile(dir.filePath("picked.yaml"), kOther));
  Profile p = makeProfile("1700000000001", "Work");
  Config c;
  c.profiles = {p};
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile(p.id, kGood);
  QPointer<EditProfileView> edit = rig.openEdit(p.id);
  QVERIFY(edit);
  edit->nameField()->setText("Changed");
  rig.dialogs->nextOpen = dir.filePath("picked.yaml");
  edit->uploadProfileFile();
  QTRY_VERIFY(edit->fileData().has_value());
  QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  // The engine is checking the content: the sheet goes now.
  velmora::ui::Route* route = rig.overlay()->top();
  QVERIFY(route);
  route->pop();
  QTRY_VERIFY(!edit);
  QTRY_COMPARE_WITH_TIMEOUT(rig.fileOf(p.id), kOther, 15000);
  QTRY_VERIFY_WITH_TIMEOUT(rig.profile(p.id)->lastUpdateDate.has_value(), 15000);
  QCOMPARE(rig.profile(p.id)->label, std::optional<std::string>("Changed"));
}

// Adding through the page's rows: a picked file, and a QR code image that ZXing's writer made
// for a loopback subscription.
void TestProfilesView::addThroughThePage() {
  HttpStub server;
  server.route("/qr", subscription(kOther, "from-qr.yaml"));
  QTemporaryDir dir;
  QVERIFY(enginetest::writeFile(dir.filePath("mine.yaml"), kGood));
  QVERIFY(qrImage(server.url("/qr").toString().toStdString()).save(dir.filePath("code.png")));
  Rig rig(Config{});
  QCOMPARE(rig.started, QString());

  rig.view->handleShowAddExtendPage();
  testing::settle(6);
  auto* add = rig.top<velmora::views::AddProfileView>();
  QVERIFY(add);
  rig.dialogs->nextOpen = dir.filePath("mine.yaml");
  QTest::mouseClick(add->fileRow(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(rig.store().config().profiles.size(), std::size_t(1), 15000);
  const Profile fromFile = rig.store().config().profiles[0];
  QCOMPARE(fromFile.label, std::optional<std::string>("mine.yaml"));
  QVERIFY(fromFile.url.empty());
  QCOMPARE(rig.fileOf(fromFile.id), kGood);

  add = rig.top<velmora::views::AddProfileView>();
  QVERIFY(add);  // the test's window has no home page to go back to: the sheet stays
  rig.dialogs->nextOpen = dir.filePath("code.png");
  QTest::mouseClick(add->qrCodeRow(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(rig.store().config().profiles.size(), std::size_t(2), 15000);
  const Profile fromQr = rig.store().config().profiles[1];
  QCOMPARE(fromQr.url, server.url("/qr").toString().toStdString());
  QCOMPARE(fromQr.label, std::optional<std::string>("from-qr.yaml"));
  QCOMPARE(rig.fileOf(fromQr.id), kOther);
  QCOMPARE(rig.store().config().currentProfileId, std::optional<std::string>(fromFile.id));
  testing::settle();
  QCOMPARE(rig.view->items().size(), 2);
}

// The preview is the effective configuration of the profile as YAML; a failure is a notice and
// the text of an empty map.
void TestProfilesView::previewText() {
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work"), makeProfile("1700000000002", "Broken")};
  c.currentProfileId = "1700000000002";
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile("1700000000001", kGood);
  rig.writeProfile("1700000000002", "proxies: [unclosed\n");
  const QString text = await(rig.controller->previewProfile("1700000000001"));
  QVERIFY2(text.contains("proxy-groups:") && text.contains("\"P1\"") && text.contains("MATCH,G"),
           qPrintable(text));
  QVERIFY(rig.presenter.notices.empty());
  const QString broken = await(rig.controller->previewProfile("1700000000002"));
  QCOMPARE(broken, QString("{}\n"));
  QCOMPARE(rig.presenter.notices.size(), std::size_t(1));
  // The validation entry of the content editor: the engine's verdict.
  QCOMPARE(await(rig.controller->validateProfileText(QString::fromUtf8(kGood))), QString());
  QVERIFY(await(rig.controller->validateProfileText(QString::fromUtf8(kRejected))).contains("Nope"));
}

// Preview opens the effective configuration read-only in the editor; a failure is a notice and
// the editor shows the empty map.
void TestProfilesView::previewPage() {
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work"), makeProfile("1700000000002", "Broken")};
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile("1700000000001", kGood);
  rig.writeProfile("1700000000002", "proxies: [unclosed\n");
  rig.item("1700000000001")->handlePreview();
  QTRY_VERIFY_WITH_TIMEOUT(rig.top<velmora::views::EditorPage>(), 15000);
  testing::settle(6);
  auto* page = rig.top<velmora::views::EditorPage>();
  QVERIFY(page->isReadOnly());
  QVERIFY(!page->saveButton());
  QCOMPARE(page->title(), QString("Work"));
  QVERIFY2(page->content().contains("\"P1\"") && page->content().contains("MATCH,G"),
           qPrintable(page->content()));
  testing::saveScreenshot(rig.window.window.get(), "profiles_preview_light");
  rig.overlay()->top()->pop();
  testing::settle(6);
  rig.item("1700000000002")->handlePreview();
  QTRY_VERIFY_WITH_TIMEOUT(rig.top<velmora::views::EditorPage>(), 15000);
  QCOMPARE(rig.top<velmora::views::EditorPage>()->content(), QString("{}\n"));
  QCOMPARE(rig.presenter.notices.size(), std::size_t(1));
}

void TestProfilesView::contentEditor_data() {
  QTest::addColumn<QString>("how");  // "back" (asked on leaving) or "save"
  QTest::addColumn<int>("answer");   // to "cache the changes?": 1 confirm, 0 cancel
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<bool>("taken");  // the editor closed with the text
  QTest::newRow("leave, cancel: dropped") << "back" << 0 << kOther << false;
  QTest::newRow("leave, confirm: validated and taken") << "back" << 1 << kOther << true;
  QTest::newRow("leave, confirm, refused: editor stays") << "back" << 1 << kRejected << false;
  QTest::newRow("save: taken") << "save" << 0 << kOther << true;
  QTest::newRow("save, refused: editor stays") << "save" << 0 << kRejected << false;
}

// The content editor: leaving with changes asks first; text the engine refuses is shown and the
// editor stays; taken text becomes the page's new content, written only on Save.
void TestProfilesView::contentEditor() {
  QFETCH(QString, how);
  QFETCH(int, answer);
  QFETCH(QByteArray, text);
  QFETCH(bool, taken);
  Profile p = makeProfile("1700000000001", "Work");
  Config c;
  c.profiles = {p};
  Rig rig(c);
  QCOMPARE(rig.started, QString());
  rig.writeProfile(p.id, kGood);
  auto* edit = rig.openEdit(p.id);
  QVERIFY(edit);
  QTest::mouseClick(edit->editChip(), Qt::LeftButton);
  QTRY_VERIFY(rig.top<velmora::views::EditorPage>());
  testing::settle(6);
  auto* page = rig.top<velmora::views::EditorPage>();
  QCOMPARE(page->content(), QString::fromUtf8(kGood));
  QCOMPARE(page->title(), QString("Work"));
  page->importText(QString::fromUtf8(text));
  rig.presenter.answers = {answer == 1};
  if (how == "back") {
    QVERIFY(velmora::ui::back::request(rig.window.window.get()));
  } else {
    page->handleSave();
  }
  const bool refused = text == kRejected && (how == "save" || answer == 1);
  if (refused) {
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.presenter.messages.empty() && joinedText(rig.presenter.messages.back().message).contains("Nope"),
        15000);
    QCOMPARE(rig.presenter.messages.back().title, QString("tip"));
    testing::settle(6);
    QVERIFY(rig.top<velmora::views::EditorPage>());
  } else {
    QTRY_VERIFY_WITH_TIMEOUT(!rig.top<velmora::views::EditorPage>(), 15000);
  }
  if (how == "back") {
    QCOMPARE(rig.presenter.messages[0].title, QString("Work"));
    QCOMPARE(joinedText(rig.presenter.messages[0].message), QString("Do you want to cache the changes?"));
  }
  testing::settle(6);
  QCOMPARE(edit->fileData().has_value(), taken);
  if (taken) {
    QCOMPARE(*edit->fileData(), text);
    QCOMPARE(edit->fileInfo()->size, text.size());
  }
  QCOMPARE(rig.fileOf(p.id), kGood);  // nothing written before Save
  if (!taken) return;
  if (rig.top<velmora::views::EditorPage>()) rig.overlay()->top()->pop();
  testing::settle(6);
  QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.top<EditProfileView>(), 15000);
  QCOMPARE(rig.fileOf(p.id), text);
}

// Override opens the page registered for a profile's overrides, for that profile; without one
// registered the entry does nothing.
void TestProfilesView::overrideLink() {
  Config c;
  c.profiles = {makeProfile("1700000000001", "Work")};
  Rig rig(c, QSize(1000, 700), false);
  velmora::ui::setPageLink(velmora::ui::PageLink::overwrite, {});
  rig.item("1700000000001")->handlePushGenProfilePage();
  testing::settle();
  QVERIFY(!rig.overlay()->top());
  velmora::ui::setPageLink(velmora::ui::PageLink::overwrite, [](const QVariantMap& args) -> QWidget* {
    auto* page = new QLabel(args.value("profileId").toString());
    page->setObjectName("overridePage");
    return page;
  });
  rig.item("1700000000001")->handlePushGenProfilePage();
  testing::settle(6);
  QVERIFY(rig.overlay()->top());
  auto* page = rig.overlay()->top()->findChild<QLabel*>("overridePage");
  QVERIFY(page);
  QCOMPARE(page->text(), QString("1700000000001"));
  // Back to what start-up registers.
  velmora::ui::setPageLink(velmora::ui::PageLink::overwrite, {});
  velmora::app::registerViews();
}

// The navigation builds this page for the profiles label.
void TestProfilesView::registered() {
  velmora::app::registerViews();
  for (const NavigationItem& item : navigation().getItems(true, true)) {
    if (item.label != PageLabel::profiles) continue;
    QVERIFY(item.builder);
    std::unique_ptr<QWidget> page(item.builder());
    QVERIFY(qobject_cast<ProfilesView*>(page.get()));
    return;
  }
  QFAIL("no profiles item");
}

// The program's parts over the real engine: the profiles page in the home frame, adding from a
// URL through the page, syncing it, and deleting the current profile through the real dialog.
void TestProfilesView::inTheProgram() {
  HttpStub server;
  server.route("/sub", subscription(kGood, "loopback.yaml"));
  enginetest::EngineHome home(coretest::ojson::object(), enginetest::engineOptions(30s, 20s));
  QTemporaryDir assets;
  for (const QString& name : velmora::core::CoreController::geoFileNames())
    QVERIFY(enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8()));
  home.controller->setAssetRoot(assets.path());
  GlobalState& global = GlobalState::instance();
  global.isPre = false;
  global.store().resetConfig(Config{});
  global.store().resetApp(AppState{});
  QVERIFY(velmora::startup::importSampleProfile(
              global.store(), qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/samples/sample-profile.yaml")
              .isEmpty());
  const std::string sampleId = *global.store().config().currentProfileId;
  // As the program does: the add operations close what is open above the home frame.
  auto frameSlot = std::make_shared<QPointer<velmora::app::AppFrame>>();
  velmora::controller::DesktopServices desktop;
  desktop.popToFirstRoute = [frameSlot] {
    if (*frameSlot) (*frameSlot)->popToFirstRoute();
  };
  AppWindow window(global, home, AppWindow::Pages::registered, std::move(desktop));
  auto& app = window.app;
  auto* controller = window.controller;
  auto& frame = window.frame;
  *frameSlot = window.frame.get();
  QVERIFY(window.show());
  app->start();
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().isInit && global.appState().coreStatus == CoreStatus::connected,
                           30000);

  controller->toPage(PageLabel::profiles);
  testing::settle(6);
  auto* view = qobject_cast<ProfilesView*>(frame->homePage()->pageView()->currentPage());
  QVERIFY(view);
  QCOMPARE(view->items().size(), 1);
  QVERIFY(view->item(sampleId)->card()->isSelected());

  // Add from a URL through the page's button, row and dialog.
  QTest::mouseClick(view->addButton(), Qt::LeftButton);
  testing::settle(6);
  auto* add = frame->navigator()->overlay()->top()->findChild<velmora::views::AddProfileView*>();
  QVERIFY(add);
  QTest::mouseClick(add->urlRow(), Qt::LeftButton);
  testing::settle(6);
  auto* dialog = frame->navigator()->overlay()->top()->findChild<velmora::ui::InputDialog*>();
  QVERIFY(dialog);
  dialog->field()->setText(server.url("/sub").toString());
  QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(global.store().config().profiles.size(), std::size_t(2), 20000);
  const std::string addedId = global.store().config().profiles[1].id;
  QTRY_VERIFY(!global.appState().loading);
  testing::settle(6);
  QCOMPARE(view->items().size(), 2);
  QCOMPARE(view->item(addedId)->card()->accessibleName(), QString("loopback.yaml"));
  QVERIFY(!frame->navigator()->canPop());  // the sheet and the dialog have gone

  // Sync from its menu.
  view->item(addedId)->updateProfile();
  QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), qsizetype(2), 20000);
  QTRY_VERIFY(!getProfile(global.store().config().profiles, addedId)->isUpdating);
  testing::settle(6);
  testing::saveScreenshot(frame.get(), "profiles_in_program");

  // Delete the current profile through the real dialog: the next one becomes current.
  view->item(sampleId)->handleDeleteProfile();
  testing::settle(6);
  velmora::ui::TextButton* confirm = nullptr;
  for (auto* b : frame->findChildren<velmora::ui::TextButton*>())
    if (b->accessibleName() == "Confirm" && b->isVisible()) confirm = b;
  QVERIFY(confirm);
  QTest::mouseClick(confirm, Qt::LeftButton);
  QTRY_COMPARE(global.store().config().profiles.size(), std::size_t(1));
  QCOMPARE(global.store().config().currentProfileId, std::optional<std::string>(addedId));
  testing::settle(6);
  QCOMPARE(view->items().size(), 1);
  QVERIFY(view->item(addedId)->card()->isSelected());
  // The program applies the new current profile: its group reaches the store.
  QTRY_VERIFY_WITH_TIMEOUT(std::any_of(global.appState().groups.begin(), global.appState().groups.end(),
                                       [](const Group& g) { return g.name == "G"; }),
                           20000);
  QTRY_VERIFY(!global.appState().loading);
  QTest::qWait(300);

  global.setPresenter(nullptr);
  frame.reset();
  app.reset();
  global.store().resetConfig(Config{});
}

// A subscription that sends a byte now and then never trips the idle limit: the spinner's
// menu stops the download; no failure is reported, the file stays and the menu comes back.
void TestProfilesView::stopSyncFromTheCard() {
  HttpStub server;
  StubReply drip{200, {}, {}};
  drip.mode = StubReply::Mode::drip;
  drip.delayMs = 100;
  server.route("/drip", drip);
  Config c;
  c.profiles = {makeProfile("1700000000001", "Dripping", server.url("/drip").toString().toStdString())};
  Rig rig(c, QSize(1000, 700), false);
  rig.writeProfile("1700000000001", kGood);
  rig.item("1700000000001")->updateProfile();
  testing::settle();
  ProfileItem* item = rig.item("1700000000001");
  QVERIFY(item->showsSpinner());
  // Past the idle limit (1.5 s here), and still downloading.
  QTRY_VERIFY(server.dripped() >= 25);
  QVERIFY(rig.profile("1700000000001")->isUpdating);

  QVERIFY(item->menuBox());
  auto* button = qobject_cast<QAbstractButton*>(item->menuBox()->target());
  QVERIFY(button);
  QCOMPARE(button->accessibleName(), QString("More"));
  QTest::mouseClick(button, Qt::LeftButton);
  testing::settle(6);
  auto* menu = rig.top<velmora::ui::CommonPopupMenu>();
  QVERIFY(menu);
  QStringList shown;
  for (auto* entry : menu->list()->items()) shown << entry->text();
  QCOMPARE(shown, QStringList{"Stop sync"});
  testing::saveScreenshot(rig.window.window.get(), "profiles_stop_sync_light");
  QTest::mouseClick(menu->list()->items()[0], Qt::LeftButton);
  QTRY_VERIFY(!rig.profile("1700000000001")->isUpdating);
  QTRY_COMPARE(server.abandoned(), 1);
  testing::settle(6);
  QVERIFY(!item->showsSpinner());
  QVERIFY(rig.presenter.messages.empty());
  QCOMPARE(rig.fileOf("1700000000001"), kGood);
  QVERIFY(!rig.profile("1700000000001")->lastUpdateDate);
  // The usual menu is back.
  QTest::mouseClick(qobject_cast<QAbstractButton*>(item->menuBox()->target()), Qt::LeftButton);
  testing::settle(6);
  menu = rig.top<velmora::ui::CommonPopupMenu>();
  QVERIFY(menu);
  QCOMPARE(menu->list()->items().size(), 5);
  rig.overlay()->top()->pop();
  testing::settle(6);
}

// A name in a script no text has shown yet needs a font opened first, milliseconds of work: the
// change that brings it (or the page's first show) makes the cards before it and opens nothing;
// the font is opened in a turn of its own, and the cards then come in list order.
void TestProfilesView::namesWaitForTheirFonts() {
  ScopedVirtualTime time;
  Rig rig(Config{}, QSize(1000, 700), false, false);
  const std::string thai = "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2";
  const QString name = QString::fromStdString(thai + " 2");
  const auto needsFont = [&] {
    return velmora::ui::textNeedsFont(name, velmora::theme::TextRole::titleMedium);
  };
  QVERIFY(needsFont());
  rig.store().set<Slice::Profiles>({makeProfile("1700000000001", "Plain 1", "http://127.0.0.1:9/1"),
                                    makeProfile("1700000000002", thai + " 2", "http://127.0.0.1:9/2"),
                                    makeProfile("1700000000003", "Plain 3", "http://127.0.0.1:9/3")});
  testing::settle();
  const auto ids = [&] {
    QStringList out;
    for (ProfileItem* item : rig.view->items()) out << QString::fromStdString(item->profile().id).right(1);
    return out;
  };
  QCOMPARE(ids(), QStringList{"1"});
  QVERIFY(needsFont());
  QVERIFY(rig.view->isBuilding());
  // A turn that opens the font and makes nothing else.
  time.scheduler.advance(ProfilesView::kTurn);
  QVERIFY(!needsFont());
  QCOMPARE(ids(), QStringList{"1"});
  time.scheduler.advance(ProfilesView::kTurn);
  QCOMPARE(ids(), (QStringList{"1", "2", "3"}));
  QVERIFY(!rig.view->isBuilding());
  QCOMPARE(rig.view->item("1700000000002")->card()->accessibleName(), name);
}

// Many profiles: the page shows at once with the first cards and makes the rest a batch per
// scheduler turn, in list order; a change while it builds is taken in; in the end every card
// exists, each reachable with Tab and named in the accessibility tree.
void TestProfilesView::manyProfilesInSlices() {
  ScopedVirtualTime time;
  constexpr int kTurn = ProfilesView::kMaxCardsPerTurn;
  const int total = 4 * kTurn + 5;
  Config c;
  for (int i = 0; i < total; ++i)
    c.profiles.push_back(makeProfile(std::to_string(1700000000000LL + i), "Subscription " + std::to_string(i),
                                     "http://127.0.0.1:9/" + std::to_string(i)));
  c.currentProfileId = c.profiles.front().id;
  Rig rig(c, QSize(1000, 700), false, false);
  const auto ids = [&] {
    QStringList out;
    for (ProfileItem* item : rig.view->items()) out << QString::fromStdString(item->profile().id);
    return out;
  };
  const auto expected = [&](int count) {
    QStringList out;
    for (const Profile& p : rig.store().config().profiles) {
      if (out.size() == count) break;
      out << QString::fromStdString(p.id);
    }
    return out;
  };
  QCOMPARE(rig.view->items().size(), kTurn);
  QVERIFY(rig.view->isBuilding());
  QCOMPARE(ids(), expected(kTurn));
  testing::saveScreenshot(rig.window.window.get(), "profiles_many_first_turn_light");
  time.scheduler.advance(ProfilesView::kTurn);
  QCOMPARE(rig.view->items().size(), 2 * kTurn);
  QCOMPARE(ids(), expected(2 * kTurn));
  // A profile removed meanwhile: its card goes, the rest keep coming in order.
  rig.store().deleteProfileById(c.profiles[1].id);
  testing::settle();
  QCOMPARE(ids(), expected(3 * kTurn - 1));
  // The first profile moved to the end meanwhile: its card stands after cards not made yet,
  // which then go in before it; every card still ends up in list order.
  {
    std::vector<Profile> moved = rig.store().config().profiles;
    std::rotate(moved.begin(), moved.begin() + 1, moved.end());
    rig.store().set<Slice::Profiles>(std::move(moved));
  }
  testing::settle();
  QCOMPARE(ids().last(), QString::fromStdString(rig.store().config().profiles.back().id));
  for (int turn = 0; turn < total && rig.view->isBuilding(); ++turn)
    time.scheduler.advance(ProfilesView::kTurn);
  QVERIFY(!rig.view->isBuilding());
  QCOMPARE(rig.view->items().size(), total - 1);
  QCOMPARE(ids(), expected(total - 1));
  testing::settle();

  // By keyboard: Tab from the first card visits every card.
  QSet<ProfileItem*> reached;
  rig.view->window()->activateWindow();
  rig.view->items().first()->card()->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(QApplication::focusWidget());
  for (int i = 0; i < 4 * total + 20; ++i) {
    QVERIFY(QApplication::focusWidget());
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (auto* item = qobject_cast<ProfileItem*>(w)) {
        if (w == QApplication::focusWidget()->parentWidget() || item->card()->hasFocus())
          reached.insert(item);
        break;
      }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(reached.size(), qsizetype(total - 1));

  // Through the accessibility tree: a pressable node per card, named by its profile.
  QStringList names;
  std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
    if (!node || depth > 40) return;
    if (node->object() && qobject_cast<velmora::ui::CommonCard*>(node->object()))
      names << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
  };
  walk(QAccessible::queryAccessibleInterface(rig.window.window.get()), 0);
  for (const Profile& p : rig.store().config().profiles)
    QVERIFY2(names.contains(QString::fromStdString(*p.label)), p.label->c_str());
  QCOMPARE(names.size(), total - 1);
}

namespace {
// Counts the layout requests a widget is sent.
class LayoutRequests : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return false;
  }
};
}  // namespace

// A card laid out again, or changed in place, at the same size leaves the grid of thousands of
// cards alone (a sync starting costs its own card only); a card whose size changes is placed
// again at its new size.
void TestProfilesView::cardsTellTheGridOnlyOfNewSizes() {
  Config c;
  for (int i = 0; i < 8; ++i)
    c.profiles.push_back(makeProfile(std::to_string(1700000000000LL + i), "Subscription " + std::to_string(i),
                                     "http://127.0.0.1:9/" + std::to_string(i)));
  c.currentProfileId = c.profiles.front().id;
  Rig rig(c, QSize(1000, 700), false);
  QTRY_VERIFY(!rig.view->isBuilding());
  testing::settle();
  ProfileItem* item = rig.view->items()[3];
  QWidget* host = rig.view->scrollArea()->widget();
  LayoutRequests requests;
  host->installEventFilter(&requests);
  const QRect before = item->geometry();

  item->card()->layout()->invalidate();
  testing::settle();
  QCOMPARE(requests.count, 0);
  rig.store().updateProfile(item->profile().id, [](Profile p) {
    p.isUpdating = true;
    return p;
  });
  testing::settle();
  QVERIFY(item->showsSpinner());
  QCOMPARE(requests.count, 0);
  QCOMPARE(item->geometry(), before);

  // The usage line appears: the card grows, and the grid places it at its new height.
  rig.store().updateProfile(item->profile().id, [](Profile p) {
    p.subscriptionInfo = SubscriptionInfo{1, 2, 100, 0};
    return p;
  });
  testing::settle();
  QVERIFY(requests.count > 0);
  QVERIFY(item->height() > before.height());
  QCOMPARE(item->height(), item->sizeHint().height());
  QCOMPARE(item->card()->geometry(), item->rect());
}

void TestProfilesView::screenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

// The grid with three profiles (one updating), the add page, the edit page of a URL profile
// and the order sheet.
void TestProfilesView::screenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  Config c = threeProfiles(QUrl("http://127.0.0.1:9/work"), QUrl("http://127.0.0.1:9/home"));
  const auto now = QDateTime::currentMSecsSinceEpoch();
  c.profiles[0].lastUpdateDate = DateTime::fromMSecsSinceEpochLocal(now - 3 * 3600 * 1000);
  c.profiles[0].subscriptionInfo =
      SubscriptionInfo{1073741824, 2147483648, 10737418240, (now + 30LL * 86400 * 1000) / 1000};
  c.profiles[1].isUpdating = true;
  c.profiles[1].lastUpdateDate = DateTime::fromMSecsSinceEpochLocal(now - 2LL * 86400 * 1000);
  c.profiles[2].lastUpdateDate = DateTime::fromMSecsSinceEpochLocal(now - 40LL * 60 * 1000);
  Rig rig(c, QSize(1000, 700), false);
  for (const Profile& p : c.profiles) rig.writeProfile(p.id, kGood);
  testing::settle();
  testing::saveScreenshot(rig.window.window.get(), "profiles_grid" + suffix);
  rig.view->handleShowAddExtendPage();
  testing::settle(6);
  testing::saveScreenshot(rig.window.window.get(), "profiles_add" + suffix);
  rig.overlay()->top()->pop();
  testing::settle(6);
  QVERIFY(rig.openEdit(c.profiles[0].id));
  testing::saveScreenshot(rig.window.window.get(), "profiles_edit_url" + suffix);
  rig.overlay()->top()->pop();
  testing::settle(6);
  rig.view->handleShowSortSheet();
  testing::settle(6);
  testing::saveScreenshot(rig.window.window.get(), "profiles_sort" + suffix);
  rig.overlay()->top()->pop();
  testing::settle(6);
  // The narrow window: one column, sheets from the bottom.
  rig.window.window->resize(420, 760);
  rig.store().set<Slice::ViewSize>(ViewSize{420, 760});
  testing::settle(6);
  testing::saveScreenshot(rig.window.window.get(), "profiles_grid_narrow" + suffix);
  testing::useTheme(false);
  if (dark) {
    // A theme change while the page is shown: every colour follows.
    testing::settle(6);
    testing::saveScreenshot(rig.window.window.get(), "profiles_grid_narrow_after_theme_change_light");
  }
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QApplication app(argc, argv);
  TestProfilesView test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_profiles_view.moc"

namespace {
// Counts the resize events it is sent. Hidden, with a new size, it holds one pending: only a
// walk over the whole window (what picturing any widget of it makes Qt do) delivers it.
class ResizeProbe : public QWidget {
 public:
  using QWidget::QWidget;
  int resizes = 0;

 protected:
  void resizeEvent(QResizeEvent*) override { ++resizes; }
};
}  // namespace

// Starting and ending a sync trade the menu icon and the spinner in the same button, as a
// fade-through: the icon is gone by 90 ms, the spinner grows in after it. The button keeps the
// keyboard focus, and nothing is pictured, which in a window of thousands of cards would stall.
void TestProfilesView::syncSwapsIconAndSpinnerInPlace() {
  Config c;
  c.profiles = {makeProfile("1700000000001", "🇯🇵 東京 Premium", "http://127.0.0.1:9/a.yaml"),
                makeProfile("1700000000002", "Подписка 🇷🇺", "http://127.0.0.1:9/b.yaml")};
  Rig rig(c, QSize(1000, 700), false);
  ProfileItem* item = rig.item("1700000000001");
  auto* button = qobject_cast<velmora::ui::IconButton*>(item->menuBox()->target());
  QVERIFY(button);
  QVERIFY(!item->spinner());
  QCOMPARE(button->iconOpacity(), 1.0);
  auto* probe = new ResizeProbe(rig.window.window.get());
  probe->hide();
  probe->resize(50, 50);
  testing::settle();
  const int resizesBefore = probe->resizes;
  // The window's focus child, which holds whether the window is active or not: another test's
  // window ending on a loaded machine can take the activation meanwhile.
  QWidget* window = rig.view->window();
  button->setFocus(Qt::TabFocusReason);
  QCOMPARE(window->focusWidget(), button);

  velmora::ui::motion::Scope manual(1.0, true);
  auto setUpdating = [&](bool on) {
    rig.store().updateProfile("1700000000001", [on](Profile p) {
      p.isUpdating = on;
      return p;
    });
    QCoreApplication::processEvents();
  };
  auto at = [&](int ms) {
    item->swap()->setCurrentTime(ms);
    QCoreApplication::processEvents();
  };
  setUpdating(true);
  QVERIFY(item->showsSpinner());
  QCOMPARE(item->menuBox()->target(), button);
  auto* spinner = item->spinner();
  QVERIFY(spinner && spinner->isVisible());
  at(45);
  QVERIFY(button->iconOpacity() > 0 && button->iconOpacity() < 1);
  QCOMPARE(spinner->opacity(), 0.0);
  at(150);
  QCOMPARE(button->iconOpacity(), 0.0);
  QVERIFY(spinner->opacity() > 0 && spinner->opacity() < 1);
  QCOMPARE(probe->resizes, resizesBefore);
  // A picture of the window delivers the probe's event: it is given a new one after.
  testing::saveScreenshot(rig.window.window.get(), "profiles_sync_swap_150ms");
  probe->resize(60, 60);
  const int resizesThen = probe->resizes;
  at(300);
  QCOMPARE(item->swap()->state(), QAbstractAnimation::Stopped);
  QCOMPARE(spinner->opacity(), 1.0);
  QCOMPARE(button->iconOpacity(), 0.0);
  QVERIFY(spinner->isVisible());
  QCOMPARE(window->focusWidget(), button);
  QCOMPARE(probe->resizes, resizesThen);

  // The end of the sync runs it back; a second change half-way starts the fade from the start.
  setUpdating(false);
  at(150);
  QCOMPARE(spinner->opacity(), 0.0);
  QVERIFY(button->iconOpacity() > 0);
  setUpdating(true);
  at(45);
  QVERIFY(button->iconOpacity() > 0 && button->iconOpacity() < 1);
  QCOMPARE(spinner->opacity(), 0.0);
  setUpdating(false);
  at(300);
  QVERIFY(!spinner->isVisible());
  QCOMPARE(button->iconOpacity(), 1.0);
  QCOMPARE(window->focusWidget(), button);
  QCOMPARE(probe->resizes, resizesThen);
}
