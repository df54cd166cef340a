// Imports into the editor page end to end: a URL served by a loopback HTTP server through the
// real dialog and the controller's download client, then one undo; a failed download shown as
// a notice with the text unchanged; files picked from disk, including one that is not UTF-8.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../controller/controller_fixture.h"
#include "../net/http_stub.h"
#include "common/picker.h"
#include "editor_support.h"
#include "editor_tests.h"
#include "l10n/l10n.h"
#include "views/editor/code_editor.h"
#include "views/editor/editor_page.h"
#include "widget_test_support.h"
#include "widgets/buttons.h"
#include "widgets/input_dialog.h"
#include "widgets/navigator.h"

using namespace velmora;
using testing::settle;
using views::EditorPage;

namespace {

// The file dialog answers with a path chosen by the test (none: cancelled).
class ChosenFile final : public FileDialogs {
 public:
  std::optional<QString> path;
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override { co_return path; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return std::nullopt; }
};

const QString kOriginal = QStringLiteral("mixed-port: 7890\n");

struct Setup {
  std::shared_ptr<ChosenFile> files = std::make_shared<ChosenFile>();
  Picker picker{files};
  std::unique_ptr<ctltest::Fixture> fixture;
  edtest::WindowPresenter presenter;
  testing::TestWindow w;
  QPointer<EditorPage> page;

  Setup() {
    ctltest::Options o;
    o.adjust = [this](controller::ControllerDeps& d) { d.picker = &picker; };
    fixture = std::make_unique<ctltest::Fixture>(std::move(o));
    w = testing::makeWindow(QSize(900, 600));
    presenter.context = w.window.get();
    fixture->global->setPresenter(&presenter);
    globalState().setPresenter(&presenter);
    globalState().setAppController(fixture->controller.get());
    views::EditorPageOptions opts;
    opts.content = kOriginal;
    opts.languages = {Language::yaml};
    opts.supportRemoteDownload = true;
    opts.titleEditable = true;
    opts.onSave = [](QWidget*, QString, QString) {};
    page = new EditorPage(std::move(opts));
    ui::Navigator::push(w.root, page);
    settle();
    // The fixture's own set-up and tear-down wait in event loops; the page must not.
    testing::resetNestedLoops();
  }
  ~Setup() {
    globalState().setPresenter(nullptr);
    globalState().setAppController(nullptr);
  }

  ui::InputDialog* dialog() const {
    return w.window->findChild<ui::InputDialog*>(QStringLiteral("importUrlDialog"));
  }
};

}  // namespace

class TstEditorImports : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    settle();
    testing::resetNestedLoops();
  }

  void urlImportThenUndo() {
    HttpStub server;
    StubReply reply;
    reply.body = QByteArray("proxies:\n  - name: \"伦敦-01\"\n    type: http\n");
    reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    server.route(QStringLiteral("/profile.yaml"), reply);
    Setup s;
    const AppLocalizations& l = appLocalizations();
    // "External fetch" > "Import from URL" opens the dialog.
    s.page->menuItems().back().subItems.front().onPressed();
    settle();
    QTRY_VERIFY(s.dialog());
    ui::InputDialog* dialog = s.dialog();
    testing::saveScreenshot(s.w.window.get(), QStringLiteral("editor_import_url_dialog"));
    // Empty, then not a URL: the dialog stays with its message.
    dialog->submitButton()->click();
    settle();
    QCOMPARE(dialog->field()->errorText().value_or(QString()), l.emptyTip(l.value()));
    dialog->field()->setText(QStringLiteral("127.0.0.1/profile.yaml"));
    dialog->submitButton()->click();
    settle();
    QCOMPARE(dialog->field()->errorText().value_or(QString()), l.urlTip(l.value()));
    QVERIFY(s.dialog());
    dialog->field()->setText(server.url(QStringLiteral("/profile.yaml")).toString());
    dialog->submitButton()->click();
    QTRY_COMPARE(s.page->content(), QString::fromUtf8(reply.body));
    QCOMPARE(server.requests().size(), 1);
    // The network stack started a worker thread, whose own event loop the counter sees too.
    testing::resetNestedLoops();
    // One undo restores the text as it was.
    s.page->editor()->undo();
    QCOMPARE(s.page->content(), kOriginal);
    QVERIFY(!s.page->saveButton()->isEnabled());
    QCOMPARE(testing::nestedLoops(), 0);
  }

  void failedUrlImport_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("server error") << 500 << QByteArray("boom");
    QTest::newRow("not UTF-8") << 200 << QByteArray("a: \xff\xfe\n");
  }
  void failedUrlImport() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    HttpStub server;
    StubReply reply;
    reply.status = status;
    reply.body = body;
    server.setDefault(reply);
    Setup s;
    s.page->handleImportFormUrl();
    settle();
    QTRY_VERIFY(s.dialog());
    s.dialog()->field()->setText(server.url(QStringLiteral("/x")).toString());
    s.dialog()->submitButton()->click();
    QTRY_COMPARE(s.presenter.notices.size(), std::size_t(1));
    QCOMPARE(s.page->content(), kOriginal);
    QVERIFY(!s.page->editor()->isUndoAvailable());
    QCOMPARE(testing::nestedLoops(), 0);
  }

  void fileImport_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: cancelled
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("notice");
    QTest::newRow("UTF-8 file") << QByteArray("rules:\n  - MATCH,直连\n") << true << false;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFport: 1\n") << true << false;
    QTest::newRow("not UTF-8") << QByteArray("port: \xC3\x28\n") << false << true;
    QTest::newRow("cancelled") << QByteArray() << false << false;
  }
  void fileImport() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, replaced);
    QFETCH(bool, notice);
    QTemporaryDir dir;
    Setup s;
    if (!bytes.isEmpty()) {
      const QString path = dir.filePath(QStringLiteral("picked.yaml"));
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
      f.close();
      s.files->path = path;
    }
    s.page->menuItems().back().subItems.back().onPressed();
    settle(6);
    if (replaced) {
      QByteArray expected = bytes;
      if (expected.startsWith("\xEF\xBB\xBF")) expected.remove(0, 3);
      QTRY_COMPARE(s.page->content(), QString::fromUtf8(expected));
      s.page->editor()->undo();
      QCOMPARE(s.page->content(), kOriginal);
    } else {
      QTest::qWait(50);
      QCOMPARE(s.page->content(), kOriginal);
    }
    QTRY_COMPARE(s.presenter.notices.size(), std::size_t(notice ? 1 : 0));
    QCOMPARE(testing::nestedLoops(), 0);
  }
};

int runEditorImportTests(int argc, char** argv) {
  TstEditorImports t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_editor_imports.moc"
