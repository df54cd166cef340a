// The program's own composition root in this process (the DesktopProgram that `Velmora`
// runs), on a temporary data folder, with the stand-in engine beside the test and, where
// installed, a real tray host: what only the composition wires. Started by x11_session.sh
// (Xvfb and openbox).

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSessionManager>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

#include "../common/log_capture.h"
#include "application.h"
#include "common/picker.h"
#include "common/presentation.h"
#include "composition.h"
#include "controller/exit.h"
#include "core/core_controller.h"
#include "desktop_shell.h"
#include "l10n/l10n.h"
#include "l10n/spoken.h"
#include "manager/main_window.h"
#include "manager/tray.h"
#include "providers/global_state.h"
#include "views/config/port_dialog.h"
#include "views/dashboard/dashboard_tile.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/intranet_ip.h"
#include "views/dashboard/start_button.h"
#include "widgets/app_sidebar_container.h"
#include "widgets/motion.h"
#include "widgets/navigation_bar.h"
#include "widgets/navigation_destination.h"
#include "widgets/navigation_rail.h"
#include "widgets/overlay.h"
#include "widgets/scroll.h"
#include "widgets/window_header.h"

using namespace velmora;

namespace {

QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/" + rel;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void saveShot(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath()) + "/screenshots";
  QDir().mkpath(dir);
  QVERIFY(widget->grab().save(dir + "/" + name + ".png"));
}

// The shown widget under `root` whose accessible name is `name`.
QWidget* named(QWidget* root, const QString& name) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->isVisible() && w->accessibleName() == name) return w;
  return nullptr;
}

// `widget`'s rectangle in the coordinates of `root`.
QRect placed(const QWidget* widget, const QWidget* root) {
  return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

QFileDialog* openFileDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// Lines of the application's log holding `text`.
int logged(const LogCapture& log, const QString& text) {
  int n = 0;
  for (const QString& line : log.lines())
    if (line.contains(text)) ++n;
  return n;
}

}  // namespace

class TestShellProgram : public QObject {
  Q_OBJECT

 public:
  TestShellProgram(const QString& home, const QString& files) : home_(home), files_(files) {}

 private slots:
  void initTestCase();
  void copyEnvironment();
  void intranetAddress();
  void pickFile_data();
  void pickFile();
  void looks_data();
  void looks();
  void sessionManagerCheckpoint();
  void sessionEnd();
  void cleanupTestCase();

 private:
  Store& store() { return globalState().store(); }
  MainWindow* window() { return program_->shell().mainWindow(); }
  // Profiles page, "Add profile", then the "File" row: the dialog opens.
  void openPicker();

  QString home_;
  QString files_;
  // Made once QtTest has installed its own message handler.
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<QProcess> trayHost_;
  std::unique_ptr<app::DesktopProgram> program_;
};

void TestShellProgram::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("needs a real X server (tst_shell_program runs under x11_session.sh)");
  log_ = std::make_unique<LogCapture>();
  // A tray host, so the window hides to the tray as on a desktop that has one.
  if (!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
    trayHost_ = std::make_unique<QProcess>();
    trayHost_->start(QStringLiteral("trayer"), {"--edge", "top", "--align", "left", "--widthtype", "pixel",
                                                "--width", "120", "--heighttype", "pixel", "--height", "32"});
    QVERIFY(trayHost_->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
  }
  program_ = std::make_unique<app::DesktopProgram>(QStringList{QCoreApplication::applicationFilePath()});
  // Start-up done, the sample profile applied through the engine.
  QTRY_VERIFY_WITH_TIMEOUT(program_->application() && store().app().isInit &&
                               store().app().coreStatus == CoreStatus::connected &&
                               !store().app().groups.empty(),
                           90000);
  QVERIFY(window()->isVisible());
  QCOMPARE(int(store().config().profiles.size()), 1);
}

void TestShellProgram::copyEnvironment() {
  manager::Tray* tray = program_->tray();
  QVERIFY(tray);
  QTRY_VERIFY(tray->menu() && !tray->menu()->actions().isEmpty());
  QAction* copy = nullptr;
  for (QAction* action : tray->menu()->actions())
    if (action->text() == appLocalizations().copyEnvVar()) copy = action;
  QVERIFY(copy);
  QGuiApplication::clipboard()->clear();
  copy->trigger();
  const QString address = "http://127.0.0.1:" + QString::number(store().config().patchClashConfig.mixedPort);
  QTRY_COMPARE(QGuiApplication::clipboard()->text(),
               "export http_proxy=" + address + " https_proxy=" + address + " all_proxy=" + address);
}

