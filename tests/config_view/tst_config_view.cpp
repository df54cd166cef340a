// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"

#include "../support/app_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <cmath>

#include "../support/held_port.h"
#include "app_frame.h"
#include "application.h"
#include "common/credential_store.h"
#include "common/path.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "features/overwrite/added_rules_view.h"
#include "l10n/language_change.h"
#include "manager/screen_presenter.h"
#include "manager/status_manager_state.h"
#include "manager/theme_manager.h"
#include "pages/home_page.h"
#include "providers/global_state.h"
#include "startup.h"
#include "views/config/advanced_config_view.h"
#include "views/config/config_validators.h"
#include "views/config/config_view.h"
#include "views/config/dns_view.h"
#include "views/config/network_view.h"
#include "views/config/port_dialog.h"
#include "views/resources/resources_view.h"
#include "views/resources/update_geo_url_form_dialog.h"
#include "widget_test_support.h"
#include "widgets/add_dialog.h"
#include "widgets/buttons.h"
#include "widgets/chip.h"
#include "widgets/circle_loading.h"
#include "widgets/compact_buttons.h"
#include "widgets/entry_editor.h"
#include "widgets/input_dialog.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/navigator.h"
#include "widgets/options_dialog.h"
#include "widgets/switch.h"
#include "widgets/text_field.h"
#include "widgets/tooltip_text.h"

using namespace std::chrono_literals;
using velmora::ui::ListItem;
using velmora::views::PortDialog;

namespace {

// A real frame over the process-wide state the screens read, with its dialogs and notices.
struct Frame {
  // Declared before frame and presenter, so it is built before them and destroyed after them; both
  // are constructed from it.
  velmora::manager::StatusManagerState status{nullptr};
  std::unique_ptr<velmora::app::AppFrame> frame;
  std::unique_ptr<velmora::manager::ScreenPresenter> presenter;

  // The order matters: the global configuration is reset before the frame reads it, the presenter
  // is registered before any page can ask for dialogs, and the stored view size is set from the
  // same size as the window before it is shown.
  explicit Frame(QSize size = QSize(1000, 700), Config config = {}) {
    globalState().isPre = false;
    globalState().store().resetConfig(std::move(config));
    frame = std::make_unique<velmora::app::AppFrame>(globalState(), status, velmora::pages::HomeActions{});
    presenter = std::make_unique<velmora::manager::ScreenPresenter>(status, frame->navigator());
    globalState().setPresenter(presenter.get());
    frame->resize(size);
    // The ViewSize slice is written by hand so that the stored size matches the resized window,
    // instead of depending on a resize event arriving first.
    globalState().store().set<Slice::ViewSize>(ViewSize{double(size.width()), double(size.height())});
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) qWarning("window not exposed");
    // Typed text counts as the user's only in a focused field, so the window takes the focus.
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame.get())) qWarning("window not active");
    testing::settle();
  }
  // The presenter is unregistered from the global state before the unique pointer frees it, so the
  // process-wide state never holds a pointer to a destroyed presenter while the frame is torn
  // down.
  ~Frame() {
    globalState().setPresenter(nullptr);
    frame.reset();
    testing::settle();
  }
  template <class Page>
  Page* push() {
    // The page is created with new and handed to Navigator::push. The returned pointer is only for
    // inspection; the test never deletes it.
    auto* page = new Page;
    velmora::ui::Navigator::push(frame->homePage(), page);
    testing::settle();
    return page;
  }
  const Config& config() const { return globalState().config(); }
  // Returns the first visible ListItem with that object name and skips hidden ones, such as rows
  // of a page covered by a newer one. Returns null when none matches.
  ListItem* row(const QString& name) const {
    for (auto* r : frame->findChildren<ListItem*>(name))
      if (r->isVisible()) return r;
    return nullptr;
  }
  // The newest shown widget of that type (dialogs stack in the window's overlay).
  template <class T>
  T* top() const {
    // Each visible match overwrites the previous one, so the last one in child order wins. The
    // result is null when none is visible.
    T* found = nullptr;
    for (auto* w : frame->findChildren<T*>())
      if (w->isVisible()) found = w;
    return found;
  }
  // Matches by accessible name and keeps the last visible match, so a confirmation shown over
  // another dialog supplies its own Cancel or Confirm.
  QAbstractButton* button(const QString& name) const {
    QAbstractButton* found = nullptr;
    for (auto* b : frame->findChildren<QAbstractButton*>())
      if (b->accessibleName() == name && b->isVisible()) found = b;
    return found;
  }
  // True while any CommonDialog is visible in the frame. Input, option and port dialogs are all
  // detected through it by the tests.
  bool dialogOpen() const { return top<velmora::ui::CommonDialog>() != nullptr; }
};

// Joins the source folder taken from the environment with a relative path. An unset variable gives
// a path that starts at "/".
QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/" + rel;
}

// A loopback HTTP server for the geo files: GET /geoip.dat gives 4096 bytes, anything else 404.
class GeoServer : public QObject {
 public:
  // Listening on port 0 lets the system choose a free port, which url later reads from the server.
  // Each accepted socket deletes itself on disconnect.
  GeoServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      // Drains every pending connection, since one newConnection signal can stand for several.
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          const QByteArray request = socket->readAll();
          // Only a request starting with "GET /geoip.dat " is served, trailing blank included, so
          // a request for "/geoip.dat.bak" gets the 404 answer.
          const bool found = request.startsWith("GET /geoip.dat ");
          const QByteArray body = found ? QByteArray(4096, 'g') : QByteArray("not found");
          // The answer carries Content-Length and "Connection: close", and the server disconnects
          // after writing, so the client gets one complete response for each connection.
          socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                        QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
      }
    });
  }
  QString url(const QString& path) const {
    return QString("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
  }

 private:
  QTcpServer m_server;
};

// Types into a field as a user would, replacing its text.
void type(velmora::ui::GrowingTextField* field, const QString& text) {
  // Makes sure the editor has focus first, clears its text by Select All and then Delete, and
  // finally sends the new text key by key, so the field reacts as it does to user input.
  auto* editor = field->editor();
  // Typed text counts as the user's only in a focused field: on a loaded machine the window may
  // not be active yet when the field is reached.
  const auto focus = [editor] {
    if (!editor->window()->isActiveWindow()) editor->window()->activateWindow();
    if (!editor->hasFocus()) editor->setFocus();
    return editor->hasFocus();
  };
  // QTRY_VERIFY2 calls focus again and again until it returns true or the wait ends. The failure
  // message names the active window and the focused widget.
  QTRY_VERIFY2(focus(),
               qPrintable(QStringLiteral("active window %1, focus on %2")
                              .arg(QApplication::activeWindow() ? QApplication::activeWindow()->objectName()
                                                                : QStringLiteral("none"),
                                   QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                               : QStringLiteral("nothing"))));
  // An empty text sends no key clicks, so after this Delete the field is left empty, which is how
  // the tests enter "".
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, text);
  testing::settle();
}

void tap(QAbstractButton* b) {
  // On a null button QVERIFY marks the test failed and returns from tap only, so the caller goes
  // on with its next line.
  QVERIFY(b);
  // QTest::mouseClick presses and releases the left button at the centre of the button.
  QTest::mouseClick(b, Qt::LeftButton);
  testing::settle(6);
}

QStringList rowNames(QWidget* page) {
  // Collects the object names of all ListItem descendants in findChildren order and skips rows
  // without a name.
  QStringList out;
  for (auto* r : page->findChildren<ListItem*>())
    if (!r->objectName().isEmpty()) out << r->objectName();
  return out;
}

}  // namespace

class TestConfigView : public QObject {
  Q_OBJECT

 private slots:
  // Starts the widget test support and applies the English locale, so that every label and message
  // compared below is in English.
  void initTestCase();
  void validators_data();
  void validators();
  void basicRows();
  void switchWrites_data();
  void switchWrites();
  void inputRows();
  void userAgent();
  void hostsEditor();
  void portDialog_data();
  void portDialog();
  void portReset();
  void portDialogScrolls();
  void basicScreenshots_data();
  void basicScreenshots();
  void advancedRows_data();
  void advancedRows();
  void dnsRows();
  void dnsReapply_data();
  void dnsReapply();
  void dnsWritesKeepOthers();
  void dnsReset();
  void dnsScreenshots_data();
  void dnsScreenshots();
  void geoFileLine_data();
  void geoFileLine();
  void resourcesRows();
  void geoUrlEdit();
  void resourcesScreenshots_data();
  void resourcesScreenshots();
  void endToEnd();
};

void TestConfigView::initTestCase() {
  testing::startWidgetTests();
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
}

