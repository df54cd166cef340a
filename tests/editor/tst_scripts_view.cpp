// The scripts page: selection and its actions, back with a selection, the empty state, the
// flows of saving from the editor (the name dialog, empty and duplicate names refused, the
// template stored exactly, renames), the question on leaving only when the text changed, and
// deleting with its question. Screenshots of the list, light and dark.

#include <QLineEdit>
#include <QTest>

#include "editor_support.h"
#include "editor_tests.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "register_views.h"
#include "views/editor/code_editor.h"
#include "views/editor/editor_page.h"
#include "views/scripts/scripts_view.h"
#include "widget_test_support.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/input_dialog.h"
#include "widgets/input_list_item.h"
#include "widgets/list_tile.h"
#include "widgets/navigator.h"
#include "widgets/null_status.h"
#include "widgets/page_links.h"
#include "widgets/scaffold.h"
#include "widgets/tooltip_text.h"

using namespace velmora;
using testing::settle;
using views::EditorPage;
using views::ScriptsView;

namespace {

// Builds a Script from id, label and content in that order, so each row of test data is one call.
Script script(const char* id, const char* label, const char* content) {
  return Script{id, label, content};
}

// Seeds the script store, then builds a window with a ScriptsView pushed on its root. The
// destructor unhooks the presenter and empties the slice, so each test starts with no scripts.
struct Setup {
  edtest::WindowPresenter presenter;
  testing::TestWindow w;
  // QPointer turns null once the view is deleted, which lets selection() check that the page
  // really closed.
  QPointer<ScriptsView> view;

  // The default gives two scripts, s-1 "first" and s-2 "second". emptyState and
  // templateSavedExactly pass an empty vector instead.
  explicit Setup(std::vector<Script> scripts = {script("s-1", "first", "const main = (c) => c;"),
                                                script("s-2", "second", "const main = (c) => ({...c});")}) {
    // The store is filled before the view exists, so the view's first rows come from it.
    globalState().store().set<Slice::Scripts>(std::move(scripts));
    w = testing::makeWindow(QSize(900, 600));
    presenter.context = w.window.get();
    // Questions and messages raised through the global state go to this presenter, which records
    // messages and replies with the queued answers.
    globalState().setPresenter(&presenter);
    view = new ScriptsView;
    ui::Navigator::push(w.root, view);
    settle();
  }
  ~Setup() {
    globalState().setPresenter(nullptr);
    globalState().store().set<Slice::Scripts>({});
  }

  // Reads the store itself, so it shows what a save committed, not what the editor still holds.
  const std::vector<Script>& scripts() const { return globalState().store().config().scripts; }
  // Finds an action button in the scaffold by its text. Null means the action is not shown, which
  // is how the tests check which actions are offered.
  QAbstractButton* action(const QString& name) const { return edtest::byName(view->scaffold(), name); }
  // Searched from the window by object name, because the dialog is not a child of the view.
  ui::InputDialog* nameDialog() const {
    return w.window->findChild<ui::InputDialog*>(QStringLiteral("scriptNameDialog"));
  }
  EditorPage* editor() const { return w.window->findChild<EditorPage*>(); }
  // Focus comes first so the key events reach the editor. Moving to the document end makes the
  // typed text an append, which the saved content checks rely on.
  void typeContent(EditorPage* page, const QString& text) {
    page->editor()->setFocus();
    page->editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    edtest::typeText(page->editor(), text);
  }
};

}  // namespace

class TstScriptsView : public QObject {
  Q_OBJECT
 private slots:
  // Each test must leave no nested event loop behind, such as a question that was never answered.
  void cleanup() {
    settle();
    QCOMPARE(testing::nestedLoops(), 0);
  }

  void registeredAsPageLink() {
    // The override screen opens the page through its link.
    QVERIFY(
        !ui::hasPageLink(ui::PageLink::scripts) ||
        qobject_cast<ScriptsView*>(std::unique_ptr<QWidget>(ui::buildPageLink(ui::PageLink::scripts)).get()));
  }

  void emptyState() {
    Setup s(std::vector<Script>{});
    const AppLocalizations& l = appLocalizations();
    auto* empty = s.view->findChild<ui::NullStatus*>();
    QVERIFY(empty);
    // With no scripts the null status shows the null tip for "script", and only Add is offered.
    QCOMPARE(empty->label(), l.nullTip(l.script()));
    QVERIFY(s.action(l.add()));
    QVERIFY(!s.action(l.edit()));
    testing::saveScreenshot(s.w.window.get(), QStringLiteral("scripts_empty"));
  }

