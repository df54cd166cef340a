// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"

#include "../support/app_window.h"
#include "../support/scripted_presenter.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QWheelEvent>

#include "../support/held_port.h"
#include "app_frame.h"
#include "application.h"
#include "base/clock.h"
#include "base/function.h"
#include "base/scheduler.h"
#include "common/credential_store.h"
#include "common/picker.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "controller/update_loop.h"
#include "l10n/language_change.h"
#include "manager/screen_presenter.h"
#include "manager/theme_manager.h"
#include "pages/home_page.h"
#include "pages/home_page_view.h"
#include "providers/global_state.h"
#include "register_views.h"
#include "startup.h"
#include "theme/theme.h"
#include "views/connection/connections_view.h"
#include "views/connection/follow_button.h"
#include "views/connection/log_item.h"
#include "views/connection/logs_view.h"
#include "views/connection/requests_view.h"
#include "views/connection/row_list_view.h"
#include "views/connection/tracker_info_detail_view.h"
#include "views/connection/tracker_info_item.h"
#include "views/connection/tracker_info_text.h"
#include "views/connection/tracker_infos_model.h"
#include "widget_test_support.h"
#include "widgets/chip.h"
#include "widgets/compact_buttons.h"
#include "widgets/navigation_destination.h"
#include "widgets/navigator.h"
#include "widgets/overlay.h"
#include "widgets/paint.h"
#include "widgets/sheet.h"

using namespace std::chrono_literals;
using velmora::views::ConnectionsView;
using velmora::views::LogsView;
using velmora::views::RequestsView;
using velmora::views::TrackerInfoItem;

namespace {

// prefix followed by the number (appending, which GCC 12's -Wrestrict accepts).
std::string cat(const char* prefix, long long n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

const DateTime kStart = *DateTime::parse("2024-05-01T10:00:00Z");

TrackerInfo tracker(const std::string& id, const std::string& network, const std::string& host,
                    const std::string& ip, const std::string& process, std::vector<std::string> chains) {
  TrackerInfo t;
  t.id = id;
  t.start = kStart;
  t.metadata.network = network;
  t.metadata.host = host;
  t.metadata.destinationIP = ip;
  t.metadata.destinationPort = "443";
  t.metadata.process = process;
  t.chains = std::move(chains);
  t.rule = "Match";
  return t;
}

// The four requests of the filter table, oldest first.
std::vector<TrackerInfo> filterRequests() {
  return {tracker("r1", "tcp", "a.com", "1.2.3.4", "chrome", {"HK", "Proxy"}),
          tracker("r2", "udp", "", "10.1.2.3", "game", {"DIRECT"}),
          tracker("r3", "tcp", "b.1.2.org", "8.8.8.8", "", {"JP", "Proxy"}),
          tracker("r4", "tcp", "c.com", "9.9.9.9", "x1.2", {"HK"})};
}

QStringList shownIds(const velmora::views::TrackerInfosModel* model) {
  QStringList out;
  for (const TrackerInfo* t : model->rows()) out << QString::fromStdString(t->id);
  return out;
}

QStringList shownPayloads(const velmora::views::LogsModel* model) {
  QStringList out;
  for (const Log* l : model->rows()) out << QString::fromStdString(l->payload);
  return out;
}

Store& store() {
  return globalState().store();
}

// A fresh run-time state (no requests, no log lines) for every test.
void resetState() {
  store().set<Slice::Requests>(makeFixedList<TrackerInfo>(1000));
  store().set<Slice::Logs>(makeFixedList<Log>(1000));
  store().set<Slice::ViewSize>(ViewSize{1000, 700});
}

// Clicks a part of a row (a chip, the close button) where it is drawn.
void clickPart(velmora::views::RowListView* list, int row, int part) {
  const QModelIndex index = list->model()->index(row, 0);
  const QRect rect = list->visualRect(index);
  QPoint at;
  for (int y = rect.top(); y <= rect.bottom() && at.isNull(); y += 2)
    for (int x = rect.left(); x <= rect.right(); x += 2)
      if (list->rowDelegate()->partAt(index, rect, QPoint(x, y)) == part) {
        at = QPoint(x + 3, y + 3);
        break;
      }
  QVERIFY2(!at.isNull(), "the part is not drawn");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Types into the page frame's search field as a user would.
void search(velmora::ui::CommonScaffold* page, const QString& text) {
  if (!page->isSearching()) page->enterSearching();
  page->searchInput()->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(page->searchInput(), Qt::Key_Backspace);
  } else {
    QTest::keyClicks(page->searchInput(), text);
  }
  testing::settle();
}

// Answers the save dialog with a fixed path (none: cancelled).
class ScriptedDialogs final : public FileDialogs {
 public:
  std::optional<QString> path;
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString name) override {
    suggested << name;
    co_return path;
  }
  QStringList suggested;
};

// The application controller over a core whose engine is never started: fetches get no answer.
struct ControllerRig {
  QTemporaryDir home;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> core;
  std::unique_ptr<velmora::controller::UpdateLoop> loop;
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  Picker picker{dialogs};
  ScriptedPresenter presenter;
  std::unique_ptr<velmora::controller::AppController> controller;

  ControllerRig() {
    AppPath::instance().setHomeDirPath(home.path());
    service = std::make_unique<velmora::core::CoreService>(enginetest::fastOptions(), nullptr, &events);
    core = std::make_unique<velmora::core::CoreController>(service.get());
    loop = std::make_unique<velmora::controller::UpdateLoop>(globalState(), *core);
    velmora::controller::ControllerDeps deps{globalState(), *core, *loop};
    deps.picker = &picker;
    controller = std::make_unique<velmora::controller::AppController>(std::move(deps));
    globalState().setAppController(controller.get());
    globalState().setPresenter(&presenter);
  }
  ~ControllerRig() {
    // Waits of engine calls end while everything is alive.
    QTest::qWait(int(service->options().connectionWait.count()) + 200);
    (void)QTest::qWaitFor([] { return !globalState().appState().loading; }, 5000);
    globalState().setPresenter(nullptr);
    globalState().setAppController(nullptr);
    controller.reset();
    loop.reset();
    enginetest::await([](velmora::core::CoreService* s) -> QCoro::Task<bool> {
      co_return co_await s->destroy();
    }(service.get()));
    AppPath::instance().setHomeDirPath({});
  }
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the paint events of the objects it is installed on.
struct PaintCounter : QObject {
  int* n;
  explicit PaintCounter(int* count) : n(count) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++*n;
    return false;
  }
};

}  // namespace

class TestConnection : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void filters_data();
  void filters();
  void rowTexts_data();
  void rowTexts();
  void modelUpdatesInPlace();
  void modelRefreshes_data();
  void modelRefreshes();
  void agesRedrawnEachPoll();
  void pollAnswerMeetsChanges_data();
  void pollAnswerMeetsChanges();
  void rowsDrawnWithoutThePageUnder_data();
  void rowsDrawnWithoutThePageUnder();
  void rowsFollowTheTextScale();
  void rowDividers_data();
  void rowDividers();
  void chipLabelsPlacedAsText_data();
  void chipLabelsPlacedAsText();
  void chainStripScrollsSideways();
  void leftPageLetsGoOfItsList();
  void leftPageKeepsItsPlace_data();
  void leftPageKeepsItsPlace();
  void requestsThrottle();
  void hiddenPagesCatchUp();
  void secondPageRefreshes();
  void following();
  void logsFilter_data();
  void logsFilter();
  void exportLogs_data();
  void exportLogs();
  void noEngine();
  void screenshots_data();
  void screenshots();
  void endToEnd();
};

void TestConnection::initTestCase() {
  testing::startWidgetTests();
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
}

void TestConnection::init() {
  resetState();
  Clock::setNowLocal([] { return kStart.toLocal(); });
}

void TestConnection::filters_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("keywords");  // each pressed as a chain chip when one shows it
  QTest::addColumn<QStringList>("ids");       // shown, top to bottom
  QTest::addColumn<int>("chips");
  const QStringList all{"r4", "r3", "r2", "r1"};
  QTest::newRow("no filter") << "" << QStringList{} << all << 0;
  QTest::newRow("blanks only match all") << "   " << QStringList{} << all << 0;
  QTest::newRow("address as typed") << "10.1" << QStringList{} << QStringList{"r2"} << 0;
  QTest::newRow("leading blank: hosts and processes, no address")
      << " 1.2" << QStringList{} << QStringList{"r4", "r3"} << 0;
  QTest::newRow("two keywords") << "" << QStringList{"HK", "Proxy"} << QStringList{"r1"} << 2;
  QTest::newRow("chain and process") << "" << QStringList{"HK", "chrome"} << QStringList{"r1"} << 2;
  QTest::newRow("duplicate keyword ignored") << "" << QStringList{"HK", "HK"} << QStringList{"r4", "r1"} << 1;
  QTest::newRow("keyword and query") << "C.COM" << QStringList{"HK"} << QStringList{"r4"} << 1;
  QTest::newRow("nothing left") << "nowhere" << QStringList{} << QStringList{} << 0;
}