// The rows expect the interval to be a whole number in the 64-bit range, with zero, negatives and
// surrounding blanks allowed. The URL must start with a lowercase scheme. The port must lie in
// 1024..49151 and must not equal another port by value. Listen refuses only the empty string, and
// the geoip code allows lowercase.
void TestConfigView::validators_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");  // "" accepted
  QTest::newRow("interval empty") << "interval"
                                  << ""
                                  << "Interval cannot be empty";
  QTest::newRow("interval abc") << "interval"
                                << "abc"
                                << "Interval must be a number";
  QTest::newRow("interval blank") << "interval"
                                  << " "
                                  << "Interval must be a number";
  // Twenty digits do not fit in 64 bits, so the text is reported as no number rather than as out
  // of range.
  QTest::newRow("interval 20 digits") << "interval"
                                      << "99999999999999999999"
                                      << "Interval must be a number";
  QTest::newRow("interval 1.5") << "interval"
                                << "1.5"
                                << "Interval must be a number";
  QTest::newRow("interval 0") << "interval"
                              << "0"
                              << "";
  QTest::newRow("interval -5") << "interval"
                               << "-5"
                               << "";
  QTest::newRow("interval padded") << "interval"
                                   << " 45 "
                                   << "";
  QTest::newRow("url empty") << "url"
                             << ""
                             << "Test url cannot be empty";
  QTest::newRow("url no scheme") << "url"
                                 << "example.com"
                                 << "Test url must be a url";
  QTest::newRow("url capitals") << "url"
                                << "HTTP://example.com"
                                << "Test url must be a url";
  QTest::newRow("url leading blank") << "url"
                                     << " http://example.com"
                                     << "Test url must be a url";
  QTest::newRow("url ftp") << "url"
                           << "ftp://anything"
                           << "";
  QTest::newRow("url https") << "url"
                             << "https://127.0.0.1/204"
                             << "";
  QTest::newRow("port empty") << "port"
                              << ""
                              << "Mixed Port cannot be empty";
  QTest::newRow("port abc") << "port"
                            << "abc"
                            << "Mixed Port must be a number";
  // 1023 and 49152 sit just outside the range, while 1024 and 49151 on the rows below are
  // accepted.
  QTest::newRow("port 1023") << "port"
                             << "1023"
                             << "Mixed Port must be between 1024 and 49151";
  QTest::newRow("port 49152") << "port"
                              << "49152"
                              << "Mixed Port must be between 1024 and 49151";
  QTest::newRow("port 1024") << "port"
                             << "1024"
                             << "";
  QTest::newRow("port 49151") << "port"
                              << "49151"
                              << "";
  QTest::newRow("port padded") << "port"
                               << " 7890 "
                               << "";
  QTest::newRow("port taken") << "port"
                              << "7891"
                              << "Please enter a different port";
  QTest::newRow("port taken padded") << "port"
                                     << " 7891"
                                     << "Please enter a different port";
  // "07891" and the stored "7891 " are different texts but the same number, so the conflict check
  // compares numbers, not strings.
  QTest::newRow("port taken, written with a leading zero") << "port"
                                                           << "07891"
                                                           << "Please enter a different port";
  QTest::newRow("listen empty") << "listen"
                                << ""
                                << "Listen cannot be empty";
  QTest::newRow("listen blanks") << "listen"
                                 << "   "
                                 << "";
  QTest::newRow("geoip code empty") << "geoipCode"
                                    << ""
                                    << "Geoip code cannot be empty";
  QTest::newRow("geoip code lower") << "geoipCode"
                                    << "cn"
                                    << "";
}

// Messages of the form checks, first failing rule first.
void TestConfigView::validators() {
  QFETCH(QString, kind);
  QFETCH(QString, text);
  QFETCH(QString, message);
  std::optional<QString> got;
  // Each row names the check it exercises in kind; exactly one of these calls runs per row.
  if (kind == "interval") got = velmora::views::validateKeepAliveInterval(text);
  if (kind == "url") got = velmora::views::validateTestUrl(text);
  // The list of other ports holds "7891 " with a trailing blank, which is why a typed 7891 with
  // any padding conflicts.
  if (kind == "port") got = velmora::views::validatePort("Mixed Port", text, {"0", "7891 ", "0", "0"});
  if (kind == "listen") got = velmora::views::validateNotEmpty("Listen", text);
  if (kind == "geoipCode") got = velmora::views::validateNotEmpty("Geoip code", text);
  // An accepted value returns no message, which is compared here as an empty string.
  QCOMPARE(got.value_or(QString()), message);
}

// The fourteen rows in page order, with their stored values.
void TestConfigView::basicRows() {
  // The document has non-default values, so the rows must show the stored values and not the
  // defaults. After that come a change made through the store and a choice made in the level
  // dialog.
  Config config;
  config.patchClashConfig.keepAliveInterval = 45;
  config.patchClashConfig.mixedPort = 7899;
  config.patchClashConfig.findProcessMode = FindProcessMode::off;
  config.patchClashConfig.globalUa = "restored/1.0";
  Frame f(QSize(1000, 700), config);
  auto* page = f.push<velmora::views::ConfigView>();
  // The expected list is the page's full row order; adding, removing or moving a row breaks this
  // check.
  QCOMPARE(rowNames(page), (QStringList{"LogLevelItem", "UaItem", "KeepAliveIntervalItem", "TestUrlItem",
                                        "PortItem", "HostsItem", "Ipv6Item", "AllowLanItem",
                                        "UnifiedDelayItem", "AppendSystemDNSItem", "FindProcessItem",
                                        "TcpConcurrentItem", "GeodataLoaderItem", "ExternalControllerItem"}));
  QCOMPARE(f.row("LogLevelItem")->accessibleName(), QString("LogLevel"));
  QCOMPARE(f.row("LogLevelItem")->accessibleDescription(), QString("error"));
  QCOMPARE(f.row("UaItem")->accessibleDescription(), QString("restored/1.0"));
  QCOMPARE(f.row("KeepAliveIntervalItem")->accessibleName(), QString("Tcp keep alive interval"));
  QCOMPARE(f.row("KeepAliveIntervalItem")->accessibleDescription(), QString("45 Seconds"));
  QCOMPARE(f.row("PortItem")->accessibleDescription(), QString("7899"));
  QCOMPARE(f.row("HostsItem")->accessibleDescription(), QString("Add Hosts"));
  QVERIFY(!f.row("FindProcessItem")->switchControl()->isChecked());
  QVERIFY(f.row("GeodataLoaderItem")->switchControl()->isChecked());
  QVERIFY(!f.row("ExternalControllerItem")->switchControl()->isChecked());
  // A change made elsewhere shows in place.
  globalState().store().updatePatchClashConfig([](ClashConfig c) -> std::optional<ClashConfig> {
    c.logLevel = LogLevel::debug;
    return c;
  });
  testing::settle();
  QCOMPARE(f.row("LogLevelItem")->accessibleDescription(), QString("debug"));
  // The level dialog marks the current level and writes the chosen one.
  f.row("LogLevelItem")->activate();
  testing::settle();
  auto* options = f.top<velmora::ui::OptionsDialog>();
  QVERIFY(options);
  // The dialog lists five levels with "silent" last, and rows[2] is the warning level.
  QCOMPARE(options->rows().size(), qsizetype(5));
  QCOMPARE(options->rows()[4]->accessibleName(), QString("silent"));
  tap(options->rows()[2]);
  QVERIFY(f.config().patchClashConfig.logLevel == LogLevel::warning);
  // After the level is written, the keep-alive value 45 must still be there, so the dialog updates
  // one field and keeps the rest of the document.
  QCOMPARE(f.config().patchClashConfig.keepAliveInterval, std::int64_t(45));
}

void TestConfigView::switchWrites_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("ipv6") << "Ipv6Item";
  QTest::newRow("allow lan") << "AllowLanItem";
  QTest::newRow("unified delay") << "UnifiedDelayItem";
  QTest::newRow("append system dns") << "AppendSystemDNSItem";
  QTest::newRow("find process") << "FindProcessItem";
  QTest::newRow("tcp concurrent") << "TcpConcurrentItem";
  QTest::newRow("geodata loader") << "GeodataLoaderItem";
  QTest::newRow("external controller") << "ExternalControllerItem";
}

// Each switch writes its one field and keeps every other field of the document.
void TestConfigView::switchWrites() {
  // The document has values in several sections (hosts, DNS, app settings, override flag), so
  // comparing the whole config shows that the switch changed nothing beyond its own field.
  QFETCH(QString, name);
  Config config;
  config.patchClashConfig.keepAliveInterval = 12;
  config.patchClashConfig.hosts.set("a.example", "127.0.0.2");
  config.patchClashConfig.dns.listen = "127.0.0.1:5353";
  config.appSetting.testUrl = "http://127.0.0.1/204";
  config.overrideDns = true;
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::ConfigView>();
  auto* r = f.row(name);
  QVERIFY(r);
  const bool before = r->switchControl()->isChecked();
  // Flip with the switch, then back with a tap on the row.
  tap(r->switchControl());
  Config expected = config;
  ClashConfig& c = expected.patchClashConfig;
  const bool on = !before;
  if (name == "Ipv6Item") c.ipv6 = on;
  if (name == "AllowLanItem") c.allowLan = on;
  if (name == "UnifiedDelayItem") c.unifiedDelay = on;
  // This switch writes into networkProps and not into the engine document, unlike the other rows.
  if (name == "AppendSystemDNSItem") expected.networkProps.appendSystemDns = on;
  // Some switches map to enum values rather than booleans: find-process on means always and off
  // means off, and similar pairs exist for the geodata loader and the external controller.
  if (name == "FindProcessItem") c.findProcessMode = on ? FindProcessMode::always : FindProcessMode::off;
  if (name == "TcpConcurrentItem") c.tcpConcurrent = on;
  if (name == "GeodataLoaderItem")
    c.geodataLoader = on ? GeodataLoader::memconservative : GeodataLoader::standard;
  if (name == "ExternalControllerItem")
    c.externalController = on ? ExternalControllerStatus::open : ExternalControllerStatus::close;
  QVERIFY(f.config() == expected);
  QCOMPARE(r->switchControl()->isChecked(), on);
  // Turning the external controller on must also put this address into the engine JSON.
  if (name == "ExternalControllerItem")
    QCOMPARE(toJson(f.config().patchClashConfig)["external-controller"].get<std::string>(),
             std::string("127.0.0.1:9090"));
  r->activate();
  testing::settle();
  // After the second toggle the config must equal the starting document exactly, not just in the
  // one field.
  QVERIFY(f.config() == config);
  QCOMPARE(r->switchControl()->isChecked(), before);
}

