// The program's own composition root in this process (the DesktopProgram that `Velmora` runs)
// on a temporary data folder with the stand-in engine, in a window of 1280 x 800 on a real X
// server (x11_session.sh): pages opened from a page stay in its area beside the rail, a theme
// change moves every colour of the window over time, and the disclaimer answers only through
// its buttons.

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

#include "../common/log_capture.h"
#include "app_frame.h"
#include "application.h"
#include "composition.h"
#include "controller/exit.h"
#include "desktop_shell.h"
#include "l10n/l10n.h"
#include "manager/main_window.h"
#include "pages/home_page.h"
#include "providers/global_state.h"
#include "theme/theme.h"
#include "views/backup/backup_and_recovery.h"
#include "views/backup/webdav_form_dialog.h"
#include "views/profiles/profile_item.h"
#include "views/tools/tools_view.h"
#include "widgets/app_sidebar_container.h"
#include "widgets/dialog.h"
#include "widgets/list_item.h"
#include "widgets/motion.h"
#include "widgets/navigation_rail.h"
#include "widgets/navigator.h"
#include "widgets/overlay.h"
#include "widgets/pop_scope.h"
#include "widgets/window_header.h"

using namespace velmora;

namespace {

QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/" + rel;
}

void saveShot(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath()) + "/screenshots";
  QDir().mkpath(dir);
  QVERIFY(widget->grab().save(dir + "/" + name + ".png"));
}

// `widget`'s rectangle in the coordinates of `root`.
QRect placed(const QWidget* widget, const QWidget* root) {
  return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

template <typename T>
T* shown(QWidget* root) {
  for (T* w : root->findChildren<T*>())
    if (w->isVisible()) return w;
  return nullptr;
}

// The page opened last that is fully shown, or nullptr.
ui::PageRoute* openPage(QWidget* root) {
  for (ui::PageRoute* r : root->findChildren<ui::PageRoute*>())
    if (r->isVisible() && !r->isPopping() && r->value() >= 1.0) return r;
  return nullptr;
}

int openRoutes(QWidget* root) {
  const QList<ui::Route*> routes = root->findChildren<ui::Route*>();
  return int(
      std::count_if(routes.cbegin(), routes.cend(), [](const ui::Route* r) { return r->isVisible(); }));
}

bool anyRouteOpen(QWidget* root) {
  return openRoutes(root) > 0;
}

int logged(const LogCapture& log, const QString& text) {
  int n = 0;
  for (const QString& line : log.lines())
    if (line.contains(text)) ++n;
  return n;
}

}  // namespace

class TestFrameProgram : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void pagesStayBesideTheRail_data();
  void pagesStayBesideTheRail();
  void themeChangeMoves_data();
  void themeChangeMoves();
  void disclaimerAnswersOnlyByItsButtons();
  void focusAfterTheAccountDialog();
  void cleanupTestCase();

 private:
  Store& store() { return globalState().store(); }
  MainWindow* window() { return program_->shell().mainWindow(); }
  app::AppFrame* frame() { return window()->findChild<app::AppFrame*>(); }
  pages::HomePage* home() { return frame()->homePage(); }
  void toPage(PageLabel label);
  views::ToolsView* tools();

  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<app::DesktopProgram> program_;
};

void TestFrameProgram::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("needs a real X server (tst_frame_program runs under x11_session.sh)");
  log_ = std::make_unique<LogCapture>();
  program_ = std::make_unique<app::DesktopProgram>(QStringList{QCoreApplication::applicationFilePath()});
  QTRY_VERIFY_WITH_TIMEOUT(program_->application() && store().app().isInit &&
                               store().app().coreStatus == CoreStatus::connected &&
                               !store().app().groups.empty(),
                           90000);
  QVERIFY(window()->isVisible());
  ui::setWindowMaximized(window(), false);
  window()->resize(1280, 800);
  QTRY_COMPARE_WITH_TIMEOUT(window()->size(), QSize(1280, 800), 20000);
  QTRY_VERIFY(store().app().viewSize.width > 840);  // the desktop view mode
}