// The requests page filters by typed text and by keywords added from the rows' chain chips.
void TestConnection::filters() {
  QFETCH(QString, query);
  QFETCH(QStringList, keywords);
  QFETCH(QStringList, ids);
  QFETCH(int, chips);
  for (const auto& r : filterRequests()) store().addRequest(r);
  auto* page = new RequestsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  testing::settle();
  QCOMPARE(shownIds(page->model()), (QStringList{"r4", "r3", "r2", "r1"}));
  for (const QString& k : keywords) {
    // A chain chip of a shown row, else the frame's own way in (processes have no chip).
    bool pressed = false;
    for (int row = 0; row < page->model()->rowCount() && !pressed; ++row) {
      const auto& chains = page->model()->row(row).chains;
      for (int c = 0; c < int(chains.size()); ++c)
        if (QString::fromStdString(chains[std::size_t(c)]) == k) {
          clickPart(page->list(), row, c);
          pressed = true;
          break;
        }
    }
    if (!pressed) page->addKeyword(k);
    testing::settle();
  }
  if (!query.isEmpty()) search(page, query);
  QCOMPARE(page->keywords().size(), chips);
  QCOMPARE(shownIds(page->model()), ids);
  QCOMPARE(page->showsEmptyState(), ids.isEmpty());
  if (ids.isEmpty()) QCOMPARE(page->emptyState()->label(), QString("No Requests yet"));
  // Removing the chips and leaving search mode shows everything again.
  for (auto* chip : page->keywordChips()) emit chip->deleteRequested(chip->label());
  if (page->isSearching()) page->handleExitSearching();
  testing::settle();
  QCOMPARE(shownIds(page->model()), (QStringList{"r4", "r3", "r2", "r1"}));
}

void TestConnection::rowTexts_data() {
  QTest::addColumn<QString>("host");
  QTest::addColumn<QString>("ip");
  QTest::addColumn<QString>("process");
  QTest::addColumn<int>("uid");
  QTest::addColumn<int>("upload");
  QTest::addColumn<QString>("dnsMode");  // wire text; "" none
  QTest::addColumn<QString>("rulePayload");
  QTest::addColumn<QStringList>("chains");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("subtitle");
  QTest::addColumn<QStringList>("detail");  // "label=value", in order
  // 10:00 UTC is 19:00 in Tokyo (the test's zone): the detail shows the local clock.
  const QString created = "Creation time=2024-05-01 19:00:00";
  QTest::newRow("host and address") << "a.com"
                                    << "1.2.3.4"
                                    << "chrome" << 0 << 1536 << ""
                                    << "" << QStringList{"HK", "Proxy"} << "tcp://a.com/1.2.3.4:443"
                                    << "Just now · chrome · 1.5KB ↑ 0B ↓"
                                    << QStringList{
                                           created,        "Process=chrome", "Network type=tcp",
                                           "Rule=Match",   "Host=a.com",     "Destination=1.2.3.4:443",
                                           "Upload=1.5KB", "Download=0B",    "Proxy chains="};
  QTest::newRow("empty host")
      << ""
      << "1.2.3.4"
      << "chrome" << 0 << 0 << ""
      << "" << QStringList{} << "tcp://1.2.3.4:443"
      << "Just now · chrome · 0B ↑ 0B ↓"
      << QStringList{
             created,     "Process=chrome", "Network type=tcp", "Rule=Match", "Destination=1.2.3.4:443",
             "Upload=0B", "Download=0B",    "Proxy chains="};
  QTest::newRow("host and address empty")
      << ""
      << ""
      << "" << 0 << 0 << ""
      << "" << QStringList{} << "tcp://:443"
      << "Just now · 0B ↑ 0B ↓"
      << QStringList{created, "Network type=tcp", "Rule=Match", "Upload=0B", "Download=0B", "Proxy chains="};
  QTest::newRow("uid without process")
      << "a.com"
      << ""
      << "" << 1000 << 0 << ""
      << "GEOIP" << QStringList{"DIRECT"} << "tcp://a.com:443"
      << "Just now · (1000) · 0B ↑ 0B ↓"
      << QStringList{created,      "Process=(1000)", "Network type=tcp", "Rule=Match(GEOIP)",
                     "Host=a.com", "Upload=0B",      "Download=0B",      "Proxy chains="};
  QTest::newRow("DNS mode by name") << "a.com"
                                    << ""
                                    << "" << 0 << 0 << "fake-ip"
                                    << "" << QStringList{} << "tcp://a.com:443"
                                    << "Just now · 0B ↑ 0B ↓"
                                    << QStringList{created,           "Network type=tcp", "Rule=Match",
                                                   "Host=a.com",      "Upload=0B",        "Download=0B",
                                                   "DNS mode=fakeIp", "Proxy chains="};
  QTest::newRow("markup in outside texts")
      << "<b>a.com</b>"
      << ""
      << "<i>x</i>&amp;" << 0 << 0 << ""
      << "" << QStringList{"<p>HK"} << "tcp://<b>a.com</b>:443"
      << "Just now · <i>x</i>&amp; · 0B ↑ 0B ↓"
      << QStringList{created,       "Process=<i>x</i>&amp;", "Network type=tcp",
                     "Rule=Match",  "Host=<b>a.com</b>",     "Upload=0B",
                     "Download=0B", "Proxy chains="};
}

// Title, subtitle and the detail's rows of one entry, as the page draws and opens them.
void TestConnection::rowTexts() {
  QFETCH(QString, host);
  QFETCH(QString, ip);
  QFETCH(QString, process);
  QFETCH(int, uid);
  QFETCH(int, upload);
  QFETCH(QString, dnsMode);
  QFETCH(QString, rulePayload);
  QFETCH(QStringList, chains);
  QFETCH(QString, title);
  QFETCH(QString, subtitle);
  QFETCH(QStringList, detail);
  std::vector<std::string> chainList;
  for (const auto& c : chains) chainList.push_back(c.toStdString());
  TrackerInfo t = tracker("x", "tcp", host.toStdString(), ip.toStdString(), process.toStdString(), chainList);
  t.metadata.uid = uid;
  t.upload = upload;
  t.rulePayload = rulePayload.toStdString();
  if (!dnsMode.isEmpty()) t.metadata.dnsMode = fromWire<DnsMode>(dnsMode.toStdString());
  Clock::setNowLocal([] { return *DateTime::parse("2024-05-01T10:00:30Z"); });
  QCOMPARE(velmora::views::trackerTitle(t), title);
  QCOMPARE(velmora::views::trackerSubtitle(t, Clock::nowLocal()), subtitle);

  // The detail opens from the row on the requests page, with the entry as it was.
  store().addRequest(t);
  auto* page = new RequestsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  testing::settle();
  QCOMPARE(page->model()->rowCount(), 1);
  QCOMPARE(page->model()->data(page->model()->index(0, 0)).toString(), title);
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {},
                    page->list()->visualRect(page->model()->index(0, 0)).topLeft() + QPoint(20, 12));
  testing::settle(6);
  auto* view = w.window->findChild<velmora::views::TrackerInfoDetailView*>();
  QVERIFY(view);
  QStringList got;
  for (const auto& [label, value] : view->rowTexts()) got << label + "=" + value;
  QCOMPARE(got, detail);
  auto* sheet = w.window->findChild<velmora::ui::AdaptiveSheetScaffold*>();
  QVERIFY(sheet);
  QCOMPARE(sheet->appBar()->title(), QString("Request details"));
  auto* chainBox = view->findChild<QWidget*>("detailChains");
  QVERIFY(chainBox);
  QCOMPARE(chainBox->findChildren<velmora::ui::CommonChip*>().size(), chains.size());
  // The rows are one text: Select All and Copy of its standard menu take every label and
  // value in order, a row a line, the chains by their names. Texts from outside stay text.
  QVERIFY(view->isReadOnly());
  QVERIFY(view->textInteractionFlags() & Qt::TextSelectableByMouse);
  QStringList lines;
  for (const QString& row : detail) {
    const QString label = row.section('=', 0, 0);
    const QString value = label == "Proxy chains" ? chains.join(' ') : row.section('=', 1);
    lines << (value.isEmpty() ? label : label + "\t" + value);
    QVERIFY2(view->toPlainText().contains(label), qPrintable(label));
    if (label != "Proxy chains") QVERIFY2(view->toPlainText().contains(value), qPrintable(value));
  }
  // Read aloud it is a list: an item per row named by its label and described by its value,
  // then the chips as buttons named by their chains.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  QCOMPARE(list->role(), QAccessible::List);
  for (int i = 0; i < detail.size(); ++i) {
    QAccessibleInterface* item = list->child(i);
    QVERIFY(item);
    QCOMPARE(item->role(), QAccessible::ListItem);
    QCOMPARE(item->text(QAccessible::Name) + "=" + item->text(QAccessible::Description), detail[i]);
    QCOMPARE(item->parent(), list);
    QCOMPARE(list->indexOfChild(item), i);
    QVERIFY(item->state().offscreen || list->rect().contains(item->rect()));
    QCOMPARE(list->childAt(item->rect().left() + 4, item->rect().top() + 4), item);
  }
  QStringList buttons;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* c = node->child(i);
      QCOMPARE(c->parent(), node);
      if (c->role() == QAccessible::Button) buttons << c->text(QAccessible::Name);
      walk(c);
    }
  };
  for (int i = int(detail.size()); i < list->childCount(); ++i) walk(list->child(i));
  QCOMPARE(buttons, chains);
  const auto menuAction = [view](const char* name) {
    std::unique_ptr<QMenu> menu(view->createStandardContextMenu());
    QAction* action = menu->findChild<QAction*>(name);
    QVERIFY(action && action->isEnabled());
    action->trigger();
  };
  QApplication::clipboard()->clear();
  menuAction("select-all");
  menuAction("edit-copy");
  QCOMPARE(QApplication::clipboard()->text(), lines.join('\n'));
  // A drag from one row's label into a later row takes the rows on the way whole.
  const auto pointOf = [view](const QString& text) {
    const QTextCursor found = view->document()->find(text);
    QTextCursor at(found);
    at.setPosition(found.selectionStart() + 2);
    return view->cursorRect(at).center();
  };
  const int from = int(lines.indexOf(QRegularExpression("^Network type\t.*")));
  const int to = int(lines.indexOf(QRegularExpression("^Download\t.*")));
  QVERIFY(from >= 0 && to > from);
  view->setTextCursor(QTextCursor(view->document()));
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pointOf("Network type"));
  QTest::mouseMove(view->viewport(), pointOf("Upload"));
  QTest::mouseMove(view->viewport(), pointOf("Download"));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointOf("Download"));
  view->copy();
  QCOMPARE(QApplication::clipboard()->text(), lines.mid(from, to - from + 1).join('\n'));
}