// The keep-alive and test-URL dialogs: refusals keep the dialog open, Reset only when the value
// differs from its reset value, dismissal writes nothing.
void TestConfigView::inputRows() {
  // Covers the keep-alive dialog (errors while typing, Enter submits, Reset, dismissal) and then
  // the test-URL dialog.
  Config config;
  config.patchClashConfig.keepAliveInterval = 30;
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::ConfigView>();
  f.row("KeepAliveIntervalItem")->activate();
  testing::settle();
  auto* dialog = f.top<velmora::ui::InputDialog>();
  QVERIFY(dialog);
  QVERIFY(!dialog->resetButton());  // 30 stored: nothing to reset
  type(dialog->field(), "abc");
  QCOMPARE(dialog->field()->errorText().value_or(QString()), QString("Interval must be a number"));
  // A submit while the field shows an error is refused, and the dialog stays open.
  tap(dialog->submitButton());
  QVERIFY(f.dialogOpen());
  type(dialog->field(), "");
  QCOMPARE(dialog->field()->errorText().value_or(QString()), QString("Interval cannot be empty"));
  // -5 shows no error: negative intervals are accepted and written as they are.
  type(dialog->field(), "-5");
  QVERIFY(!dialog->field()->errorText());
  QTest::keyClick(dialog->field()->editor(), Qt::Key_Return);  // Enter submits
  testing::settle(6);
  QVERIFY(!f.dialogOpen());
  QCOMPARE(f.config().patchClashConfig.keepAliveInterval, std::int64_t(-5));
  QCOMPARE(f.row("KeepAliveIntervalItem")->accessibleDescription(), QString("-5 Seconds"));
  // Now Reset is offered and writes 30 whatever the field holds.
  f.row("KeepAliveIntervalItem")->activate();
  testing::settle();
  dialog = f.top<velmora::ui::InputDialog>();
  QVERIFY(dialog->resetButton());
  // The field holds "x", which is invalid, and Reset still writes 30, so Reset ignores the field's
  // text.
  type(dialog->field(), "x");
  tap(dialog->resetButton());
  QCOMPARE(f.config().patchClashConfig.keepAliveInterval, std::int64_t(30));
  // Dismissed: nothing written.
  f.row("KeepAliveIntervalItem")->activate();
  testing::settle();
  dialog = f.top<velmora::ui::InputDialog>();
  type(dialog->field(), "99");
  // Route::popOf closes the dialog without Submit, so the typed "99" must not be written.
  velmora::ui::Route::popOf(dialog);
  testing::settle(6);
  QCOMPARE(f.config().patchClashConfig.keepAliveInterval, std::int64_t(30));

  // Test URL: capitals refused, ftp accepted and written as typed.
  f.row("TestUrlItem")->activate();
  testing::settle();
  dialog = f.top<velmora::ui::InputDialog>();
  QVERIFY(!dialog->resetButton());  // the default is stored
  type(dialog->field(), "HTTP://127.0.0.1/");
  tap(dialog->submitButton());
  QVERIFY(f.dialogOpen());
  QCOMPARE(dialog->field()->errorText().value_or(QString()), QString("Test url must be a url"));
  // The trailing blank is kept: this URL is written as typed, without trimming.
  type(dialog->field(), "ftp://127.0.0.1/x ");
  tap(dialog->submitButton());
  QVERIFY(!f.dialogOpen());
  QCOMPARE(f.config().appSetting.testUrl, std::string("ftp://127.0.0.1/x "));
  QCOMPARE(f.row("TestUrlItem")->accessibleDescription(), QString("ftp://127.0.0.1/x "));
  // The test URL lives in appSetting, so the whole engine document must still equal its default.
  QVERIFY(f.config().patchClashConfig == ClashConfig{});
}

// "Default" clears the agent; a dismissed dialog leaves it as it was.
void TestConfigView::userAgent() {
  // The stored agent matches one of the presets, so its option is marked when the dialog opens.
  Config config;
  config.patchClashConfig.globalUa = "clash-verge/v2.4.2";
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::ConfigView>();
  f.row("UaItem")->activate();
  testing::settle();
  auto* options = f.top<velmora::ui::OptionsDialog>();
  QVERIFY(options);
  QCOMPARE(options->rows()[0]->accessibleName(), QString("Default"));
  // The option group's value is the stored agent, which is how the current preset is shown as
  // marked.
  QCOMPARE(options->group()->value().value_or(QVariant()).toString(), QString("clash-verge/v2.4.2"));
  velmora::ui::Route::popOf(options);  // dismissed
  testing::settle(6);
  QCOMPARE(f.config().patchClashConfig.globalUa.value_or("none"), std::string("clash-verge/v2.4.2"));
  f.row("UaItem")->activate();
  testing::settle();
  // rows[2] is one fixed preset, and choosing it writes that agent's exact text.
  tap(f.top<velmora::ui::OptionsDialog>()->rows()[2]);
  QCOMPARE(f.config().patchClashConfig.globalUa.value_or("none"), std::string("ClashforWindows/0.19.23"));
  f.row("UaItem")->activate();
  testing::settle();
  // Choosing "Default" at index 0 clears the optional instead of storing a text.
  tap(f.top<velmora::ui::OptionsDialog>()->rows()[0]);
  QVERIFY(!f.config().patchClashConfig.globalUa);
  QCOMPARE(f.row("UaItem")->accessibleDescription(), QString("Default"));
  // A stored agent that is no preset is shown, and no option is marked.
  globalState().store().updatePatchClashConfig([](ClashConfig c) -> std::optional<ClashConfig> {
    c.globalUa = "restored/2";
    return c;
  });
  testing::settle();
  f.row("UaItem")->activate();
  testing::settle();
  // A stored agent that matches no preset leaves the group without a value, so no option is
  // marked; dismissing it afterwards keeps the agent.
  QVERIFY(!f.top<velmora::ui::OptionsDialog>()->group()->value());
  velmora::ui::Route::popOf(f.top<velmora::ui::OptionsDialog>());
  testing::settle(6);
  QCOMPARE(f.config().patchClashConfig.globalUa.value_or("none"), std::string("restored/2"));
}

// The hosts row opens the map editor; leaving it writes the map it holds.
void TestConfigView::hostsEditor() {
  // Counts the store's PatchClashConfig notifications while the hosts editor is opened and left
  // unchanged.
  Config config;
  config.patchClashConfig.hosts.set("a.example", "127.0.0.2");
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::ConfigView>();
  int changes = 0;
  QObject guard;
  // guard is the connection's context object, so the connection is dropped when guard goes out of
  // scope and later tests cannot reach the destroyed counter.
  QObject::connect(&globalState().store(), &Store::changed, &guard, [&](Slice s) {
    if (s == Slice::PatchClashConfig) ++changes;
  });
  f.row("HostsItem")->activate();
  testing::settle(6);
  auto* editor = f.top<velmora::ui::MapInputPage>();
  QVERIFY(editor);
  QCOMPARE(editor->map().size(), qsizetype(1));
  // requestLeave is what leaving the editor does, including writing its map back. An unchanged map
  // must produce no notification at all.
  editor->requestLeave();
  testing::settle(6);
  QCOMPARE(changes, 0);  // the same map: no change
  QVERIFY(f.config() == config);
}