void TestFrameProgram::init() {
  for (ui::Route* open : window()->findChildren<ui::Route*>())
    if (open->isVisible()) ui::Route::popOf(open);
  QTRY_VERIFY(!anyRouteOpen(window()));
}

void TestFrameProgram::toPage(PageLabel label) {
  program_->application()->controller().toPage(label);
  QTRY_VERIFY(home()->pageView()->currentPage() && home()->pageView()->currentPage()->isVisible() &&
              store().app().pageLabel == label);
}

views::ToolsView* TestFrameProgram::tools() {
  toPage(PageLabel::tools);
  const bool shownInTime = QTest::qWaitFor(
      [this] {
        QWidget* page = home()->pageView()->currentPage();
        return qobject_cast<views::ToolsView*>(page) && page->isVisible();
      },
      30000);
  return shownInTime ? qobject_cast<views::ToolsView*>(home()->pageView()->currentPage()) : nullptr;
}

void TestFrameProgram::pagesStayBesideTheRail_data() {
  QTest::addColumn<QString>("page");
  QTest::newRow("theme") << "theme";
  QTest::newRow("about") << "about";
  QTest::newRow("override") << "override";
  QTest::newRow("profile editor") << "profile editor";
}

// Every page sits in a navigator of its own: what it opens (also through a sheet it opened)
// covers that page's area only, and the rail stays visible and usable beside it.
void TestFrameProgram::pagesStayBesideTheRail() {
  QFETCH(QString, page);
  const auto& l = appLocalizations();
  PageLabel from = PageLabel::tools;
  if (page == "theme" || page == "about") {
    views::ToolsView* view = tools();
    QVERIFY(view);
    ui::ListItem* row = view->row(page == "theme" ? l.theme() : l.about());
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
  } else {
    from = PageLabel::profiles;
    toPage(from);
    QTRY_VERIFY(shown<views::ProfileItem>(window()));
    auto* item = shown<views::ProfileItem>(window());
    if (page == "override") {
      item->handlePushGenProfilePage();
    } else {
      // The editor of the profile's file, from the card.
      item->handlePreview();
    }
  }
  QTRY_VERIFY_WITH_TIMEOUT(openPage(window()), 20000);
  ui::PageRoute* route = openPage(window());
  QVERIFY(route->host() && route->host()->isPageScope());
  QCOMPARE(route->host()->parentWidget(), home()->pageView()->navigatorOf(from));
  const QRect area = placed(home()->pageView(), window());
  QCOMPARE(placed(route, window()), area);
  QWidget* rail = home()->sidebar()->rail();
  QVERIFY(rail->isVisible());
  QVERIFY(!placed(rail, window()).intersects(area));
  QTest::qWait(300);
  saveShot(window(), "frame_program_1280x800_" + QString(page).replace(' ', '_'));
  // The rail still switches pages; coming back, the opened page is still there.
  program_->application()->controller().toPage(PageLabel::dashboard);
  QTRY_VERIFY(!route->isVisible());
  program_->application()->controller().toPage(from);
  QTRY_VERIFY(route->isVisible());
  // A back request closes what is on top inside the page, not the window.
  while (anyRouteOpen(window())) {
    const int open = openRoutes(window());
    // Taken once what is on top has come in (asked again until then, and only until then).
    bool taken = false;
    QVERIFY(QTest::qWaitFor([&] { return taken || (taken = ui::back::request(window(), false)); }, 30000));
    // Gone once its exit has run (waited for: a loaded machine runs it late).
    QTRY_VERIFY_WITH_TIMEOUT(openRoutes(window()) < open, 30000);
  }
  QVERIFY(window()->isVisible());
}

void TestFrameProgram::themeChangeMoves_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("light to dark") << "dark";
  QTest::newRow("colour") << "colour";
  QTest::newRow("pure black") << "pure black";
}