// Refreshes insert and remove rows in batches: no reset, the current row and the scroll
// position hold.
void TestConnection::modelUpdatesInPlace() {
  velmora::views::TrackerInfosModel model;
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::layoutChanged);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  std::vector<TrackerInfo> list;
  for (int i = 0; i < 100; ++i) list.push_back(tracker(cat("c", i), "tcp", "h", "", "", {}));
  model.setInfos(list);
  QCOMPARE(inserted.size(), 1);
  const QPersistentModelIndex current = model.index(50, 0);
  // Ten closed in two runs, five new at the end, one with more traffic.
  list.erase(list.begin() + 10, list.begin() + 15);
  list.erase(list.begin() + 60, list.begin() + 65);
  for (int i = 100; i < 105; ++i) list.push_back(tracker(cat("c", i), "tcp", "h", "", "", {}));
  list[3].download = 4096;
  model.setInfos(list);
  QCOMPARE(removed.size(), 2);
  QCOMPARE(inserted.size(), 2);
  QCOMPARE(changed.size(), 1);
  QCOMPARE(resets.size(), 0);
  QCOMPARE(current.row(), 45);
  QCOMPARE(model.keyAt(current.row()), std::string("c50"));
  // A new order moves rows along with their keys.
  std::reverse(list.begin(), list.end());
  model.setInfos(list);
  QCOMPARE(moved.size(), 1);
  QCOMPARE(model.keyAt(current.row()), std::string("c50"));
  QCOMPARE(model.rowCount(), int(list.size()));
  for (int r = 0; r < model.rowCount(); ++r) QCOMPARE(model.keyAt(r), list[std::size_t(r)].id);
  // The same list again changes nothing.
  const int emitted = int(inserted.size() + removed.size() + moved.size() + changed.size());
  model.setInfos(list);
  QCOMPARE(int(inserted.size() + removed.size() + moved.size() + changed.size()), emitted);
}

void TestConnection::modelRefreshes_data() {
  QTest::addColumn<QString>("before");  // ids; "*" marks an entry with other traffic
  QTest::addColumn<QString>("after");
  QTest::addColumn<QString>("expected");  // in order: -removed rows, +inserted rows, ~changed rows, "moved"
  QTest::newRow("first poll") << ""
                              << "a b c"
                              << "+0-2";
  QTest::newRow("same answer") << "a b c"
                               << "a b c"
                               << "";
  QTest::newRow("one changed in place") << "a b c"
                                        << "a b* c"
                                        << "~1";
  QTest::newRow("closed and opened") << "a b c d e"
                                     << "a c f g e h"
                                     << "-3 -1 +2-3 +5";
  QTest::newRow("all closed") << "a b c"
                              << ""
                              << "-0-2";
  QTest::newRow("order changed") << "a b c"
                                 << "c a b*"
                                 << "moved ~2";
  QTest::newRow("a repeated id is a row of its own") << "a b"
                                                     << "a a b"
                                                     << "+1";
  QTest::newRow("the repeat goes, the first stays") << "a a* b"
                                                    << "a b"
                                                    << "-1";
}

// A poll's answer becomes the rows in the engine's order, through batches of removals, a move,
// insertions and changes.
void TestConnection::modelRefreshes() {
  QFETCH(QString, before);
  QFETCH(QString, after);
  QFETCH(QString, expected);
  auto list = [](const QString& ids) {
    std::vector<TrackerInfo> out;
    for (QString id : ids.split(' ', Qt::SkipEmptyParts)) {
      const bool moved = id.endsWith('*');
      id.remove('*');
      TrackerInfo t = tracker(id.toStdString(), "tcp", id.toStdString() + ".example", "", "", {});
      t.upload = moved ? 99 : 1;
      out.push_back(t);
    }
    return out;
  };
  velmora::views::TrackerInfosModel model;
  model.setInfos(list(before));
  QStringList got;
  auto rows = [](int first, int last) {
    return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
  };
  connect(&model, &QAbstractItemModel::rowsRemoved, this,
          [&](const QModelIndex&, int first, int last) { got << "-" + rows(first, last); });
  connect(&model, &QAbstractItemModel::rowsInserted, this,
          [&](const QModelIndex&, int first, int last) { got << "+" + rows(first, last); });
  connect(&model, &QAbstractItemModel::dataChanged, this,
          [&](const QModelIndex& a, const QModelIndex& b) { got << "~" + rows(a.row(), b.row()); });
  connect(&model, &QAbstractItemModel::layoutChanged, this, [&] { got << "moved"; });
  connect(&model, &QAbstractItemModel::modelReset, this, [&] { got << "reset"; });
  const std::vector<TrackerInfo> next = list(after);
  model.setInfos(next);
  QCOMPARE(got.join(' '), expected);
  QCOMPARE(model.rowCount(), int(next.size()));
  for (int r = 0; r < model.rowCount(); ++r) QVERIFY(model.row(r) == next[std::size_t(r)]);
}

// An answer with the same connections still draws the rows on screen again: their ages move on.
void TestConnection::agesRedrawnEachPoll() {
  auto* page = new ConnectionsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  std::vector<TrackerInfo> list{tracker("c1", "tcp", "a.com", "1.2.3.4", "app", {"DIRECT"})};
  page->applyConnections(list);
  testing::settle();
  int paints = 0;
  PaintCounter counter(&paints);
  page->list()->viewport()->installEventFilter(&counter);
  page->applyConnections(list);
  testing::settle();
  QVERIFY(paints > 0);
}

void TestConnection::pollAnswerMeetsChanges_data() {
  QTest::addColumn<QString>("meanwhile");  // what happens while the worker compares the answer
  QTest::addColumn<QStringList>("ids");    // the rows afterwards
  QTest::newRow("nothing") << "" << QStringList{"c1", "c3", "c4"};
  QTest::newRow("a keyword added") << "keyword" << QStringList{"c3"};
  QTest::newRow("another answer shown") << "answer" << QStringList{"c1", "c3", "c4"};
  QTest::newRow("the page left") << "hide" << QStringList{};
}