void TestConfigView::portDialog_data() {
  QTest::addColumn<QStringList>("stored");  // mixed, port, socks, redir, tproxy
  QTest::addColumn<bool>("unfold");
  QTest::addColumn<QStringList>("typed");     // "-" keeps the field
  QTest::addColumn<bool>("refold");           // fold again before submitting
  QTest::addColumn<QStringList>("messages");  // after Submit; "" none
  QTest::addColumn<QStringList>("written");   // empty: nothing written, dialog open
  // Five empty messages: no field shows an error.
  const QStringList none{"", "", "", "", ""};
  QTest::newRow("defaults, folded zeros pass")
      << QStringList{"7890", "0", "0", "0", "0"} << false << QStringList{"-", "-", "-", "-", "-"} << false
      << none << QStringList{"7890", "0", "0", "0", "0"};
  // The second field's label is just "Port", so its range message carries no prefix.
  const QString range1 = "Port must be between 1024 and 49151";
  // A shown field holding 0 (the stored default of the four further ports) is out of range:
  // Submit does nothing until each holds a port or the fields are folded again.
  const QStringList zeros{"", range1, "Socks Port must be between 1024 and 49151",
                          "Redir Port must be between 1024 and 49151",
                          "Tproxy Port must be between 1024 and 49151"};
  QTest::newRow("unfolded zeros are refused")
      << QStringList{"7890", "0", "0", "0", "0"} << true << QStringList{"7900", "-", "-", "-", "-"} << false
      << zeros << QStringList{};
  QTest::newRow("unfolded zeros, folded again")
      << QStringList{"7890", "0", "0", "0", "0"} << true << QStringList{"7900", "-", "-", "-", "-"} << true
      << none << QStringList{"7900", "0", "0", "0", "0"};
  QTest::newRow("unfolded zeros, each given a port")
      << QStringList{"7890", "0", "0", "0", "0"} << true << QStringList{"-", "7891", "7892", "7893", "7894"}
      << false << none << QStringList{"7890", "7891", "7892", "7893", "7894"};
  QTest::newRow("a shown port typed as 0")
      << QStringList{"7890", "0", "7891", "0", "0"} << true << QStringList{"-", "2000", "0", "2001", "2002"}
      << false << QStringList{"", "", zeros[2], "", ""} << QStringList{};
  // The mixed port is refused at 0 even though the other ports accept 0 while folded.
  QTest::newRow("mixed port never off")
      << QStringList{"7890", "0", "0", "0", "0"} << true << QStringList{"0", "-", "-", "-", "-"} << false
      << QStringList{"Mixed Port must be between 1024 and 49151", zeros[1], zeros[2], zeros[3], zeros[4]}
      << QStringList{};
  QTest::newRow("below and above, unfolded")
      << QStringList{"7890", "0", "0", "0", "0"} << true << QStringList{"-", "1", "-", "-", "65536"} << false
      << zeros << QStringList{};
  // A folded field still takes part in the conflict check: the mixed port typed as 7891 clashes
  // with the hidden socks port 7891.
  QTest::newRow("conflict with a folded field")
      << QStringList{"7890", "0", "7891", "0", "0"} << false << QStringList{"7891", "-", "-", "-", "-"}
      << false << QStringList{"Please enter a different port", "", "", "", ""} << QStringList{};
  // Two shown fields with the same value both get the conflict message, not just the second one.
  QTest::newRow("two shown fields alike")
      << QStringList{"7890", "0", "0", "0", "0"} << true << QStringList{"-", "8000", "8000", "8001", "8002"}
      << false << QStringList{"", "Please enter a different port", "Please enter a different port", "", ""}
      << QStringList{};
  QTest::newRow("bounds") << QStringList{"7890", "0", "0", "0", "0"} << true
                          << QStringList{"1024", "49151", "2000", "2001", "2002"} << false << none
                          << QStringList{"1024", "49151", "2000", "2001", "2002"};
  QTest::newRow("below and above") << QStringList{"7890", "0", "0", "0", "0"} << true
                                   << QStringList{"1023", "49152", "2000", "2001", "2002"} << false
                                   << QStringList{"Mixed Port must be between 1024 and 49151", range1, "", "",
                                                  ""}
                                   << QStringList{};
  // Folding again does not hide bad text: per this row, "abc" and an empty field still give their
  // messages, and the check at 1162 requires the dialog to be unfolded again.
  QTest::newRow("folded text that is no number unfolds")
      << QStringList{"7890", "0", "0", "0", "0"} << true << QStringList{"-", "abc", "-", "-", ""} << true
      << QStringList{"", "Port must be a number", "", "", "Tproxy Port cannot be empty"} << QStringList{};
  // The blanks around " 7900 " are trimmed and the port is written as 7900.
  QTest::newRow("blanks around a port")
      << QStringList{"7890", "0", "0", "0", "0"} << false << QStringList{" 7900 ", "-", "-", "-", "-"}
      << false << none << QStringList{"7900", "0", "0", "0", "0"};
}

// Submit checks the shown fields (and only the number of folded ones) and writes all five.
void TestConfigView::portDialog() {
  // The five columns are in the order mixed, port, socks, redir, tproxy. Field 0 is always shown,
  // and fields 1 to 4 are shown only after More.
  QFETCH(QStringList, stored);
  QFETCH(bool, unfold);
  QFETCH(QStringList, typed);
  QFETCH(bool, refold);
  QFETCH(QStringList, messages);
  QFETCH(QStringList, written);
  Config config;
  ClashConfig& c = config.patchClashConfig;
  c.mixedPort = stored[0].toLongLong();
  c.port = stored[1].toLongLong();
  c.socksPort = stored[2].toLongLong();
  c.redirPort = stored[3].toLongLong();
  c.tproxyPort = stored[4].toLongLong();
  // Keep-alive is set to 77 as a marker: it must still be 77 after the ports are written.
  c.keepAliveInterval = 77;
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::ConfigView>();
  f.row("PortItem")->activate();
  testing::settle();
  auto* dialog = f.top<PortDialog>();
  QVERIFY(dialog);
  QVERIFY(!dialog->isExpanded());
  QVERIFY(!dialog->fields()[1]->isVisible());
  for (int i = 0; i < 5; ++i) QCOMPARE(dialog->fields()[i]->text(), stored[i]);
  if (unfold) tap(dialog->moreButton());
  QCOMPARE(dialog->fields()[1]->isVisible(), unfold);
  for (int i = 0; i < 5; ++i)
    if (typed[i] != "-") type(dialog->fields()[i], typed[i]);
  if (refold) tap(dialog->moreButton());
  tap(dialog->submitButton());
  // An empty written column means the Submit must be refused: the dialog stays open, each field
  // shows its expected message and the config is unchanged.
  if (written.isEmpty()) {
    QVERIFY(f.dialogOpen());
    // If any of fields 1 to 4 carries a message, the dialog must be unfolded so that the message
    // can be seen.
    QVERIFY(dialog->isExpanded() || messages.mid(1) == QStringList({"", "", "", ""}));
    for (int i = 0; i < 5; ++i) QCOMPARE(dialog->fields()[i]->errorText().value_or(QString()), messages[i]);
    QVERIFY(f.config() == config);
    return;
  }
  QVERIFY(!f.dialogOpen());
  const ClashConfig& now = f.config().patchClashConfig;
  QCOMPARE(
      (QStringList{QString::number(now.mixedPort), QString::number(now.port), QString::number(now.socksPort),
                   QString::number(now.redirPort), QString::number(now.tproxyPort)}),
      written);
  QCOMPARE(now.keepAliveInterval, std::int64_t(77));
  // The row's description shows only the mixed port.
  QCOMPARE(f.row("PortItem")->accessibleDescription(), written[0]);
}

// Reset asks first: Cancel keeps the dialog and its texts; Confirm writes the defaults and closes.
void TestConfigView::portReset() {
  // All five ports and allowLan are stored with non-default values, so the reset can be seen to
  // change the ports and nothing else.
  Config config;
  config.patchClashConfig.mixedPort = 8000;
  config.patchClashConfig.socksPort = 8001;
  config.patchClashConfig.port = 8002;
  config.patchClashConfig.redirPort = 8003;
  config.patchClashConfig.tproxyPort = 8004;
  config.patchClashConfig.allowLan = true;
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::ConfigView>();
  f.row("PortItem")->activate();
  testing::settle();
  auto* dialog = f.top<PortDialog>();
  type(dialog->fields()[0], "abc");
  tap(dialog->resetButton());
  // Reset opens a confirmation first, which is found by its visible Cancel button.
  QVERIFY(f.button("Cancel"));
  tap(f.button("Cancel"));
  // Cancel closes only the confirmation: the same port dialog is still on top, and its invalid
  // "abc" is kept.
  QVERIFY(f.top<PortDialog>() == dialog);
  QCOMPARE(dialog->fields()[0]->text(), QString("abc"));
  QVERIFY(f.config() == config);
  tap(dialog->resetButton());
  tap(f.button("Confirm"));
  QVERIFY(!f.dialogOpen());
  Config expected = config;
  // Confirmed, the defaults are 7890 for the mixed port and 0 for the other four, while allowLan
  // stays true.
  expected.patchClashConfig.mixedPort = 7890;
  expected.patchClashConfig.socksPort = 0;
  expected.patchClashConfig.port = 0;
  expected.patchClashConfig.redirPort = 0;
  expected.patchClashConfig.tproxyPort = 0;
  QVERIFY(f.config() == expected);
  // Enter in the mixed-port field submits; a tap beside the dialog closes it unwritten.
  f.row("PortItem")->activate();
  testing::settle();
  dialog = f.top<PortDialog>();
  type(dialog->fields()[0], "7001");
  // Enter in the mixed-port field submits like the Submit button does.
  QTest::keyClick(dialog->fields()[0]->editor(), Qt::Key_Return);
  testing::settle(6);
  QVERIFY(!f.dialogOpen());
  QCOMPARE(f.config().patchClashConfig.mixedPort, std::int64_t(7001));
  f.row("PortItem")->activate();
  testing::settle();
  type(f.top<PortDialog>()->fields()[0], "7002");
  // The click lands at (5, 5) in the overlay's top widget, away from the dialog, which dismisses
  // it without writing 7002.
  QTest::mouseClick(f.frame->navigator()->overlay()->top(), Qt::LeftButton, {}, QPoint(5, 5));
  testing::settle(6);
  QVERIFY(!f.dialogOpen());
  QCOMPARE(f.config().patchClashConfig.mixedPort, std::int64_t(7001));
}