// A theme change reaches the whole window over 200 ms: sampled on the window's picture at set
// times, the home surface and the rail lie between the old and the new colours half-way.
void TestFrameProgram::themeChangeMoves() {
  QFETCH(QString, change);
  toPage(PageLabel::tools);
  store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    p.themeMode = change == "dark" ? ThemeMode::light : ThemeMode::dark;
    p.pureBlack = false;
    p.primaryColor = std::int64_t(0xFFD8C0C3);
    return p;
  });
  theme::Theme* theme = theme::Theme::current();
  QVERIFY(theme);
  // A move an earlier case left paused ends.
  QTest::qWait(1);
  if (theme->isTransitioning()) theme->transition()->setCurrentTime(theme->transition()->duration());
  QTRY_VERIFY(!theme->isTransitioning());
  QTest::qWait(100);
  QCOMPARE(theme->transitionDuration(), 200);
  const QRect area = placed(home()->pageView(), window());
  const QRect rail = placed(home()->sidebar(), window());
  // The page's surface, its app bar and the rail: each colour of the window moves with the theme.
  const QPoint points[] = {area.bottomRight() - QPoint(8, 8), area.bottomLeft() + QPoint(8, -8),
                           area.topRight() + QPoint(-8, 8), QPoint(rail.left() + 4, rail.center().y())};
  const auto sample = [&] {
    const QImage image = window()->grab().toImage();
    std::vector<QColor> out;
    for (QPoint at : points) out.push_back(image.pixelColor(at * window()->devicePixelRatio()));
    return out;
  };
  const std::vector<QColor> before = sample();
  ui::motion::Scope manual(1.0, true);
  store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    if (change == "dark") p.themeMode = ThemeMode::dark;
    if (change == "colour") p.primaryColor = std::int64_t(0xFF03A9F4);
    if (change == "pure black") p.pureBlack = true;
    return p;
  });
  QTRY_VERIFY(theme->isTransitioning());
  QCOMPARE(theme->transition()->duration(), 200);
  theme->transition()->setCurrentTime(0);
  QCoreApplication::processEvents();
  QCOMPARE(sample(), before);
  theme->transition()->setCurrentTime(100);
  QCoreApplication::processEvents();
  const std::vector<QColor> half = sample();
  saveShot(window(), "frame_program_theme_halfway_" + QString(change).replace(' ', '_'));
  theme->transition()->setCurrentTime(200);
  QCoreApplication::processEvents();
  QVERIFY(!theme->isTransitioning());
  const std::vector<QColor> after = sample();
  // Nothing trails behind the theme: with the theme's move ended, every colour is in place.
  ui::motion::Scope running(1.0, false);
  QTest::qWait(300);
  QCOMPARE(sample(), after);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const QString what = QStringLiteral("point %1: %2 -> %3 -> %4")
                             .arg(i)
                             .arg(before[i].name(), half[i].name(), after[i].name());
    QVERIFY2(before[i] != after[i], qPrintable(what));
    QVERIFY2(half[i] != before[i] && half[i] != after[i], qPrintable(what));
    const auto between = [](int a, int m, int b) { return std::min(a, b) <= m && m <= std::max(a, b); };
    QVERIFY2(between(before[i].red(), half[i].red(), after[i].red()) &&
                 between(before[i].green(), half[i].green(), after[i].green()) &&
                 between(before[i].blue(), half[i].blue(), after[i].blue()),
             qPrintable(what));
  }
  store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    p.themeMode = ThemeMode::dark;
    p.pureBlack = false;
    p.primaryColor = std::int64_t(0xFFD8C0C3);
    return p;
  });
  theme->transition()->setCurrentTime(200);
}