// A poll's answer is compared with the rows on the page's worker thread; what changed on the
// page meanwhile (the filter, the entries, the page left) is not lost.
void TestConnection::pollAnswerMeetsChanges() {
  QFETCH(QString, meanwhile);
  QFETCH(QStringList, ids);
  auto* page = new ConnectionsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  page->applyConnections({tracker("c1", "tcp", "a.com", "1.2.3.4", "app", {"DIRECT"}),
                          tracker("c2", "tcp", "b.com", "1.2.3.5", "app", {"DIRECT"}),
                          tracker("c3", "tcp", "c.com", "1.2.3.6", "app", {"HK"})});
  testing::settle();
  QSignalSpy changed(page->model(), &QAbstractItemModel::dataChanged);
  std::vector<TrackerInfo> next{tracker("c1", "tcp", "a.com", "1.2.3.4", "app", {"DIRECT"}),
                                tracker("c3", "tcp", "c.com", "1.2.3.6", "app", {"HK"}),
                                tracker("c4", "udp", "d.com", "1.2.3.7", "app", {"DIRECT"})};
  next[1].download = 4096;
  // The worker's one thread is held until the change is made: the comparison waits for it.
  QSemaphore gate;
  page->worker().start([&gate] { gate.acquire(); });
  QCoro::Task<void> showing = page->showConnections(next);
  if (meanwhile == "keyword") page->addKeyword("HK");
  if (meanwhile == "answer") page->applyConnections({tracker("c9", "tcp", "z.com", "1.2.3.9", "app", {})});
  if (meanwhile == "hide") page->hide();
  gate.release();
  QCoro::waitFor(std::move(showing));
  QCOMPARE(shownIds(page->model()), ids);
  QCOMPARE(page->infos().size(), ids.isEmpty() ? std::size_t(0) : next.size());
  // Only the row whose traffic moved is announced as changed.
  if (meanwhile.isEmpty()) {
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<QModelIndex>().row(), 1);
  }
}

void TestConnection::rowsDrawnWithoutThePageUnder_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<QColor>("background");  // set on the page; invalid: the page's own
  QTest::newRow("light") << false << QColor();
  QTest::newRow("dark") << true << QColor();
  QTest::newRow("page colour set") << false << QColor(0x30, 0x60, 0x90);
}

// Rows drawn again (every poll) paint the list alone: it fills its area with the page's colour
// itself, so the page and the frames under it are not painted again, and it looks as it would
// with the page painted under it.
void TestConnection::rowsDrawnWithoutThePageUnder() {
  QFETCH(bool, dark);
  QFETCH(QColor, background);
  testing::useTheme(dark);
  auto* page = new ConnectionsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  if (background.isValid()) page->setBackgroundColor(background);
  std::vector<TrackerInfo> list;
  for (int i = 0; i < 20; ++i)
    list.push_back(tracker(cat("c", i), "tcp", cat("h", i) + ".example", "1.2.3.4", "app", {"HK", "Proxy"}));
  page->applyConnections(list);
  testing::settle();
  int pagePaints = 0;
  PaintCounter counter(&pagePaints);
  page->installEventFilter(&counter);
  page->applyConnections(list);
  testing::settle();
  QCOMPARE(pagePaints, 0);
  page->removeEventFilter(&counter);
  const QImage alone = w.window->grab().toImage();
  // The same window with the page painting under the list.
  page->list()->setBackdrop({});
  testing::settle();
  const QImage under = w.window->grab().toImage();
  QVERIFY(alone == under);
  testing::useTheme(false);
}

// Rows keep their shaped texts from poll to poll; a new text scale shapes them again, and
// elides a title that no longer fits where it fitted before.
void TestConnection::rowsFollowTheTextScale() {
  auto& theme = testing::useTheme(false);
  const auto plain = theme.settings();
  std::vector<TrackerInfo> list;
  for (int i = 0; i < 5; ++i)
    list.push_back(tracker(cat("c", i), "tcp", cat("h", i) + ".example", "1.2.3.4", "app", {"HK", "Proxy"}));
  list[1].metadata.host = std::string(70, 'w') + ".example";
  auto picture = [&list](bool scaledFirst) {
    auto* page = new ConnectionsView();
    auto w = testing::makeWindow(QSize(1000, 700), page);
    page->applyConnections(list);
    testing::settle();
    if (scaledFirst) {
      // Drawn once at the usual size, then at the larger one.
      page->list()->viewport()->repaint();
      auto settings = testing::useTheme(false).settings();
      settings.textScaleEnabled = true;
      settings.textScale = 1.4;
      testing::useTheme(false).setSettings(settings);
      page->applyConnections(list);
      testing::settle();
    }
    return page->list()->viewport()->grab().toImage();
  };
  const QImage rescaled = picture(true);
  // A page that never drew at the usual size.
  const QImage fresh = picture(false);
  theme.setSettings(plain);
  QVERIFY(rescaled == fresh);
}

void TestConnection::rowDividers_data() {
  QTest::addColumn<QString>("page");
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("dark");
  for (const bool dark : {false, true}) {
    const QString theme = dark ? " dark" : " light";
    QTest::newRow(qPrintable("connections, five" + theme)) << "connections" << 5 << dark;
    QTest::newRow(qPrintable("requests, four" + theme)) << "requests" << 4 << dark;
    QTest::newRow(qPrintable("logs, five" + theme)) << "logs" << 5 << dark;
    QTest::newRow(qPrintable("connections, one" + theme)) << "connections" << 1 << dark;
  }
}

// Neighbouring rows are parted by a line of the outline-variant colour across the list: n rows
// show n - 1 lines, none above the first or under the last, and the lines take no height (each
// lies on the top edge of its row; the rows keep their heights).
void TestConnection::rowDividers() {
  QFETCH(QString, page);
  QFETCH(int, rows);
  QFETCH(bool, dark);
  testing::useTheme(dark);
  std::vector<TrackerInfo> entries;
  for (int i = 0; i < rows; ++i)
    entries.push_back(tracker(cat("c", i), "tcp", cat("h", i) + ".example", "1.2.3.4", "app", {"HK"}));
  QWidget* view = nullptr;
  if (page == "connections") {
    auto* connections = new ConnectionsView();
    connections->applyConnections(entries);
    view = connections;
  } else if (page == "requests") {
    for (const auto& e : entries) store().addRequest(e);
    view = new RequestsView();
  } else {
    for (int i = 0; i < rows; ++i) store().addLog({LogLevel::info, cat("line ", i), "2024-05-01 10:00:00"});
    view = new LogsView();
  }
  auto w = testing::makeWindow(QSize(700, 700), view);
  QCursor::setPos(w.window->mapToGlobal(QPoint(-50, -50)));
  testing::settle();
  velmora::views::RowListView* list =
      page == "logs" ? static_cast<LogsView*>(view)->list() : view->findChild<velmora::views::RowListView*>();
  QVERIFY(list);
  QCOMPARE(list->model()->rowCount(), rows);
  const QColor line = velmora::theme::colorScheme(list).outlineVariant;
  const QImage picture = list->viewport()->grab().toImage();
  QVector<int> shown;  // the rows of line colour, down the list beside the row texts
  for (int y = 0; y < picture.height(); ++y)
    if (picture.pixelColor(8, y) == line) {
      shown << y;
      QCOMPARE(picture.pixelColor(picture.width() - 8, y), line);  // across the whole width
    }
  QVector<int> expected;
  for (int r = 1; r < rows; ++r) {
    const QRect above = list->visualRect(list->model()->index(r - 1, 0));
    const QRect rect = list->visualRect(list->model()->index(r, 0));
    QCOMPARE(rect.top(), above.bottom() + 1);
    QCOMPARE(rect.height(), list->rowDelegate()->sizeHint({}, list->model()->index(r, 0)).height());
    expected << rect.top();
  }
  QCOMPARE(shown, expected);
  if (rows == 5 && page != "requests")
    testing::saveScreenshot(w.window.get(), "row_dividers_" + page + (dark ? "_dark" : "_light"));
  testing::useTheme(false);
}

void TestConnection::chipLabelsPlacedAsText_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<int>("role");
  QTest::addColumn<QRectF>("chip");
  const int small = int(velmora::theme::TextRole::bodySmall);
  const int large = int(velmora::theme::TextRole::labelLarge);
  QTest::newRow("short") << "HK" << small << QRectF(4, 4, 60, 32);
  QTest::newRow("word") << "Proxy" << small << QRectF(10, 6, 80, 31);
  QTest::newRow("larger font") << "Proxy" << large << QRectF(3, 2, 90, 33);
  QTest::newRow("elided") << "A chain name far too long for its chip" << small << QRectF(4, 4, 90, 32);
}