void TestShellProgram::intranetAddress() {
  // The dashboard's tile shows the machine's address (or "no network"), not a spinner for ever.
  auto* tile = window()->findChild<views::dashboard::IntranetIpTile*>();
  QVERIFY(tile);
  QTRY_VERIFY_WITH_TIMEOUT(!tile->isLoading(), 20000);
  QVERIFY(!tile->text().isEmpty());
  saveShot(window(), "shell_program_dashboard");
}

void TestShellProgram::openPicker() {
  program_->application()->controller().toPage(PageLabel::profiles);
  const auto& l = appLocalizations();
  QWidget* add = nullptr;
  QTRY_VERIFY((add = named(window(), l10n::spokenJoin(l.add(), l.profile()))));
  QTest::mouseClick(add, Qt::LeftButton);
  QWidget* file = nullptr;
  QTRY_VERIFY((file = named(window(), l.file())));
  QTest::qWait(100);
  QTest::mouseClick(file, Qt::LeftButton, {}, file->rect().center());
}

void TestShellProgram::pickFile_data() {
  QTest::addColumn<qint64>("size");  // 0: the sample profile
  QTest::addColumn<QString>("error");
  QTest::newRow("a profile") << qint64(0) << QString();
  QTest::newRow("past the size limit")
      << kMaxPickedFileBytes + 1 << QStringLiteral("big.yaml is larger than the size limit of 64 MiB");
}

void TestShellProgram::pickFile() {
  QFETCH(qint64, size);
  QFETCH(QString, error);
  const QString path = QDir(files_).filePath(size ? "big.yaml" : "picked.yaml");
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (size)
      QVERIFY(f.resize(size));
    else
      f.write(readAll(sourcePath("samples/sample-profile.yaml")));
  }
  const int before = int(store().config().profiles.size());
  openPicker();
  // Qt's own dialog (the test asked for it), over the window, without a nested event loop.
  QFileDialog* dialog = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((dialog = openFileDialog()), 10000);
  QCOMPARE(dialog->parentWidget(), window());
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(name);
  // The path as a paste puts it (typed key by key, its leading "/" already moves the dialog).
  name->setFocus();
  name->setText(path);
  QTest::qWait(200);
  saveShot(dialog, size ? "shell_program_file_dialog_big" : "shell_program_file_dialog");
  // Return opens the file, unless the completer's list took it: then the dialog's button.
  QPointer<QFileDialog> shown(dialog);
  QTest::keyClick(name, Qt::Key_Return);
  QTest::qWait(500);
  if (shown && shown->isVisible()) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
    buttons->button(QDialogButtonBox::Open)->click();
  }
  QTRY_VERIFY(!shown || !shown->isVisible());
  if (error.isEmpty()) {
    // Added, and its file is the picked one.
    QTRY_COMPARE_WITH_TIMEOUT(int(store().config().profiles.size()), before + 1, 30000);
    const Profile& added = store().config().profiles.back();
    QCOMPARE(readAll(QDir(home_).filePath(QString("profiles/%1.yaml").arg(QString::fromStdString(added.id)))),
             readAll(path));
  } else {
    QTRY_VERIFY_WITH_TIMEOUT(logged(*log_, error) > 0, 30000);
    QTest::qWait(500);
    QCOMPARE(int(store().config().profiles.size()), before);
    saveShot(window(), "shell_program_file_too_large");
  }
}

void TestShellProgram::looks_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<bool>("dark");
  QTest::addColumn<bool>("largeText");
  QTest::addColumn<bool>("labels");
  QTest::newRow("680x580 light") << QSize(680, 580) << false << false << false;
  QTest::newRow("680x580 dark") << QSize(680, 580) << true << false << false;
  QTest::newRow("680x580 light labels") << QSize(680, 580) << false << false << true;
  QTest::newRow("680x580 light text 1.3") << QSize(680, 580) << false << true << false;
  QTest::newRow("680x580 dark text 1.3") << QSize(680, 580) << true << true << false;
  QTest::newRow("500x580 light text 1.3") << QSize(500, 580) << false << true << false;
  QTest::newRow("1600x900 dark text 1.3") << QSize(1600, 900) << true << true << false;
  QTest::newRow("1600x900 light") << QSize(1600, 900) << false << false << false;
  QTest::newRow("380x400 dark") << QSize(380, 400) << true << false << false;
}

