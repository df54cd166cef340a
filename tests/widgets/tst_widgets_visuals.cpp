// Dashboard visuals: the masonry grid and its editable form, the segmented tab bar, the line and
// donut charts, the colour picker and the scheme swatches.

#include "widget_test_support.h"

#include "base/scheduler.h"
#include "theme/theme.h"
#include "widgets/activate_box.h"
#include "widgets/card.h"
#include "widgets/color_picker.h"
#include "widgets/color_scheme_box.h"
#include "widgets/donut_chart.h"
#include "widgets/grid.h"
#include "widgets/line_chart.h"
#include "widgets/motion.h"
#include "widgets/super_grid.h"
#include "widgets/switch.h"
#include "widgets/tab_bar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <numbers>

using namespace velmora::ui;
using testing::settle;

namespace {

// A plain coloured tile with a number and a height of its own.
class Tile : public QWidget {
 public:
  Tile(int number, int height) : m_number(number), m_height(height) {
    setAccessibleName(QStringLiteral("Tile %1").arg(number));
  }
  int number() const { return m_number; }
  QSize sizeHint() const override { return {100, m_height}; }
  void setTileHeight(int height) {
    m_height = height;
    updateGeometry();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto s = velmora::theme::colorScheme(this);
    p.setPen(Qt::NoPen);
    p.setBrush(s.secondaryContainer);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    p.setPen(s.onSecondaryContainer);
    QFont f = font();
    f.setPixelSize(28);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
  }

 private:
  int m_number;
  int m_height;
};

std::vector<int> numbers(const std::vector<QWidget*>& tiles) {
  std::vector<int> out;
  for (QWidget* w : tiles) out.push_back(static_cast<Tile*>(w)->number());
  return out;
}

std::vector<int> numbers(const std::vector<GridItem>& items) {
  std::vector<int> out;
  for (const GridItem& i : items) out.push_back(static_cast<Tile*>(i.child)->number());
  return out;
}

// A grid child's layout item that counts how often the grid asks for the child's height.
class CountingItem : public QWidgetItemV2 {
 public:
  using QWidgetItemV2::QWidgetItemV2;
  bool hasHeightForWidth() const override {
    ++asked;
    return QWidgetItemV2::hasHeightForWidth();
  }
  mutable int asked = 0;
};

// A tile that says its size may have changed whenever it is resized, as a widget laid out by
// a layout of its own does the first time it is placed.
class ResizedTile : public Tile {
 public:
  using Tile::Tile;

 protected:
  void resizeEvent(QResizeEvent*) override { updateGeometry(); }
};

// A grid whose layout invalidations are counted.
class CountingGrid : public Grid {
 public:
  using Grid::Grid;
  void invalidate() override {
    ++invalidations;
    Grid::invalidate();
  }
  int invalidations = 0;
};

struct EditGrid {
  std::unique_ptr<QWidget> host;
  SuperGrid* grid = nullptr;
  std::vector<Tile*> tiles;
};
EditGrid makeEditGrid(int count, QSize size = QSize(448, 320)) {
  EditGrid e;
  e.host = std::make_unique<QWidget>();
  e.host->resize(size);
  std::vector<GridItem> items;
  for (int i = 0; i < count; ++i) {
    e.tiles.push_back(new Tile(i, i == 1 ? 140 : 100));
    items.push_back({e.tiles.back(), 1, std::nullopt});
  }
  e.grid = new SuperGrid(items, 4, 8, 8, e.host.get());
  e.grid->setGeometry(0, 0, size.width(), e.grid->heightForWidth(size.width()));
  e.host->show();
  if (!QTest::qWaitForWindowExposed(e.host.get())) qWarning("not exposed");
  settle();
  return e;
}

// Drags the centre of tile `from` over the tiles `path` (centres), waiting `waits` ms of
// virtual time after each entry; leaves the button down.
void dragOver(EditGrid& e, VirtualScheduler& time, int from, const std::vector<std::pair<int, int>>& path) {
  QWidget* g = e.grid;
  const QPoint start = e.grid->displayedRect(e.tiles[size_t(from)]).center().toPoint();
  QTest::mousePress(g, Qt::LeftButton, {}, start);
  QTest::mouseMove(g, start + QPoint(6, 0));
  for (auto [tile, wait] : path) {
    QTest::mouseMove(g, e.grid->displayedRect(e.tiles[size_t(tile)]).center().toPoint());
    time.advance(std::chrono::milliseconds(wait));
  }
}

}  // namespace