// A chip's label is shaped once and drawn again as it is; it lies where the toolkit's own
// text drawing puts a left-aligned, vertically centred line, elided the same way.
void TestConnection::chipLabelsPlacedAsText() {
  QFETCH(QString, label);
  QFETCH(int, role);
  QFETCH(QRectF, chip);
  const QFont font = velmora::ui::textFont(velmora::theme::TextRole(role));
  const auto scheme = velmora::theme::colorScheme(nullptr);
  auto draw = [&](const std::function<void(QPainter&)>& paint) {
    QImage image(120, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(scheme.surface);
    QPainter p(&image);
    paint(p);
    return image;
  };
  const QImage cached = draw([&](QPainter& p) {
    velmora::ui::paintActionChip(p, chip, velmora::ui::actionChipLabel(label, font, chip.width()), font,
                                 scheme, false, false);
  });
  const QImage asText = draw([&](QPainter& p) {
    velmora::ui::paintActionChip(p, chip, QStaticText(), font, scheme, false, false);
    p.setFont(font);
    p.setPen(scheme.onSurfaceVariant);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF text = chip.adjusted(12, 0, -12, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(label, Qt::ElideRight, int(text.width()) + 1));
  });
  QVERIFY(cached != draw([&](QPainter& p) {
            velmora::ui::paintActionChip(p, chip, QStaticText(), font, scheme, false, false);
          }));
  QVERIFY(cached == asText);
}

// A row's chain strip that does not fit scrolls sideways on its own: by a sideways wheel (or Shift
// with the wheel) and by a sideways drag, which presses nothing. Where it stands is kept while
// the entry's row is refreshed; a vertical wheel still scrolls the list.
void TestConnection::chainStripScrollsSideways() {
  auto* page = new ConnectionsView();
  auto w = testing::makeWindow(QSize(520, 700), page);
  std::vector<std::string> chains;
  for (int i = 0; i < 8; ++i) chains.push_back(cat("Relay hop number ", i));
  const std::vector<TrackerInfo> list{tracker("c1", "tcp", "a.com", "1.2.3.4", "app", chains),
                                      tracker("c2", "tcp", "b.com", "1.2.3.5", "app", {"DIRECT"})};
  page->applyConnections(list);
  testing::settle();
  velmora::views::RowListView* view = page->list();
  auto* item = static_cast<TrackerInfoItem*>(view->rowDelegate());
  QModelIndex index;
  for (int r = 0; r < view->model()->rowCount(); ++r)
    if (page->model()->row(r).id == "c1") index = view->model()->index(r, 0);
  QVERIFY(index.isValid());
  auto shown = [&] {
    QStringList names;
    for (const auto& part : item->namedParts(index, view->visualRect(index))) names << part.name;
    return names;
  };
  const QString first = "Relay hop number 0", last = "Relay hop number 7";
  QVERIFY(shown().contains(first));
  QVERIFY(!shown().contains(last));
  const TrackerInfoItem::Layout l = item->layout(view->visualRect(index), page->model()->row(index.row()));
  QVERIFY(l.chipsWidth > l.chipView.width());
  const QPoint onStrip = l.chipView.center();
  auto wheel = [&](QPoint delta, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent e(onStrip, view->viewport()->mapToGlobal(onStrip), {}, delta, Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
  };
  for (int i = 0; i < 100 && !shown().contains(last); ++i) wheel(QPoint(-120, 0));
  QVERIFY(shown().contains(last));
  QVERIFY(!shown().contains(first));
  // It stops at its end, and stays there while the entry is refreshed.
  for (int i = 0; i < 20; ++i) wheel(QPoint(-120, 0));
  QCOMPARE(item->stripOffset("c1"), l.chipsWidth - l.chipView.width());
  page->applyConnections(list);
  testing::settle();
  QCOMPARE(item->stripOffset("c1"), l.chipsWidth - l.chipView.width());
  testing::saveScreenshot(w.window.get(), "connections_strip_scrolled");
  // Shift with the wheel moves it back; the wheel alone scrolls the list, not the strip.
  wheel(QPoint(0, 120), Qt::ShiftModifier);
  QCOMPARE(item->stripOffset("c1"), l.chipsWidth - l.chipView.width() - 60);
  wheel(QPoint(0, 120));
  QCOMPARE(item->stripOffset("c1"), l.chipsWidth - l.chipView.width() - 60);
  // A drag to the right brings the start back and presses no chip.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, onStrip);
  for (int dx = 10; dx <= 200; dx += 10) QTest::mouseMove(view->viewport(), onStrip + QPoint(dx, 0));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, onStrip + QPoint(200, 0));
  testing::settle();
  QVERIFY(item->stripOffset("c1") < l.chipsWidth - l.chipView.width() - 60 - 150);
  QVERIFY(page->state().keywords.empty());
  for (int i = 0; i < 100 && item->stripOffset("c1") > 0; ++i) wheel(QPoint(120, 0));
  QVERIFY(shown().contains(first));
  // A plain click on a chip still adds its chain.
  const QRect chip = item->layout(view->visualRect(index), page->model()->row(index.row())).chips[0];
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, chip.center());
  testing::settle();
  QCOMPARE(page->state().keywords.size(), std::size_t(1));
}

// A connections page that is left lets go of its list (it fetches a new one when shown again);
// the first answer after that is shown whatever it holds, an empty one as the empty state.
void TestConnection::leftPageLetsGoOfItsList() {
  auto* page = new ConnectionsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  std::vector<TrackerInfo> list;
  for (int i = 0; i < 300; ++i)
    list.push_back(tracker(cat("c", i), "tcp", cat("h", i), "1.2.3.4", "app", {"DIRECT"}));
  page->applyConnections(list);
  testing::settle();
  QCOMPARE(page->model()->rowCount(), 300);
  page->hide();
  testing::settle();
  QVERIFY(page->infos().empty());
  QCOMPARE(page->model()->rowCount(), 0);
  page->show();
  testing::settle();
  // Until an answer comes the page does not claim there are none.
  QVERIFY(!page->showsEmptyState());
  page->applyConnections({});
  testing::settle();
  QVERIFY(page->showsEmptyState());
  page->applyConnections(list);
  testing::settle();
  QCOMPARE(page->model()->rowCount(), 300);
  QVERIFY(!page->showsEmptyState());
}

// A page left and shown again stands where it stood once its rows are back (they were let go
// of meanwhile), as far as the new rows reach; the answer may come as a poll's or at once.
void TestConnection::leftPageKeepsItsPlace_data() {
  QTest::addColumn<bool>("poll");
  QTest::addColumn<int>("rowsAfter");
  QTest::addColumn<bool>("atEnd");  // the place lies past the new end: the list shows its end
  QTest::newRow("poll, same rows") << true << 300 << false;
  QTest::newRow("at once, same rows") << false << 300 << false;
  QTest::newRow("poll, fewer rows") << true << 40 << true;
}
void TestConnection::leftPageKeepsItsPlace() {
  QFETCH(bool, poll);
  QFETCH(int, rowsAfter);
  QFETCH(bool, atEnd);
  auto* page = new ConnectionsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  auto rows = [](int n) {
    std::vector<TrackerInfo> list;
    for (int i = 0; i < n; ++i)
      list.push_back(tracker(cat("c", i), "tcp", cat("h", i), "1.2.3.4", "app", {"DIRECT"}));
    return list;
  };
  page->applyConnections(rows(300));
  testing::settle();
  QScrollBar* bar = page->list()->verticalScrollBar();
  QVERIFY(bar->maximum() > 0);
  const int place = std::min(bar->maximum(), bar->maximum() / 2 + 7);
  bar->setValue(place);
  testing::settle();
  page->hide();
  testing::settle();
  QVERIFY(page->infos().empty());
  page->show();
  testing::settle();
  if (poll)
    QCoro::waitFor(page->showConnections(rows(rowsAfter)));
  else
    page->applyConnections(rows(rowsAfter));
  testing::settle();
  QCOMPARE(page->model()->rowCount(), rowsAfter);
  QCOMPARE(bar->value(), atEnd ? bar->maximum() : place);
  // Only the first answer puts it back: later ones leave the user's own scrolling alone.
  bar->setValue(0);
  page->applyConnections(rows(rowsAfter));
  testing::settle();
  QCOMPARE(bar->value(), 0);
}

// Requests arriving every 10 ms refresh the page about every 300 ms, each time with all
// requests received so far.
void TestConnection::requestsThrottle() {
  VirtualScheduler clock;
  Scheduler::setInstance(&clock);
  {
    auto* page = new RequestsView();
    auto w = testing::makeWindow(QSize(1000, 700), page);
    testing::settle();
    std::vector<std::pair<int, int>> refreshes;  // (ms, rows)
    int seen = 0;
    for (int i = 0; i < 100; ++i) {
      store().addRequest(tracker(cat("q", i), "tcp", cat("h", i), "", "", {}));
      testing::settle(1);
      clock.advance(10ms);
      if (page->refreshes() != seen) {
        seen = page->refreshes();
        refreshes.emplace_back(int(clock.now().count()), page->model()->rowCount());
        QCOMPARE(page->model()->rowCount(), i + 1);
      }
    }
    clock.advance(300ms);
    testing::settle();
    QCOMPARE(page->model()->rowCount(), 100);
    QCOMPARE(refreshes, (std::vector<std::pair<int, int>>{{300, 30}, {600, 60}, {900, 90}}));
    QCOMPARE(page->refreshes(), 4);
    QCOMPARE(page->model()->keyAt(0), std::string("q99"));
  }
  throttler().cancel(FunctionTag::requests);
  Scheduler::setInstance(nullptr);
}

