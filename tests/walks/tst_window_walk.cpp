// The main window resized in the running program while a sheet is open: the blurred picture
// behind the sheet is the window as it is laid out now, not as it was before the resize. A
// page's list dragged with the mouse scrolls, and the row pressed opens nothing; let go while
// still moving, it glides on and comes to rest.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "l10n/l10n.h"
#include "program_run.h"
#include "walk_support.h"
#include "widgets/motion.h"
#include "widgets/overlay.h"
#include "widgets/scroll.h"
#include "widgets/side_sheet.h"
#include "widgets/snapshot.h"

using namespace walks;
namespace ui = velmora::ui;

class WindowWalk : public QObject {
  Q_OBJECT

 private slots:
  void sheetBackdropFollowsAResize() {
    QWidget* window = mainWindow();
    QVERIFY(window);
    const auto& l = appLocalizations();
    toPage(PageLabel::proxies);
    QWidget* more = findByName(window, l.more());
    QVERIFY(more);
    click(more);
    settle(400);
    QWidget* settings = findByName(window, l.settings());
    QVERIFY(settings);
    click(settings);
    settle(400);
    ui::ModalSideSheetRoute* sheet = nullptr;
    for (auto* route : window->findChildren<ui::ModalSideSheetRoute*>())
      if (!route->isPopping()) sheet = route;
    QVERIFY(sheet);
    QVERIFY(sheet->blurs());
    auto* host = qobject_cast<ui::OverlayHost*>(sheet->parentWidget());
    QVERIFY(host);

    // Wider by a card's width: the proxies grid takes another column once the stored view size
    // follows, after the next frame.
    window->resize(window->size() + QSize(240, 60));
    // The same picture as one taken now that everything below has settled.
    auto settledPicture = [host, sheet] {
      return ui::gaussianBlur(host->grabBelow(sheet).toImage(), ui::kCommonFilter.sigma);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        sheet->background().size() == sheet->size() * sheet->devicePixelRatioF() &&
            sheet->background().convertToFormat(settledPicture().format()) == settledPicture(),
        30000);
    screenshot(window, QStringLiteral("window_walk_sheet_after_resize"));
    closeRoutes();
  }

  void pageListScrollsByMouseDrag() {
    QWidget* window = mainWindow();
    QVERIFY(window);
    window->resize(700, 500);
    toPage(PageLabel::tools);
    settle(400);
    // The tools page's list: the visible scroll area of the page that scrolls the most.
    QAbstractScrollArea* list = nullptr;
    for (auto* area : window->findChildren<QAbstractScrollArea*>()) {
      if (!area->isVisible() || area->objectName() == QLatin1String("navigationRail")) continue;
      if (!list || area->verticalScrollBar()->maximum() > list->verticalScrollBar()->maximum()) list = area;
    }
    QVERIFY(list);
    QScrollBar* bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 120);
    bar->setValue(0);
    QWidget* row = list->viewport()->childAt(list->viewport()->rect().center());
    QVERIFY(row);
    const int routes = int(window->findChildren<ui::Route*>().size());
    // Press on a row, move up by 120 as a held mouse does, rest (so the list does not glide on)
    // and release.
    const QPointF start = row->mapToGlobal(QPointF(row->rect().center()));
    ulong time = 1;
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, row->mapFromGlobal(global), global, button, held, Qt::NoModifier);
      event.setTimestamp(time += 20);
      QApplication::sendEvent(row, &event);
    };
    const auto drag = [&](int restMs) {
      send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
      for (int i = 1; i <= 12; ++i)
        send(QEvent::MouseMove, start - QPointF(0, 10 * i), Qt::NoButton, Qt::LeftButton);
      time += ulong(restMs - 20);
      send(QEvent::MouseButtonRelease, start - QPointF(0, 120), Qt::LeftButton, Qt::NoButton);
    };
    drag(100);
    settle(400);
    QCOMPARE(bar->value(), 120);
    QCOMPARE(int(window->findChildren<ui::Route*>().size()), routes);
    screenshot(window, QStringLiteral("window_walk_tools_dragged"));
    // The same drag let go 20 ms after the last move, at 500 px/s: the list glides on the same
    // way as far as the clamping fling takes it, and rests there.
    bar->setValue(0);
    drag(20);
    QTRY_VERIFY(!ui::flingOf(list));
    const ui::FlingSimulation fling(500);
    QCOMPARE(bar->value(), std::min(bar->maximum(), 120 + int(fling.x(fling.duration()))));
    QCOMPARE(int(window->findChildren<ui::Route*>().size()), routes);
    bar->setValue(0);
  }
};

int main(int argc, char** argv) {
  WindowWalk walk;
  return runInProgram(argc, argv, &walk);
}

#include "tst_window_walk.moc"