// Unfolded in a window lower than the dialog, the dialog stays inside the window and its fields
// scroll; the buttons stay reachable.
void TestConfigView::portDialogScrolls() {
  // A window 420 pixels high is lower than the unfolded dialog, so the fields must scroll while
  // the dialog and its Submit button stay inside the window.
  Frame f(QSize(1000, 420));
  f.push<velmora::views::ConfigView>();
  f.row("PortItem")->activate();
  testing::settle();
  auto* dialog = f.top<PortDialog>();
  QVERIFY(dialog);
  tap(dialog->moreButton());
  testing::settle(6);
  // Waits the fold animation's length plus 100 ms, so that the geometry is measured after the
  // unfolding has finished.
  QTest::qWait(PortDialog::kFoldMs + 100);
  testing::settle(6);
  const QRect window = f.frame->rect();
  const QRect shown(dialog->mapTo(f.frame.get(), QPoint(0, 0)), dialog->size());
  QVERIFY2(window.contains(shown), qPrintable(QStringLiteral("dialog %1,%2 %3x%4 in a window of height %5")
                                                  .arg(shown.x())
                                                  .arg(shown.y())
                                                  .arg(shown.width())
                                                  .arg(shown.height())
                                                  .arg(window.height())));
  auto* submit = dialog->submitButton();
  QVERIFY(window.contains(QRect(submit->mapTo(f.frame.get(), QPoint(0, 0)), submit->size())));
  QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
  // A scroll maximum above 0 shows that the content is taller than the viewport.
  QVERIFY(bar->maximum() > 0);
  testing::saveScreenshot(f.frame.get(), "config_port_dialog_low_window");
  // The last field scrolls into view; Submit refuses the shown zeros until each holds a port.
  bar->setValue(bar->maximum());
  testing::settle();
  auto* last = dialog->fields()[4];
  const QRect viewport(dialog->scrollArea()->viewport()->mapTo(f.frame.get(), QPoint(0, 0)),
                       dialog->scrollArea()->viewport()->size());
  // After scrolling to the end, the last field must overlap the visible viewport, so it can be
  // reached.
  QVERIFY(viewport.intersects(QRect(last->mapTo(f.frame.get(), QPoint(0, 0)), last->size())));
  type(dialog->fields()[0], "7900");
  tap(submit);
  QVERIFY(f.dialogOpen());
  // Fields 1 to 4 get 7901 to 7904, which are distinct and in range, so the second Submit passes;
  // the tproxy port, field 4, ends as 7904.
  for (int i = 1; i < 5; ++i) type(dialog->fields()[i], QString::number(7900 + i));
  tap(submit);
  QVERIFY(!f.dialogOpen());
  QCOMPARE(f.config().patchClashConfig.mixedPort, std::int64_t(7900));
  QCOMPARE(f.config().patchClashConfig.tproxyPort, std::int64_t(7904));
}

void TestConfigView::basicScreenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestConfigView::basicScreenshots() {
  // The Frame lives in its own block, so it is destroyed before the theme goes back to light for
  // the tests that follow.
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  {
    Frame f(QSize(1000, 900));
    f.push<velmora::views::ConfigView>();
    testing::saveScreenshot(f.frame.get(), "config_basic" + suffix);
    f.row("PortItem")->activate();
    testing::settle();
    auto* dialog = f.top<PortDialog>();
    tap(dialog->moreButton());
    // Unfolding and submitting with the default zeros puts every range error on screen for the
    // second screenshot.
    tap(dialog->submitButton());
    testing::saveScreenshot(f.frame.get(), "config_port_dialog_errors" + suffix);
  }
  testing::useTheme(false);
}

void TestConfigView::advancedRows_data() {
  QTest::addColumn<int>("width");
  QTest::newRow("mobile") << 500;
  QTest::newRow("laptop") << 800;
  QTest::newRow("desktop") << 1000;
}

// Four rows in every view mode; the network page places its four rows under two headers.
void TestConfigView::advancedRows() {
  // The three widths give the mobile, laptop and desktop layouts. Only the desktop width goes on
  // into the network page.
  QFETCH(int, width);
  Frame f(QSize(width, 700));
  auto* page = f.push<velmora::views::AdvancedConfigView>();
  QCOMPARE(rowNames(page), (QStringList{"NetworkItem", "DnsItem", "AddedRulesItem", "ScriptItem"}));
  QCOMPARE(f.row("DnsItem")->accessibleName(), QString("DNS"));
  QCOMPARE(f.row("ScriptItem")->accessibleDescription(), QString("Override script"));
  if (width != 1000) return;
  f.row("NetworkItem")->activate();
  testing::settle(6);
  auto* network = f.top<velmora::views::NetworkView>();
  QVERIFY(network);
  // The network page's rows start with lowercase names, unlike the other pages.
  QCOMPARE(rowNames(network),
           (QStringList{"systemProxyItem", "bypassDomainItem", "tunItem", "tunStackItem"}));
  QStringList headers;
  for (auto* h : network->findChildren<velmora::ui::ListHeader*>()) headers << h->label()->text();
  QCOMPARE(headers, (QStringList{"System", "Options"}));
  // The tun switch writes tun.enable in the engine document.
  tap(f.row("tunItem")->switchControl());
  QVERIFY(f.config().patchClashConfig.tun.enable);
  f.row("DnsItem");  // below the network page
}

// The override row, fifteen options and five filter rows, in order, at their defaults when the
// stored document has no (or a malformed) DNS section.
void TestConfigView::dnsRows() {
  // A string where the DNS section expects a boolean makes the whole section fall back to its
  // defaults, while the mixed-port value next to it is still read.
  const ojson stored =
      ojson::parse(R"({"patchClashConfig": {"dns": {"enable": "yes"}, "mixed-port": 7891}})");
  Config config = fromJson<Config>(stored);
  QVERIFY(!config.overrideDns);
  QVERIFY(config.patchClashConfig.dns == Dns{});
  QCOMPARE(config.patchClashConfig.mixedPort, std::int64_t(7891));
  // A section holding one valid key keeps that key and fills the rest with defaults, so the geoip
  // code is still "CN".
  const ojson partial =
      ojson::parse(R"({"patchClashConfig": {"dns": {"fallback-filter": {"geoip": false}}}})");
  const FallbackFilter filter = fromJson<Config>(partial).patchClashConfig.dns.fallbackFilter;
  QCOMPARE(filter.geoipCode, std::string("CN"));
  QVERIFY(!filter.geoip);
  Frame f(QSize(1000, 700), config);
  auto* page = f.push<velmora::views::DnsView>();
  // One override row, fifteen option rows and five fallback-filter rows, in page order.
  QCOMPARE(rowNames(page), (QStringList{"OverrideItem",
                                        "StatusItem",
                                        "ListenItem",
                                        "UseHostsItem",
                                        "UseSystemHostsItem",
                                        "IPv6Item",
                                        "RespectRulesItem",
                                        "PreferH3Item",
                                        "DnsModeItem",
                                        "FakeIpRangeItem",
                                        "FakeIpFilterItem",
                                        "DefaultNameserverItem",
                                        "NameserverPolicyItem",
                                        "NameserverItem",
                                        "FallbackItem",
                                        "ProxyServerNameserverItem",
                                        "GeoipItem",
                                        "GeoipCodeItem",
                                        "GeositeItem",
                                        "IpcidrItem",
                                        "DomainItem"}));
  QVERIFY(!f.row("OverrideItem")->switchControl()->isChecked());
  QVERIFY(f.row("StatusItem")->switchControl()->isChecked());
  QCOMPARE(f.row("ListenItem")->accessibleDescription(), QString("0.0.0.0:1053"));
  QCOMPARE(f.row("DnsModeItem")->accessibleDescription(), QString("fakeIp"));
  QCOMPARE(f.row("GeoipCodeItem")->accessibleDescription(), QString("CN"));
  // Every row is there and usable with the override off.
  for (auto* r : page->findChildren<ListItem*>()) QVERIFY(r->isEnabled());
  // The mode shows its own name; the engine gets its wire text.
  f.row("DnsModeItem")->activate();
  testing::settle();
  auto* modes = f.top<velmora::ui::OptionsDialog>();
  QCOMPARE(modes->rows()[2]->accessibleName(), QString("redirHost"));
  tap(modes->rows()[2]);
  QCOMPARE(f.row("DnsModeItem")->accessibleDescription(), QString("redirHost"));
  // The page shows the mode as "redirHost", while the JSON for the engine carries "redir-host".
  QCOMPARE(toJson(f.config().patchClashConfig.dns)["enhanced-mode"].get<std::string>(),
           std::string("redir-host"));
  // Listen: empty refused with the row's title, blanks kept as typed.
  f.row("ListenItem")->activate();
  testing::settle();
  auto* input = f.top<velmora::ui::InputDialog>();
  QVERIFY(!input->resetButton());
  type(input->field(), "");
  tap(input->submitButton());
  QVERIFY(f.dialogOpen());
  QCOMPARE(input->field()->errorText().value_or(QString()), QString("Listen cannot be empty"));
  // Three blanks pass: the listen check refuses only the empty string and stores the text as
  // typed.
  type(input->field(), "   ");
  tap(input->submitButton());
  QVERIFY(!f.dialogOpen());
  QCOMPARE(f.config().patchClashConfig.dns.listen, std::string("   "));
}