// Requests and log lines that arrive while their page is hidden are shown when it is shown
// again, not before.
void TestConnection::hiddenPagesCatchUp() {
  VirtualScheduler clock;
  Scheduler::setInstance(&clock);
  auto check = [&](auto* page, const std::function<void()>& add, const QString& newest) {
    auto w = testing::makeWindow(QSize(1000, 700), page);
    testing::settle();
    page->hide();
    add();
    testing::settle(1);
    clock.advance(400ms);
    testing::settle();
    QCOMPARE(page->refreshes(), 0);
    QCOMPARE(page->model()->rowCount(), 0);
    page->show();
    testing::settle();
    QCOMPARE(page->refreshes(), 1);
    QCOMPARE(page->model()->rowCount(), 1);
    QCOMPARE(page->model()->data(page->model()->index(0, 0)).toString(), newest);
  };
  check(
      new RequestsView(), [] { store().addRequest(tracker("h1", "tcp", "late.example", "", "", {})); },
      "tcp://late.example:443");
  check(
      new LogsView(),
      [] {
        store().addLog({LogLevel::info, "came while hidden", "2024-05-01 10:00:00"});
      },
      "came while hidden");
  throttler().cancel(FunctionTag::requests);
  throttler().cancel(FunctionTag::logs);
  Scheduler::setInstance(nullptr);
}

// A page of the same kind opened while an earlier one is kept hidden (Tools, then More, after
// the window was narrowed) refreshes on its own: the hidden page does not take its turns.
void TestConnection::secondPageRefreshes() {
  VirtualScheduler clock;
  Scheduler::setInstance(&clock);
  auto check = [&](auto* kept, auto* opened, const std::function<void(int)>& add) {
    auto w1 = testing::makeWindow(QSize(1000, 700), kept);
    auto w2 = testing::makeWindow(QSize(1000, 700), opened);
    testing::settle();
    kept->hide();
    for (int round = 1; round <= 2; ++round) {
      add(round);
      testing::settle(1);
      clock.advance(400ms);
      testing::settle();
      QCOMPARE(opened->refreshes(), round);
      QCOMPARE(opened->model()->rowCount(), round);
    }
    QCOMPARE(kept->refreshes(), 0);
    kept->show();
    testing::settle();
    QCOMPARE(kept->model()->rowCount(), 2);
  };
  check(new RequestsView(), new RequestsView(),
        [](int i) { store().addRequest(tracker(cat("r", i), "tcp", cat("h", i), "", "", {})); });
  check(new LogsView(), new LogsView(), [](int i) {
    store().addLog({LogLevel::info, cat("line", i), "2024-05-01 10:00:00"});
  });
  Scheduler::setInstance(nullptr);
}