// The program's window at the sizes, themes and text scales users meet: the frame ends at the
// window's bottom edge; the side rail shows its scroll bar only when its items do not fit;
// scrolled to its end, the dashboard shows every tile clear of the start button; the unfolded
// port dialog stays inside the window below the title bar.
void TestShellProgram::looks() {
  QFETCH(QSize, size);
  QFETCH(bool, dark);
  QFETCH(bool, largeText);
  QFETCH(bool, labels);
  if (QGuiApplication::primaryScreen()->availableGeometry().width() < size.width())
    QSKIP("the screen is narrower than the window");
  // Sheets and dialogs earlier cases left open are closed.
  const auto anyOpen = [this] {
    const QList<ui::Route*> routes = window()->findChildren<ui::Route*>();
    return std::any_of(routes.cbegin(), routes.cend(), [](const ui::Route* r) { return r->isVisible(); });
  };
  for (ui::Route* open : window()->findChildren<ui::Route*>())
    if (open->isVisible()) ui::Route::popOf(open);
  QTRY_VERIFY(!anyOpen());
  store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    p.themeMode = dark ? ThemeMode::dark : ThemeMode::light;
    p.textScale = TextScale{largeText, largeText ? 1.3 : 1.0};
    return p;
  });
  store().update<Slice::AppSetting>([&](AppSettingProps s) {
    s.showLabel = labels;
    return s;
  });
  program_->application()->controller().toPage(PageLabel::dashboard);
  ui::setWindowMaximized(window(), false);
  window()->resize(size);
  QTRY_COMPARE_WITH_TIMEOUT(window()->size(), size, 20000);
  QTest::qWait(300);
  const QString name = QString("program_%1x%2_%3%4%5")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(dark ? "dark" : "light")
                           .arg(largeText ? "_text13" : "")
                           .arg(labels ? "_labels" : "");

  // The frame fills the window below the title bar, whatever the size.
  QWidget* content = window()->content();
  QCOMPARE(content->geometry().bottom(), window()->height() - 1);
  if (auto* bar = window()->findChild<ui::NavigationBar*>(); bar && bar->isVisible())
    QVERIFY(placed(bar, window()).bottom() <= window()->height() - 1);

  // The side rail (wide windows) shows no scroll bar; it scrolls when some item is out of view,
  // and scrolled to its end it shows the last one.
  auto* side = window()->findChild<ui::AppSidebarContainer*>();
  QVERIFY(side);
  if (side->sideBar()->isVisible()) {
    ui::NavigationRail* rail = side->rail();
    for (QScrollBar* any : side->sideBar()->findChildren<QScrollBar*>()) QVERIFY(!any->isVisible());
    bool allInView = true;
    for (ui::NavigationDestination* d : rail->destinations())
      allInView = allInView && rail->viewport()->rect().contains(placed(d, rail->viewport()));
    QScrollBar* railScroll = rail->verticalScrollBar();
    QVERIFY2((railScroll->maximum() > 0) == !allInView, qPrintable(QString("rail %1 high, its items %2")
                                                                       .arg(rail->viewport()->height())
                                                                       .arg(rail->widget()->height())));
    if (size == QSize(680, 580) && !labels && !largeText) QVERIFY(allInView);
    railScroll->setValue(railScroll->maximum());
    QVERIFY(rail->viewport()->rect().contains(placed(rail->destinations().back(), rail->viewport())));
    railScroll->setValue(0);
  }

  // The dashboard at its top and scrolled to its end: there no tile lies under the start button.
  auto* dashboard = window()->findChild<views::dashboard::DashboardView*>();
  QVERIFY(dashboard);
  QTRY_VERIFY(dashboard->isVisible());
  saveShot(window(), name + "_dashboard");
  QScrollBar* scroll = dashboard->scrollArea()->verticalScrollBar();
  // Scrolled to its end once the layout has settled: a new size or text scale reaches the tiles
  // over several event-loop turns, each of which can move the end, and a slow build on a busy
  // machine outlasts any fixed wait. Settled: the end stays put over a few turns.
  int steady = 0;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        steady = scroll->value() == scroll->maximum() ? steady + 1 : 0;
        scroll->setValue(scroll->maximum());
        return steady >= 3;
      }(),
      30000);
  const QRect start = placed(dashboard->startButton(), window());
  for (views::dashboard::DashboardTile* tile : dashboard->tiles()) {
    const QRect at = placed(tile, window());
    QVERIFY2(
        !at.intersects(start),
        qPrintable(QString("tile %1 at %2,%3 %4x%5 under the start button at %6,%7 %8x%9; scrolled %10 of "
                           "%11, %12 columns, the store's view %13x%14")
                       .arg(int(tile->kind()))
                       .arg(at.x())
                       .arg(at.y())
                       .arg(at.width())
                       .arg(at.height())
                       .arg(start.x())
                       .arg(start.y())
                       .arg(start.width())
                       .arg(start.height())
                       .arg(scroll->value())
                       .arg(scroll->maximum())
                       .arg(dashboard->columns())
                       .arg(store().app().viewSize.width)
                       .arg(store().app().viewSize.height)));
  }
  if (scroll->maximum() > 0) saveShot(window(), name + "_dashboard_end");
  scroll->setValue(0);

  // The port dialog, unfolded: inside the window, below the title bar; it scrolls inside.
  ui::Route* route = views::PortDialog::open(content);
  QVERIFY(route);
  views::PortDialog* dialog = nullptr;
  QTRY_VERIFY((dialog = window()->findChild<views::PortDialog*>()) && dialog->isVisible());
  dialog->handleMore();
  QTest::qWait(views::PortDialog::kFoldMs + 200);
  QVERIFY(dialog->isExpanded());
  const QRect shown = placed(dialog, window());
  QVERIFY2(shown.top() >= int(kHeaderHeight) && shown.bottom() <= window()->height() - 1,
           qPrintable(QString("%1..%2").arg(shown.top()).arg(shown.bottom())));
  saveShot(window(), name + "_port_dialog");
  ui::Route::popOf(dialog);
  QTRY_VERIFY(!window()->findChild<views::PortDialog*>() ||
              !window()->findChild<views::PortDialog*>()->isVisible());
}

