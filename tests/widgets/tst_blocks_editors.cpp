// The list and map editors: adding and editing through the dialog with its messages, selection
// mode, back handling, deleting, dragging to reorder, resetting, and what the page returns.

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "../support/scripted_presenter.h"
#include "base/scheduler.h"
#include "blocks_support.h"
#include "blocks_tests.h"
#include "providers/global_state.h"
#include "widgets/add_dialog.h"
#include "widgets/card.h"
#include "widgets/compact_buttons.h"
#include "widgets/entry_editor.h"
#include "widgets/input_list_item.h"
#include "widgets/navigator.h"
#include "widgets/null_status.h"
#include "widgets/pop_scope.h"
#include "widgets/reorderable_list.h"
#include "widgets/text_field.h"

using namespace velmora::ui;
using testing::settle;

namespace {

// Test fixture for one pushed page: the window it lives in, the page itself, the last result the
// route delivered and how many times the route's completion callback ran. Tests read `closed` to
// tell whether a back request popped the page or was absorbed by it.
struct Opened {
  testing::TestWindow window;
  EntryEditorPage* page = nullptr;
  RouteResult result;
  int closed = 0;
};

// Opens the page as a full page of a window; the result lands in `opened`.
std::unique_ptr<Opened> open(EntryEditorPage* page, QSize size = QSize(600, 700)) {
  // Heap-allocated so its address stays fixed: the completion lambda below holds a raw pointer to
  // it. A struct returned by value would move and leave the lambda writing into a dead copy.
  auto opened = std::make_unique<Opened>();
  opened->window = testing::makeWindow(size);
  opened->page = page;
  Opened* o = opened.get();
  // Every completion overwrites `result` and bumps `closed`, so a test can check that the page
  // closed exactly once and with which value.
  Navigator::push(opened->window.root, page, [o](RouteResult r) {
    o->result = r;
    ++o->closed;
  });
  // Lets the push and its first layout finish before callers look at buttons or rows; a visibility
  // check made earlier could see widgets that are not yet shown.
  settle();
  return opened;
}

// Flattens the page's entries into strings that compare easily against the data tables. A list
// entry gives its key alone; a map entry {a, 1} gives "a=1". This is the same form that makePage
// parses, so expected rows can reuse input strings.
QStringList texts(const EntryEditorPage& page) {
  QStringList out;
  for (const auto& e : page.entries()) out << (page.isMap() ? e.key + QLatin1Char('=') + e.value : e.key);
  return out;
}

// Types into the add dialog's fields (key first when there is one) and presses Confirm.
AddDialog* fillDialog(QWidget* window, const QString& key, const QString& value) {
  // Returns null when the top content is not an AddDialog, so a caller's QVERIFY catches a press
  // that opened nothing.
  auto* dialog = testing::topContent<AddDialog>(window);
  if (!dialog) return nullptr;
  // When the dialog has no key field, `key` is ignored. The list rows in the data tables pass an
  // empty key for this reason.
  if (dialog->keyInput()) {
    dialog->keyInput()->editor()->setFocus();
    // Select-all followed by Delete clears any text already in the field, as when editing opens on
    // the current value. Typed text then replaces it instead of being appended: editing "b" and
    // typing "x" yields "x", not "bx".
    dialog->keyInput()->editor()->selectAll();
    QTest::keyClick(dialog->keyInput()->editor(), Qt::Key_Delete);
    QTest::keyClicks(dialog->keyInput()->editor(), key);
  }
  dialog->valueInput()->editor()->setFocus();
  dialog->valueInput()->editor()->selectAll();
  QTest::keyClick(dialog->valueInput()->editor(), Qt::Key_Delete);
  QTest::keyClicks(dialog->valueInput()->editor(), value);
  // After Confirm the dialog either closes or stays up showing an error. The pointer is returned
  // in both cases so callers can read the error text off the dialog.
  dialog->confirmButton()->click();
  settle();
  return dialog;
}

// Lists take the items as they are. Maps split each item at the first '=': "a=1" becomes key "a"
// and value "1". An item with no '=' becomes a key with an empty value.
EntryEditorPage* makePage(bool map, const QStringList& items) {
  if (!map) return new ListInputPage(QStringLiteral("Fake-IP filter"), items);
  MapEntries entries;
  // `section(sep, 1)` runs from the second field to the end, so "k=v=w" gives value "v=w". Only
  // the key stops at the first '='.
  for (const QString& item : items)
    entries.append({item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1)});
  return new MapInputPage(QStringLiteral("Hosts"), entries);
}

}  // namespace