void TestConfigView::dnsReapply_data() {
  QTest::addColumn<bool>("override");
  QTest::addColumn<QString>("action");
  // applies counts the needSetup notifications. stored tells whether the DNS record differs from
  // its default afterwards.
  QTest::addColumn<int>("applies");  // times the profile is applied again
  QTest::addColumn<bool>("stored");  // the DNS record changed
  for (bool on : {true, false}) {
    const QString s = on ? " (override on)" : " (override off)";
    QTest::newRow(qPrintable("fake-ip range" + s)) << on << "range" << (on ? 1 : 0) << true;
    // Leaving a list editor without changes writes nothing and applies nothing.
    QTest::newRow(qPrintable("list left unchanged" + s)) << on << "unchanged list" << 0 << false;
    QTest::newRow(qPrintable("list reordered" + s)) << on << "reordered list" << (on ? 1 : 0) << true;
    // Per these rows, reordering the nameserver policy leaves the stored DNS record equal, so
    // nothing is applied even with the override on.
    QTest::newRow(qPrintable("policy reordered" + s)) << on << "reordered policy" << 0 << false;
    QTest::newRow(qPrintable("nameserver added" + s)) << on << "added nameserver" << (on ? 1 : 0) << true;
    // Choosing the mode that is already current is no change.
    QTest::newRow(qPrintable("same mode again" + s)) << on << "same mode" << 0 << false;
  }
  // Switching the override on changes no DNS field, yet it applies the profile once.
  QTest::newRow("override switched on") << false << "override" << 1 << false;
}

// The profile is applied again only with the override on, and only on a real change.
void TestConfigView::dnsReapply() {
  QFETCH(bool, override);
  QFETCH(QString, action);
  QFETCH(int, applies);
  QFETCH(bool, stored);
  Config config;
  config.overrideDns = override;
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::DnsView>();
  int setups = 0;
  QObject owner;
  // owner scopes the listener to this test function. Each needSetup notification, which stands for
  // a new apply of the profile, increments setups.
  globalState().selectors().needSetup.listen(&owner, [&](const auto&, const auto&) { ++setups; });
  // Opens a row's list editor and returns the entry editor page now on top.
  const auto editor = [&](const QString& row) {
    f.row(row)->activate();
    testing::settle(6);
    return f.top<velmora::ui::EntryEditorPage>();
  };
  if (action == "range") {
    f.row("FakeIpRangeItem")->activate();
    testing::settle();
    auto* input = f.top<velmora::ui::InputDialog>();
    type(input->field(), "198.19.0.1/16");
    tap(input->submitButton());
    QCOMPARE(f.config().patchClashConfig.dns.fakeIpRange, std::string("198.19.0.1/16"));
  } else if (action == "unchanged list") {
    editor("FakeIpFilterItem")->requestLeave();
  } else if (action == "reordered list") {
    auto* page = editor("NameserverItem");
    // Moving an entry within the nameserver list changes the stored order, which counts as a
    // change.
    page->handleReorder(0, 2);
    page->requestLeave();
  } else if (action == "reordered policy") {
    auto* page = editor("NameserverPolicyItem");
    page->handleReorder(0, 2);
    page->requestLeave();
  } else if (action == "added nameserver") {
    auto* page = editor("NameserverItem");
    // A null index opens the add dialog rather than editing an existing entry.
    page->handleAddOrEdit(std::nullopt);
    testing::settle();
    auto* add = f.top<velmora::ui::AddDialog>();
    QVERIFY(add);
    type(add->valueInput(), "udp://127.0.0.1:5353");
    add->submit();
    testing::settle(6);
    page->requestLeave();
  } else if (action == "same mode") {
    f.row("DnsModeItem")->activate();
    testing::settle();
    tap(f.top<velmora::ui::OptionsDialog>()->rows()[1]);  // fakeIp, the current one
  } else if (action == "override") {
    tap(f.row("OverrideItem")->switchControl());
    QVERIFY(f.config().overrideDns);
  }
  testing::settle(6);
  QCOMPARE(setups, applies);
  // The start document has a default DNS record, so any difference from Dns{} is the action's
  // write.
  QCOMPARE(!(f.config().patchClashConfig.dns == Dns{}), stored);
  // Only DNS options changed: the rest of the engine options is as it was.
  ClashConfig rest = f.config().patchClashConfig;
  // With DNS blanked, the rest of the engine document must equal a default one, so no other engine
  // field was touched.
  rest.dns = Dns{};
  QVERIFY(rest == ClashConfig{});
  if (action == "added nameserver")
    QCOMPARE(f.config().patchClashConfig.dns.nameserver.back(), std::string("udp://127.0.0.1:5353"));
}

// A DNS option leaves the fallback filter alone and the reverse; codes and lists as typed.
void TestConfigView::dnsWritesKeepOthers() {
  // Every step is compared with the whole expected document, so the listen address, the ipcidr
  // list and allowLan must survive writes to the fallback filter and to DNS options.
  Config config;
  config.patchClashConfig.dns.listen = "127.0.0.1:53";
  config.patchClashConfig.dns.fallbackFilter.ipcidr = {"10.0.0.0/8"};
  config.patchClashConfig.allowLan = true;
  Frame f(QSize(1000, 700), config);
  f.push<velmora::views::DnsView>();
  f.row("GeoipCodeItem")->activate();
  testing::settle();
  auto* input = f.top<velmora::ui::InputDialog>();
  type(input->field(), "");
  tap(input->submitButton());
  QCOMPARE(input->field()->errorText().value_or(QString()), QString("Geoip code cannot be empty"));
  // The lowercase "cn" is stored as typed, without conversion to upper case.
  type(input->field(), "cn");
  tap(input->submitButton());
  Config expected = config;
  expected.patchClashConfig.dns.fallbackFilter.geoipCode = "cn";
  QVERIFY(f.config() == expected);
  tap(f.row("GeoipItem")->switchControl());
  // The tap turns geoip off, so it was on by default.
  expected.patchClashConfig.dns.fallbackFilter.geoip = false;
  QVERIFY(f.config() == expected);
  // Deleting the only geosite entry stores an empty list.
  f.row("GeositeItem")->activate();
  testing::settle(6);
  auto* page = f.top<velmora::ui::EntryEditorPage>();
  // Selecting all entries and deleting them empties the geosite list, and leaving the editor
  // stores the empty list.
  page->handleSelectAll();
  page->handleDelete();
  testing::settle();
  page->requestLeave();
  testing::settle(6);
  expected.patchClashConfig.dns.fallbackFilter.geosite = {};
  QVERIFY(f.config() == expected);
  tap(f.row("PreferH3Item")->switchControl());
  expected.patchClashConfig.dns.preferH3 = true;
  QVERIFY(f.config() == expected);
}

// Reset asks first and then puts the whole record back; the override switch keeps its state.
void TestConfigView::dnsReset() {
  // The override is on and the document has non-default DNS values, so a confirmed reset must
  // apply the profile exactly once.
  Config config;
  config.overrideDns = true;
  config.patchClashConfig.dns.listen = "127.0.0.1:53";
  config.patchClashConfig.dns.fallbackFilter.geoipCode = "US";
  config.patchClashConfig.mixedPort = 7999;
  Frame f(QSize(1000, 700), config);
  auto* page = f.push<velmora::views::DnsView>();
  int setups = 0;
  QObject owner;
  globalState().selectors().needSetup.listen(&owner, [&](const auto&, const auto&) { ++setups; });
  QCOMPARE(page->resetButton()->accessibleName(), QString("Reset"));
  tap(page->resetButton());
  tap(f.button("Cancel"));
  // Cancel on the confirmation leaves the whole document as it was.
  QVERIFY(f.config() == config);
  tap(page->resetButton());
  tap(f.button("Confirm"));
  testing::settle(6);
  // Confirm puts back the whole default DNS record, while the override flag and the mixed port
  // 7999 stay.
  QVERIFY(f.config().patchClashConfig.dns == Dns{});
  QVERIFY(f.config().overrideDns);
  QCOMPARE(f.config().patchClashConfig.mixedPort, std::int64_t(7999));
  QCOMPARE(setups, 1);
  QCOMPARE(f.row("ListenItem")->accessibleDescription(), QString("0.0.0.0:1053"));
  QCOMPARE(f.row("GeoipCodeItem")->accessibleDescription(), QString("CN"));
  // The reset keeps the DNS page open, and its rows show the defaults again.
  QVERIFY(f.top<velmora::views::DnsView>() == page);  // the page stays open
}

void TestConfigView::dnsScreenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestConfigView::dnsScreenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  {
    // Three pages are pushed in turn over one frame, and each screenshot shows the page then on
    // top.
    Config config;
    config.overrideDns = true;
    Frame f(QSize(1000, 900), config);
    f.push<velmora::views::DnsView>();
    testing::saveScreenshot(f.frame.get(), "config_dns" + suffix);
    f.push<velmora::views::AdvancedConfigView>();
    testing::saveScreenshot(f.frame.get(), "config_advanced" + suffix);
    f.push<velmora::views::NetworkView>();
    testing::saveScreenshot(f.frame.get(), "config_network" + suffix);
  }
  testing::useTheme(false);
}

void TestConfigView::geoFileLine_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("line");
  // 1536 bytes is 1.5 KB, 1024 shows as "1KB" without a decimal, and 1023 stays in bytes. A file
  // written just now shows "Just now" after a middle dot with two blanks on each side.
  QTest::newRow("1536") << 1536 << "1.5KB  ·  Just now";
  QTest::newRow("1024") << 1024 << "1KB  ·  Just now";
  QTest::newRow("1023") << 1023 << "1023B  ·  Just now";
  QTest::newRow("missing") << -1 << "";
}

