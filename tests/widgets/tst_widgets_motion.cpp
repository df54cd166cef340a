// Motion: curves and springs, the fade switchers sampled frame by frame, the entrance, the
// press-shrink, the expand chevron, scrolling to the end, the scroll bar and the container
// transform.

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <limits>

#include "base/scheduler.h"
#include "theme/scroll_bar_style.h"
#include "widget_test_support.h"
#include "widgets/fade_box.h"
#include "widgets/motion.h"
#include "widgets/open_container.h"
#include "widgets/pop_scope.h"
#include "widgets/reorderable_list.h"
#include "widgets/scroll.h"

using namespace velmora::ui;
namespace theme = velmora::theme;
using testing::makeWindow;
using testing::settle;

namespace {

class Swatch : public QWidget {
 public:
  explicit Swatch(QColor c, QSize s = QSize(80, 40)) : m_color(c) { setFixedSize(s); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

 private:
  QColor m_color;
};

int countColor(const QImage& img, QRgb rgb) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF) ? 1 : 0;
  return n;
}

// Moves every running transition of box to ms (leaving ones to leavingMs when given). Finished
// entries leave the list, so the animations are collected first.
void sample(AnimatedSwitcher* box, int ms, int leavingMs = -1) {
  std::vector<std::pair<QPointer<QVariantAnimation>, bool>> all;
  for (const auto& e : box->entries()) all.emplace_back(e->animation.get(), e->leaving);
  for (auto& [a, leaving] : all) {
    if (a) a->setCurrentTime(leaving && leavingMs >= 0 ? leavingMs : ms);
  }
}

// Shows `list` (200 × 200) holding the numbers 0 .. count - 1, which it also gives back.
std::vector<int> showNumbers(QListWidget& list, int count) {
  list.resize(200, 200);
  std::vector<int> items;
  for (int i = 0; i < count; ++i) {
    items.push_back(i);
    list.addItem(QString::number(i));
  }
  list.show();
  settle();
  return items;
}

}  // namespace