  void selection() {
    Setup s;
    const AppLocalizations& l = appLocalizations();
    QCOMPARE(s.view->rows().size(), 2);
    // A long script name wraps to at most three lines.
    for (auto* row : s.view->rows()) QCOMPARE(row->tile()->titleText()->maxLines(), 3);
    QVERIFY(s.action(l.add()));
    // Tapping a row selects it; Edit and the delete icon replace Add.
    QTest::mouseClick(s.view->rows().at(1)->card(), Qt::LeftButton, {}, QPoint(40, 20));
    settle();
    // The row at index 1 holds s-2, because rows follow the store order.
    QCOMPARE(s.view->selectedId(), std::string("s-2"));
    QVERIFY(s.action(l.edit()) && s.action(l.delete_()) && !s.action(l.add()));
    QVERIFY(s.view->rows().at(1)->checkBox()->isChecked());
    // Another row moves the selection: one at a time.
    s.view->rows().at(0)->checkBox()->click();
    settle();
    QCOMPARE(s.view->selectedId(), std::string("s-1"));
    QVERIFY(!s.view->rows().at(1)->checkBox()->isChecked());
    // Both themes are shot with a row selected. Light comes last, so the theme is light again
    // afterwards.
    testing::useTheme(true);
    testing::saveScreenshot(s.w.window.get(), QStringLiteral("scripts_selected_dark"));
    testing::useTheme(false);
    testing::saveScreenshot(s.w.window.get(), QStringLiteral("scripts_selected_light"));
    // Tapping the selected one again clears it.
    s.view->handleSelected("s-1");
    settle();
    QVERIFY(s.view->selectedId().empty());
    QVERIFY(s.action(l.add()));
    // Back with a selection only clears it; without one the page closes.
    s.view->handleSelected("s-2");
    settle();
    ui::Route::of(s.view)->maybePop();
    settle();
    QVERIFY(s.view);
    QVERIFY(s.view->selectedId().empty());
    ui::Route::of(s.view)->maybePop();
    // QTRY polls because the view is deleted after the pop, not within the call.
    QTRY_VERIFY(!s.view);
  }

  void addUnnamedAsksForName() {
    Setup s;
    const AppLocalizations& l = appLocalizations();
    s.action(l.add())->click();
    settle();
    EditorPage* page = s.editor();
    QVERIFY(page);
    QCOMPARE(page->content(), ScriptsView::scriptTemplate());
    // Pins the template length at 45; templateSavedExactly checks that the stored text has the
    // same size.
    QCOMPARE(ScriptsView::scriptTemplate().size(), 45);
    QVERIFY(page->title().isEmpty());
    QVERIFY(!page->titleField()->isReadOnly());
    // The template unchanged cannot be saved: nothing differs yet. A title makes it savable;
    // saving with the title cleared again asks for a name.
    page->handleSave();
    settle();
    QVERIFY(!s.nameDialog());
    page->titleField()->setText(QStringLiteral("x"));
    page->titleField()->clear();
    // The title was set and cleared, so it is empty again; the typed space changes the content, so
    // the save goes on and asks for a name.
    s.typeContent(page, QStringLiteral(" "));
    page->handleSave();
    settle();
    ui::InputDialog* dialog = s.nameDialog();
    QVERIFY(dialog);
    testing::saveScreenshot(s.w.window.get(), QStringLiteral("scripts_name_dialog"));
    // An empty name is refused with the empty tip, and the dialog stays open for another try.
    dialog->submitButton()->click();
    settle();
    QCOMPARE(dialog->field()->errorText().value_or(QString()), l.emptyTip(l.name()));
    dialog->field()->setText(QStringLiteral("second"));
    dialog->submitButton()->click();
    settle();
    // "second" belongs to s-2, so the exists tip shows and nothing is stored.
    QCOMPARE(dialog->field()->errorText().value_or(QString()), l.existsTip(l.name()));
    QCOMPARE(s.scripts().size(), std::size_t(2));
    dialog->field()->setText(QStringLiteral("third"));
    dialog->submitButton()->click();
    QTRY_COMPARE(s.scripts().size(), std::size_t(3));
    QCOMPARE(s.scripts().back().label, std::string("third"));
    // The stored text is the template plus the typed space, showing that the dialog path stores
    // the editor text as it is.
    QCOMPARE(QString::fromStdString(s.scripts().back().content), ScriptsView::scriptTemplate() + " ");
    QTRY_VERIFY(!s.editor());  // the editor closed
    QCOMPARE(s.view->rows().size(), 3);
  }

  void templateSavedExactly() {
    Setup s(std::vector<Script>{});
    // Opens an editor for a new script directly. Setting only a title is enough for it to be
    // saved.
    EditorPage* page = s.view->handleToEditor(std::nullopt);
    settle();
    page->titleField()->setText(QStringLiteral("plain"));
    page->handleSave();
    QTRY_COMPARE(s.scripts().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(s.scripts().front().content), ScriptsView::scriptTemplate());
    QCOMPARE(s.scripts().front().content.size(), std::size_t(45));
    QCOMPARE(s.scripts().front().id.size(), std::size_t(36));  // a version-4 UUID
  }