// Following keeps the newest request at the top; a hand scroll turns it off and keeps the rows
// on screen in place; the follow button turns it on and jumps to the newest one.
void TestConnection::following() {
  VirtualScheduler clock;
  Scheduler::setInstance(&clock);
  {
    for (int i = 0; i < 60; ++i) store().addRequest(tracker(cat("f", i), "tcp", cat("h", i), "", "", {}));
    auto* page = new RequestsView();
    auto w = testing::makeWindow(QSize(1000, 700), page);
    testing::settle();
    auto* bar = page->list()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(page->state().autoScrollToEnd);
    QCOMPARE(page->followButton()->iconName(), std::string("block"));
    // New requests while following: the newest is the top row, on screen.
    store().addRequest(tracker("f60", "tcp", "h60", "", "", {}));
    testing::settle();
    clock.advance(300ms);
    testing::settle();
    QCOMPARE(page->model()->keyAt(0), std::string("f60"));
    QCOMPARE(bar->value(), 0);
    // A hand scroll (the wheel reaches the bar as its action) turns following off.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    testing::settle();
    QVERIFY(!page->state().autoScrollToEnd);
    QCOMPARE(page->followButton()->iconName(), std::string("vertical_align_top"));
    QVERIFY(!page->followButton()->isChecked());
    const QModelIndex top = page->list()->indexAt(QPoint(1, 0));
    const std::string topKey = page->model()->keyAt(top.row());
    const int topY = page->list()->visualRect(top).top();
    // New rows above keep the rows on screen where they were.
    for (int i = 61; i < 66; ++i) store().addRequest(tracker(cat("f", i), "tcp", "h", "", "", {}));
    testing::settle();
    clock.advance(300ms);
    testing::settle();
    QCOMPARE(page->model()->keyAt(0), std::string("f65"));
    const QModelIndex after = page->list()->indexAt(QPoint(1, 0));
    QCOMPARE(page->model()->keyAt(after.row()), topKey);
    QCOMPARE(page->list()->visualRect(after).top(), topY);
    // A press on a row opens its detail and leaves following as it is.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
    testing::settle();
    QVERIFY(!page->state().autoScrollToEnd);
    w.navigator->overlay()->top()->close();
    testing::settle(6);
    // The follow button: on again, back at the newest request.
    QTest::mouseClick(page->followButton(), Qt::LeftButton);
    testing::settle(6);
    QVERIFY(page->state().autoScrollToEnd);
    QCOMPARE(page->followButton()->iconName(), std::string("block"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(page->list()->indexAt(QPoint(1, 0)).row(), 0);
  }
  throttler().cancel(FunctionTag::requests);
  Scheduler::setInstance(nullptr);
}

void TestConnection::logsFilter_data() {
  QTest::addColumn<QStringList>("keywords");  // pressed as level chips
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("payloads");  // shown, top to bottom
  QTest::newRow("all, newest first") << QStringList{} << ""
                                     << QStringList{"Warn me", "disk warning", "fine", "boom", "trace x"};
  QTest::newRow("level keyword") << QStringList{"info"} << "" << QStringList{"Warn me", "fine"};
  QTest::newRow("two levels show nothing") << QStringList{"info", "warning"} << "" << QStringList{};
  QTest::newRow("typed text in any case or the level")
      << QStringList{} << "WARN" << QStringList{"Warn me", "disk warning"};
  QTest::newRow("trailing blank counts") << QStringList{} << "warn " << QStringList{"Warn me"};
  QTest::newRow("blank inside the payload") << QStringList{} << "n m" << QStringList{"Warn me"};
}

// The logs page filters by level chips and typed text (not trimmed).
void TestConnection::logsFilter() {
  QFETCH(QStringList, keywords);
  QFETCH(QString, query);
  QFETCH(QStringList, payloads);
  store().addLog({LogLevel::debug, "trace x", "2024-05-01 10:00:00"});
  store().addLog({LogLevel::error, "boom", "2024-05-01 10:00:01"});
  store().addLog({LogLevel::info, "fine", "2024-05-01 10:00:02"});
  store().addLog({LogLevel::warning, "disk warning", "2024-05-01 10:00:03"});
  store().addLog({LogLevel::info, "Warn me", "2024-05-01 10:00:04"});
  auto* page = new LogsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  testing::settle();
  for (const QString& k : keywords) {
    int row = -1;
    for (int r = 0; r < page->model()->rowCount(); ++r)
      if (QString::fromLatin1(enumName(page->model()->row(r).logLevel).data()) == k) row = r;
    // A level no row shows any more is added the frame's own way.
    if (row >= 0)
      clickPart(page->list(), row, velmora::views::LogItem::kChipPart);
    else
      page->addKeyword(k);
    testing::settle();
  }
  if (!query.isEmpty()) search(page, query);
  QCOMPARE(page->keywords(), keywords);
  QCOMPARE(shownPayloads(page->model()), payloads);
  QCOMPARE(page->showsEmptyState(), payloads.isEmpty());
  if (payloads.isEmpty()) QCOMPARE(page->emptyState()->label(), QString("No Logs yet"));
}

void TestConnection::exportLogs_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<bool>("writable");
  QTest::newRow("1000 lines, some hidden by the search") << 1000 << true;
  QTest::newRow("no line: an empty file") << 0 << true;
  QTest::newRow("the file cannot be written") << 3 << false;
}

// The export writes every collected line in its text form, whatever the page shows; a file
// that cannot be written is reported and nothing is claimed.
void TestConnection::exportLogs() {
  QFETCH(int, lines);
  QFETCH(bool, writable);
  ControllerRig rig;
  QTemporaryDir out;
  // A folder where the file should be: the write fails.
  const QString path = writable ? out.filePath("Velmora.log") : out.path();
  rig.dialogs->path = path;
  for (int i = 0; i < lines; ++i)
    store().addLog({i % 2 ? LogLevel::info : LogLevel::error,
                    i == 1 ? std::string("two\nlines") : cat("line ", i), "2024-05-01 10:00:00"});
  auto* page = new LogsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  testing::settle();
  search(page, "line 9");
  QVERIFY(page->model()->rowCount() < lines || lines == 0);
  QTest::mouseClick(page->exportButton(), Qt::LeftButton);
  QTRY_VERIFY(!rig.presenter.messages.empty() || !rig.presenter.notices.empty());
  QCOMPARE(rig.dialogs->suggested.size(), 1);
  QVERIFY(
      QRegularExpression("^Velmora_\\d{4}-\\d{2}-\\d{2}\\.log$").match(rig.dialogs->suggested[0]).hasMatch());
  if (!writable) {
    QCOMPARE(rig.presenter.messages.size(), std::size_t(0));
    QCOMPARE(rig.presenter.notices.size(), std::size_t(1));
    QVERIFY2(rig.presenter.notices[0].text.contains("Cannot write"),
             qPrintable(rig.presenter.notices[0].text));
    return;
  }
  QCOMPARE(rig.presenter.messages.size(), std::size_t(1));
  QCOMPARE(rig.presenter.messages[0].title, QString("tip"));
  QCOMPARE(joinedText(rig.presenter.messages[0].message), QString("Export Success"));
  const QByteArray text = readAll(path);
  if (lines == 0) {
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(text, QByteArray());
    return;
  }
  // One line more in the file: the payload with a line break keeps it.
  QCOMPARE(text.count('\n'), lines - 1 + 1);
  QVERIFY(!text.endsWith('\n'));
  QVERIFY(
      text.startsWith("Log(logLevel: LogLevel.error, payload: line 0, dateTime: 2024-05-01 10:00:00)\n"
                      "Log(logLevel: LogLevel.info, payload: two\nlines, dateTime: 2024-05-01 10:00:00)\n"));
  QVERIFY(text.endsWith("Log(logLevel: LogLevel.info, payload: line 999, dateTime: 2024-05-01 10:00:00)"));
}

// Without an engine the connections page shows its empty state and keeps polling while shown;
// hidden, it stops.
void TestConnection::noEngine() {
  ControllerRig rig;
  auto* page = new ConnectionsView();
  auto w = testing::makeWindow(QSize(1000, 700), page);
  QTRY_VERIFY_WITH_TIMEOUT(page->fetches() >= 2, 10000);
  QVERIFY(page->showsEmptyState());
  QCOMPARE(page->emptyState()->label(), QString("No Connections yet"));
  QVERIFY(page->isPolling());
  page->hide();
  QTRY_VERIFY_WITH_TIMEOUT(!page->isPolling(), 5000);
  const int stopped = page->fetches();
  QTest::qWait(2500);
  QCOMPARE(page->fetches(), stopped);
  page->show();
  QTRY_VERIFY_WITH_TIMEOUT(page->fetches() > stopped, 5000);
  // Close all is always there, also with nothing listed.
  QVERIFY(page->closeAllButton()->isEnabled());
  QCOMPARE(page->closeAllButton()->accessibleName(), QString("Close all connections"));
}

void TestConnection::screenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

// The pages with rows and keyword chips, the detail, the empty states and the five log levels.
void TestConnection::screenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  std::vector<TrackerInfo> entries = filterRequests();
  entries[0].upload = 2048;
  entries[0].download = 5 * 1024 * 1024;
  entries[0].metadata.sourceIP = "127.0.0.1";
  entries[0].metadata.sourcePort = "51234";
  entries[0].metadata.dnsMode = DnsMode::fakeIp;
  entries[0].metadata.destinationGeoIP = {"US", "CN"};
  entries[0].rulePayload = "example";
  entries[1].metadata.uid = 1000;
  for (const auto& e : entries) store().addRequest(e);
  {
    auto* page = new ConnectionsView();
    auto w = testing::makeWindow(QSize(1000, 700), page);
    page->applyConnections(entries);
    page->addKeyword("Proxy");
    testing::settle();
    testing::saveScreenshot(w.window.get(), "connections_keywords" + suffix);
    page->openDetail(entries[0]);
    testing::settle(6);
    testing::saveScreenshot(w.window.get(), "connections_detail" + suffix);
    auto* detail = w.window->findChild<velmora::views::TrackerInfoDetailView*>();
    QVERIFY(detail);
    detail->selectAll();
    testing::saveScreenshot(w.window.get(), "connections_detail_selected" + suffix);
    // Selected text sits on the highlight; past the end of a row (the chains row too) and
    // above the first row there is no mark.
    const QImage shot = detail->viewport()->grab().toImage();
    const QColor highlight = detail->palette().color(QPalette::Inactive, QPalette::Highlight);
    const auto caretAt = [detail](int position) {
      QTextCursor c(detail->document());
      c.setPosition(position);
      return detail->cursorRect(c);
    };
    const int space = detail->document()->find("Creation time").selectionStart() + 8;
    const QRect inSpace = caretAt(space).united(caretAt(space + 1));
    QCOMPARE(shot.pixelColor(inSpace.center()), highlight);
    const auto marked = [&](const QRect& area) {
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (shot.pixelColor(x, y) == highlight) return true;
      return false;
    };
    const int end = detail->viewport()->width() - 16;  // the values' right edge
    QVERIFY(!marked(QRect(end + 1, 0, 15, shot.height())));
    QVERIFY(!marked(QRect(0, 0, shot.width(), inSpace.top() - 1)));
  }
  {
    // Long values wrap inside the value column, right-aligned; many chains wrap to rows of
    // chips there. The detail opens at its top, also when it is longer than the sheet.
    TrackerInfo entry = entries[0];
    entry.metadata.host = "a-very-long-subdomain-name.of-a-content-delivery-network.example.com";
    entry.chains = {"Proxy", "Auto select", "Hong Kong 01", "Japan 02", "Singapore 03", "DIRECT"};
    auto* page = new ConnectionsView();
    auto w = testing::makeWindow(QSize(1000, 520), page);
    page->openDetail(entry);
    testing::settle(6);
    testing::saveScreenshot(w.window.get(), "connections_detail_long" + suffix);
    auto* detail = w.window->findChild<velmora::views::TrackerInfoDetailView*>();
    QVERIFY(detail);
    const QTextCursor host =
        detail->document()->find(QString::fromStdString(entry.metadata.host.substr(0, 12)));
    QVERIFY(detail->verticalScrollBar()->maximum() > 0);
    QCOMPARE(detail->verticalScrollBar()->value(), 0);
    const QTextCursor label = detail->document()->find("Host");
    QTextCursor labelEnd(label);
    labelEnd.setPosition(label.selectionEnd());
    const int valueLeft = detail->cursorRect(labelEnd).x() + 24;
    QTextCursor hostStart(host);
    hostStart.setPosition(host.selectionStart());
    QVERIFY(detail->cursorRect(hostStart).x() >= valueLeft);
    QTextCursor hostEnd(detail->document());
    hostEnd.setPosition(host.selectionStart() + int(entry.metadata.host.size()));
    QVERIFY(detail->cursorRect(hostEnd).y() > detail->cursorRect(hostStart).y());  // wrapped
    QVERIFY(std::abs(detail->cursorRect(hostEnd).x() - (detail->viewport()->width() - 16)) <= 1);
    QWidget* chips = detail->chains();
    const QTextCursor chainsLabel = detail->document()->find("Proxy chains");
    QTextCursor chainsLabelEnd(chainsLabel);
    chainsLabelEnd.setPosition(chainsLabel.selectionEnd());
    QVERIFY(chips->geometry().left() >= detail->cursorRect(chainsLabelEnd).x() + 24 - 1);
    QCOMPARE(chips->findChildren<velmora::ui::CommonChip*>().size(), 6);
    QVERIFY(chips->height() > 40);  // more than one row of chips
    for (auto* chip : chips->findChildren<velmora::ui::CommonChip*>())
      QVERIFY(chips->rect().contains(chip->geometry()));
    // The chips scroll with the text.
    const QRect chipsAt = chips->geometry();
    QScrollBar* bar = detail->verticalScrollBar();
    bar->setValue(bar->maximum());
    testing::settle();
    QCOMPARE(chips->geometry(), chipsAt.translated(0, -bar->maximum()));
    QVERIFY(detail->viewport()->rect().contains(chips->geometry()));
    testing::saveScreenshot(w.window.get(), "connections_detail_long_end" + suffix);
  }
  {
    auto* page = new ConnectionsView();
    auto w = testing::makeWindow(QSize(1000, 700), page);
    page->applyConnections({});
    testing::settle();
    testing::saveScreenshot(w.window.get(), "connections_empty" + suffix);
  }
  {
    auto* page = new RequestsView();
    auto w = testing::makeWindow(QSize(1000, 700), page);
    page->addKeyword("HK");
    testing::settle();
    testing::saveScreenshot(w.window.get(), "requests_keywords" + suffix);
    page->addKeyword("JP");
    testing::settle();
    testing::saveScreenshot(w.window.get(), "requests_empty" + suffix);
  }
  {
    store().addLog({LogLevel::debug, "debug: resolving 127.0.0.1 took 2 ms", "2024-05-01 10:00:00"});
    store().addLog({LogLevel::info, "info: HTTP proxy listening at: 127.0.0.1:7890", "2024-05-01 10:00:01"});
    store().addLog(
        {LogLevel::warning, "warning: rule set is 3 days old and will be refreshed", "2024-05-01 10:00:02"});
    store().addLog(
        {LogLevel::error, "error: dial tcp 127.0.0.1:9: connection refused", "2024-05-01 10:00:03"});
    store().addLog({LogLevel::silent,
                    "silent: a long line that wraps over the width of the page to show how the payload "
                    "of a log line breaks at words and keeps every character readable",
                    "2024-05-01 10:00:04"});
    auto* page = new LogsView();
    auto w = testing::makeWindow(QSize(700, 700), page);
    testing::settle();
    QCOMPARE(page->model()->rowCount(), 5);
    testing::saveScreenshot(w.window.get(), "logs_levels" + suffix);
    // Each level draws in its own colour (info in the text colour).
    QCOMPARE(logLevelColor(LogLevel::error), std::optional<std::uint32_t>(0xFFFF5252u));
    resetState();
    testing::settle();
    QTRY_VERIFY(page->showsEmptyState() || page->model()->rowCount() == 5);
  }
  {
    auto* page = new LogsView();
    auto w = testing::makeWindow(QSize(700, 700), page);
    testing::settle();
    QVERIFY(page->showsEmptyState());
    testing::saveScreenshot(w.window.get(), "logs_empty" + suffix);
  }
  testing::useTheme(false);
}