void TestShellProgram::sessionManagerCheckpoint() {
  // A checkpoint, or a logout the user may still cancel: the session manager asks for the
  // data to be saved. The program goes on.
  auto* manager = qApp->findChild<QSessionManager*>();
  QVERIFY(manager);
  log_->clear();
  emit qApp->commitDataRequest(*manager);
  QTest::qWait(1500);
  QCOMPARE(logged(*log_, "[APP] exit"), 0);
  QVERIFY(store().app().coreStatus == CoreStatus::connected);
  QVERIFY(window()->isVisible());
}

void TestShellProgram::sessionEnd() {
  // The session's real end reaches Qt programs as a quit event: the whole exit sequence runs,
  // although "Minimize on exit" is on and a tray is there.
  QVERIFY(store().config().appSetting.minimizeOnExit);
  log_->clear();
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(qApp, &quit);
  QTRY_COMPARE_WITH_TIMEOUT(logged(*log_, "[APP] exit"), 1, 30000);
  QVERIFY(window()->isVisible());
}

void TestShellProgram::cleanupTestCase() {
  program_.reset();
  if (trayHost_) {
    trayHost_->terminate();
    trayHost_->waitForFinished(5000);
  }
}

int main(int argc, char** argv) {
  // The exit sequence's forced end of the process, armed here first, never comes: a test that
  // runs it must report, not end the process with 0.
  controller::armForcedExit(std::chrono::hours(24 * 365));
  QTemporaryDir home;
  QTemporaryDir files;
  QTemporaryDir xdg;
  qputenv("VELMORA_DATA_DIR", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
  qputenv("VELMORA_SAMPLE_PROFILE", sourcePath("samples/sample-profile.yaml").toUtf8());
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  ui::motion::setScale(0);
  TestShellProgram test(home.path(), files.path());
  return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_program.moc"