  void saveEdited_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("stored");
    // Each row edits s-1. Its own label and a fresh one are both stored in place; s-2's label is
    // refused.
    QTest::newRow("own label") << "first" << true;
    QTest::newRow("new label") << "renamed" << true;
    QTest::newRow("another script's label") << "second" << false;
  }
  void saveEdited() {
    QFETCH(QString, title);
    QFETCH(bool, stored);
    Setup s;
    EditorPage* page = s.view->handleToEditor("s-1");
    settle();
    QCOMPARE(page->title(), QStringLiteral("first"));
    page->titleField()->setText(title);
    s.typeContent(page, QStringLiteral("\n// more"));
    // Copied before saving, so the refused row can show that the store did not change at all.
    const auto before = s.scripts();
    page->handleSave();
    settle();
    if (stored) {
      QTRY_VERIFY(!s.editor());
      QCOMPARE(s.scripts().size(), std::size_t(2));
      QCOMPARE(s.scripts().front().id, std::string("s-1"));  // replaced in place
      QCOMPARE(QString::fromStdString(s.scripts().front().label), title);
      QVERIFY(QString::fromStdString(s.scripts().front().content).endsWith("// more"));
      // A successful save raises no message.
      QVERIFY(s.presenter.messages.empty());
    } else {
      QCOMPARE(s.scripts(), before);
      QVERIFY(s.editor());
      // The refusal is one exists message, and the editor stays open.
      QCOMPARE(s.presenter.messages.size(), std::size_t(1));
      const AppLocalizations& l = appLocalizations();
      QCOMPARE(joinedText(s.presenter.messages.front().message), l.existsTip(l.name()));
    }
  }

  void leaving_data() {
    QTest::addColumn<bool>("changeContent");
    QTest::addColumn<bool>("newScript");
    QTest::addColumn<int>("answer");  // -1 dismissed, 0 cancel, 1 confirm
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("stored");
    // A changed title alone closes without a question and stores nothing. Cancel and dismissed
    // both close and discard. Confirm stores. A new script named like s-2 is confirmed, then
    // refused, so the editor stays open.
    QTest::newRow("title only: no question") << false << false << 1 << false << true << false;
    QTest::newRow("content, cancel") << true << false << 0 << true << true << false;
    QTest::newRow("content, dismissed") << true << false << -1 << true << true << false;
    QTest::newRow("content, confirm") << true << false << 1 << true << true << true;
    QTest::newRow("new, confirm, name refused") << true << true << 1 << true << false << false;
  }
  void leaving() {
    QFETCH(bool, changeContent);
    QFETCH(bool, newScript);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closes);
    QFETCH(bool, stored);
    Setup s;
    QPointer<EditorPage> page =
        s.view->handleToEditor(newScript ? std::nullopt : std::optional<std::string>("s-1"));
    settle();
    if (newScript)
      page->titleField()->setText(QStringLiteral("second"));  // a name another script has
    else
      page->titleField()->setText(QStringLiteral("changed title"));
    if (changeContent) s.typeContent(page, QStringLiteral("\n// edit"));
    // The answer is queued before the pop, so the presenter can reply as soon as the question is
    // raised. A negative value queues nullopt, meaning dismissed.
    s.presenter.answers.push_back(answer < 0 ? std::nullopt : std::optional<bool>(answer == 1));
    const auto before = s.scripts();
    // maybePop on the editor's route is the back action that may raise the question.
    ui::Route::of(page)->maybePop();
    settle(6);
    // At least one message, because the refused row adds the exists message after the question.
    QCOMPARE(s.presenter.messages.size() >= 1, asked);
    QTRY_COMPARE(page.isNull(), closes);
    if (stored) {
      QVERIFY(QString::fromStdString(s.scripts().front().content).endsWith("// edit"));
      QCOMPARE(s.scripts().front().label, std::string("changed title"));
    } else {
      QCOMPARE(s.scripts(), before);  // the old label stays too
    }
  }

  void deleting_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("confirm") << 1 << true;
    QTest::newRow("cancel") << 0 << false;
  }
  void deleting() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    Setup s;
    const AppLocalizations& l = appLocalizations();
    s.view->handleSelected("s-1");
    settle();
    // The answer is queued first, so the single delete question is answered at once.
    s.presenter.answers.push_back(answer == 1);
    s.action(l.delete_())->click();
    settle();
    QCOMPARE(s.presenter.messages.size(), std::size_t(1));
    QCOMPARE(joinedText(s.presenter.messages.front().message), l.deleteTip(l.script()));
    // Confirm removes s-1 and clears the selection; cancel leaves both scripts and s-1 selected.
    QCOMPARE(s.scripts().size(), std::size_t(deleted ? 1 : 2));
    QCOMPARE(s.view->selectedId().empty(), deleted);
    QCOMPARE(s.view->rows().size(), deleted ? 1 : 2);
  }
};

// Runs every private slot of TstScriptsView with the given arguments and returns QTest::qExec's
// result.
int runScriptsViewTests(int argc, char** argv) {
  TstScriptsView t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_scripts_view.moc"