// The disclaimer comes in as every dialog does and cannot be dismissed: a press on the dimmed
// area and Escape leave it open; Agree closes it and the program goes on.
void TestFrameProgram::disclaimerAnswersOnlyByItsButtons() {
  const auto& l = appLocalizations();
  views::ToolsView* view = tools();
  QVERIFY(view);
  ui::motion::Scope manual(1.0, true);
  QTest::mouseClick(view->row(l.disclaimer()), Qt::LeftButton);
  QTRY_VERIFY(shown<ui::DialogRoute>(window()));
  ui::DialogRoute* route = shown<ui::DialogRoute>(window());
  QCOMPARE(route->accessibleName(), QStringLiteral("Dismiss"));
  QCOMPARE(route->animation()->duration(), ui::DialogRoute::kDurationMs);
  route->animation()->setCurrentTime(ui::DialogRoute::kDurationMs);
  QTRY_VERIFY(route->content()->isVisible());
  auto* dialog = qobject_cast<ui::CommonDialog*>(route->content());
  QVERIFY(dialog);
  QCOMPARE(dialog->titleLabel()->text(), l.disclaimer());
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(200);
  QTest::keyClick(window(), Qt::Key_Escape);
  QTest::qWait(200);
  QVERIFY(!route->isPopping());
  QVERIFY(route->isVisible());
  QCOMPARE(logged(*log_, "exit"), 0);
  QAbstractButton* agree = nullptr;
  for (QWidget* a : dialog->actions())
    if (a->accessibleName() == l.agree()) agree = qobject_cast<QAbstractButton*>(a);
  QVERIFY(agree);
  QTest::mouseClick(agree, Qt::LeftButton);
  QTRY_VERIFY(route->isPopping());
  QCOMPARE(route->animation()->duration(), ui::DialogRoute::kReverseMs);
  QPointer<ui::DialogRoute> gone = route;
  route->animation()->setCurrentTime(0);
  QTRY_VERIFY(!gone || !gone->isVisible());
  QTest::qWait(500);
  QVERIFY(window()->isVisible());
  QCOMPARE(logged(*log_, "exit"), 0);
}

// Saving or deleting the WebDAV account draws its rows anew: the focus comes back to the
// control made where the opening one was (Bind, then Edit, then Bind), not to the title bar.
void TestFrameProgram::focusAfterTheAccountDialog() {
  const auto& l = appLocalizations();
  store().set<Slice::AppDAVSetting>(std::nullopt);
  views::ToolsView* view = tools();
  QVERIFY(view);
  QTest::mouseClick(view->row(l.backupAndRecovery()), Qt::LeftButton);
  QTRY_VERIFY(openPage(window()) && openPage(window())->findChild<views::BackupAndRecovery*>());
  auto* page = openPage(window())->findChild<views::BackupAndRecovery*>();
  const auto openWith = [&](const char* name) -> views::WebDAVFormDialog* {
    QWidget* control = nullptr;
    if (!QTest::qWaitFor([&] { return (control = page->findChild<QWidget*>(QString::fromLatin1(name))); }))
      return nullptr;
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Space);
    views::WebDAVFormDialog* dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = shown<views::WebDAVFormDialog>(window())); }, 20000);
    return dialog;
  };
  const auto focusedName = [&] {
    return window()->focusWidget() ? window()->focusWidget()->objectName() : QString();
  };
  views::WebDAVFormDialog* dialog = openWith("davBind");
  QVERIFY(dialog);
  dialog->uriField()->setText(QStringLiteral("http://127.0.0.1:9/dav"));
  dialog->userField()->setText(QStringLiteral("ann"));
  dialog->passwordEdit()->setText(QStringLiteral("pw"));
  dialog->submit();
  QTRY_VERIFY(!shown<views::WebDAVFormDialog>(window()));
  QTRY_COMPARE(focusedName(), QStringLiteral("davEdit"));
  dialog = openWith("davEdit");
  QVERIFY(dialog);
  dialog->remove();
  QTRY_VERIFY(!shown<views::WebDAVFormDialog>(window()));
  QTRY_COMPARE(focusedName(), QStringLiteral("davBind"));
  QVERIFY(!store().config().dav);
}

void TestFrameProgram::cleanupTestCase() {
  program_.reset();
}

int main(int argc, char** argv) {
  // The exit sequence's forced end of the process, armed here first, never comes.
  controller::armForcedExit(std::chrono::hours(24 * 365));
  QTemporaryDir home;
  QTemporaryDir xdg;
  qputenv("VELMORA_DATA_DIR", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
  qputenv("VELMORA_SAMPLE_PROFILE", sourcePath("samples/sample-profile.yaml").toUtf8());
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  TestFrameProgram test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_frame_program.moc"
