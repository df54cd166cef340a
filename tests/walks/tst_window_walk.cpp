// The main window resized in the running program while a sheet is open: the blurred picture
// behind the sheet is the window as it is laid out now, not as it was before the resize.

#include <QTest>

#include "l10n/l10n.h"
#include "program_run.h"
#include "walk_support.h"
#include "widgets/overlay.h"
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
};

int main(int argc, char** argv) {
  WindowWalk walk;
  return runInProgram(argc, argv, &walk);
}

#include "tst_window_walk.moc"