class TstWidgetsVisuals : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::startWidgetTests(); }
  void cleanup() { testing::useTheme(false); }

  // ---- Grid -------------------------------------------------------------------------------

  void gridPlaceSearch_data() {
    QTest::addColumn<std::vector<double>>("tops");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("top");
    QTest::newRow("1 px lower is level") << std::vector<double>{10, 9} << 1 << 0 << 10.0;
    QTest::newRow("1.5 px lower is level") << std::vector<double>{12, 10.5} << 1 << 0 << 12.0;
    QTest::newRow("2.1 px lower wins") << std::vector<double>{12, 9.9} << 1 << 1 << 9.9;
    QTest::newRow("exactly 2 px lower is level") << std::vector<double>{12, 10} << 1 << 0 << 12.0;
    QTest::newRow("no pair fits at 0") << std::vector<double>{0, 20, 0} << 2 << 0 << 20.0;
    QTest::newRow("right pair at 0") << std::vector<double>{3, 0, 0} << 2 << 1 << 0.0;
    QTest::newRow("span over all, 2 px is level") << std::vector<double>{5, 0, 7} << 3 << 0 << 5.0;
    QTest::newRow("span over all") << std::vector<double>{5, 0, 9} << 3 << 0 << 9.0;
  }
  void gridPlaceSearch() {
    QFETCH(std::vector<double>, tops);
    QFETCH(int, span);
    QFETCH(int, column);
    QFETCH(double, top);
    QCOMPARE(gridOrigin(tops, span), (GridOrigin{column, top}));
  }

  void gridPacking() {
    // Four columns: 100/50/50 high in columns 0-2, then a two-column child at 50 + spacing in 1-2.
    auto h = [](int i, double) { return std::array<double, 4>{100, 50, 50, 30}[size_t(i)]; };
    GridPacking p = packGrid(4, 8, 8, 400 - 24 + 0, {{1, {}}, {1, {}}, {1, {}}, {2, {}}}, h);
    QCOMPARE(p.rects[3].left(), p.rects[1].left());
    QCOMPARE(p.rects[3].top(), 58.0);
    QCOMPARE(p.rects[3].width(), 2 * (376 + 8) / 4.0 - 8);
    QCOMPARE(p.neededHeight, 100.0);

    // The swatch: 2 columns, no spacing, 72 wide; 2-cell primary, then two quarters.
    p = packGrid(2, 0, 0, 72, {{1, 2}, {1, 1}, {1, 1}});
    QCOMPARE(p.rects[0], QRectF(0, 0, 36, 72));
    QCOMPARE(p.rects[1], QRectF(36, 0, 36, 36));
    QCOMPARE(p.rects[2], QRectF(36, 36, 36, 36));

    // A span beyond the count takes every column; no children needs -spacing.
    p = packGrid(3, 10, 10, 320, {{5, 1}}, {});
    QCOMPARE(p.rects[0].width(), 320.0);
    QCOMPARE(packGrid(3, 10, 10, 320, {}, {}).neededHeight, -10.0);

    QCOMPARE((GridCell{2, std::nullopt}).toString(),
             QStringLiteral("crossAxisCellCount=2; mainAxisCellCount=null;"));
    QCOMPARE((GridCell{1, 3}).toString(), QStringLiteral("crossAxisCellCount=1; mainAxisCellCount=3;"));
  }

  // In a scroll area the grid's height follows its width, and equal values do not re-lay it out.
  void gridLayoutInScrollArea() {
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(420, 300);
    auto* content = new QWidget;
    auto* grid = new CountingGrid(2, 10, 10, content);
    for (int i = 0; i < 5; ++i) grid->addWidget(new Tile(i, 80 + 20 * i), i == 4 ? 2 : 1);
    area.setWidget(content);
    area.show();
    settle();
    const int w = content->width();
    QCOMPARE(content->height(), grid->heightForWidth(w));
    // Columns: 0 (80) | 1 (100); 2 (120) goes left at 90; 3 (140) right at 110; 4 spans at 260.
    QCOMPARE(grid->itemAt(4)->geometry().top(), 260);
    QCOMPARE(grid->heightForWidth(w), 260 + 160);
    QVERIFY(area.verticalScrollBar()->maximum() > 0);

    const int before = grid->invalidations;
    grid->setMainAxisSpacing(10);
    grid->setCrossAxisSpacing(10);
    grid->setCrossAxisCount(2);
    grid->setCell(grid->itemAt(0)->widget(), GridCell{1, std::nullopt});
    QCOMPARE(grid->invalidations, before);
    grid->setCell(grid->itemAt(0)->widget(), GridCell{1, 1});
    QCOMPARE(grid->invalidations, before + 1);
    grid->setMainAxisSpacing(std::nan(""));
    QCOMPARE(grid->invalidations, before + 2);
  }

  // The grid keeps its packings and children's sizes between layouts and leaves children that
  // are already in place alone: after each change the children stand exactly where a grid built
  // afresh in that state puts them.
  //
  // In bands (7 children each here), every child stands at the same place in the grid's widget,
  // the pointer finds it there, and a screen reader reads the children in the grid's order.
  void gridFollowsChangedChildren_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("bands");
    for (const int bands : {0, 7}) {
      const auto row = [bands](const char* name) {
        return &QTest::newRow(qPrintable(QString::fromLatin1(name) + (bands ? ", in bands" : "")));
      };
      *row("a child grows") << "grow" << bands;
      *row("a child shrinks") << "shrink" << bands;
      *row("a child is hidden") << "hide" << bands;
      *row("a hidden child is shown") << "show" << bands;
      *row("a child is moved by hand") << "move" << bands;
      *row("children are added at the end") << "append" << bands;
      *row("children are appended in batches") << "batches" << bands;
      *row("a child grows after an append") << "grow after batch" << bands;
      *row("the first child is taken out") << "take" << bands;
      *row("a child is deleted") << "delete" << bands;
      *row("children are taken out and put back in a new order") << "reorder" << bands;
      *row("a child is inserted in the middle") << "insert" << bands;
      *row("the grid gets narrower") << "narrow" << bands;
    }
  }
  void gridFollowsChangedChildren() {
    QFETCH(QString, change);
    QFETCH(int, bands);
    struct Built {
      std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
      Grid* grid = nullptr;
      std::vector<Tile*> tiles;
    };
    const auto build = [](const std::vector<int>& heights, const std::vector<bool>& hidden, int bandSize = 0,
                          int width = 420) {
      Built b;
      b.area->setWidgetResizable(true);
      b.area->resize(width, 300);
      auto* content = new QWidget;
      b.grid = new Grid(3, 10, 10, content);
      b.grid->setBandSize(bandSize);
      b.grid->setContentsMargins(16, 16, 16, 40);
      for (size_t i = 0; i < heights.size(); ++i) {
        b.tiles.push_back(new Tile(int(i), heights[i]));
        b.grid->addWidget(b.tiles.back(), i % 5 == 4 ? 2 : 1);
        b.tiles.back()->setVisible(!hidden[i]);
      }
      b.area->setWidget(content);
      b.area->show();
      settle();
      return b;
    };
    std::vector<int> heights;
    for (int i = 0; i < 40; ++i) heights.push_back(60 + (i * 37) % 90);
    std::vector<bool> hidden(heights.size(), false);
    if (change == "show") hidden[3] = true;
    Built live = build(heights, hidden, bands);
    // Laid out at least twice before the change, so every cache is warm.
    live.area->resize(400, 300);
    settle();
    live.area->resize(420, 300);
    settle();

    if (change == "grow" || change == "shrink") {
      heights[3] = change == "grow" ? heights[3] + 75 : 20;
      live.tiles[3]->setTileHeight(heights[3]);
    } else if (change == "hide") {
      hidden[3] = true;
      live.tiles[3]->hide();
    } else if (change == "show") {
      hidden[3] = false;
      live.tiles[3]->show();
    } else if (change == "move") {
      live.tiles[3]->move(300, 500);
      live.grid->invalidate();
    } else if (change == "append") {
      for (int i = 0; i < 7; ++i) {
        heights.push_back(50 + 13 * i);
        hidden.push_back(false);
        live.tiles.push_back(new Tile(int(heights.size()) - 1, heights.back()));
        live.grid->addWidget(live.tiles.back(), heights.size() % 5 == 0 ? 2 : 1);
        live.tiles.back()->show();
      }
    } else if (change == "batches" || change == "grow after batch") {
      // Appended batches pack and place only themselves; a later change of an earlier child
      // still lays out everything again.
      for (int batch : {4, 3}) {
        std::vector<GridItem> items;
        for (int i = 0; i < batch; ++i) {
          heights.push_back(50 + 13 * int(heights.size() % 7));
          hidden.push_back(false);
          live.tiles.push_back(new Tile(int(heights.size()) - 1, heights.back()));
          items.push_back({live.tiles.back(), heights.size() % 5 == 0 ? 2 : 1, {}});
        }
        live.grid->appendWidgets(items);
        settle();
      }
      if (change == "grow after batch") {
        heights[3] += 75;
        live.tiles[3]->setTileHeight(heights[3]);
      }
    } else if (change == "take" || change == "delete") {
      // Deleted while the grid holds it, the grid lets go of it.
      const size_t at = change == "take" ? 0 : 9;
      if (change == "take") delete live.grid->takeAt(int(at));
      delete live.tiles[at];
      live.tiles.erase(live.tiles.begin() + long(at));
      heights.erase(heights.begin() + long(at));
      hidden.erase(hidden.begin() + long(at));
    } else if (change == "reorder") {
      // The last 30 come out and go back reversed, as a list put in a new order does.
      std::vector<Tile*> out;
      while (live.grid->count() > 10) {
        out.push_back(static_cast<Tile*>(live.grid->itemAt(live.grid->count() - 1)->widget()));
        delete live.grid->takeAt(live.grid->count() - 1);
      }
      std::vector<GridItem> back;
      for (Tile* t : out) back.push_back({t, 1, {}});
      live.grid->appendWidgets(back);
      std::reverse(live.tiles.begin() + 10, live.tiles.end());
      std::reverse(heights.begin() + 10, heights.end());
      // Spans follow the position: the fresh grid below takes them from the live one.
    } else if (change == "insert") {
      live.tiles.insert(live.tiles.begin() + 12, new Tile(99, 75));
      heights.insert(heights.begin() + 12, 75);
      hidden.insert(hidden.begin() + 12, false);
      live.grid->insertWidget(12, live.tiles[12], GridCell{1, std::nullopt});
    } else if (change == "narrow") {
      live.area->resize(300, 300);
    }
    settle();

    if (bands > 0) {
      // Bands, not children, under the grid's widget; each child where the pointer finds it.
      QWidget* content = live.area->widget();
      QVERIFY2(content->children().size() <= 8, qPrintable(QString::number(content->children().size())));
      for (size_t i = 0; i < live.tiles.size(); ++i) {
        if (hidden[i]) continue;
        QVERIFY(live.tiles[i]->parentWidget() != content);
        const QRect r(live.tiles[i]->mapTo(content, QPoint(0, 0)), live.tiles[i]->size());
        for (const QPoint& p : {r.center(), r.topLeft(), r.bottomRight()})
          QVERIFY2(content->childAt(p) == live.tiles[i], qPrintable(live.tiles[i]->accessibleName()));
      }
      // Read as a screen reader does, through the bands: the shown children in the grid's order.
      QStringList read;
      std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* iface) {
        for (int k = 0; k < iface->childCount(); ++k) {
          QAccessibleInterface* child = iface->child(k);
          QVERIFY(child && iface->indexOfChild(child) == k && child->parent() == iface);
          if (child->state().invisible) continue;
          if (auto* tile = dynamic_cast<Tile*>(child->object()))
            read << tile->accessibleName();
          else
            visit(child);
        }
      };
      visit(QAccessible::queryAccessibleInterface(content));
      QStringList expected;
      for (size_t i = 0; i < live.tiles.size(); ++i)
        if (!hidden[i]) expected << live.tiles[i]->accessibleName();
      QCOMPARE(read, expected);
    }
    // Where a child stands in the grid's widget, through any band.
    const auto inContent = [](Built& b, size_t i) {
      return QRect(b.tiles[i]->mapTo(b.area->widget(), QPoint(0, 0)), b.tiles[i]->size());
    };

    if (change == "take" || change == "delete" || change == "reorder" || change == "insert") {
      // Spans follow the position in the list: rebuild the fresh grid with the same ones.
      Built fresh;
      fresh.area->setWidgetResizable(true);
      fresh.area->resize(420, 300);
      auto* content = new QWidget;
      fresh.grid = new Grid(3, 10, 10, content);
      fresh.grid->setContentsMargins(16, 16, 16, 40);
      for (size_t i = 0; i < heights.size(); ++i) {
        fresh.tiles.push_back(new Tile(int(i), heights[i]));
        fresh.grid->insertWidget(int(i), fresh.tiles.back(), live.grid->cell(int(i)));
      }
      fresh.area->setWidget(content);
      fresh.area->show();
      settle();
      for (size_t i = 0; i < heights.size(); ++i) QCOMPARE(inContent(live, i), inContent(fresh, i));
      QCOMPARE(live.area->widget()->height(), fresh.area->widget()->height());
      return;
    }
    Built fresh = build(heights, hidden, 0, change == "narrow" ? 300 : 420);
    for (size_t i = 0; i < heights.size(); ++i) {
      QCOMPARE(live.tiles[i]->isVisible(), fresh.tiles[i]->isVisible());
      if (!hidden[i]) QCOMPARE(inContent(live, i), inContent(fresh, i));
    }
    QCOMPARE(live.area->widget()->height(), fresh.area->widget()->height());
    QCOMPARE(live.grid->sizeHint(), fresh.grid->sizeHint());
    // Bands shaped to their children draw the same picture, where rows are shared too.
    if (bands > 0) QCOMPARE(live.area->widget()->grab().toImage(), fresh.area->widget()->grab().toImage());
  }

  // A batch appended to a long grid costs the batch: the children already there are not packed
  // again, though each new child, once placed, tells the grid that its size may have changed;
  // and every child still stands where the packing puts it.
  void gridAppendPacksOnlyTheBatch() {
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(420, 300);
    auto* content = new QWidget;
    auto* grid = new Grid(2, 10, 10, content);
    std::vector<CountingItem*> counted;
    for (int i = 0; i < 40; ++i) {
      QWidget* child = new ResizedTile(i, 60 + (i * 37) % 90);
      child->setParent(content);
      counted.push_back(new CountingItem(child));
      grid->addItem(counted.back());
    }
    area.setWidget(content);
    area.show();
    settle();
    for (int batch = 0; batch < 3; ++batch) {
      for (CountingItem* item : counted) item->asked = 0;
      std::vector<GridItem> items;
      for (int i = 0; i < 6; ++i) items.push_back({new ResizedTile(100 + i, 50 + 13 * i), 1, {}});
      grid->appendWidgets(items);
      settle();
      int asked = 0;
      for (CountingItem* item : counted) asked += item->asked;
      QCOMPARE(asked, 0);
    }
    const QRect inner = content->rect().marginsRemoved(grid->contentsMargins());
    const GridPacking packing = grid->pack(inner.width());
    for (int i = 0; i < grid->count(); ++i)
      QCOMPARE(grid->itemAt(i)->widget()->geometry(), cellPlace(packing.rects[size_t(i)]));
    QCOMPARE(content->height(), grid->heightForWidth(content->width()));
  }

  // ---- Tab bar ----------------------------------------------------------------------------

  void tabBarLayout_data() {
    QTest::addColumn<double>("minWidth");
    QTest::addColumn<double>("maxWidth");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("label");
    QTest::addColumn<double>("segment");
    QTest::addColumn<double>("width");
    QTest::newRow("tight") << 302.0 << 302.0 << 3 << 40.0 << 100.0 << 302.0;
    QTest::newRow("loose: label + 20") << 0.0 << 500.0 << 3 << 40.0 << 60.0 << 182.0;
    QTest::newRow("loose, capped") << 0.0 << 101.0 << 2 << 80.0 << 50.0 << 101.0;
    QTest::newRow("empty range keeps the minimum") << 300.0 << 200.0 << 2 << 10.0 << 99.5 << 300.0;
    QTest::newRow("single") << 0.0 << 300.0 << 1 << 30.0 << 50.0 << 50.0;
  }
  void tabBarLayout() {
    QFETCH(double, minWidth);
    QFETCH(double, maxWidth);
    QFETCH(int, count);
    QFETCH(double, label);
    QFETCH(double, segment);
    QFETCH(double, width);
    const TabBarMetrics m = tabBarMetrics(minWidth, maxWidth, 100, count, label, 16);
    QCOMPARE(m.segmentWidth, segment);
    QCOMPARE(m.segmentHeight, 28.0);
    QCOMPARE(m.size.width(), width);
  }

  void tabBarSpring() {
    QCOMPARE(thumbSpring(0), 0.0);
    QVERIFY(std::abs(thumbSpring(0.412) - 1) < 1e-3);
    for (int ms = 0; ms <= 600; ms += 5) QVERIFY(thumbSpring(ms / 1000.0) <= 1.0);
  }

  // Tap, drag from the current segment, the 50-px rule and the long press, with their signals.
  void tabBarGestures() {
    ScopedVirtualTime time;
    CommonTabBar bar({{0, "Rule"}, {1, "Global"}, {2, "Direct"}});
    bar.resize(302, 28);
    bar.setGroupValue(0);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy chosen(&bar, &CommonTabBar::valueChanged);
    QCOMPARE(bar.segmentRect(1), QRectF(101, 0, 100, 28));
    QCOMPARE(bar.closestSegmentIndex(-40), 0);
    QCOMPARE(bar.closestSegmentIndex(100), 0);
    QCOMPARE(bar.closestSegmentIndex(100.5), 1);
    QCOMPARE(bar.closestSegmentIndex(9999), 2);

    // A tap on another segment reports it once; the thumb waits for the owner.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, 14));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.takeFirst().at(0), QVariant(1));
    QCOMPARE(bar.thumbRect(), QRectF(-1, 0, 102, 28));
    {
      motion::Scope manual(1.0, true);
      bar.setGroupValue(1);
      bar.thumbController()->setCurrentTime(0);
      QCOMPARE(bar.thumbRect().left(), -1.0);
      bar.thumbController()->setCurrentTime(60);
      const double mid = bar.thumbRect().left();
      QVERIFY2(mid > 10 && mid < 100, qPrintable(QString::number(mid)));
      bar.thumbController()->setCurrentTime(412);
      QVERIFY(std::abs(bar.thumbRect().left() - 100) < 0.2);
      bar.thumbController()->stop();
    }
    QCOMPARE(bar.thumbRect(), QRectF(100, 0, 102, 28));

    // A tap on the current segment reports nothing.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, 14));
    QCOMPARE(chosen.count(), 0);

    // Press the current segment and drag: the thumb follows and shrinks; release over 2.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(150, 14));
    QVERIFY(bar.isDraggingThumb());
    QCOMPARE(bar.thumbScale(), 0.95);
    QTest::mouseMove(&bar, QPoint(260, 14));
    QCOMPARE(bar.highlighted(), QVariant(2));
    QCOMPARE(bar.labelScale(2), 0.95);
    bar.setGroupValue(0);  // the owner cannot move a held thumb
    QCOMPARE(bar.highlighted(), QVariant(2));
    QTest::mouseMove(&bar, QPoint(600, 14));  // beyond the bar: clamped to the last segment
    QCOMPARE(bar.highlighted(), QVariant(2));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(600, 14));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.takeFirst().at(0), QVariant(2));
    QCOMPARE(bar.thumbScale(), 1.0);
    bar.setGroupValue(2);

    // Dragging back to the start reports nothing.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(250, 14));
    QTest::mouseMove(&bar, QPoint(40, 14));
    QTest::mouseMove(&bar, QPoint(250, 14));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(250, 14));
    QCOMPARE(chosen.count(), 0);

    // Pressing another segment dims it; 50 px outside clears the press and chooses nothing.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(50, 14));
    QCOMPARE(bar.pressed(), QVariant(0));
    QCOMPARE(bar.labelOpacity(0), 0.2);
    QTest::mouseMove(&bar, QPoint(50, 28 + 49));
    QCOMPARE(bar.pressed(), QVariant(0));
    QTest::mouseMove(&bar, QPoint(50, 28 + 51));
    QVERIFY(!bar.pressed().isValid());
    QCOMPARE(bar.labelOpacity(0), 1.0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(50, 28 + 51));
    QCOMPARE(chosen.count(), 0);

    // Held still for 500 ms, a press ends like a drag: the thumb moves at once.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(50, 14));
    time.scheduler.advance(std::chrono::milliseconds(499));
    QCOMPARE(bar.highlighted(), QVariant(2));
    time.scheduler.advance(std::chrono::milliseconds(1));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(50, 14));
    QCOMPARE(bar.highlighted(), QVariant(0));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.takeFirst().at(0), QVariant(0));

    // Each segment is a page tab with its selected state and a press action.
    bar.setGroupValue(0);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&bar);
    QCOMPARE(access->role(), QAccessible::PageTabList);
    QCOMPARE(access->childCount(), 3);
    QCOMPARE(access->child(1)->text(QAccessible::Name), QStringLiteral("Global"));
    QVERIFY(access->child(0)->state().selected);
    QVERIFY(!access->child(1)->state().selected);
    access->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.takeFirst().at(0), QVariant(1));

    // No thumb for a value that is not among the entries.
    bar.setGroupValue(7);
    QVERIFY(bar.thumbRect().isEmpty());
    QVERIFY(testing::nestedLoops() == 0);

    // The focus a press gives shows no ring; focus from the keyboard, or a key, does.
    bar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    bar.clearFocus();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, 14));
    QVERIFY(bar.hasFocus());
    QVERIFY(!bar.showsFocusRing());
    QTest::keyClick(&bar, Qt::Key_Right);
    QVERIFY(bar.showsFocusRing());
    bar.clearFocus();
    bar.setFocus(Qt::TabFocusReason);
    QVERIFY(bar.showsFocusRing());
  }

  // The window hidden while a segment is held (a hot key, or closing with minimise on exit):
  // the release never reaches the bar. The press ends with the hiding, choosing nothing; the
  // thumb follows the owner again, and the next press and release choose what they touch.
  void tabBarHiddenWhilePressed_data() {
    QTest::addColumn<int>("pressAt");
    QTest::addColumn<int>("moveTo");  // -1: no move
    QTest::addColumn<bool>("held");   // held past the long press
    QTest::newRow("thumb dragged") << 50 << 260 << false;
    QTest::newRow("another segment pressed") << 150 << -1 << false;
    QTest::newRow("held still to a drag") << 150 << -1 << true;
  }
  void tabBarHiddenWhilePressed() {
    QFETCH(int, pressAt);
    QFETCH(int, moveTo);
    QFETCH(bool, held);
    ScopedVirtualTime time;
    QWidget window;
    auto* bar = new CommonTabBar({{0, "Rule"}, {1, "Global"}, {2, "Direct"}}, &window);
    bar->setGeometry(0, 0, 302, 28);
    window.resize(302, 28);
    bar->setGroupValue(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy chosen(bar, &CommonTabBar::valueChanged);
    // Follows the owner's value as an owner does.
    connect(bar, &CommonTabBar::valueChanged, bar, [bar](const QVariant& v) { bar->setGroupValue(v); });
    QWindow* handle = window.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(pressAt, 14));
    if (moveTo >= 0) QTest::mouseMove(handle, QPoint(moveTo, 14));
    if (held) time.scheduler.advance(std::chrono::milliseconds(500));
    QVERIFY(bar->pressed().isValid());
    window.hide();
    QVERIFY(!bar->pressed().isValid());
    QVERIFY(!bar->isDraggingThumb());
    QCOMPARE(chosen.count(), 0);

    // The owner's value moves the thumb while the window is away.
    bar->setGroupValue(1);
    QCOMPARE(bar->highlighted(), QVariant(1));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->highlighted(), QVariant(1));
    QCOMPARE(bar->thumbScale(), 1.0);

    // The next tap is a tap of its own and reports the segment it touches.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(260, 14));
    QCOMPARE(bar->pressed(), QVariant(2));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(260, 14));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.takeFirst().at(0), QVariant(2));
    QCOMPARE(bar->highlighted(), QVariant(2));
  }

  void tabBarRightToLeftAndSingle() {
    CommonTabBar bar({{QStringLiteral("a"), "A"}, {QStringLiteral("b"), "B"}, {QStringLiteral("c"), "C"}});
    bar.setLayoutDirection(Qt::RightToLeft);
    bar.resize(302, 28);
    bar.setGroupValue(QStringLiteral("a"));
    QCOMPARE(bar.segmentRect(0), QRectF(202, 0, 100, 28));
    QCOMPARE(bar.segmentForXPosition(10), 2);
    QCOMPARE(bar.thumbRect(), QRectF(201, 0, 102, 28));

    // A single segment: the held thumb shrinks about its left edge.
    CommonTabBar one({{1, "Only"}});
    one.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    one.resize(one.sizeHint());
    one.setGroupValue(1);
    one.show();
    QTest::mousePress(&one, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(one.thumbScale(), 0.95);
    QTest::mouseRelease(&one, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(one.thumbScale(), 1.0);
  }

  // A label turns from weight 500 to 600 (and back) over 200 ms along the ease curve when its
  // segment becomes (or stops being) the highlighted one; the segments keep their widths.
  void tabBarLabelWeight() {
    QWidget host;
    host.resize(334, 60);
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* bar = new CommonTabBar({{0, "Rule"}, {1, "Global"}, {2, "Direct"}});
    layout->addWidget(bar);
    bar->setGroupValue(0);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(bar->labelWeight(0), 600.0);
    QCOMPARE(bar->labelWeight(1), 500.0);
    const QRectF segment = bar->segmentRect(1);
    motion::Scope manual(1.0, true);
    bar->setGroupValue(1);
    // At the start both labels keep their weights.
    QCOMPARE(bar->labelWeight(1), 500.0);
    QCOMPARE(bar->labelWeight(0), 600.0);
    QVariantAnimation* up = bar->labelWeightAnimation(1);
    QVariantAnimation* down = bar->labelWeightAnimation(0);
    QCOMPARE(up->state(), QAbstractAnimation::Paused);
    QCOMPARE(up->duration(), 200);
    QCOMPARE(down->duration(), 200);
    const double ease = curves::ease().valueForProgress(0.5);
    QVERIFY(std::abs(ease - 0.8024) < 1e-3);
    up->setCurrentTime(100);
    down->setCurrentTime(100);
    QVERIFY(std::abs(bar->labelWeight(1) - (500 + 100 * ease)) < 1e-6);
    QVERIFY(std::abs(bar->labelWeight(0) - (600 - 100 * ease)) < 1e-6);
    up->setCurrentTime(200);
    down->setCurrentTime(200);
    bar->thumbController()->setCurrentTime(412);
    QCOMPARE(bar->labelWeight(1), 600.0);
    QCOMPARE(bar->labelWeight(0), 500.0);
    QCOMPARE(bar->segmentRect(1), segment);
    testing::saveScreenshot(&host, "tab_bar_label_weight");
    bar->thumbController()->stop();
  }

  void tabBarScreenshots() {
    for (bool dark : {false, true}) {
      testing::useTheme(dark);
      QWidget host;
      host.resize(360, 60);
      auto* layout = new QHBoxLayout(&host);
      layout->setContentsMargins(16, 16, 16, 16);
      auto* bar = new CommonTabBar({{0, "Rule"}, {1, "Global"}, {2, "Direct"}});
      bar->setThumbColor(velmora::theme::colorScheme(bar).secondaryContainer);
      layout->addWidget(bar);
      bar->setGroupValue(0);
      host.show();
      QVERIFY(QTest::qWaitForWindowExposed(&host));
      motion::Scope manual(1.0, true);
      QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(50, 14));
      bar->thumbScaleController()->setCurrentTime(412);
      QTest::mouseMove(bar, QPoint(170, 14));
      bar->thumbController()->setCurrentTime(50);
      testing::saveScreenshot(&host, dark ? "tab_bar_mid_drag_dark" : "tab_bar_mid_drag_light");
      QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(170, 14));
    }
  }

  // ---- Charts -----------------------------------------------------------------------------

  void linePathElements() {
    const auto pts = normalizePoints({{0, 0}, {1, 0}, {2, 5}, {3, 10}});
    QCOMPARE(pts, (std::vector<Point>{{0, 0}, {1.0 / 3, 0}, {2.0 / 3, 0.5}, {1, 1}}));
    const QPainterPath path = linePath(pts, QSizeF(300, 100));
    // move, quad (control + end), quad, line
    QCOMPARE(path.elementCount(), 1 + 3 + 3 + 1);
    auto at = [&](int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); };
    auto near = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 1e-9; };
    QVERIFY(near(at(0), QPointF(0, 70)));
    // Qt stores quadratics as cubics: the end points are what the series defines.
    QVERIFY(near(at(3), QPointF(150, 52.5)));
    QVERIFY(near(at(6), QPointF(250, 17.5)));
    QVERIFY(near(at(7), QPointF(300, 0)));
    // Cubic control points of a quadratic with control c from p0: p0 + 2/3 (c - p0).
    QVERIFY(near(at(1), QPointF(0, 70) + (QPointF(100, 70) - QPointF(0, 70)) * 2 / 3));
    QVERIFY(near(at(4), QPointF(150, 52.5) + (QPointF(200, 35) - QPointF(150, 52.5)) * 2 / 3));

    // One point: no line to see (Qt drops the zero-length segment) at 70 %; the area is a
    // triangle reaching 4 below the bottom.
    const QPainterPath one = linePath(normalizePoints({{5, 5}}), QSizeF(200, 100));
    QCOMPARE(one.length(), 0.0);
    QCOMPARE(one.currentPosition(), QPointF(0, 70));
    const QPainterPath area = lineArea(one, QSizeF(200, 100));
    QCOMPARE(area.boundingRect(), QRectF(0, 70, 200, 34));

    // A constant series lies at 70 % of the height.
    for (const Point& p : normalizePoints({{0, 3}, {1, 3}, {2, 3}})) QCOMPARE(p.y(), 0.0);

    // More points than before: the extra ones appear where they end; fewer: the rest vanish.
    const std::vector<Point> a{{0, 0}, {1, 1}}, b{{0, 1}, {0.5, 0}, {1, 1}};
    QCOMPARE(interpolatePoints(a, b, 0.5), (std::vector<Point>{{0, 0.5}, {0.75, 0.5}, {1, 1}}));
    QCOMPARE(interpolatePoints(b, a, 0.5), (std::vector<Point>{{0, 0.5}, {0.75, 0.5}}));
  }

  void donutData_data() {
    QTest::addColumn<std::vector<double>>("old");
    QTest::addColumn<std::vector<double>>("now");
    QTest::addColumn<double>("t");
    QTest::addColumn<std::vector<double>>("stored");
    QTest::newRow("zeros stay two equal parts")
        << std::vector<double>{0, 0} << std::vector<double>{0, 0} << 1.0 << std::vector<double>{2, 2};
    QTest::newRow("2 and 0 share 2:1")
        << std::vector<double>{2, 0} << std::vector<double>{2, 0} << 1.0 << std::vector<double>{4, 2};
    QTest::newRow("at 0: old + 1, plus 1")
        << std::vector<double>{9, 99} << std::vector<double>{999, 0} << 0.0 << std::vector<double>{11, 101};
    QTest::newRow("geometric halfway")
        << std::vector<double>{9, 0} << std::vector<double>{999, 0} << 0.5 << std::vector<double>{101, 2};
    QTest::newRow("other length: as it is")
        << std::vector<double>{1} << std::vector<double>{5, -3} << 0.5 << std::vector<double>{6, -2};
  }
  void donutData() {
    QFETCH(std::vector<double>, old);
    QFETCH(std::vector<double>, now);
    QFETCH(double, t);
    QFETCH(std::vector<double>, stored);
    std::vector<DonutChartData> a, b;
    for (double v : old) a.emplace_back(v, Qt::red);
    for (double v : now) b.emplace_back(v, Qt::blue);
    const auto out = donutInterpolate(a, b, t);
    QCOMPARE(out.size(), stored.size());
    for (size_t i = 0; i < out.size(); ++i)
      QVERIFY2(std::abs(out[i].value() - stored[i]) < 1e-9, qPrintable(out[i].toString()));
    QCOMPARE(DonutChartData(2, Qt::red).toString(), QStringLiteral("DonutChartData{_value: 3}"));
  }

  void donutArcs() {
    using std::numbers::pi;
    // 100 × 100 at stroke 10: the centre line has diameter 90.
    std::vector<DonutChartData> data{DonutChartData(3, Qt::red), DonutChartData(1, Qt::blue)};
    DonutGeometry g = donutGeometry(data, QSizeF(100, 100), 10);
    QCOMPARE(g.diameter, 90.0);
    QVERIFY(std::abs(g.gap - std::asin(10.0 / 90) * 2.4) < 1e-12);
    QCOMPARE(g.arcs.size(), size_t(2));
    QVERIFY(std::abs(g.arcs[0].start - (g.gap / 2 - pi / 2)) < 1e-12);
    const double shared = 2 * pi - 2 * g.gap;
    QVERIFY(std::abs(g.arcs[0].sweep - shared * 4 / 6) < 1e-12);
    QVERIFY(std::abs(g.arcs[1].start - (g.arcs[0].start + g.arcs[0].sweep + g.gap)) < 1e-12);

    // A non-positive entry has no arc but still takes its gap.
    data = {DonutChartData(3, Qt::red), DonutChartData(-1, Qt::blue), DonutChartData(3, Qt::green)};
    g = donutGeometry(data, QSizeF(100, 100), 10);
    QCOMPARE(g.arcs.size(), size_t(2));
    QVERIFY(std::abs(g.arcs[0].sweep - (2 * pi - 3 * g.gap) / 2) < 1e-12);
    // Empty or a sum of 0 or less draws nothing.
    QVERIFY(donutGeometry({}, QSizeF(100, 100), 10).arcs.empty());
    QVERIFY(donutGeometry({DonutChartData(-1, Qt::red)}, QSizeF(100, 100), 10).arcs.empty());

    // Clockwise from 12 o'clock: a big first arc covers the right side, the small one the left.
    DonutChart chart;
    chart.resize(100, 100);
    chart.setData({DonutChartData(8, QColor(0xE53935)), DonutChartData(1, QColor(0x1E88E5))});
    const QImage img = chart.grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    QCOMPARE(img.pixelColor(int(95 * dpr), int(50 * dpr)).rgb() & 0xFFFFFF, 0xE53935u);
    QCOMPARE(img.pixelColor(int(5 * dpr), int(40 * dpr)).rgb() & 0xFFFFFF, 0x1E88E5u);
  }

  void chartTransitions() {
    motion::Scope manual(1.0, true);
    DonutChart chart;
    chart.setData({DonutChartData(9, Qt::red), DonutChartData(0, Qt::blue)});
    chart.setData({DonutChartData(999, Qt::red), DonutChartData(0, Qt::blue)});
    chart.controller()->setCurrentTime(150);
    QVERIFY(std::abs(chart.drawnData()[0].value() - 101) < 1e-6);
    // A new set during the change starts from the previous set, not from what is drawn.
    chart.setData({DonutChartData(9, Qt::red), DonutChartData(0, Qt::blue)});
    chart.controller()->setCurrentTime(0);
    QVERIFY(std::abs(chart.drawnData()[0].value() - 1001) < 1e-6);

    LineChart line;
    line.setDuration(100);
    line.setPoints({{0, 0}, {1, 1}});
    line.controller()->setCurrentTime(100);
    line.setPoints({{0, 1}, {1, 0}});
    line.controller()->setCurrentTime(50);
    QCOMPARE(line.drawnPoints(), (std::vector<Point>{{0, 0.5}, {1, 0.5}}));
  }

  // Totals that come back the same, or grown by a few bytes, draw the same ring: neither a
  // finished transition nor a running one starts again; a visible change does.
  void donutRepeats_data() {
    QTest::addColumn<double>("up");
    QTest::addColumn<int>("atMs");  // into the transition to 9000 / 1000 when the set comes
    QTest::addColumn<bool>("restarts");
    QTest::newRow("same, after the transition") << 9000.0 << 300 << false;
    QTest::newRow("same, during the transition") << 9000.0 << 150 << false;
    QTest::newRow("a few bytes more, after") << 9004.0 << 300 << false;
    QTest::newRow("a few bytes more, during") << 9004.0 << 150 << false;
    QTest::newRow("visibly more, after") << 20000.0 << 300 << true;
    QTest::newRow("visibly more, during") << 20000.0 << 150 << true;
  }
  void donutRepeats() {
    QFETCH(double, up);
    QFETCH(int, atMs);
    QFETCH(bool, restarts);
    motion::Scope manual(1.0, true);
    DonutChart chart;
    chart.resize(128, 128);
    int repaints = 0;
    QObject::connect(chart.controller(), &QVariantAnimation::valueChanged, [&] { ++repaints; });
    chart.setData({DonutChartData(1000, Qt::red), DonutChartData(1000, Qt::blue)});
    chart.setData({DonutChartData(9000, Qt::red), DonutChartData(1000, Qt::blue)});
    chart.controller()->setCurrentTime(atMs);
    const auto drawn = chart.drawnData();
    const int before = repaints;
    chart.setData({DonutChartData(up, Qt::red), DonutChartData(1000, Qt::blue)});
    if (restarts) {
      QCOMPARE(chart.controller()->state(), QAbstractAnimation::Paused);  // manual stepping: at its start
      QCOMPARE(chart.controller()->currentTime(), 0);
      QCOMPARE(chart.data()[0].value(), up + 1);
      return;
    }
    QCOMPARE(chart.controller()->state(),
             atMs == 300 ? QAbstractAnimation::Stopped : QAbstractAnimation::Paused);
    QCOMPARE(chart.controller()->currentTime(), atMs);
    QCOMPARE(chart.drawnData(), drawn);
    QCOMPARE(repaints, before);
    QCOMPARE(chart.data()[0].value(), 9001.0);
  }

  // The traffic chart gets its samples every second; a quiet link brings the same line again,
  // which is neither animated nor drawn again, while another line is.
  void lineRepeats_data() {
    QTest::addColumn<double>("last");  // the newest sample of the second set (the first's is 0)
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("zeros again") << 0.0 << 0 << false;
    QTest::newRow("zeros again, animated") << 0.0 << 300 << false;
    QTest::newRow("a sample of traffic") << 512.0 << 0 << true;
    QTest::newRow("a sample of traffic, animated") << 512.0 << 300 << true;
  }
  void lineRepeats() {
    QFETCH(double, last);
    QFETCH(int, duration);
    QFETCH(bool, drawn);
    motion::Scope manual(1.0, true);
    struct Counted : LineChart {
      int paints = 0;
      void paintEvent(QPaintEvent* e) override {
        ++paints;
        LineChart::paintEvent(e);
      }
    } chart;
    chart.setDuration(duration);
    chart.resize(300, 100);
    std::vector<Point> zeros;
    for (int i = 0; i < 30; ++i) zeros.emplace_back(i, 0);
    chart.setPoints(zeros);
    if (duration) chart.controller()->setCurrentTime(duration);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QTRY_VERIFY(chart.paints > 0);
    QCoreApplication::processEvents();
    const int before = chart.paints;
    std::vector<Point> next = zeros;
    next.back().setY(last);
    chart.setPoints(next);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(chart.paints > before, drawn);
    QCOMPARE(chart.controller()->state() != QAbstractAnimation::Stopped, drawn && duration > 0);
  }

  void chartScreenshots() {
    for (bool dark : {false, true}) {
      testing::useTheme(dark);
      QWidget host;
      host.resize(420, 160);
      auto* layout = new QHBoxLayout(&host);
      layout->setContentsMargins(16, 16, 16, 16);
      auto* line = new LineChart;
      const auto s = velmora::theme::colorScheme(&host);
      line->setColor(s.primary);
      std::vector<Point> pts;
      for (int i = 0; i < 30; ++i) pts.emplace_back(i, 40 + 30 * std::sin(i / 3.0) + (i % 7) * 6);
      line->setPoints(pts);
      layout->addWidget(line, 1);
      auto* donut = new DonutChart;
      donut->setFixedSize(128, 128);
      donut->setData({DonutChartData(4.2e9, s.primary), DonutChartData(1.1e9, s.tertiary)});
      layout->addWidget(donut);
      host.setAutoFillBackground(true);
      QPalette pal = host.palette();
      pal.setColor(QPalette::Window, s.surface);
      host.setPalette(pal);
      host.show();
      QVERIFY(QTest::qWaitForWindowExposed(&host));
      testing::saveScreenshot(&host, dark ? "charts_dark" : "charts_light");
    }
  }

  // ---- Colour picker ----------------------------------------------------------------------

  void paletteGeometry() {
    const PaletteGeometry g(QSizeF(250, 250));
    QCOMPARE(g.trackRadius, 105.0);
    QCOMPARE(g.trackCentreRadius(), 115.0);
    QVERIFY(std::abs(g.half - 97 / std::numbers::sqrt2) < 1e-12);
    QVERIFY(std::abs(125 - g.half - 56.41) < 0.01);
    QVERIFY(std::abs(125 + g.half - 193.59) < 0.01);
    QVERIFY(std::abs(g.hueToVector(90, 115).y() - 240) < 1e-9);
  }

  void palettePointer_data() {
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("saturation");
    QTest::addColumn<double>("value");
    // The picker starts at hue 200, saturation 0.25, value 0.75.
    QTest::newRow("right: hue 0") << QPointF(115, 0) << 0.0 << 0.25 << 0.75;
    QTest::newRow("down: hue 90") << QPointF(0, 115) << 90.0 << 0.25 << 0.75;
    QTest::newRow("left: hue 180") << QPointF(-115, 0) << 180.0 << 0.25 << 0.75;
    QTest::newRow("up: hue 270") << QPointF(0, -115) << 270.0 << 0.25 << 0.75;
    QTest::newRow("square centre") << QPointF(0, 0) << -1.0 << 0.5 << 0.5;
    QTest::newRow("gap: nothing") << QPointF(80, 0) << -1.0 << 0.25 << 0.75;
  }
  void palettePointer() {
    QFETCH(QPointF, press);
    QFETCH(double, hue);
    QFETCH(double, saturation);
    QFETCH(double, value);
    ColorNotifier controller(QColor::fromHsvF(200 / 360.f, 0.25f, 0.75f, 0.5f));
    Palette palette(&controller);
    palette.resize(250, 250);
    palette.show();
    QVERIFY(QTest::qWaitForWindowExposed(&palette));
    const QColor before = controller.value();
    if (hue < 0) hue = palette.colorHue();  // unchanged
    QTest::mousePress(&palette, Qt::LeftButton, {}, (QPointF(125, 125) + press).toPoint());
    QVERIFY(std::abs(palette.colorHue() - hue) < 0.6);
    QVERIFY(std::abs(palette.colorSaturation() - saturation) < 0.01);
    QVERIFY(std::abs(palette.colorValue() - value) < 0.01);
    QCOMPARE(controller.value().alpha(), before.alpha());
    // The part chosen at the press is kept: from the gap nothing changes while dragging.
    QTest::mouseMove(&palette, QPoint(125, 125));
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(125, 125));
    if (press == QPointF(80, 0)) QCOMPARE(controller.value(), before);
  }

  void paletteDrags() {
    ColorNotifier controller(QColor::fromHsvF(0.5f, 0.5f, 0.5f));
    Palette palette(&controller);
    palette.resize(250, 250);
    palette.show();
    QVERIFY(QTest::qWaitForWindowExposed(&palette));
    // From the square far to the right: saturation stays at 1.
    QTest::mousePress(&palette, Qt::LeftButton, {}, QPoint(125, 125));
    QTest::mouseMove(&palette, QPoint(240, 125));
    QCOMPARE(palette.colorSaturation(), 1.0);
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(240, 125));
    // From the ring through the centre: the hue keeps following.
    QTest::mousePress(&palette, Qt::LeftButton, {}, QPoint(240, 125));
    QTest::mouseMove(&palette, QPoint(130, 125));
    QTest::mouseMove(&palette, QPoint(125, 130));
    QVERIFY(std::abs(palette.colorHue() - 90) < 0.6);
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(125, 130));

    // Without saturation a hue change is the same colour: no change is reported.
    ColorNotifier grey(QColor(128, 128, 128, 200));
    Palette greyPicker(&grey);
    greyPicker.resize(250, 250);
    greyPicker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&greyPicker));
    QSignalSpy changed(&grey, &ColorNotifier::changed);
    QTest::mousePress(&greyPicker, Qt::LeftButton, {}, QPoint(240, 125));
    QTest::mouseMove(&greyPicker, QPoint(125, 240));
    QTest::mouseRelease(&greyPicker, Qt::LeftButton, {}, QPoint(125, 240));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(grey.value().alpha(), 200);
  }

  void paletteScreenshot() {
    ColorNotifier controller(QColor(0x6750A4));
    Palette palette(&controller);
    palette.resize(250, 250);
    palette.show();
    QVERIFY(QTest::qWaitForWindowExposed(&palette));
    QTest::mouseClick(&palette, Qt::LeftButton, {}, QPoint(125 + 30, 125 - 20));
    testing::saveScreenshot(&palette, "palette");
  }

  // ---- Swatches ---------------------------------------------------------------------------

  void swatches() {
    int presses = 0;
    ColorSchemeBox system(std::nullopt, false, [] {});
    ColorSchemeBox brown(QColor(0xFF795548), true, [&] { ++presses; });
    for (ColorSchemeBox* box : {&system, &brown}) box->resize(88, 88);
    const auto colors = brown.swatchColors();
    const auto scheme = velmora::theme::Theme::current()->generate(false, 0xFF795548, true);
    QCOMPARE(colors[0], scheme.primary);
    QCOMPARE(colors[2], scheme.tertiary);
    brown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&brown));
    QTest::mouseClick(brown.card(), Qt::LeftButton, {}, QPoint(44, 44));
    QCOMPARE(presses, 1);
    QVERIFY(brown.isSelected());  // a press only reports; the owner decides
    // The left half shows primary, the top right quarter secondary (away from the mark).
    QCOMPARE(testing::pixelAt(&brown, QPoint(20, 44)).rgb(), scheme.primary.rgb());
    QCOMPARE(testing::pixelAt(&brown, QPoint(70, 24)).rgb(), scheme.secondary.rgb());
    QVERIFY(!system.card()->accessibleName().isEmpty());
    QVERIFY(brown.card()->focusPolicy() & Qt::TabFocus);
  }

  void swatchScreenshots() {
    auto& theme = testing::useTheme(false);
    for (bool dark : {false, true}) {
      testing::useTheme(dark);
      QImage row(9 * 96 + 8, 124, QImage::Format_ARGB32_Premultiplied);
      row.fill(velmora::theme::colorScheme().surface);
      QPainter p(&row);
      int i = 0;
      for (auto variant : velmora::theme::kSchemeVariants) {
        auto settings = theme.settings();
        settings.schemeVariant = variant;
        theme.setSettings(settings);
        ColorSchemeBox box(i == 0 ? std::nullopt : std::optional<QColor>(QColor(0xFF795548)), i == 6, [] {});
        box.resize(88, 88);
        p.drawImage(QPoint(8 + 96 * i, 8), box.grab().toImage());
        p.setPen(velmora::theme::colorScheme().onSurface);
        p.drawText(QRectF(8 + 96 * i, 98, 88, 20), Qt::AlignCenter,
                   QString::fromLatin1(velmora::theme::variantName(variant).data()));
        ++i;
      }
      p.end();
      auto settings = theme.settings();
      settings.schemeVariant = velmora::theme::SchemeVariant::content;
      theme.setSettings(settings);
      const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR", ".") + "/screenshots";
      QVERIFY(row.save(dir + (dark ? "/swatches_variants_dark.png" : "/swatches_variants_light.png")));
    }
  }

  // ---- Editable grid ----------------------------------------------------------------------

  void skylineTables() {
    // Three equal 100-wide items in a 320 grid with spacing 10: side by side, then a new row.
    const std::vector<QSizeF> sizes(4, QSizeF(100, 50));
    const auto places = skylinePack(sizes, QSizeF(320, 120), 10, 10);
    QCOMPARE(places, (std::vector<QPointF>{{0, 0}, {110, 0}, {220, 0}, {0, 60}}));
    // A wide item takes the lowest run that is wide enough.
    const auto mixed = skylinePack({QSizeF(100, 100), QSizeF(100, 40), QSizeF(100, 40), QSizeF(210, 40)},
                                   QSizeF(320, 200), 10, 10);
    QCOMPARE(mixed[3], QPointF(110, 50));
    // Nothing fits an item wider than the grid.
    QVERIFY(!std::isfinite(skylineNextOffset({QPointF(100, 0)}, QSizeF(150, 10), 100).y()));
  }

  void editGridDropOrder() {
    ScopedVirtualTime time;
    EditGrid e = makeEditGrid(4);
    QSignalSpy updated(e.grid, &SuperGrid::updated);
    QVERIFY(e.grid->isTransformCompleter().isFinished());
    dragOver(e, time.scheduler, 0, {{2, 300}});
    QVERIFY(e.grid->isDragging());
    QCOMPARE(numbers(e.grid->displayOrder()), (std::vector<int>{1, 2, 0, 3}));
    const QPoint drop = e.grid->displayedRect(e.tiles[2]).center().toPoint();
    QTest::mouseRelease(e.grid, Qt::LeftButton, {}, drop);
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{1, 2, 0, 3}));
    QCOMPARE(updated.count(), 1);
    QVERIFY(e.grid->isTransformCompleter().isFinished());
    QCOMPARE(e.grid->isTransformCompleter().result(), true);
    // After the drop the tiles sit in their new cells.
    QCOMPARE(e.grid->displayedRect(e.tiles[0]).left(), e.grid->displayedRect(e.tiles[2]).right() + 8);
  }

  // A re-pack whose skyline needs more room than the committed packing (a half-width tile
  // moved behind a full-width one) grows the grid until the drop has settled, so the last tile
  // is not cut off. While the dropped one flies in the tiles are bare, without delete buttons
  // (so none can be pressed); the buttons come back with the committed list.
  void editGridGrowsWhileSettling() {
    ScopedVirtualTime time;
    EditGrid e;
    e.host = std::make_unique<QWidget>();
    e.host->resize(448, 600);
    std::vector<GridItem> items;
    for (int i = 0; i < 5; ++i) {
      e.tiles.push_back(new Tile(i, 100));
      items.push_back({e.tiles.back(), i == 2 ? 4 : 2, std::nullopt});
    }
    e.grid = new SuperGrid(items, 4, 8, 8, e.host.get());
    const int width = 448;
    const int committed = e.grid->heightForWidth(width);
    e.grid->setGeometry(0, 0, width, committed);
    e.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.host.get()));
    settle();
    dragOver(e, time.scheduler, 1, {{2, 300}});
    QCOMPARE(numbers(e.grid->displayOrder()), (std::vector<int>{0, 2, 1, 3, 4}));
    const double lastBottom = e.grid->displayedRect(e.tiles[4]).bottom();
    QVERIFY2(lastBottom > committed, qPrintable(QString::number(lastBottom)));
    QVERIFY2(e.grid->heightForWidth(width) >= lastBottom,
             qPrintable(QString("%1 < %2").arg(e.grid->heightForWidth(width)).arg(lastBottom)));
    motion::Scope manual(1.0, true);
    QTest::mouseRelease(e.grid, Qt::LeftButton, {}, e.grid->displayedRect(e.tiles[2]).center().toPoint());
    QVERIFY(e.grid->isSettling());
    QVERIFY(e.grid->heightForWidth(width) >= lastBottom);
    e.grid->settleController()->setCurrentTime(e.grid->settleController()->duration() / 2);
    settle();
    QVERIFY(e.grid->isSettling());
    for (int i = 0; i < 5; ++i)
      QVERIFY2(!e.grid->deleteButton(e.tiles[size_t(i)]), qPrintable(QString::number(i)));
    // Nor are they drawn: a button's place (over the top-right corner of the first tile, off the
    // close mark) shows no button colour.
    const QRectF first = e.grid->displayedRect(e.tiles[0]);
    const QPoint corner(int(first.right()) + SuperGrid::kOverhang - 12,
                        int(first.top()) - SuperGrid::kOverhang + 5);
    const QColor buttonColour = velmora::theme::colorScheme().primary;
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
             30;
    };
    QVERIFY(!near(e.grid->grab().toImage().pixelColor(corner), buttonColour));
    e.grid->settleController()->setCurrentTime(e.grid->settleController()->duration());
    settle();
    QVERIFY(!e.grid->isSettling());
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{0, 2, 1, 3, 4}));
    for (int i = 0; i < 5; ++i)
      QVERIFY2(e.grid->deleteButton(e.tiles[size_t(i)]), qPrintable(QString::number(i)));
    const QRectF landed = e.grid->displayedRect(e.tiles[0]);
    const QPoint back(int(landed.right()) + SuperGrid::kOverhang - 12,
                      int(landed.top()) - SuperGrid::kOverhang + 5);
    QVERIFY(near(e.grid->grab().toImage().pixelColor(back), buttonColour));
    // Committed: the grid's height is the new order's own.
    QVERIFY(e.grid->heightForWidth(width) >= e.grid->displayedRect(e.tiles[4]).bottom());
  }

  // Several tiles passed quickly: one move, to the last one entered; a drop cancels a pending move.
  void editGridHoverDebounce() {
    ScopedVirtualTime time;
    EditGrid e = makeEditGrid(4);
    QSignalSpy updated(e.grid, &SuperGrid::updated);
    dragOver(e, time.scheduler, 0, {{1, 100}, {2, 100}, {3, 299}});
    QCOMPARE(numbers(e.grid->displayOrder()), (std::vector<int>{0, 1, 2, 3}));
    time.scheduler.advance(std::chrono::milliseconds(1));
    QCOMPARE(numbers(e.grid->displayOrder()), (std::vector<int>{1, 2, 3, 0}));
    // Entering tile 1 and dropping 200 ms later drops that move.
    QTest::mouseMove(e.grid, e.grid->displayedRect(e.tiles[1]).center().toPoint());
    time.scheduler.advance(std::chrono::milliseconds(200));
    QTest::mouseRelease(e.grid, Qt::LeftButton, {}, e.grid->displayedRect(e.tiles[1]).center().toPoint());
    time.scheduler.advance(std::chrono::milliseconds(500));
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{1, 2, 3, 0}));
    QCOMPARE(updated.count(), 1);

    // A drop without a rest keeps the order, and still reports the list.
    dragOver(e, time.scheduler, 1, {{2, 10}});
    QTest::mouseRelease(e.grid, Qt::LeftButton, {}, e.grid->displayedRect(e.tiles[2]).center().toPoint());
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{1, 2, 3, 0}));
    QCOMPARE(updated.count(), 2);
  }

  void editGridDeleteAndAdd() {
    ScopedVirtualTime time;
    EditGrid e = makeEditGrid(4);
    QSignalSpy updated(e.grid, &SuperGrid::updated);
    QPointer<Tile> gone = e.tiles[1];
    auto* button = qobject_cast<QAbstractButton*>(e.grid->deleteButton(e.tiles[1]));
    QVERIFY(button);
    QVERIFY(button->accessibleName().endsWith(QStringLiteral("Tile 1")));
    {
      motion::Scope manual(1.0, true);
      button->click();
      QVERIFY(!e.grid->deleteButton(e.tiles[1]));
      QVariantAnimation* shrink = e.grid->deleteController(e.tiles[1]);
      QVERIFY(shrink);
      shrink->setCurrentTime(300);  // shrunk to 40 % and faded out: the re-pack starts
      QCOMPARE(updated.count(), 0);
      const double before = e.grid->displayedRect(e.tiles[2]).left();
      e.grid->transformController()->setCurrentTime(150);
      const double during = e.grid->displayedRect(e.tiles[2]).left();
      QVERIFY(during < before);
      e.grid->transformController()->setCurrentTime(300);
    }
    QCOMPARE(updated.count(), 1);
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{0, 2, 3}));
    settle();
    QVERIFY(!gone);

    e.grid->handleAdd({new Tile(9, 100), 2, std::nullopt});
    // The owner's callback sees the initial list too, before the constructor returns.
    int calls = 0;
    SuperGrid own({{new Tile(7, 100), 1, std::nullopt}}, 2, 0, 0, nullptr, [&] { ++calls; });
    QCOMPARE(calls, 1);
    own.handleAdd({new Tile(8, 100), 1, 1});
    QCOMPARE(calls, 2);
    QCOMPARE(updated.count(), 2);
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{0, 2, 3, 9}));
  }

  // Deletes address tiles by identity: overlapping deletes remove exactly the pressed tiles, and
  // no drag starts while a delete runs.
  void editGridOverlappingDeletes() {
    ScopedVirtualTime time;
    EditGrid e = makeEditGrid(5);
    QSignalSpy updated(e.grid, &SuperGrid::updated);
    motion::Scope manual(1.0, true);
    auto press = [&](int tile) {
      qobject_cast<QAbstractButton*>(e.grid->deleteButton(e.tiles[size_t(tile)]))->click();
      return e.grid->deleteController(e.tiles[size_t(tile)]);
    };
    QVariantAnimation* first = press(1);
    first->setCurrentTime(300);  // its gap starts closing
    QVariantAnimation* second = press(3);
    // A drag now does nothing.
    const QPoint at = e.grid->displayedRect(e.tiles[0]).center().toPoint();
    QTest::mousePress(e.grid, Qt::LeftButton, {}, at);
    QTest::mouseMove(e.grid, at + QPoint(40, 0));
    QVERIFY(!e.grid->isDragging());
    QTest::mouseRelease(e.grid, Qt::LeftButton, {}, at + QPoint(40, 0));
    second->setCurrentTime(300);  // a second re-pack continues from where the tiles are
    e.grid->transformController()->setCurrentTime(300);
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{0, 2, 4}));
    QCOMPARE(updated.count(), 1);

    // The order of finishing does not matter: the later press finishing first removes its own tile.
    EditGrid f = makeEditGrid(4);
    auto click = [&](int tile) {
      qobject_cast<QAbstractButton*>(f.grid->deleteButton(f.tiles[size_t(tile)]))->click();
      return f.grid->deleteController(f.tiles[size_t(tile)]);
    };
    QVariantAnimation* na = click(0);
    click(2)->setCurrentTime(300);
    f.grid->transformController()->setCurrentTime(300);
    QCOMPARE(numbers(f.grid->children()), (std::vector<int>{0, 1, 3}));
    na->setCurrentTime(300);
    f.grid->transformController()->setCurrentTime(300);
    QCOMPARE(numbers(f.grid->children()), (std::vector<int>{1, 3}));
  }

  void editGridAutoScroll() {
    ScopedVirtualTime time;
    QScrollArea area;
    area.resize(460, 200);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    std::vector<GridItem> items;
    std::vector<Tile*> tiles;
    for (int i = 0; i < 12; ++i) {
      tiles.push_back(new Tile(i, 100));
      items.push_back({tiles.back(), 1, std::nullopt});
    }
    auto* grid = new SuperGrid(items, 4, 8, 8);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    area.setWidget(content);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    settle();
    QScrollBar* bar = area.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    const QPoint start = grid->displayedRect(tiles[0]).center().toPoint();
    QTest::mousePress(grid, Qt::LeftButton, {}, start);
    QTest::mouseMove(grid, start + QPoint(0, 5));
    QTest::mouseMove(grid, start + QPoint(0, 150));
    time.scheduler.advance(std::chrono::milliseconds(500));
    QVERIFY2(bar->value() > 0, qPrintable(QString::number(bar->value())));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, start + QPoint(0, 150));
    time.scheduler.advance(std::chrono::milliseconds(100));
    const int reached = bar->value();
    time.scheduler.advance(std::chrono::milliseconds(500));
    QCOMPARE(bar->value(), reached);
  }

  // The switch holds its whole picture: an off switch shows all four edges of its outline, and
  // the hover halo is a full circle around the thumb (not cut to a square by the widget's edges).
  void switchOutlineAndHalo_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("height");  // 0: the switch's own
    QTest::newRow("light off") << false << false << 0;
    QTest::newRow("light on") << false << true << 0;
    QTest::newRow("dark off") << true << false << 0;
    // A row lower than the switch (the quick-option tiles): drawn smaller, never cut.
    QTest::newRow("light off, low row") << false << false << 24;
    QTest::newRow("dark off, low row") << true << false << 24;
  }
  void switchOutlineAndHalo() {
    QFETCH(bool, dark);
    QFETCH(bool, on);
    QFETCH(int, height);
    testing::useTheme(dark);
    const auto s = velmora::theme::colorScheme();
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, s.surface);
    host.setPalette(pal);
    auto* row = new QHBoxLayout(&host);
    auto* sw = new CommonSwitch;
    sw->setFocusPolicy(Qt::NoFocus);  // no focus ring over the halo's rim
    sw->setChecked(on);
    row->addWidget(sw);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    settle();
    if (height > 0) {
      // Squeezed as a layout squeezes it: the switch's own rectangle is lower than it asks.
      sw->setGeometry(sw->x(), sw->y(), sw->width(), height);
      const QImage img = sw->grab().toImage();
      auto px = [&img](int x, int y) { return img.pixelColor(QPoint(x, y) * img.devicePixelRatio()); };
      const double fit = double(height) / sw->sizeHint().height();
      // Rows 0 and height − 1 lie in the room around the track; the outline's edges lie a
      // little inside them (at 4·fit px): both edges are drawn, not cut away.
      const int edgeY = int(std::lround((CommonSwitch::kRoom + 0.5) * fit));
      const int mid = sw->width() / 2;
      QVERIFY2(px(mid, edgeY) != px(mid, 0), qPrintable(px(mid, edgeY).name()));
      QVERIFY2(px(mid, height - 1 - edgeY) != px(mid, height - 1),
               qPrintable(px(mid, height - 1 - edgeY).name()));
      testing::saveScreenshot(&host, QString("widgets_switch_low_row_%1").arg(dark ? "dark" : "light"));
      testing::useTheme(false);
      return;
    }
    const QRect track((sw->width() - CommonSwitch::kTrackWidth) / 2,
                      (sw->height() - CommonSwitch::kTrackHeight) / 2, CommonSwitch::kTrackWidth,
                      CommonSwitch::kTrackHeight);
    const QPoint centre(on ? track.right() + 1 - 16 : track.left() + 16, track.center().y() + 1);
    const int r = CommonSwitch::kHaloRadius;
    QVERIFY(QRect(QPoint(0, 0), sw->size()).contains(QRect(centre - QPoint(r, r), QSize(2 * r, 2 * r))));
    const QImage rest = sw->grab().toImage();
    auto at = [](const QImage& img, QPoint p) { return img.pixelColor(p * img.devicePixelRatio()); };
    if (!on) {
      // Top and bottom edges of the outline, midway along the track.
      for (int y : {track.top(), track.bottom()}) {
        const QColor c = at(rest, QPoint(track.center().x(), y));
        QVERIFY2(
            std::abs(c.lightness() - s.outline.lightness()) < 40,
            qPrintable(QString("edge at y=%1: %2 vs outline %3").arg(y).arg(c.name(), s.outline.name())));
      }
    }
    const QPointF pointer(centre);
    QEnterEvent enter(pointer, pointer, sw->mapToGlobal(pointer));
    QCoreApplication::sendEvent(sw, &enter);
    const QImage hovered = sw->grab().toImage();
    // Inside the halo, 2 px within its rim straight above the thumb: tinted.
    QVERIFY(at(hovered, centre - QPoint(0, r - 2)) != at(rest, centre - QPoint(0, r - 2)));
    // The corner of the halo's square lies outside the circle: untouched.
    const QPoint corner = centre - QPoint(r - 2, r - 2);
    QCOMPARE(at(hovered, corner), at(rest, corner));
    testing::saveScreenshot(
        &host, QString("widgets_switch_hover_%1_%2").arg(on ? "on" : "off", dark ? "dark" : "light"));
    testing::useTheme(false);
  }

  void activateBox() {
    QWidget host;
    host.resize(200, 100);
    int below = 0;
    auto* under = new QPushButton(QStringLiteral("under"), &host);
    under->setGeometry(0, 0, 200, 100);
    connect(under, &QPushButton::clicked, [&] { ++below; });
    auto* top = new QPushButton(QStringLiteral("top"));
    int onTop = 0;
    connect(top, &QPushButton::clicked, [&] { ++onTop; });
    auto* box = new ActivateBox(top, false, &host);
    box->setGeometry(0, 0, 200, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(below, 1);
    QCOMPARE(onTop, 0);
    box->setActive(true);
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(below, 1);
    QCOMPARE(onTop, 1);
  }

  // The tiles swing in phase between -0.012 and +0.012 radians; a deleted tile shrinks and fades.
  void editGridShakeAndShrink() {
    ScopedVirtualTime time;
    motion::Scope manual(1.0, true);
    EditGrid e = makeEditGrid(6, QSize(448, 300));
    e.host->setAutoFillBackground(true);
    QVERIFY(e.grid->shakeController()->state() != QAbstractAnimation::Stopped);
    e.grid->shakeController()->setCurrentTime(0);
    QVERIFY(std::abs(e.grid->shakeAngle() + 0.012) < 1e-9);
    e.grid->shakeController()->setCurrentTime(120);
    QVERIFY(std::abs(e.grid->shakeAngle() - 0.012) < 1e-9);
    e.grid->shakeController()->setCurrentTime(60);
    QVERIFY(std::abs(e.grid->shakeAngle()) < 1e-9);
    e.grid->shakeController()->setCurrentTime(200);
    qobject_cast<QAbstractButton*>(e.grid->deleteButton(e.tiles[2]))->click();
    e.grid->deleteController(e.tiles[2])->setCurrentTime(200);
    testing::saveScreenshot(e.host.get(), "super_grid_shaking_deleting_light");
    e.grid->deleteController(e.tiles[2])->setCurrentTime(300);
    e.grid->transformController()->setCurrentTime(300);
    QCOMPARE(numbers(e.grid->children()), (std::vector<int>{0, 1, 3, 4, 5}));
  }

  void editGridScreenshots() {
    for (bool dark : {false, true}) {
      testing::useTheme(dark);
      ScopedVirtualTime time;
      EditGrid e = makeEditGrid(6, QSize(448, 300));
      e.host->setAutoFillBackground(true);
      QPalette pal = e.host->palette();
      pal.setColor(QPalette::Window, velmora::theme::colorScheme().surface);
      e.host->setPalette(pal);
      motion::Scope manual(1.0, true);
      dragOver(e, time.scheduler, 0, {{2, 300}});
      e.grid->transformController()->setCurrentTime(150);
      testing::saveScreenshot(e.host.get(), dark ? "super_grid_mid_drag_dark" : "super_grid_mid_drag_light");
      e.grid->transformController()->setCurrentTime(300);
      QTest::mouseRelease(e.grid, Qt::LeftButton, {},
                          e.grid->displayedRect(e.tiles[2]).center().toPoint() + QPoint(20, 10));
      e.grid->settleController()->setCurrentTime(e.grid->settleController()->duration() / 10);
      testing::saveScreenshot(e.host.get(), dark ? "super_grid_settling_dark" : "super_grid_settling_light");
      e.grid->settleController()->setCurrentTime(e.grid->settleController()->duration());
      testing::saveScreenshot(e.host.get(),
                              dark ? "super_grid_after_drop_dark" : "super_grid_after_drop_light");
      QCOMPARE(numbers(e.grid->children()), (std::vector<int>{1, 2, 0, 3, 4, 5}));
    }
  }
};

QTEST_MAIN(TstWidgetsVisuals)
#include "tst_widgets_visuals.moc"