// Every message a page shows goes to `m_presenter`, which is installed as the global presenter for
// the whole case. Questions are answered from its queue of scripted answers, in order.
class EditorTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { globalState().setPresenter(&m_presenter); }
  void cleanupTestCase() { globalState().setPresenter(nullptr); }
  // Clears recorded messages and leftover answers, so an answer queued by one test can never reply
  // to a question asked in the next.
  void init() {
    testing::resetNestedLoops();
    m_presenter.messages.clear();
    m_presenter.answers.clear();
  }
  // A dialog that a test left open would keep a nested event loop running; this check makes such a
  // test fail.
  void cleanup() { QCOMPARE(testing::nestedLoops(), 0); }

  // `edit` is -1 to press the add button, otherwise the index of the row to edit. When both error
  // columns are empty, the dialog must close and the page must show `after`. When either is set,
  // the dialog stays with that message and the entries do not change.
  void addOrEdit_data() {
    QTest::addColumn<bool>("map");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("edit");  // -1: add
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("keyError");
    QTest::addColumn<QString>("valueError");
    QTest::addColumn<QStringList>("after");
    const QStringList abc{"a", "b", "c"};
    const QStringList hosts{"a=1", "b=2"};
    QTest::newRow("list add appends") << false << abc << -1 << ""
                                      << "d"
                                      << ""
                                      << "" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("list duplicate") << false << abc << -1 << ""
                                    << "b"
                                    << ""
                                    << "Current Value already exists" << abc;
    QTest::newRow("list empty") << false << abc << -1 << ""
                                << ""
                                << ""
                                << "Value cannot be empty" << abc;
    QTest::newRow("list edit in place") << false << abc << 1 << ""
                                        << "x"
                                        << ""
                                        << "" << QStringList{"a", "x", "c"};
    // Confirming a row with its own value is not a duplicate: "b" edited to "b" closes the dialog
    // without error.
    QTest::newRow("list unchanged edit") << false << abc << 1 << ""
                                         << "b"
                                         << ""
                                         << "" << abc;
    // Editing row 1 ("b") to "c" collides with another row, so the page is left as it was.
    QTest::newRow("list edit onto another") << false << abc << 1 << ""
                                            << "c"
                                            << ""
                                            << "Current Value already exists" << abc;
    QTest::newRow("map add appends") << true << hosts << -1 << "c"
                                     << "3"
                                     << ""
                                     << "" << QStringList{"a=1", "b=2", "c=3"};
    QTest::newRow("map duplicate key") << true << hosts << -1 << "a"
                                       << "9"
                                       << "Current Key already exists"
                                       << "" << hosts;
    QTest::newRow("map empty key") << true << hosts << -1 << ""
                                   << "9"
                                   << "Key cannot be empty"
                                   << "" << hosts;
    QTest::newRow("map empty value") << true << hosts << -1 << "c"
                                     << ""
                                     << ""
                                     << "Value cannot be empty" << hosts;
    // A map edit may keep the entry's own key. Entry 0 ("a=1") retyped as a=7 is accepted and
    // replaces the value in place.
    QTest::newRow("map edit keeps its key") << true << hosts << 0 << "a"
                                            << "7"
                                            << ""
                                            << "" << QStringList{"a=7", "b=2"};
    QTest::newRow("map edit onto another key") << true << hosts << 0 << "b"
                                               << "7"
                                               << "Current Key already exists"
                                               << "" << hosts;
  }
  void addOrEdit() {
    QFETCH(bool, map);
    QFETCH(QStringList, items);
    QFETCH(int, edit);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, keyError);
    QFETCH(QString, valueError);
    QFETCH(QStringList, after);
    auto o = open(makePage(map, items));
    // The add button must be visible outside selection mode. Edits go straight through
    // handleAddOrEdit with the row index.
    if (edit < 0) {
      QVERIFY(o->page->addButton()->isVisible());
      o->page->addButton()->click();
    } else {
      o->page->handleAddOrEdit(edit);
    }
    settle();
    AddDialog* dialog = fillDialog(o->window.window.get(), key, value);
    QVERIFY(dialog);
    // The dialog remains the top content exactly when an error is expected. A closed dialog must
    // not be on top.
    const bool stays = !keyError.isEmpty() || !valueError.isEmpty();
    QCOMPARE(testing::topContent<AddDialog>(o->window.window.get()) == dialog, stays);
    if (stays) {
      // The key error is read only when one is expected, since list dialogs have no key field to
      // ask.
      if (!keyError.isEmpty()) QCOMPARE(dialog->keyInput()->errorText().value_or(QString()), keyError);
      QCOMPARE(dialog->valueInput()->errorText().value_or(QString()), valueError);
      // Dismisses the dialog that stayed open. Otherwise cleanup would find its nested loop still
      // running.
      testing::tapBarrier(o->window.window.get());
    }
    QCOMPARE(texts(*o->page), after);
  }

  // Selecting a key switches the toolbar: delete and select-all appear, while add and reset hide.
  void selectionMode() {
    auto o = open(makePage(false, {"a", "b", "c"}));
    EntryEditorPage* page = o->page;
    QVERIFY(page->addButton()->isVisible());
    QVERIFY(!page->deleteButton()->isVisible());
    page->handleSelected(QStringLiteral("b"));
    settle();
    QVERIFY(page->deleteButton()->isVisible());
    QVERIFY(page->selectAllButton()->isVisible());
    QVERIFY(!page->addButton()->isVisible());
    QVERIFY(!page->resetButton()->isVisible());
    // A press on a row now toggles it instead of opening the editor.
    auto* row = qobject_cast<CommonSelectedInputListItem*>(page->list()->rowWidget(0));
    QVERIFY(row);
    // The click lands on row 0 ("a"). In selection mode it adds "a" to the existing {"b"}, giving
    // {"a", "b"}.
    QTest::mouseClick(row->card(), Qt::LeftButton, {}, QPoint(40, 20));
    settle();
    // Passes when nothing is routed on top, or when the top route is not an AddDialog. Either way
    // the press opened no editor.
    QVERIFY(!testing::topRoute(o->window.window.get()) ||
            !testing::topContent<AddDialog>(o->window.window.get()));
    QCOMPARE(page->selection(), (QSet<QString>{"a", "b"}));
    // The selection is mirrored in the application state under the page's key.
    const auto& mirrored = globalState().appState().selectedItemsMap;
    // The mirror holds std::string keys in a std::set under the page's selection key.
    QVERIFY(mirrored.count(page->selectionKey()));
    QCOMPARE(mirrored.at(page->selectionKey()), (std::set<std::string>{"a", "b"}));
    // From a partial selection, select-all selects all three rows. Pressed again with everything
    // selected, it clears the selection.
    page->selectAllButton()->click();
    QCOMPARE(page->selection(), (QSet<QString>{"a", "b", "c"}));
    // Select all with everything selected clears.
    page->selectAllButton()->click();
    QVERIFY(page->selection().isEmpty());
    // An empty selection removes the page's key from the map altogether rather than leaving an
    // empty set.
    QVERIFY(!globalState().appState().selectedItemsMap.count(page->selectionKey()));
    testing::saveScreenshot(o->window.window.get(), QStringLiteral("blocks_list_editor_plain"));
  }

  // In selection mode, the first back press only clears the selection and leaves the page open
  // (`closed` stays 0). The second pops the page, which returns its items as a QStringList in
  // their current order.
  void backClearsTheSelectionFirst() {
    auto o = open(makePage(false, {"a", "b"}));
    o->page->handleSelected(QStringLiteral("a"));
    back::request(o->window.window.get());
    settle();
    QVERIFY(o->page->selection().isEmpty());
    QCOMPARE(o->closed, 0);
    back::request(o->window.window.get());
    settle();
    QCOMPARE(o->closed, 1);
    QCOMPARE(o->result, RouteResult(QVariant(QStringList{"a", "b"})));
  }

  void deletingEverythingLeavesTheEmptyState_data() {
    QTest::addColumn<bool>("map");
    QTest::newRow("list") << false;
    QTest::newRow("map") << true;
  }
  // Both page kinds get "a=1" and "b=2". The list keeps them as literal strings; the map splits
  // them. Select-all and delete then empty the page, which shows the "No data" null status. The
  // selection is cleared along with the rows.
  void deletingEverythingLeavesTheEmptyState() {
    QFETCH(bool, map);
    auto o = open(makePage(map, {"a=1", "b=2"}));
    o->page->handleSelectAll();
    o->page->deleteButton()->click();
    settle();
    QVERIFY(o->page->emptyState()->isVisible());
    QCOMPARE(o->page->emptyState()->label(), QStringLiteral("No data"));
    QVERIFY(o->page->selection().isEmpty());
    back::request(o->window.window.get());
    settle();
    QCOMPARE(o->closed, 1);
    // Even an emptied page returns a value on back: an empty MapEntries for maps, an empty
    // QStringList for lists.
    QVERIFY(o->result);
    if (map)
      QVERIFY(o->result->value<MapEntries>().isEmpty());
    else
      QCOMPARE(o->result->toStringList(), QStringList{});
  }

  // `to` is a slot counted in the list before the row is taken out, so downward moves land one
  // place higher. Moving 0 to 3 in a,b,c,d removes a (b,c,d) and inserts it before d, giving
  // b,c,a,d. Slot 4 means after the last row. Moving 3 to 1 gives a,d,b,c, and 1 to 1 changes
  // nothing.
  void reorderIndexMath_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("first below the third") << 0 << 3 << QStringList{"b", "c", "a", "d"};
    QTest::newRow("to the end") << 0 << 4 << QStringList{"b", "c", "d", "a"};
    QTest::newRow("up") << 3 << 1 << QStringList{"a", "d", "b", "c"};
    QTest::newRow("same place") << 1 << 1 << QStringList{"a", "b", "c", "d"};
  }
  void reorderIndexMath() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, after);
    // handleReorder needs no window: the page is built on the stack and never shown.
    ListInputPage page(QStringLiteral("List"), {"a", "b", "c", "d"});
    page.handleReorder(from, to);
    QCOMPARE(page.items(), after);
  }

  // Drives a whole drag with pointer events: press on row 0's card, lift it, move it down two
  // rows, release.
  void dragReordersWithThePointer() {
    auto o = open(makePage(false, {"a", "b", "c", "d"}));
    ReorderableList* list = o->page->list();
    settle();
    QWidget* first = list->rowWidget(0);
    QVERIFY(first);
    // The row pitch is read from the list so that the drop position below does not depend on the
    // theme's row height.
    const int pitch = list->rowHeight();
    auto* row = qobject_cast<CommonSelectedInputListItem*>(first);
    QWidget* target = row->card();
    const QPoint start = target->rect().center();
    QTest::mousePress(target, Qt::LeftButton, {}, start);
    // Past the drag distance the row lifts and follows the pointer, drawn enlarged.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 10)),
                     target->mapToGlobal(QPointF(start + QPoint(0, 10))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QVERIFY(list->isDragging());
    // A lifted row is drawn at 1.02 of its size while it follows the pointer.
    QCOMPARE(list->decoratorScale(), 1.02);
    // Two row pitches plus 4 px puts the pointer just past the second row boundary, which the list
    // reports as drop slot 2.
    const QPoint down = start + QPoint(0, 2 * pitch + 4);
    QMouseEvent move2(QEvent::MouseMove, QPointF(down), target->mapToGlobal(QPointF(down)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move2);
    QCOMPARE(list->dropSlot(), 2);
    testing::saveScreenshot(o->window.window.get(), QStringLiteral("blocks_list_editor_dragging"));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(down), target->mapToGlobal(QPointF(down)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    settle();
    QVERIFY(!list->isDragging());
    // Dropping row 0 at slot 2 gives b,c,a,d, the same order that handleReorder(0, 3) produces.
    QCOMPARE(texts(*o->page), (QStringList{"b", "c", "a", "d"}));
    // The press that lifted the row opened nothing.
    QVERIFY(!testing::topContent<AddDialog>(o->window.window.get()));
  }

  // A press held without moving lifts the row after kLongPressMs.
  void longPressLifts() {
    // A VirtualScheduler stands in for the clock, so time moves only when advance() is called. One
    // millisecond short of the threshold must not lift the row; the last millisecond must.
    VirtualScheduler clock;
    Scheduler::setInstance(&clock);
    auto o = open(makePage(false, {"a", "b", "c"}));
    ReorderableList* list = o->page->list();
    auto* row = qobject_cast<CommonSelectedInputListItem*>(list->rowWidget(1));
    QVERIFY(row);
    QTest::mousePress(row->card(), Qt::LeftButton, {}, QPoint(30, 20));
    clock.advance(std::chrono::milliseconds(ReorderableList::kLongPressMs - 1));
    QVERIFY(!list->isDragging());
    clock.advance(std::chrono::milliseconds(1));
    QVERIFY(list->isDragging());
    // The drag is cancelled before the release, so the release drops nothing and the order stays
    // as it was.
    list->cancelDrag();
    QTest::mouseRelease(row->card(), Qt::LeftButton, {}, QPoint(30, 20));
    // Restores the default scheduler so that later tests run on real time.
    Scheduler::setInstance(nullptr);
    settle();
  }

  // Checks whether reset is offered against what the page holds compared with its starting
  // contents. Each change is named in the `change` column and applied to a three-entry page.
  void resetOfferedAfterAChange_data() {
    QTest::addColumn<bool>("map");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("offered");
    QTest::newRow("list untouched") << false << "none" << false;
    QTest::newRow("list moved") << false << "move" << true;
    QTest::newRow("list moved back") << false << "move back" << false;
    QTest::newRow("list unchanged edit") << false << "same edit" << false;
    // For a map, confirming the edit dialog with the same key and value still offers reset. For a
    // list, the same unchanged edit does not.
    QTest::newRow("map unchanged edit") << true << "same edit" << true;
    QTest::newRow("map moved back") << true << "move back" << false;
    // During selection mode the reset button is hidden even though the order really changed.
    // hasChanges still reports the change (see the last comparison below).
    QTest::newRow("list with a selection") << false << "move and select" << false;
  }
  void resetOfferedAfterAChange() {
    QFETCH(bool, map);
    QFETCH(QString, change);
    QFETCH(bool, offered);
    auto o = open(makePage(map, {"a=1", "b=2", "c=3"}));
    EntryEditorPage* page = o->page;
    // "move", "move back" and "move and select" all start with "move", so each first reorders 0 to
    // slot 2: a,b,c becomes b,a,c.
    if (change.startsWith(QLatin1String("move"))) page->handleReorder(0, 2);
    // Moving 1 back to slot 0 turns b,a,c into a,b,c again, the starting order, so reset must not
    // be offered.
    if (change == QLatin1String("move back")) page->handleReorder(1, 0);
    if (change == QLatin1String("move and select")) page->handleSelected(page->entries()[0].key);
    if (change == QLatin1String("same edit")) {
      page->handleAddOrEdit(0);
      settle();
      const auto& e = page->entries()[0];
      // A list edit retypes the item itself in the value field. A map edit retypes both the key
      // and the value.
      QVERIFY(fillDialog(o->window.window.get(), e.key, map ? e.value : e.key));
    }
    settle();
    QCOMPARE(page->resetButton()->isVisible(), offered);
    // hasChanges is true whenever reset is offered, and also in the selection case, where the
    // change is real but the button is hidden.
    QCOMPARE(page->hasChanges(), offered || change == QLatin1String("move and select"));
  }

  // An answer of true confirms, false cancels, and an invalid QVariant stands for dismissing the
  // question (nullopt). Only a confirm restores the starting order.
  void resetAsksFirst_data() {
    QTest::addColumn<QVariant>("answer");  // invalid: dismissed
    QTest::addColumn<bool>("restored");
    QTest::newRow("confirmed") << QVariant(true) << true;
    QTest::newRow("cancelled") << QVariant(false) << false;
    QTest::newRow("dismissed") << QVariant() << false;
  }
  void resetAsksFirst() {
    QFETCH(QVariant, answer);
    QFETCH(bool, restored);
    ListInputPage page(QStringLiteral("List"), {"a", "b"});
    // On a,b, slot 2 is past the end, so a moves last: b,a.
    page.handleReorder(0, 2);
    // The answer is queued before the click, because the page asks its question while handling the
    // click.
    m_presenter.answers.push_back(answer.isValid() ? std::optional<bool>(answer.toBool()) : std::nullopt);
    page.resetButton()->click();
    settle();
    // Exactly one question is asked, whatever the answer is.
    QCOMPARE(m_presenter.messages.size(), std::size_t(1));
    QCOMPARE(joinedText(m_presenter.messages[0].message),
             QStringLiteral("The current page has changes. Are you sure you want to reset?"));
    QCOMPARE(page.items(), restored ? QStringList({"a", "b"}) : QStringList({"b", "a"}));
  }

  // A map page returns its entries in the order shown, not sorted by key. Moving index 2 (m) to
  // slot 0 turns z,a,m into m,z,a.
  void mapReturnsTheOrderShown() {
    auto o = open(makePage(true, {"z=26", "a=1", "m=13"}));
    o->page->handleReorder(2, 0);
    back::request(o->window.window.get());
    settle();
    QVERIFY(o->result);
    const MapEntries map = o->result->value<MapEntries>();
    QCOMPARE(map, (MapEntries{{"m", "13"}, {"z", "26"}, {"a", "1"}}));
  }

  // 1000 rows, one of them very long, to check that rows are created only for the visible range
  // and that long text stays inside the viewport.
  void longListsAndLongTexts() {
    QStringList many;
    for (int i = 0; i < 1000; ++i) many << QStringLiteral("host-%1.example.com").arg(i);
    many[3] = QString(QStringLiteral("very-long-entry-")).repeated(20);
    auto o = open(makePage(false, many));
    ReorderableList* list = o->page->list();
    // Only the rows in view exist.
    QVERIFY(list->realisedRows().size() < 30);
    // Consecutive realised rows must not overlap, and none may reach past the viewport's width,
    // even the long entry at index 3.
    const QList<int> rows = list->realisedRows();
    for (int i = 1; i < rows.size(); ++i) {
      QWidget* a = list->rowWidget(rows[i - 1]);
      QWidget* b = list->rowWidget(rows[i]);
      QVERIFY(a->geometry().bottom() < b->geometry().top());
      QVERIFY(a->geometry().right() <= list->viewport()->width());
    }
    // After scrolling to the bottom, the last row (index 999) must exist as a widget.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    QVERIFY(list->rowWidget(999));
  }

  // Pictures the list page with two rows selected, then the empty map page in light and dark.
  void screenshots() {
    auto withSelection =
        open(makePage(false, {"*.lan", "localhost.ptlogin2.qq.com", "+.stun.*.*", "+.msftconnecttest.com",
                              "time.*.com", QString(QStringLiteral("a-very-long-domain-")).repeated(6)}));
    withSelection->page->handleSelected(QStringLiteral("localhost.ptlogin2.qq.com"));
    withSelection->page->handleSelected(QStringLiteral("time.*.com"));
    settle();
    testing::saveScreenshot(withSelection->window.window.get(),
                            QStringLiteral("blocks_list_editor_selection"));
    for (bool dark : {false, true}) {
      testing::useTheme(dark);
      auto empty = open(makePage(true, {}));
      QVERIFY(empty->page->emptyState()->isVisible());
      testing::saveScreenshot(empty->window.window.get(), dark
                                                              ? QStringLiteral("blocks_map_editor_empty_dark")
                                                              : QStringLiteral("blocks_map_editor_empty"));
    }
    // Returns to the light theme so that later tests do not inherit the dark one.
    testing::useTheme(false);
  }

 private:
  // Records every message shown and answers questions from its queue; see init for how it is
  // reset.
  ScriptedPresenter m_presenter;
};

// Runs every slot of this class with the given command-line arguments. The return value is zero
// when all pass and nonzero otherwise.
int runEditorTests(int argc, char** argv) {
  EditorTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_blocks_editors.moc"