class TstWidgetsMotion : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { testing::startWidgetTests(); }
  void cleanup() {
    settle();
    QCOMPARE(testing::nestedLoops(), 0);
  }

  void namedCurves_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("ease-out-back overshoots") << "easeOutBack" << 0.7 << 1.0001 << 1.2;
    QTest::newRow("ease-in-back dips") << "easeInBack" << 0.2 << -0.2 << -0.0001;
    QTest::newRow("standard decelerate is fast") << "standardDecelerate" << 0.2 << 0.6 << 0.95;
    QTest::newRow("legacy accelerate is slow") << "legacyAccelerate" << 0.3 << 0.0 << 0.2;
    QTest::newRow("ease-in-out is symmetric") << "easeInOut" << 0.5 << 0.499 << 0.501;
    QTest::newRow("emphasized accelerate") << "emphasizedAccelerate" << 0.5 << 0.0 << 0.2;
  }
  void namedCurves() {
    QFETCH(QString, name);
    QFETCH(double, t);
    QFETCH(double, low);
    QFETCH(double, high);
    const std::map<QString, const QEasingCurve*> curves{
        {"easeOutBack", &curves::easeOutBack()},
        {"easeInBack", &curves::easeInBack()},
        {"standardDecelerate", &curves::standardDecelerate()},
        {"legacyAccelerate", &curves::legacyAccelerate()},
        {"easeInOut", &curves::easeInOut()},
        {"emphasizedAccelerate", &curves::emphasizedAccelerate()},
    };
    const QEasingCurve& c = *curves.at(name);
    QCOMPARE(c.valueForProgress(0.0), 0.0);
    QVERIFY(qFuzzyCompare(c.valueForProgress(1.0), 1.0));
    const double v = c.valueForProgress(t);
    QVERIFY2(v >= low && v <= high, qPrintable(QString::number(v)));
  }

  void springs() {
    // The tab bar's critically damped spring settles in about 412 ms without overshoot.
    SpringSimulation tab(1, 503.551, 44.8799, 0, 1);
    const int settle = tab.settleMs(1e-3, std::numeric_limits<double>::infinity());
    QVERIFY2(settle >= 405 && settle <= 420, qPrintable(QString::number(settle)));
    for (int ms = 0; ms < 600; ms += 10) QVERIFY(tab.x(ms / 1000.0) <= 1.0 + 1e-9);
    // The grid's drop spring overshoots and comes back.
    SpringSimulation drop(1, 100, 10, 0, 1);
    double peak = 0;
    for (int ms = 0; ms < 2000; ms += 5) peak = std::max(peak, drop.x(ms / 1000.0));
    QVERIFY(peak > 1.1);
    QVERIFY(drop.isDone(5.0));
    QVERIFY(std::abs(drop.x(0) - 0) < 1e-9 && std::abs(drop.dx(0)) < 1e-9);
  }

  // The clamping fling: let go at 1000 px/s the content glides about 194 px over 555 ms,
  // starting at about the speed of the release and slowing to rest; the other way alike, and
  // a faster release goes further for longer.
  void flingSimulation() {
    const FlingSimulation up(1000);
    QVERIFY2(std::abs(up.duration() - 0.5552) < 1e-3, qPrintable(QString::number(up.duration())));
    QVERIFY2(std::abs(up.distance() - 194.31) < 0.01, qPrintable(QString::number(up.distance())));
    QVERIFY(std::abs(up.dx(0) - 1000) < 100);
    // Slower and slower, down to a crawl over its last tenth (the spline's polynomial picks up
    // a little there), then at rest.
    double last = 0, speed = up.dx(0);
    for (int ms = 10; ms <= 560; ms += 10) {
      const double t = ms / 1000.0;
      QVERIFY(up.x(t) >= last);
      if (t <= 0.9 * up.duration())
        QVERIFY(up.dx(t) <= speed);
      else
        QVERIFY(up.dx(t) < 0.05 * up.dx(0));
      last = up.x(t);
      speed = up.dx(t);
    }
    QCOMPARE(up.dx(up.duration()), 0.0);
    QVERIFY(std::abs(up.x(up.duration()) - 193.34) < 0.01);
    QCOMPARE(up.x(10.0), up.x(up.duration()));
    const FlingSimulation down(-1000);
    QCOMPARE(down.distance(), -up.distance());
    QCOMPARE(down.x(0.2), -up.x(0.2));
    const FlingSimulation fast(2000);
    QVERIFY(std::abs(fast.duration() - 0.9249) < 1e-3);
    QVERIFY(std::abs(fast.distance() - 647.40) < 0.01);
    QCOMPARE(FlingSimulation(0).distance(), 0.0);
    QCOMPARE(FlingSimulation(0).x(1.0), 0.0);
  }

  void fadeThroughSameKeyDoesNotAnimate() {
    FadeThroughBox box;
    box.setChild(new QLabel(QStringLiteral("a")), QStringLiteral("k"));
    box.setChild(new QLabel(QStringLiteral("b")), QStringLiteral("k"));
    QVERIFY(box.entries().empty());
    QCOMPARE(static_cast<QLabel*>(box.child())->text(), QStringLiteral("b"));
  }

  // The old child has gone at 90 ms; the new one is fully shown at 300 ms.
  void fadeThroughFrames_data() {
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("oldVisible");
    QTest::addColumn<bool>("newVisible");
    QTest::addColumn<bool>("newFull");
    QTest::newRow("0") << 0 << true << false << false;
    QTest::newRow("45") << 45 << true << false << false;
    QTest::newRow("90") << 90 << false << false << false;
    QTest::newRow("150") << 150 << false << true << false;
    QTest::newRow("300") << 300 << false << true << true;
  }
  void fadeThroughFrames() {
    QFETCH(int, ms);
    QFETCH(bool, oldVisible);
    QFETCH(bool, newVisible);
    QFETCH(bool, newFull);
    QWidget window;
    window.resize(120, 60);
    auto* box = new FadeThroughBox(Qt::AlignCenter, &window);
    box->resize(120, 60);
    box->setChild(new Swatch(QColor(0xE53935)), QStringLiteral("old"));
    window.show();
    motion::Scope manual(1.0, true);
    box->setChild(new Swatch(QColor(0x1E88E5)), QStringLiteral("new"));
    QCOMPARE(box->entries().size(), std::size_t(2));
    sample(box, ms);
    const QImage frame = window.grab().toImage();
    const QColor centre = frame.pixelColor(60, 30);
    const QColor background = frame.pixelColor(2, 2);
    // Red shows exactly while the old child is visible.
    QCOMPARE(centre.red() - centre.blue() > 40, oldVisible);
    if (!oldVisible && !newVisible) QCOMPARE(centre, background);  // between the two: nothing drawn
    if (newFull) {
      QVERIFY(box->entries().empty());
      QVERIFY(box->child()->isVisible());
      QCOMPARE(countColor(frame, 0x1E88E5), 80 * 40);
    } else if (newVisible) {
      QVERIFY(box->child() && !box->child()->isVisible());
      QVERIFY(centre.blue() > centre.red());
    }
    QCOMPARE(FadeThroughBox::fadeThrough(ms / 300.0, true).opacity == 0.0, !oldVisible);
  }

  void fadeThroughScreenshotStrip() {
    QImage strip(4 * 130, 70, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    int i = 0;
    for (int ms : {0, 90, 150, 300}) {
      QWidget window;
      window.resize(120, 60);
      window.setStyleSheet(QStringLiteral("background: white"));
      auto* box = new FadeThroughBox(Qt::AlignCenter, &window);
      box->resize(120, 60);
      box->setChild(new Swatch(QColor(0xE53935)), QStringLiteral("old"));
      window.show();
      motion::Scope manual(1.0, true);
      box->setChild(new Swatch(QColor(0x1E88E5)), QStringLiteral("new"));
      sample(box, ms);
      p.drawImage(QPoint(5 + 130 * i++, 5), window.grab().toImage());
    }
    p.end();
    const QString dir =
        qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QVERIFY(strip.save(dir + QStringLiteral("/widgets_fade_through_0_90_150_300ms.png")));
  }

  void switchersKeepEveryOutgoingChild_data() {
    QTest::addColumn<bool>("rotation");
    QTest::newRow("fade-scale") << false;
    QTest::newRow("fade-rotation-scale") << true;
  }
  void switchersKeepEveryOutgoingChild() {
    QFETCH(bool, rotation);
    std::unique_ptr<AnimatedSwitcher> box;
    if (rotation)
      box = std::make_unique<FadeRotationScaleBox>();
    else
      box = std::make_unique<FadeScaleBox>();
    box->resize(100, 100);
    box->setChild(new Swatch(Qt::red), QStringLiteral("a"));
    box->show();
    motion::Scope manual(1.0, true);
    box->setChild(new Swatch(Qt::green), QStringLiteral("b"));
    sample(box.get(), 100);
    box->setChild(new Swatch(Qt::blue), QStringLiteral("c"));
    QCOMPARE(box->outgoingCount(), 2);
    // The half-entered child leaves from where it was, the first one from its end.
    sample(box.get(), 300, 0);
    QVERIFY(box->entries().empty());
    QCOMPARE(box->key(), QStringLiteral("c"));
    QVERIFY(box->child()->isVisible());
  }

  void entranceLooks() {
    const auto [o0, s0] = FadeScaleEnterBox::transition(0.0);
    QCOMPARE(o0, 0.0);
    QCOMPARE(s0, 0.7);
    const auto [o1, s1] = FadeScaleEnterBox::transition(0.15);
    QCOMPARE(o1, 0.5);
    QVERIFY(s1 > 0.7 && s1 < 1.0);
    const auto [o2, s2] = FadeScaleEnterBox::transition(1.0);
    QCOMPARE(o2, 1.0);
    QCOMPARE(s2, 1.0);
    QCOMPARE(proxyDecoratorScale(0.0), 1.0);
    QCOMPARE(proxyDecoratorScale(1.0), 1.02);
  }

  void entrancePlaysOnce() {
    motion::Scope manual(1.0, true);
    FadeScaleEnterBox box(new Swatch(Qt::red));
    box.resize(80, 40);
    box.show();
    QVERIFY(box.played());
    QCOMPARE(box.animation()->state(), QAbstractAnimation::Paused);
    QVERIFY(!box.child()->isVisible());
    box.animation()->setCurrentTime(300);
    QVERIFY(box.child()->isVisible());
    box.hide();
    box.show();
    QCOMPARE(box.animation()->state(), QAbstractAnimation::Stopped);
  }

  void expandIcon_data() {
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<double>("angle");
    QTest::newRow("created expanded") << true << 180.0;
    QTest::newRow("created collapsed") << false << 0.0;
  }
  void expandIcon() {
    QFETCH(bool, expanded);
    QFETCH(double, angle);
    CommonExpandIcon icon(expanded);
    QCOMPARE(icon.angle(), angle);
    QCOMPARE(icon.animation()->state(), QAbstractAnimation::Stopped);
    motion::Scope manual(1.0, true);
    icon.setExpanded(!expanded);
    QCOMPARE(icon.animation()->duration(), 200);
    icon.animation()->setCurrentTime(100);
    QVERIFY(icon.angle() > 0 && icon.angle() < 180);
    icon.animation()->setCurrentTime(expanded ? 0 : 200);
    QCOMPARE(icon.angle(), 180.0 - angle);
  }

  // On virtual time: a press shorter than the platform's press-and-hold time is a tap (the
  // button's click, no action); a long one shrinks to 95 % over 200 ms (ease-out), runs the
  // action once, and its release restores the size and is no click. The menu key runs the action.
  void longPressShrinksAndTapDoesNot() {
    ScopedVirtualTime time;
    int longPresses = 0;
    auto* button = new QPushButton(QStringLiteral("swatch"));
    button->setFixedSize(80, 40);
    EffectGestureDetector box(button, [&] { ++longPresses; });
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    box.show();
    const auto held = std::chrono::milliseconds(EffectGestureDetector::longPressMs());
    QTest::mousePress(button, Qt::LeftButton);
    time.scheduler.advance(held - std::chrono::milliseconds(1));
    QTest::mouseRelease(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(box.scale(), 1.0);
    QCOMPARE(longPresses, 0);
    QCOMPARE(clicks.count(), 1);
    // Held: the shrink follows the curve.
    motion::Scope manual(1.0, true);
    QTest::mousePress(button, Qt::LeftButton);
    time.scheduler.advance(held);
    QCOMPARE(box.targetScale(), 0.95);
    QCOMPARE(box.animation()->duration(), 200);
    box.animation()->setCurrentTime(100);
    const double half = 1.0 - 0.05 * curves::easeOut().valueForProgress(0.5);
    QVERIFY(std::abs(box.scale() - half) < 1e-6);
    box.animation()->setCurrentTime(200);
    QCOMPARE(box.scale(), 0.95);
    QCoreApplication::processEvents();
    QCOMPARE(longPresses, 1);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(box.targetScale(), 1.0);
    box.animation()->setCurrentTime(200);
    QCOMPARE(box.scale(), 1.0);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!button->isDown());
    // The keyboard's menu key: the action, no shrink.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(button, &menu);
    QCoreApplication::processEvents();
    QCOMPARE(longPresses, 2);
    QCOMPARE(box.scale(), 1.0);
  }

  // ---- scrolling

  void scrollToEnd() {
    QListWidget list;
    std::vector<int> items = showNumbers(list, 50);
    int cancels = 0;
    ScrollToEndBox box(&list, [&] { ++cancels; });
    QScrollBar* bar = list.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    // Off: item changes never move the list.
    box.update(items, false);
    items.push_back(50);
    list.addItem(QStringLiteral("50"));
    box.update(items, false);
    settle();
    QCOMPARE(bar->value(), 0);
    // Turned on: to the end at once.
    box.update(items, true);
    settle();
    QCOMPARE(bar->value(), bar->maximum());
    // New items: to the end again.
    for (int i = 51; i < 60; ++i) {
      items.push_back(i);
      list.addItem(QString::number(i));
    }
    box.update(items, true);
    settle();
    QCOMPARE(bar->value(), bar->maximum());
    // Equal items: no scroll.
    bar->setValue(3);
    box.update(items, true);
    settle();
    QCOMPARE(bar->value(), 3);
    QCOMPARE(cancels, 0);
  }

  void scrollToEndStartsNothingAtTheEnd() {
    QListWidget list;
    std::vector<int> items = showNumbers(list, 50);
    ScrollToEndBox box(&list, [] {});
    box.update(items, true);
    settle();
    motion::Scope manual(1.0, true);
    items.push_back(99);  // same extent: still at the end
    box.update(items, true);
    settle();
    QCOMPARE(box.animation()->state(), QAbstractAnimation::Stopped);
    list.verticalScrollBar()->setValue(0);
    items.push_back(100);
    box.update(items, true);
    settle();
    QCOMPARE(box.animation()->state(), QAbstractAnimation::Paused);  // started (manual stepping)
    QCOMPARE(box.animation()->duration(), 200);
  }

  void userScrollCancelsExceptDuringFastToEnd() {
    QListWidget list;
    std::vector<int> items = showNumbers(list, 80);
    int cancels = 0;
    ScrollToEndBox box(&list, [&] { ++cancels; });
    auto wheel = [&](int dy) {
      QWheelEvent e(QPointF(50, 50), list.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, dy),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(list.viewport(), &e);
    };
    {
      motion::Scope manual(1.0, true);
      box.update(items, true);  // fast to end, held paused
      settle();
      QVERIFY(box.isFastToEnd());
      wheel(-120);
      QCOMPARE(cancels, 0);
      box.animation()->setCurrentTime(200);
      settle();
      QVERIFY(!box.isFastToEnd());
    }
    wheel(120);
    QCOMPARE(cancels, 1);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(cancels, 2);
  }

  // A shown list is destroyed with its box still watching its viewport (the box its child, or
  // owned elsewhere): the viewport's last events reach the box while the list is no scroll
  // area any more, and the box reads nothing of it.
  void scrollToEndBoxOutlivesItsList_data() {
    QTest::addColumn<bool>("child");
    QTest::newRow("child of the list") << true;
    QTest::newRow("owned elsewhere") << false;
  }

  void scrollToEndBoxOutlivesItsList() {
    QFETCH(bool, child);
    QObject owner;
    auto* list = new QListWidget;
    std::vector<int> items = showNumbers(*list, 50);
    QPointer<ScrollToEndBox> box = new ScrollToEndBox(
        list, [] {}, child ? nullptr : &owner);
    box->update(items, true);
    settle();
    delete list;
    QCOMPARE(box.isNull(), child);
    if (box) {
      box->update(items, true);
      settle();
    }
  }

  void scrollBarThumbAndDrag() {
    QListWidget list;
    list.resize(200, 300);
    for (int i = 0; i < 200; ++i) list.addItem(QString::number(i));
    auto* bar = CommonScrollBar::attach(&list, true, true);
    list.show();
    settle();
    QVERIFY(bar->thumbShown());
    const QRect thumb = bar->thumbRect();
    QCOMPARE(thumb.width(), 6);
    QCOMPARE(thumb.top(), 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
    QTest::mouseMove(bar, thumb.center() + QPoint(0, 100));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb.center() + QPoint(0, 100));
    QVERIFY(bar->value() > 0);
    const int afterDrag = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
    QVERIFY(bar->value() > afterDrag);  // a track click pages towards it
    CommonScrollBar hidden(Qt::Vertical, false, false);
    QVERIFY(!hidden.thumbShown());
  }

  // Scroll areas that keep the stock bar (both directions) get the same thin bar: no arrow
  // buttons, a 6 px rounded thumb in a 10 px strip; a track click pages, as on our own bar.
  void stockScrollBarsAreThin_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("vertical") << Qt::Vertical;
    QTest::newRow("horizontal") << Qt::Horizontal;
  }
  void stockScrollBarsAreThin() {
    QFETCH(Qt::Orientation, orientation);
    QScrollArea area;
    area.resize(200, 200);
    auto* content = new Swatch(Qt::darkCyan, QSize(600, 600));
    area.setWidget(content);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    settle();
    QScrollBar* bar = orientation == Qt::Vertical ? area.verticalScrollBar() : area.horizontalScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(orientation == Qt::Vertical ? bar->width() : bar->height(), 10);
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = orientation;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    opt.subControls = QStyle::SC_All;
    const QStyle* style = bar->style();
    for (auto sub : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
      QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &opt, sub, bar).isEmpty());
    const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    QCOMPARE(orientation == Qt::Vertical ? thumb.top() : thumb.left(), 0);
    // The picture while it scrolls: the thumb's middle is painted, the strip's edge beside it is not.
    bar->setValue(bar->singleStep());
    bar->setValue(0);
    const QImage img = bar->grab().toImage();
    const QPoint mid = thumb.center();
    const QPoint edge = orientation == Qt::Vertical ? QPoint(0, mid.y()) : QPoint(mid.x(), 0);
    QVERIFY(img.pixelColor(mid * img.devicePixelRatio()) != img.pixelColor(edge * img.devicePixelRatio()));
    QTest::mouseClick(
        bar, Qt::LeftButton, {},
        orientation == Qt::Vertical ? QPoint(5, bar->height() - 3) : QPoint(bar->width() - 3, 5));
    QCOMPARE(bar->value(), bar->pageStep());
    testing::saveScreenshot(&area, orientation == Qt::Vertical ? "widgets_stock_scroll_bar_vertical"
                                                               : "widgets_stock_scroll_bar_horizontal");
  }

  // Every bar of the program shows its thumb by one rule, the stock bars and the program's own
  // alike: not at rest, while the position moves and for 600 ms after; a bar that forces its
  // thumb shows it whenever there is something to scroll.
  void scrollBarsShowTheirThumbAlike_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("stock, vertical") << "stock vertical";
    QTest::newRow("stock, horizontal") << "stock horizontal";
    QTest::newRow("own") << "own";
    QTest::newRow("own, thumb forced") << "own forced";
  }
  void scrollBarsShowTheirThumbAlike() {
    QFETCH(QString, kind);
    VirtualScheduler clock;
    Scheduler::setInstance(&clock);
    auto restore = qScopeGuard([] { Scheduler::setInstance(nullptr); });
    QScrollArea area;
    area.resize(200, 200);
    area.setWidget(new Swatch(Qt::white, QSize(600, 600)));
    const bool forced = kind == "own forced";
    QScrollBar* bar = kind == "stock horizontal" ? area.horizontalScrollBar() : area.verticalScrollBar();
    if (kind.startsWith("own")) bar = CommonScrollBar::attach(&area, false, forced);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    settle();
    // Not hovered, wherever an earlier test left the pointer.
    for (QScrollBar* any : area.findChildren<QScrollBar*>()) any->setAttribute(Qt::WA_UnderMouse, false);
    // The middle of the thumb against the far end of the strip, where the thumb is not.
    const auto thumbPainted = [bar] {
      const bool vertical = bar->orientation() == Qt::Vertical;
      const double length = vertical ? bar->height() : bar->width();
      const double range = bar->maximum() - bar->minimum();
      const double thumb = length * bar->pageStep() / (range + bar->pageStep());
      const double centre = (bar->value() - bar->minimum()) / range * (length - thumb) + thumb / 2;
      const double far = centre < length / 2 ? length - 3 : 3;
      const int across = (vertical ? bar->width() : bar->height()) / 2;
      const QImage img = bar->grab().toImage();
      const auto at = [&](double along) {
        const QPoint p = vertical ? QPoint(across, int(along)) : QPoint(int(along), across);
        return img.pixelColor(p * img.devicePixelRatio());
      };
      return at(centre) != at(far);
    };
    const QString name = "widgets_scroll_thumb_" + QString(kind).replace(' ', '_');
    QCOMPARE(thumbPainted(), forced);
    testing::saveScreenshot(&area, name + "_rest");
    bar->setValue(100);
    settle();
    QVERIFY(thumbPainted());
    testing::saveScreenshot(&area, name + "_scrolling");
    clock.advance(std::chrono::milliseconds(theme::ScrollBarActivity::kIdleMs - 1));
    QVERIFY(thumbPainted());
    clock.advance(std::chrono::milliseconds(1));
    QCOMPARE(thumbPainted(), forced);
    if (auto* own = qobject_cast<CommonScrollBar*>(bar)) QCOMPARE(own->thumbShown(), forced);
  }

  // Every scroll area can be dragged with the mouse: past the drag distance the content follows
  // the pointer and the control pressed does not act. Where a press-and-drag means something
  // else (selecting text or items, a slider, reordering rows), that wins and nothing scrolls.
  void dragScrollsContent_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QPoint>("scrolled");  // expected change of the values (across, along)
    QTest::newRow("from a button") << "button" << QPoint(0, -100) << QPoint(0, 100);
    QTest::newRow("back past the start") << "button back" << QPoint(0, 100) << QPoint(0, 0);
    QTest::newRow("sideways") << "wide" << QPoint(-100, 0) << QPoint(100, 0);
    QTest::newRow("list of rows, by pixel") << "list" << QPoint(0, -100) << QPoint(0, 100);
    QTest::newRow("list of rows, by row") << "list per item" << QPoint(0, -100) << QPoint(0, -1);
    QTest::newRow("across an area that scrolls sideways") << "nested" << QPoint(0, -100) << QPoint(0, 100);
    QTest::newRow("text: selecting wins") << "text" << QPoint(0, -100) << QPoint(0, 0);
    QTest::newRow("selectable label: selecting wins") << "label" << QPoint(0, -100) << QPoint(0, 0);
    QTest::newRow("slider: its thumb wins") << "slider" << QPoint(0, -100) << QPoint(0, 0);
    QTest::newRow("rows picked many at a time: picking wins") << "multi" << QPoint(0, -100) << QPoint(0, 0);
    QTest::newRow("reorderable rows: reordering wins") << "reorder" << QPoint(0, -60) << QPoint(0, 0);
  }
  void dragScrollsContent() {
    QFETCH(QString, kind);
    QFETCH(QPoint, drag);
    QFETCH(QPoint, scrolled);
    installScrollBehavior();
    std::unique_ptr<QAbstractScrollArea> area;
    QWidget* target = nullptr;
    QPoint at;
    int clicks = 0;
    QPushButton* button = nullptr;
    QScrollArea* inner = nullptr;
    if (kind.startsWith("button") || kind == "label" || kind == "slider" || kind == "nested") {
      auto* scroll = new QScrollArea;
      area.reset(scroll);
      auto* column = new QWidget;
      auto* layout = new QVBoxLayout(column);
      if (kind == "label") {
        auto* label = new QLabel(QStringLiteral("Some text to select with the mouse, long enough"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        target = label;
      } else if (kind == "slider") {
        auto* slider = new QSlider(Qt::Horizontal);
        layout->addWidget(slider);
        target = slider;
      } else if (kind == "nested") {
        inner = new QScrollArea;
        inner->setFixedHeight(60);
        inner->setWidget(new Swatch(Qt::darkCyan, QSize(600, 40)));
        layout->addWidget(inner);
        target = inner->widget();
      }
      for (int i = 0; i < 20; ++i) {
        auto* b = new QPushButton(QString::number(i));
        connect(b, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        layout->addWidget(b);
        if (i == 2) button = b;
      }
      scroll->setWidget(column);
      scroll->setWidgetResizable(true);
      if (!target) target = button;
    } else if (kind == "wide") {
      auto* scroll = new QScrollArea;
      area.reset(scroll);
      scroll->setWidget(new Swatch(Qt::darkCyan, QSize(600, 150)));
      target = scroll->widget();
    } else if (kind.startsWith("list") || kind == "multi") {
      auto* list = new QListWidget;
      area.reset(list);
      for (int i = 0; i < 200; ++i) list->addItem(QString::number(i));
      list->setVerticalScrollMode(kind == "list per item" ? QAbstractItemView::ScrollPerItem
                                                          : QAbstractItemView::ScrollPerPixel);
      list->setSelectionMode(kind == "multi" ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
      target = list->viewport();
    } else if (kind == "text") {
      auto* text = new QTextEdit;
      area.reset(text);
      QStringList lines;
      for (int i = 0; i < 100; ++i) lines << QStringLiteral("line %1").arg(i);
      text->setPlainText(lines.join('\n'));
      target = text->viewport();
    } else if (kind == "reorder") {
      auto* list = new ReorderableList;
      area.reset(list);
      list->setRowBuilder([](const RowContext& row) {
        auto* label = new QLabel(QString::number(row.index));
        label->setFixedHeight(40);
        return label;
      });
      list->setCount(50);
    }
    area->resize(200, 200);
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    settle();
    if (kind == "reorder") target = static_cast<ReorderableList*>(area.get())->rowWidget(2);
    QVERIFY(target);
    at = kind == "text" || kind.startsWith("list") || kind == "multi" ? QPoint(50, 150)
                                                                      : target->rect().center();
    if (kind == "button back") area->verticalScrollBar()->setValue(30);
    const QPoint before(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    QScrollArea* outer = qobject_cast<QScrollArea*>(area.get());
    auto* reorder = qobject_cast<ReorderableList*>(area.get());
    bool lifted = false;
    if (reorder)
      connect(reorder->liftAnimation(), &QVariantAnimation::valueChanged, this, [&] { lifted = true; });
    testing::dragWithMouse(target, at, drag);
    settle();
    if (reorder) QVERIFY(lifted);
    QPoint change = QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()) - before;
    if (kind == "list per item") {
      // Whole rows: as many as the pointer moved over.
      auto* list = static_cast<QListWidget*>(area.get());
      scrolled = QPoint(0, 100 / list->sizeHintForRow(0));
    }
    if (kind == "button back") scrolled = QPoint(0, -30);  // stopped at the start
    QCOMPARE(change, scrolled);
    if (inner) QCOMPARE(inner->horizontalScrollBar()->value(), 0);
    if (button) {
      // The pressed button let go without acting; a click without moving still clicks.
      QCOMPARE(clicks, 0);
      QVERIFY(!button->isDown());
      if (outer && kind.startsWith("button")) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
      }
    }
    if (kind == "text") QVERIFY(static_cast<QTextEdit*>(area.get())->textCursor().hasSelection());
    if (kind == "multi") QVERIFY(static_cast<QListWidget*>(area.get())->selectedItems().size() > 1);
    if (kind == "label") QVERIFY(static_cast<QLabel*>(target)->hasSelectedText());
  }

  // A drag by a real pointer, as the window system delivers it to the window: once the button is
  // up, the pressed control no longer holds the pointer. The control under it gets Enter and the
  // moves (hover, tooltips and cursor shapes follow), and a click there clicks.
  void dragByPointerLeavesHoverWorking_data() {
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<int>("scrolled");
    QTest::newRow("content dragged up") << QPoint(0, -100) << 100;
    QTest::newRow("dragged back past the start") << QPoint(0, 100) << 0;
  }
  void dragByPointerLeavesHoverWorking() {
    QFETCH(QPoint, drag);
    QFETCH(int, scrolled);
    installScrollBehavior();
    // A button that counts what the pointer does to it without a button held.
    class Probe : public QPushButton {
     public:
      using QPushButton::QPushButton;
      int enters = 0;
      int hoverMoves = 0;

     protected:
      void enterEvent(QEnterEvent* event) override {
        ++enters;
        QPushButton::enterEvent(event);
      }
      void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() == Qt::NoButton) ++hoverMoves;
        QPushButton::mouseMoveEvent(event);
      }
    };
    QScrollArea area;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    std::vector<Probe*> probes;
    int clicks = 0;
    for (int i = 0; i < 20; ++i) {
      auto* probe = new Probe(QString::number(i));
      probe->setMouseTracking(true);
      connect(probe, &QPushButton::clicked, this, [&clicks] { ++clicks; });
      layout->addWidget(probe);
      probes.push_back(probe);
    }
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.resize(200, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    settle();
    QWindow* window = area.windowHandle();
    QVERIFY(window);
    Probe* pressed = probes[2];
    const QPoint start = pressed->mapTo(&area, pressed->rect().center());
    QTest::mouseMove(window, start);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, start + drag * i / 10);
    // The pointer rests before the release: the content stays where the drag left it.
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + drag, 100);
    settle();
    QCOMPARE(area.verticalScrollBar()->value(), scrolled);
    QCOMPARE(clicks, 0);
    QVERIFY(!pressed->isDown());
    // Before the pointer moves again, hover is on the control it rests on (none when it was let
    // go outside the window); where the content stopped at its start, that is not the pressed one.
    const QPoint rest = start + drag;
    QWidget* resting = area.viewport()->rect().contains(area.viewport()->mapFrom(&area, rest))
                           ? column->childAt(column->mapFrom(&area, rest))
                           : nullptr;
    if (scrolled == 0) QVERIFY(resting && resting != pressed);
    if (resting) QTRY_VERIFY(resting->underMouse());
    for (Probe* probe : probes)
      if (probe != resting) QVERIFY2(!probe->underMouse(), qPrintable(probe->text()));

    // The pointer moves on to another control, as a hand does without a button held.
    Probe* other = nullptr;  // the one shown nearest to 150 px down the window
    for (Probe* probe : probes) {
      const int y = probe->mapTo(&area, probe->rect().center()).y();
      if (probe != pressed &&
          (!other || std::abs(y - 150) < std::abs(other->mapTo(&area, other->rect().center()).y() - 150)))
        other = probe;
    }
    QVERIFY(other);
    const QPoint over = other->mapTo(&area, other->rect().center());
    const int entersBefore = other->enters;
    QTest::mouseMove(window, over - QPoint(0, 4));
    QTest::mouseMove(window, over);
    settle();
    QVERIFY(other->underMouse());
    QVERIFY(other->enters > entersBefore);
    QVERIFY(other->hoverMoves > 0);
    QVERIFY(!pressed->underMouse());
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, over);
    QCOMPARE(clicks, 1);
  }

  // A drag let go while moving glides on the same way, slower and slower, to rest (the pointer's
  // speed over its last moves, the clamping fling from there); let go slowly, or after the
  // pointer rested, it stops dead. The glide stops at the ends, and a press (which does nothing
  // else), a wheel or a key on the area stops it where it is.
  void dragFlings_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind :
         {"up", "down", "slow", "rested", "to the end", "at the end", "press", "wheel", "key"})
      QTest::newRow(kind) << QString(kind);
  }
  void dragFlings() {
    QFETCH(QString, kind);
    installScrollBehavior();
    motion::Scope manual(1.0, true);
    QScrollArea area;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    int clicks = 0;
    for (int i = 0; i < 100; ++i) {
      auto* b = new QPushButton(QString::number(i));
      connect(b, &QPushButton::clicked, this, [&clicks] { ++clicks; });
      layout->addWidget(b);
    }
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.resize(200, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    settle();
    QScrollBar* bar = area.verticalScrollBar();
    QVERIFY(bar->maximum() > 2000);
    const int start = kind == "down"         ? 1500
                      : kind == "to the end" ? bar->maximum() - 150
                      : kind == "at the end" ? bar->maximum()
                                             : 200;
    bar->setValue(start);
    settle();
    // 100 px in 50 ms (2000 px/s), let go 5 ms after the last move; slowly: 33 px/s.
    const bool slow = kind == "slow";
    const QPoint drag(0, kind == "down" ? 100 : -100);
    testing::dragWithMouse(area.viewport(), QPoint(100, 150), drag, slow ? 20 : 5, slow ? 150 : 10,
                           kind == "rested" ? 100 : 5);
    const int dragged = std::min(start - drag.y(), bar->maximum());
    QCOMPARE(bar->value(), dragged);
    QAbstractAnimation* fling = flingOf(&area);
    if (slow || kind == "rested" || kind == "at the end") {
      QVERIFY(!fling);
      settle();
      QCOMPARE(bar->value(), dragged);
      return;
    }
    QVERIFY(fling);
    const FlingSimulation expected(-drag.y() * 20.0);
    const int total = int(std::lround(expected.duration() * 1000));
    QCOMPARE(fling->totalDuration(), total);
    if (kind == "to the end") {
      fling->setCurrentTime(total / 2);
      QCOMPARE(bar->value(), bar->maximum());
      QVERIFY(!flingOf(&area));
      return;
    }
    if (kind == "press" || kind == "wheel" || kind == "key") {
      fling->setCurrentTime(total / 4);
      const int at = bar->value();
      QVERIFY(at > dragged + 100);
      // The button shown nearest to the middle of the area.
      QPushButton* under = nullptr;
      const auto distance = [&](QPushButton* b) {
        return std::abs(b->mapTo(area.viewport(), b->rect().center()).y() - 150);
      };
      for (auto* b : column->findChildren<QPushButton*>())
        if (!under || distance(b) < distance(under)) under = b;
      QVERIFY(under && distance(under) < 30);
      if (kind == "press") {
        QTest::mouseClick(under, Qt::LeftButton);
        QCOMPARE(clicks, 0);  // it only stopped the glide
      } else if (kind == "wheel") {
        QWheelEvent wheel(QPointF(100, 150), area.viewport()->mapToGlobal(QPointF(100, 150)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &wheel);
      } else {
        under->setFocus();
        QTest::keyClick(under, Qt::Key_Shift);
      }
      QVERIFY(!flingOf(&area));
      if (kind != "wheel") QCOMPARE(bar->value(), at);
      if (kind == "wheel") {
        // The content the wheel moved under the pointer: hover is on what now lies there.
        auto* now =
            qobject_cast<QPushButton*>(column->childAt(column->mapFrom(area.viewport(), QPoint(100, 150))));
        if (now) QTRY_VERIFY(now->underMouse());
      }
      // The next press acts again.
      QTest::mouseClick(under, Qt::LeftButton);
      QCOMPARE(clicks, 1);
      return;
    }
    int last = dragged;
    int lastStep = 1 << 20;
    for (int i = 1; i <= 8; ++i) {
      fling->setCurrentTime(total * i / 8);
      const int value = bar->value();
      const int step = (value - last) * (drag.y() < 0 ? 1 : -1);
      QVERIFY2(step >= 0 && step <= lastStep + 1, qPrintable(QString("%1 then %2").arg(lastStep).arg(step)));
      last = value;
      lastStep = step;
    }
    QCOMPARE(bar->value(), dragged + int(expected.x(expected.duration())));
    QVERIFY(std::abs(bar->value() - dragged) > 600);
    QVERIFY(!flingOf(&area));
    QCOMPARE(clicks, 0);
    // The content glided on under a pointer that stayed still: hover follows to the button it
    // now rests on (none where it rests between two), and only to that one.
    auto* resting = qobject_cast<QPushButton*>(
        column->childAt(column->mapFrom(area.viewport(), QPoint(100, 150) + drag)));
    if (kind == "down") QVERIFY(resting);
    if (resting) QTRY_VERIFY(resting->underMouse());
    settle();
    for (auto* b : column->findChildren<QPushButton*>())
      if (b != resting) QVERIFY2(!b->underMouse(), qPrintable(b->text()));
  }

  // ---- container transform

  void openContainerReturnsAndKeepsThePlace_data() {
    QTest::addColumn<bool>("byBack");
    QTest::newRow("closed with a value") << false;
    QTest::newRow("closed by back") << true;
  }
  void openContainerReturnsAndKeepsThePlace() {
    QFETCH(bool, byBack);
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    QList<RouteResult> closed;
    OpenContainer::Close close;
    auto* row = new OpenContainer([](std::function<void()>) { return new QLabel(QStringLiteral("Row")); },
                                  [&](OpenContainer::Close c) {
                                    close = c;
                                    return new QLabel(QStringLiteral("Page"));
                                  },
                                  [&](RouteResult r) { closed.append(r); });
    auto* below = new QLabel(QStringLiteral("Below"));
    layout->addWidget(row);
    layout->addWidget(below);
    layout->addStretch(1);
    auto w = makeWindow(QSize(400, 600), root);
    const QRect rowRect = row->geometry();
    const QPoint belowAt = below->pos();
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
    QVERIFY(row->isOpen());
    QVERIFY(row->isHidden());
    w.navigator->overlay()->setVisible(false);  // look underneath: the list keeps its place
    QCOMPARE(below->pos(), belowAt);
    w.navigator->overlay()->setVisible(true);
    QCOMPARE(row->route()->rectAt(0, false),
             QRectF(rowRect.translated(row->parentWidget()->mapTo(w.window.get(), QPoint()))));
    QCOMPARE(row->route()->rectAt(1, false), QRectF(row->route()->rect()));
    if (byBack)
      back::request(w.window.get());
    else
      close(QVariant(7));
    settle();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().has_value(), !byBack);
    if (!byBack) QCOMPARE(*closed.first(), QVariant(7));
    QVERIFY(!row->isHidden());
  }

  void openContainerMidwayScreenshot() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    for (int i = 0; i < 3; ++i) layout->addWidget(new QLabel(QStringLiteral("Setting %1").arg(i + 1)));
    auto* row = new OpenContainer([](std::function<void()>) { return new QLabel(QStringLiteral("Open me")); },
                                  [](OpenContainer::Close) {
                                    auto* page = new QLabel(QStringLiteral("The opened page"));
                                    page->setAlignment(Qt::AlignCenter);
                                    return page;
                                  });
    layout->addWidget(row);
    layout->addStretch(1);
    auto w = makeWindow(QSize(400, 500), root);
    motion::Scope manual(1.0, true);
    row->openContainer();
    row->route()->animation()->setCurrentTime(75);
    const QRectF r = row->route()->rectAt(row->route()->value(), false);
    QVERIFY(r.height() > row->height() && r.height() < 500);
    testing::saveScreenshot(w.window.get(), QStringLiteral("widgets_container_transform_75ms"));
    row->route()->animation()->setCurrentTime(300);
    QVERIFY(row->isHidden());
  }

  // Closing while the page still opens retraces the opening: the forward curve run backwards and
  // the unflipped opacity steps; a click on the growing page neither closes nor restarts it.
  void openContainerInterruptedClose() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    QList<RouteResult> closed;
    auto* row = new OpenContainer([](std::function<void()>) { return new QLabel(QStringLiteral("Row")); },
                                  [](OpenContainer::Close) { return new QLabel(QStringLiteral("Page")); },
                                  [&](RouteResult r) { closed.append(r); });
    layout->addWidget(row);
    layout->addStretch(1);
    auto w = makeWindow(QSize(400, 600), root);
    motion::Scope manual(1.0, true);
    row->openContainer();
    OpenContainerRoute* route = row->route();
    route->animation()->setCurrentTime(60);
    QTest::mouseClick(route, Qt::LeftButton, {}, route->rect().center());
    QVERIFY(!route->isPopping());
    QCOMPARE(row->route(), route);
    route->animation()->setCurrentTime(150);
    const QImage opening = route->grab().toImage();
    route->pop();
    QVERIFY(route->wasInterrupted());
    QVERIFY(!route->closingSequence());
    // The frame drawn at the moment of the close is the one the opening drew (the closing
    // sequence would have the page invisible at this point).
    QCOMPARE(route->grab().toImage(), opening);
    QCOMPARE(route->animation()->direction(), QAbstractAnimation::Backward);
    route->animation()->setCurrentTime(0);
    settle();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!row->isHidden());
    // A close after the opening completed uses the closing sequence.
    row->openContainer();
    row->route()->animation()->setCurrentTime(300);
    settle();
    row->route()->pop();
    QVERIFY(!row->route()->wasInterrupted());
    QVERIFY(row->route()->closingSequence());
    row->route()->animation()->setCurrentTime(0);
    settle();
  }

  void openContainerOpacitySequences_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("forward");
    QTest::addColumn<double>("reverse");
    QTest::newRow("0.1") << 0.1 << 0.0 << 0.0;
    QTest::newRow("0.3") << 0.3 << 0.5 << 0.0;
    QTest::newRow("0.5") << 0.5 << 1.0 << 0.0;
    QTest::newRow("0.7") << 0.7 << 1.0 << 0.5;
    QTest::newRow("0.9") << 0.9 << 1.0 << 1.0;
  }
  void openContainerOpacitySequences() {
    QFETCH(double, t);
    QFETCH(double, forward);
    QFETCH(double, reverse);
    QVERIFY(qFuzzyCompare(1 + OpenContainerRoute::openOpacity(t, false), 1 + forward));
    QVERIFY(qFuzzyCompare(1 + OpenContainerRoute::openOpacity(t, true), 1 + reverse));
  }
};

QTEST_MAIN(TstWidgetsMotion)
#include "tst_widgets_motion.moc"