// The program over the real stand-in engine: a connection through its mixed port shows on the
// connections page, its close button ends it in the engine, and it then shows as a request.
void TestConnection::endToEnd() {
  Clock::setNowLocal({});
  const quint16 port = heldPort();
  QTemporaryDir profileDir;
  const QString profilePath = profileDir.filePath("profile.yaml");
  QVERIFY(
      enginetest::writeFile(profilePath, QString("mixed-port: %1\n"
                                                 "mode: rule\n"
                                                 "log-level: info\n"
                                                 "proxies:\n"
                                                 "  - {name: Local, type: http, server: 127.0.0.1, port: 1}\n"
                                                 "proxy-groups:\n"
                                                 "  - {name: Proxy, type: select, proxies: [DIRECT, Local]}\n"
                                                 "rules:\n"
                                                 "  - MATCH,Proxy\n")
                                             .arg(port)
                                             .toUtf8()));
  enginetest::EngineHome home(ojson::object(), enginetest::engineOptions(30s, 20s));
  QTemporaryDir assets;
  for (const QString& name : velmora::core::CoreController::geoFileNames())
    QVERIFY(enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8()));
  home.controller->setAssetRoot(assets.path());
  GlobalState& global = globalState();
  global.isPre = false;
  QVERIFY(velmora::startup::importSampleProfile(global.store(), profilePath).isEmpty());
  // The engine listens where the application's settings say.
  global.store().update<Slice::PatchClashConfig>([port](ClashConfig c) {
    c.mixedPort = port;
    return c;
  });
  AppWindow window(global, home, AppWindow::Pages::registered);
  auto& app = window.app;
  auto* controller = window.controller;
  auto& frame = window.frame;
  QVERIFY(window.show());
  app->start();
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().isInit && global.appState().coreStatus == CoreStatus::connected,
                           30000);
  enginetest::await(controller->updateStatus(true));
  QTRY_VERIFY_WITH_TIMEOUT(!home.files.requests("startListener").empty(), 10000);

  // A loopback server that holds its connections open, reached through the mixed port.
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, port);
  QVERIFY(client.waitForConnected(5000));
  client.write(QString("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n")
                   .arg(server.serverPort())
                   .toUtf8());
  QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() > 0 || client.canReadLine(), 10000);
  QVERIFY(client.readAll().startsWith("HTTP/1.1 200"));
  QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
  QTcpSocket* upstream = server.nextPendingConnection();

  // The connections page lists it.
  auto destination = [&](const QString& name) -> velmora::ui::NavigationDestination* {
    for (auto* d : frame->findChildren<velmora::ui::NavigationDestination*>())
      if (d->accessibleName() == name && d->isVisible()) return d;
    return nullptr;
  };
  QTRY_VERIFY(destination("Connections"));
  QTest::mouseClick(destination("Connections"), Qt::LeftButton);
  testing::settle();
  auto* connections = qobject_cast<ConnectionsView*>(frame->homePage()->pageView()->currentPage());
  QVERIFY(connections);
  QTRY_VERIFY_WITH_TIMEOUT(connections->model()->rowCount() == 1, 10000);
  const TrackerInfo seen = connections->model()->row(0);
  QCOMPARE(seen.metadata.destinationPort, std::to_string(server.serverPort()));
  QCOMPARE(velmora::views::trackerTitle(seen), QString("tcp://127.0.0.1:%1").arg(server.serverPort()));
  QVERIFY(!seen.chains.empty());
  clickPart(connections->list(), 0, 0);
  testing::settle();
  QCOMPARE(connections->keywords().size(), 1);
  testing::saveScreenshot(frame.get(), "connections_end_to_end");

  // A screen reader meets the row as a list item holding its chips and its close button,
  // each where it is drawn.
  {
    velmora::views::RowListView* list = connections->list();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(iface->childCount(), 1);
    QAccessibleInterface* row = iface->child(0);
    QVERIFY(row && row->isValid());
    QCOMPARE(row->role(), QAccessible::ListItem);
    QCOMPARE(iface->indexOfChild(row), 0);
    QVERIFY2(row->text(QAccessible::Name).startsWith(velmora::views::trackerTitle(seen)),
             qPrintable(row->text(QAccessible::Name)));
    QStringList names;
    QAccessibleInterface* close = nullptr;
    for (int i = 0; i < row->childCount(); ++i) {
      QAccessibleInterface* part = row->child(i);
      QCOMPARE(part->role(), QAccessible::Button);
      QCOMPARE(part->parent(), row);
      names << part->text(QAccessible::Name);
      if (part->text(QAccessible::Name) == "Close connection") close = part;
      const QPoint centre = list->viewport()->mapFromGlobal(part->rect().center());
      QVERIFY(list->partAt(centre) >= 0);
    }
    QVERIFY2(close, qPrintable(names.join(", ")));
    QCOMPARE(names.first(), QString::fromStdString(seen.chains.front()));
    QCOMPARE(list->partAt(list->viewport()->mapFromGlobal(close->rect().center())),
             TrackerInfoItem::kClosePart);
    QCOMPARE(close->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  }

  // Its close button ends it in the engine: the far side sees the connection go.
  QSignalSpy gone(upstream, &QTcpSocket::disconnected);
  clickPart(connections->list(), 0, TrackerInfoItem::kClosePart);
  QTRY_VERIFY_WITH_TIMEOUT(gone.size() > 0 || upstream->state() == QAbstractSocket::UnconnectedState, 10000);
  QCOMPARE(home.files.lastRequest("closeConnection")["data"].get<std::string>(), seen.id);
  QTRY_VERIFY_WITH_TIMEOUT(connections->showsEmptyState(), 10000);

  // The finished connection shows on the requests page.
  QTRY_VERIFY(destination("Requests"));
  QTest::mouseClick(destination("Requests"), Qt::LeftButton);
  testing::settle();
  auto* requests = qobject_cast<RequestsView*>(frame->homePage()->pageView()->currentPage());
  QVERIFY(requests);
  QTRY_VERIFY_WITH_TIMEOUT(requests->model()->rowCount() >= 1, 10000);
  QCOMPARE(requests->model()->row(0).id, seen.id);
  testing::saveScreenshot(frame.get(), "requests_end_to_end");

  // Hidden, the connections page polls no more.
  const auto polled = home.files.requests("getConnections").size();
  QTest::qWait(2500);
  QVERIFY(home.files.requests("getConnections").size() <= polled + 1);

  global.setPresenter(nullptr);
  frame.reset();
  app.reset();
  global.setAppController(nullptr);
}

int main(int argc, char** argv) {
  // A zone away from UTC, so that the creation time shows the local clock.
  qputenv("TZ", "Asia/Tokyo");
  tzset();
  // Under a display (Xvfb in CI) the window is a real X11 window; without one, offscreen.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QApplication app(argc, argv);
  TestConnection test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_connection.moc"