// The size and age of a geo file; nothing for a file that is not there.
void TestConfigView::geoFileLine() {
  QFETCH(int, size);
  QFETCH(QString, line);
  QTemporaryDir dir;
  const QString path = dir.filePath("GEOIP.dat");
  // A negative size writes no file, so the path is missing and the line must be empty.
  if (size >= 0) QVERIFY(enginetest::writeFile(path, QByteArray(size, 'x')));
  QCOMPARE(velmora::views::geoFileLine(path).value_or(QString()), line);
}

// Four rows in order; a missing file leaves an empty line of one line's height, with the
// address and both chips.
void TestConfigView::resourcesRows() {
  // AppPath's shared instance is pointed at a temporary home and reset at the end. Only
  // GEOSITE.dat is written, so GEOIP shows the missing-file case.
  QTemporaryDir home;
  AppPath::instance().setHomeDirPath(home.path());
  QVERIFY(enginetest::writeFile(home.filePath("GEOSITE.dat"), QByteArray(2048, 'x')));
  {
    Frame f(QSize(1000, 700));
    auto* page = f.push<velmora::views::ResourcesView>();
    const auto rows = page->findChildren<velmora::views::GeoDataListItem*>();
    QCOMPARE(rows.size(), qsizetype(4));
    QStringList labels;
    for (auto* r : rows) labels << r->geoItem().label;
    QCOMPARE(labels, (QStringList{"GEOIP", "GEOSITE", "MMDB", "ASN"}));
    auto* geoip = rows[0];
    QCOMPARE(geoip->fileLine()->text(), QString());
    // The empty file line of the missing file still keeps roughly one line's height, more than 10
    // pixels, so the rows line up.
    QVERIFY(geoip->fileLine()->height() > 10);
    QCOMPARE(geoip->urlLine()->text(), QString::fromStdString(GeoXUrl{}.geoip));
    QVERIFY(geoip->editChip()->isVisible() && geoip->syncChip()->isVisible());
    QVERIFY(!geoip->progress()->isVisible());
    QCOMPARE(rows[1]->fileLine()->text(), QString("2KB  ·  Just now"));
    // The label and the file name differ: the MMDB row reads GEOIP.metadb, and the ASN row reads
    // ASN.mmdb.
    QCOMPARE(rows[2]->geoItem().fileName, QString("GEOIP.metadb"));
    QCOMPARE(rows[3]->geoItem().fileName, QString("ASN.mmdb"));
  }
  {
    // An empty stored address still offers Edit and Sync, so it can be mended from here.
    Config config;
    config.patchClashConfig.geoXUrl.geoip = "";
    Frame f(QSize(1000, 700), config);
    auto* page = f.push<velmora::views::ResourcesView>();
    auto* geoip = page->findChildren<velmora::views::GeoDataListItem*>()[0];
    QCOMPARE(geoip->urlLine()->text(), QString());
    QVERIFY(geoip->editChip()->isVisible() && geoip->syncChip()->isVisible());
  }
  {
    // A long address shows whole, over as many lines as it takes, without an ellipsis.
    Config config;
    std::string url = "https://127.0.0.1:9/";
    // Thirty "mirror-n/" segments make an address long enough to need more than three lines at a
    // width of 700.
    for (int i = 0; i < 30; ++i) url += "mirror-" + std::to_string(i) + "/";
    url += "geoip.dat";
    config.patchClashConfig.geoXUrl.geoip = url;
    Frame f(QSize(700, 700), config);
    auto* page = f.push<velmora::views::ResourcesView>();
    velmora::ui::TooltipText* line = page->findChildren<velmora::views::GeoDataListItem*>()[0]->urlLine();
    QCOMPARE(line->text(), QString::fromStdString(url));
    // One line's height from the font metrics, rounded up. The wrapped address must be taller than
    // three of these.
    const int lineHeight = int(std::ceil(QFontMetricsF(line->textFont()).height()));
    QVERIFY2(line->heightForWidth(line->width()) > 3 * lineHeight,
             qPrintable(QString::number(line->heightForWidth(line->width()))));
    QVERIFY(!line->isElided());
    QVERIFY(line->toolTip().isEmpty());
    // The widget's height equals its height for its width, so the whole address is laid out
    // without elision.
    QCOMPARE(line->height(), line->heightForWidth(line->width()));
    testing::saveScreenshot(f.frame.get(), "config_resources_long_address_light");
  }
  AppPath::instance().setHomeDirPath({});
}

// The address dialog: empty does nothing, the same address writes nothing, a text that is no URL
// is refused with "Invalid url" under the field and stays to be corrected, Reset writes the
// default at once; only that address changes.
void TestConfigView::geoUrlEdit() {
  // The stored address differs from the default, so Reset is offered. allowLan is set to show that
  // only the address changes.
  Config config;
  config.patchClashConfig.geoXUrl.geoip = "http://127.0.0.1:8/geoip.dat";
  config.patchClashConfig.allowLan = true;
  Frame f(QSize(1000, 700), config);
  auto* page = f.push<velmora::views::ResourcesView>();
  auto* geoip = page->findChildren<velmora::views::GeoDataListItem*>()[0];
  // Taps the row's Edit chip and returns the address dialog now on top.
  const auto open = [&] {
    tap(geoip->editChip());
    return f.top<velmora::views::UpdateGeoUrlFormDialog>();
  };
  auto* dialog = open();
  QVERIFY(dialog);
  QVERIFY(dialog->resetButton());
  QCOMPARE(dialog->urlController()->text(), QString("http://127.0.0.1:8/geoip.dat"));
  // An empty address keeps the same dialog open and writes nothing.
  type(dialog->urlController(), "");
  tap(dialog->submitButton());
  QVERIFY(f.top<velmora::views::UpdateGeoUrlFormDialog>() == dialog);  // stays open
  // Submitting the stored address again closes the dialog with the document unchanged.
  type(dialog->urlController(), "http://127.0.0.1:8/geoip.dat");
  tap(dialog->submitButton());
  QVERIFY(!f.dialogOpen());
  QVERIFY(f.config() == config);
  // A text that is no URL stays in the dialog with the error under it, to be corrected there.
  dialog = open();
  // A leading blank and an uppercase scheme are both refused with "Invalid url". The bad text
  // stays in the field to be corrected.
  for (const QString& bad : {QString(" http://127.0.0.1/x"), QString("HTTPS://127.0.0.1/x")}) {
    type(dialog->urlController(), bad);
    tap(dialog->submitButton());
    QVERIFY(f.top<velmora::views::UpdateGeoUrlFormDialog>() == dialog);
    QCOMPARE(dialog->urlController()->text(), bad);
    QCOMPARE(dialog->urlController()->errorText().value_or(QString()), QString("Invalid url"));
    QVERIFY(f.config() == config);
  }
  testing::saveScreenshot(dialog->window(), "resources_invalid_url_light");
  type(dialog->urlController(), "https://127.0.0.1:9/new.dat");
  tap(dialog->submitButton());
  QVERIFY(!f.dialogOpen());
  Config expected = config;
  expected.patchClashConfig.geoXUrl.geoip = "https://127.0.0.1:9/new.dat";
  QVERIFY(f.config() == expected);
  QCOMPARE(geoip->urlLine()->text(), QString("https://127.0.0.1:9/new.dat"));
  // Reset writes the whole default GeoXUrl at once, without a Submit, and leaves allowLan alone.
  tap(open()->resetButton());
  QVERIFY(f.config().patchClashConfig.geoXUrl == GeoXUrl{});
  QVERIFY(f.config().patchClashConfig.allowLan);
  QVERIFY(!open()->resetButton());  // the default is stored now
}

void TestConfigView::resourcesScreenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestConfigView::resourcesScreenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  QTemporaryDir home;
  AppPath::instance().setHomeDirPath(home.path());
  // Files of 1536 bytes, 3 MB and 1023 bytes, with MMDB left missing, put the KB, MB, byte and
  // empty lines in one screenshot.
  QVERIFY(enginetest::writeFile(home.filePath("GEOIP.dat"), QByteArray(1536, 'x')));
  QVERIFY(enginetest::writeFile(home.filePath("GEOSITE.dat"), QByteArray(3 * 1024 * 1024, 'x')));
  QVERIFY(enginetest::writeFile(home.filePath("ASN.mmdb"), QByteArray(1023, 'x')));
  {
    Frame f(QSize(1000, 700));
    f.push<velmora::views::ResourcesView>();
    testing::saveScreenshot(f.frame.get(), QString("config_resources") + (dark ? "_dark" : "_light"));
  }
  AppPath::instance().setHomeDirPath({});
  testing::useTheme(false);
}

// The pages over the real stand-in engine: a new mixed port reaches the engine and the proxy
// listens there; the DNS override with a new nameserver sets the profile up again and the
// engine's config.yaml holds both; a geo file is downloaded by the engine, and its error shown.
void TestConfigView::endToEnd() {
  // The geo server answers on loopback. Every geo file name gets an asset file under data in a
  // separate folder, which the controller takes as its asset root.
  GeoServer geo;
  enginetest::EngineHome home(ojson::object(), enginetest::engineOptions(30s, 20s));
  QTemporaryDir assets;
  for (const QString& name : velmora::core::CoreController::geoFileNames())
    QVERIFY(enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8()));
  home.controller->setAssetRoot(assets.path());
  GlobalState& global = globalState();
  Config start;
  start.networkProps.systemProxy = false;
  start.appSetting.autoCheckUpdate = false;  // nothing but loopback addresses
  global.store().resetConfig(start);
  global.isPre = false;
  // An empty string from the sample import means success.
  QVERIFY(velmora::startup::importSampleProfile(global.store(), sourcePath("samples/sample-profile.yaml"))
              .isEmpty());
  AppWindow window(global, home, AppWindow::Pages::emptyStates);
  auto& app = window.app;
  auto* controller = window.controller;
  auto& frame = window.frame;
  QVERIFY(window.show());
  frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  app->start();
  // The app must finish starting and the engine must report connected, then proxy groups must
  // appear, each within 30 s.
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().isInit && global.appState().coreStatus == CoreStatus::connected,
                           30000);
  QTRY_VERIFY_WITH_TIMEOUT(!global.appState().groups.empty(), 30000);
  const auto find = [&](const QString& name) -> ListItem* {
    for (auto* r : frame->findChildren<ListItem*>(name))
      if (r->isVisible()) return r;
    return nullptr;
  };
  // A generic lambda cannot easily be given its template argument in a call, so a typed null
  // pointer is passed only to select T. As in Frame::top, the last visible match wins.
  const auto top = [&]<class T>(T*) -> T* {
    T* found = nullptr;
    for (auto* w : frame->findChildren<T*>())
      if (w->isVisible()) found = w;
    return found;
  };

  // The mixed port, through the port dialog.
  const quint16 port = heldPort();
  // The port must lie in the range the port validator accepts, or the dialog would refuse it.
  QVERIFY(port >= 1024 && port <= 49151);
  velmora::ui::Navigator::push(frame->homePage(), new velmora::views::ConfigView);
  testing::settle();
  find("PortItem")->activate();
  testing::settle();
  auto* dialog = top((PortDialog*)nullptr);
  QVERIFY(dialog);
  type(dialog->fields()[0], QString::number(port));
  tap(dialog->submitButton());
  QCOMPARE(global.config().patchClashConfig.mixedPort, std::int64_t(port));
  // Waits until the engine's last updateConfig request contains the port number in its JSON.
  QTRY_VERIFY_WITH_TIMEOUT(
      home.files.lastRequest("updateConfig").dump().find(std::to_string(port)) != std::string::npos, 10000);
  enginetest::await(controller->updateStatus(true));
  // Connecting is tried again and again for up to 15 s, each try waiting up to 500 ms, until
  // something listens on the new port.
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(500);
      }(),
      15000);

  // The geo addresses, through the resources page: one that serves a file, one that fails.
  auto* resources = new velmora::views::ResourcesView;
  velmora::ui::Navigator::push(frame->homePage(), resources);
  testing::settle();
  const auto rows = resources->findChildren<velmora::views::GeoDataListItem*>();
  const auto setUrl = [&](velmora::views::GeoDataListItem* row, const QString& url) {
    tap(row->editChip());
    auto* form = top((velmora::views::UpdateGeoUrlFormDialog*)nullptr);
    QVERIFY(form);
    type(form->urlController(), url);
    tap(form->submitButton());
  };
  setUrl(rows[0], geo.url("geoip.dat"));
  // The second address points at a path the server answers with 404, for the error case later on.
  setUrl(rows[2], geo.url("missing.metadb"));
  QCOMPARE(QString::fromStdString(global.config().patchClashConfig.geoXUrl.geoip), geo.url("geoip.dat"));

  // The DNS override and a new nameserver: the profile is set up again with them.
  velmora::ui::Navigator::push(frame->homePage(), new velmora::views::DnsView);
  testing::settle();
  // Counts the setupConfig requests before the override change, so only the new ones are checked.
  const auto setups = home.files.requests("setupConfig").size();
  tap(find("OverrideItem")->switchControl());
  find("NameserverItem")->activate();
  testing::settle(6);
  auto* editor = top((velmora::ui::EntryEditorPage*)nullptr);
  QVERIFY(editor);
  editor->handleAddOrEdit(std::nullopt);
  testing::settle();
  auto* add = top((velmora::ui::AddDialog*)nullptr);
  type(add->valueInput(), "udp://127.0.0.1:5353");
  add->submit();
  testing::settle(6);
  editor->requestLeave();
  testing::settle(6);
  const QString configPath = AppPath::instance().configFilePath();
  // First waits for the config file to hold the new nameserver, then for loading to end, before
  // reading the file once for the other checks.
  QTRY_VERIFY_WITH_TIMEOUT(enginetest::readFile(configPath).contains("udp://127.0.0.1:5353"), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(!global.appState().loading, 20000);
  QVERIFY(home.files.requests("setupConfig").size() > setups);
  const QByteArray yaml = enginetest::readFile(configPath);
  // The mixed port and the geo address set on the earlier pages must be in the same file as the
  // nameserver.
  QVERIFY2(yaml.contains("mixed-port: " + QByteArray::number(port)), yaml.constData());
  QVERIFY2(yaml.contains(geo.url("geoip.dat").toUtf8()), yaml.constData());
  testing::saveScreenshot(frame.get(), "config_end_to_end_dns");
  velmora::ui::Route::popOf(top((velmora::views::DnsView*)nullptr));
  testing::settle(6);

  // Sync: the engine downloads the file, and the row shows its new size.
  tap(rows[0]->syncChip());
  // 4096 bytes is exactly what the geo server sends for /geoip.dat.
  QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(home.home.filePath("GEOIP.dat")).size(), qint64(4096), 15000);
  QTRY_VERIFY_WITH_TIMEOUT(rows[0]->fileLine()->text().startsWith("4KB  ·  "), 5000);
  QVERIFY(rows[0]->syncChip()->isVisible());
  QVERIFY(!rows[0]->progress()->isVisible());
  // An address edited just before the sync is the one the engine downloads from.
  setUrl(rows[1], geo.url("geoip.dat"));
  tap(rows[1]->syncChip());
  QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(home.home.filePath("GEOSITE.dat")).size(), qint64(4096), 15000);
  QTRY_VERIFY_WITH_TIMEOUT(rows[1]->fileLine()->text().startsWith("4KB  ·  "), 5000);
  // A download the engine cannot make: its error in a message dialog titled "tip".
  tap(rows[2]->syncChip());
  // The failed download shows a message dialog. The test waits up to 15 s for its body widget,
  // then requires the body to name the file that failed.
  QTRY_VERIFY_WITH_TIMEOUT(frame->findChild<QTextEdit*>("messageBody"), 15000);
  auto* message = top((velmora::ui::CommonDialog*)nullptr);
  QCOMPARE(message->titleLabel()->text(), QString("tip"));
  QVERIFY2(message->findChild<QTextEdit*>("messageBody")->toPlainText().contains("GEOIP.metadb"),
           qPrintable(message->findChild<QTextEdit*>("messageBody")->toPlainText()));
  QVERIFY(rows[2]->syncChip()->isVisible());
  testing::saveScreenshot(frame.get(), "config_end_to_end_geo_error");
  // Closes the message through its visible Confirm button, picking the last visible match as
  // Frame::button does.
  tap([&] {
    QAbstractButton* b = nullptr;
    for (auto* x : frame->findChildren<QAbstractButton*>())
      if (x->accessibleName() == "Confirm" && x->isVisible()) b = x;
    return b;
  }());

  // Global added rules: leaving their page sets the running engine up with them.
  auto* rulesPage = new velmora::overwrite::AddedRulesView;
  velmora::ui::Navigator::push(frame->homePage(), rulesPage);
  testing::settle(6);
  const auto rulesSetups = home.files.requests("setupConfig").size();
  // A rule is added while the rules page is open: no new setup may happen until the page is left,
  // and then one must follow.
  global.store().update<Slice::Rules>([](std::vector<Rule> rules) {
    rules.insert(rules.begin(), Rule::fromValue("DOMAIN,added.example,DIRECT"));
    return rules;
  });
  testing::settle();
  QCOMPARE(home.files.requests("setupConfig").size(), rulesSetups);  // nothing while the page is open
  velmora::ui::Route::popOf(rulesPage);
  QTRY_VERIFY_WITH_TIMEOUT(home.files.requests("setupConfig").size() > rulesSetups, 20000);
  QTRY_VERIFY_WITH_TIMEOUT(enginetest::readFile(configPath).contains("DOMAIN,added.example,DIRECT"), 20000);

  // Teardown order: the status update is awaited, the presenter is unregistered, and the frame is
  // freed before the app.
  enginetest::await(controller->updateStatus(false));
  global.setPresenter(nullptr);
  frame.reset();
  app.reset();
  testing::settle();
}

int main(int argc, char** argv) {
  // Under a display (Xvfb in CI) the window is a real X11 window; without one, offscreen.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  // Run by hand too, the update check and the address lookups stay on loopback.
  if (qEnvironmentVariableIsEmpty("VELMORA_UPDATE_URL")) qputenv("VELMORA_UPDATE_URL", "http://127.0.0.1:9");
  // A variable that is already set is kept. Port 9 on loopback gives these lookups an address on
  // the local machine instead of an outside one.
  if (qEnvironmentVariableIsEmpty("VELMORA_IP_URL")) qputenv("VELMORA_IP_URL", "http://127.0.0.1:9/");
  // A hand-written main is used instead of the QtTest macro, so that the variables above are set
  // before the application exists.
  QApplication app(argc, argv);
  TestConfigView test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_config_view.moc"
