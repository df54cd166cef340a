// The editor page: read-only mode, the save button, the title cap, undo after an import, find
// counts on ASCII and non-ASCII text, the find panel's heights, the selection menu's entries,
// the pop callback, the highlighting's and the editor chrome's colours in both themes, and
// screenshots of the highlighting (light and dark) and the find panel.

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexeryaml.h>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "editor_support.h"
#include "editor_tests.h"
#include "l10n/l10n.h"
#include "theme/theme.h"
#include "views/editor/code_editor.h"
#include "views/editor/editor_page.h"
#include "views/editor/find_controller.h"
#include "views/editor/find_panel.h"
#include "views/editor/selection_menu.h"
#include "widget_test_support.h"
#include "widgets/buttons.h"
#include "widgets/compact_buttons.h"
#include "widgets/navigator.h"
#include "widgets/pop_scope.h"
#include "widgets/popup.h"

using namespace velmora;
using testing::makeWindow;
using testing::settle;
using views::EditorPage;
using views::EditorPageOptions;

namespace {

// Profile text shared by several tests. It mixes a comment line, plain keys, numbers, a block
// list, a flow mapping and rules, so the YAML colour rows have text in each style. chromeColours
// relies on its second line starting with "mixed-port", and readOnlyMode compares the unchanged
// page against it.
const char* kYaml =
    "# A profile\n"
    "mixed-port: 7890\n"
    "allow-lan: true\n"
    "proxies:\n"
    "  - name: \"hk-01\"\n"
    "    type: http\n"
    "    server: 127.0.0.1\n"
    "    port: 1081\n"
    "proxy-groups:\n"
    "  - {name: Proxy, type: select, proxies: [hk-01, DIRECT]}\n"
    "rules:\n"
    "  - DOMAIN-SUFFIX,example.com,Proxy\n"
    "  - MATCH,DIRECT\n";

// JavaScript text with a line comment, keywords, a template string and a number. The screenshot
// and colour tests pick it for every language other than YAML.
const char* kScript =
    "// Adds a rule in front of the others\n"
    "const main = (config) => {\n"
    "  const rules = config.rules ?? [];\n"
    "  const extra = `DOMAIN,${'example.org'},DIRECT`;\n"
    "  return { ...config, rules: [extra, ...rules], count: 42 };\n"
    "}\n";

// Builds page options with the title "profile", YAML by default and remote download on. The page
// is editable only when onSave is set, which readOnlyMode checks. The empty save handler is
// replaced by tests that count saves.
EditorPageOptions options(QString content, bool editable,
                          std::vector<Language> languages = {Language::yaml}) {
  EditorPageOptions o;
  o.title = QStringLiteral("profile");
  o.content = std::move(content);
  o.languages = std::move(languages);
  o.supportRemoteDownload = true;
  // This line alone decides between an editable and a read-only page.
  if (editable) o.onSave = [](QWidget*, QString, QString) {};
  return o;
}

// Keeps the test window alive as long as the page. The QPointer lets popCallback and escapeLeaves
// see the page being deleted once it is popped.
struct Opened {
  testing::TestWindow w;
  QPointer<EditorPage> page;
};

// The page is created with new and handed to the navigator at the window's root. The tests then
// track it only through the QPointer.
Opened open(EditorPageOptions o, QSize size = QSize(1000, 700)) {
  Opened out;
  out.w = makeWindow(size);
  out.page = new EditorPage(std::move(o));
  ui::Navigator::push(out.w.root, out.page);
  // Lets the push and the first layout finish, so later checks on visibility and geometry see the
  // page as shown.
  settle();
  return out;
}

// Turns menu items into their labels, appending "-" to items without a handler. For example, an
// unavailable undo reads "Undo-". A parent item that only holds sub-items also gets "-".
QStringList labels(const std::vector<PopupMenuItemData>& items) {
  QStringList out;
  for (const auto& i : items) out << QString::fromStdString(i.label) + (i.onPressed ? "" : "-");
  return out;
}

// Joins the labels of the actions with commas, so a whole entry list compares as one string. An
// empty list gives an empty string, which is what the read-only caret row expects.
QString entryNames(const std::vector<views::SelectionAction>& actions) {
  QStringList out;
  for (auto a : actions) out << views::selectionActionLabel(a);
  return out.join(',');
}

}  // namespace

class TstEditorPage : public QObject {
  Q_OBJECT
 private slots:
  // Runs after every test: returns to the light theme so dark rows do not leak into the next test.
  // It then lets deferred work run and fails the test that left a nested event loop open.
  void cleanup() {
    testing::useTheme(false);
    settle();
    QCOMPARE(testing::nestedLoops(), 0);
  }

  void readOnlyMode_data() {
    QTest::addColumn<bool>("editable");
    QTest::newRow("no save callback: read-only") << false;
    QTest::newRow("save callback: editable") << true;
  }
  // Each row opens kYaml, with or without a save callback.
  void readOnlyMode() {
    QFETCH(bool, editable);
    Opened o = open(options(kYaml, editable));
    EditorPage* page = o.page;
    // A read-only page has no save button, a read-only editor and an editor that takes no focus.
    QCOMPARE(page->isReadOnly(), !editable);
    QCOMPARE(page->saveButton() != nullptr, editable);
    QCOMPARE(page->editor()->isReadOnly(), !editable);
    QCOMPARE(page->editor()->focusPolicy() == Qt::NoFocus, !editable);
    const AppLocalizations& l = appLocalizations();
    // Undo and redo start unavailable; External fetch only in an editable page.
    QStringList expected{l.search(), l.undo() + "-", l.redo() + "-"};
    // External fetch has no handler of its own, only sub-items, so it is listed with "-". It
    // appears only in an editable page.
    if (editable) expected << l.externalFetch() + "-";
    QCOMPARE(labels(page->menuItems()), expected);
    if (editable) {
      const auto fetch = page->menuItems().back().subItems;
      // URL first, file last. tst_editor_imports reaches them through front() and back() and
      // depends on this order.
      QCOMPARE(labels(fetch), (QStringList{l.importUrl(), l.importFile()}));
    }
    // A caret without a selection: "Paste" alone, or no menu at all.
    auto* route = views::showSelectionMenu(page->editor(), QPoint(100, 100), page->isReadOnly());
    // With only a caret, the editable menu holds Paste alone. The read-only one would be empty, so
    // no route is returned, which matches the "caret, read-only" row of selectionEntries.
    QCOMPARE(route != nullptr, editable);
    if (route) {
      settle();
      auto* bar = qobject_cast<views::SelectionToolbar*>(route->content());
      QVERIFY(bar);
      QCOMPARE(bar->buttons().size(), 1);
      QCOMPARE(bar->buttons().front()->text(), l.paste());
      // Closes the popup and lets it go before the test goes on.
      route->pop();
      settle();
    }
    // Typing into a read-only page changes nothing.
    if (!editable) {
      // The key clicks reach the editor but must leave the text byte for byte as it was opened.
      QTest::keyClicks(page->editor(), "xyz");
      QCOMPARE(page->content(), QString::fromUtf8(kYaml));
    }
  }

  // Save is enabled while the title or the content differs from the values the page opened with,
  // not merely after an edit.
  void saveButton() {
    int saves = 0;
    QString savedTitle, savedContent;
    EditorPageOptions opts = options(QStringLiteral("abc\n"), true);
    opts.titleEditable = true;
    // The callback asserts that the page itself is passed as the context.
    opts.onSave = [&](QWidget* context, QString title, QString content) {
      QVERIFY(qobject_cast<EditorPage*>(context));
      ++saves;
      savedTitle = title;
      savedContent = content;
    };
    Opened o = open(std::move(opts));
    EditorPage* page = o.page;
    ui::IconButton* save = page->saveButton();
    QVERIFY(!save->isEnabled());
    page->editor()->setFocus();
    page->editor()->setCursorPosition(0, 3);
    QTest::keyClicks(page->editor(), "xyz");
    QCOMPARE(page->content(), QStringLiteral("abcxyz\n"));
    QVERIFY(save->isEnabled());
    // Typing, then deleting the same characters: nothing differs, Save is off again.
    for (int i = 0; i < 3; ++i) QTest::keyClick(page->editor(), Qt::Key_Backspace);
    QCOMPARE(page->content(), QStringLiteral("abc\n"));
    QVERIFY(!save->isEnabled());
    // The title counts too.
    page->titleField()->setText(QStringLiteral("other"));
    QVERIFY(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(saves, 1);
    QCOMPARE(savedTitle, QStringLiteral("other"));
    QCOMPARE(savedContent, QStringLiteral("abc\n"));
    settle();
    QVERIFY(o.page);  // saving does not close the page
    // A save does not move the reference: still enabled, and off again once restored.
    QVERIFY(save->isEnabled());
    // "profile" is the title options() set, so restoring it with the content unchanged matches the
    // opening values again, even after the save.
    page->titleField()->setText(QStringLiteral("profile"));
    QVERIFY(!save->isEnabled());
  }

  // The title holds at most 20 characters. Typing 25 'x' or 25 'é' keeps 20, since é is one UTF-16
  // unit. In a non-editable title the typed text must not appear at all.
  void titleCap_data() {
    QTest::addColumn<bool>("titleEditable");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stops at 20") << true << QString(25, QLatin1Char('x')) << QString(20, QLatin1Char('x'));
    QTest::newRow("non-ASCII stops at 20")
        << true << QString(25, QChar(0x00E9)) << QString(20, QChar(0x00E9));
    QTest::newRow("short text") << true << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("not editable") << false << QStringLiteral("abc") << QString();
  }
  void titleCap() {
    QFETCH(bool, titleEditable);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    EditorPageOptions opts = options(kYaml, true);
    // The title is cleared so that the placeholder text can be checked.
    opts.title.clear();
    opts.titleEditable = titleEditable;
    Opened o = open(std::move(opts));
    QLineEdit* title = o.page->titleField();
    QCOMPARE(title->placeholderText(), appLocalizations().unnamed());
    QCOMPARE(title->maxLength(), 20);
    // Sends one key event per character, so the length cap applies keystroke by keystroke, as it
    // would for a user.
    edtest::typeText(title, typed);
    QCOMPARE(title->text(), expected);
  }

  // An import must be a single undo step that also marks the page as changed.
  void undoAfterImport() {
    Opened o = open(options(kYaml, true));
    EditorPage* page = o.page;
    page->importText(QStringLiteral("imported: 1\n"));
    QCOMPARE(page->content(), QStringLiteral("imported: 1\n"));
    QVERIFY(page->saveButton()->isEnabled());
    // undo is offered now; one undo brings the whole previous text back.
    auto items = page->menuItems();
    // The menu order is Search, Undo, Redo, as readOnlyMode checks. Here Undo has a handler and
    // Redo has none.
    QVERIFY(items[1].onPressed);
    QVERIFY(!items[2].onPressed);
    items[1].onPressed();
    // One undo returns the whole previous text, and since it equals the opening content, Save is
    // disabled again.
    QCOMPARE(page->content(), QString::fromUtf8(kYaml));
    QVERIFY(!page->saveButton()->isEnabled());
    QVERIFY(!page->editor()->isUndoAvailable());
    // The menu is read again because items is a copy taken before the undo, in which Redo had no
    // handler.
    items = page->menuItems();
    QVERIFY(items[2].onPressed);  // redo
    items[2].onPressed();
    QCOMPARE(page->content(), QStringLiteral("imported: 1\n"));
  }

  // enters is the number of Return presses after typing. label is the expected "current/total"
  // text, or "none". selected is the text the editor must select afterwards.
  void find_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("enters");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("selected");
    // Three matches, one per line. Three Returns from 1/3 go 2/3, 3/3 and wrap to 1/3.
    const QString ascii = QStringLiteral("a-b\nxx a-b\nyy a-b\n");
    // Before the second "wörld" there are two-byte UTF-8 characters, so a byte offset and a
    // character offset differ. The row checks that the selection still covers exactly "wörld".
    const QString accents = QStringLiteral("héllo wörld\nçà wörld ñ\n日本語 wörld\n");
    // The emoji lie outside the BMP: two UTF-16 units and four UTF-8 bytes each, a harsher offset
    // test than the accents.
    const QString emoji = QStringLiteral("😀 key: 1\n😀😀 key: 2\nüñí key: 3\n");
    QTest::newRow("empty query") << ascii << QString() << false << false << 0 << "none" << QString();
    QTest::newRow("no match") << ascii << "zzz" << false << false << 0 << "none" << QString();
    QTest::newRow("ASCII, first") << ascii << "a-b" << false << false << 0 << "1/3"
                                  << "a-b";
    QTest::newRow("ASCII, Enter once") << ascii << "a-b" << false << false << 1 << "2/3"
                                       << "a-b";
    QTest::newRow("ASCII, wraps") << ascii << "a-b" << false << false << 3 << "1/3"
                                  << "a-b";
    QTest::newRow("accents, Enter once")
        << accents << QStringLiteral("wörld") << false << false << 1 << "2/3" << QStringLiteral("wörld");
    QTest::newRow("emoji, Enter once") << emoji << "key" << false << false << 1 << "2/3"
                                       << "key";
    // With the regex toggle on, two Returns go from 1/3 to 3/3, and the selection is the whole
    // match "key: 3".
    QTest::newRow("emoji, regex") << emoji << "key: \\d" << false << true << 2 << "3/3"
                                  << "key: 3";
    // Ignoring case, "Foo", "foo" and "FOO" all match, and the first one, "Foo", is selected.
    QTest::newRow("case-insensitive")
        << QStringLiteral("Foo foo FOO") << "foo" << false << false << 0 << "1/3"
        << "Foo";
    // Matching case, only the lowercase "foo" counts.
    QTest::newRow("case-sensitive") << QStringLiteral("Foo foo FOO") << "foo" << true << false << 0 << "1/1"
                                    << "foo";
    // "port: x" has no digit, so there are 2 matches. One Return selects all of "port: 22", since
    // \d+ takes both digits.
    QTest::newRow("regex") << QStringLiteral("port: 1\nport: 22\nport: x") << "port: \\d+" << false << true
                           << 1 << "2/2"
                           << "port: 22";
    // An invalid pattern must show "none" rather than fail. The zero-width "^" must also report no
    // matches instead of counting empty ones.
    QTest::newRow("invalid regex") << ascii << "(" << false << true << 0 << "none" << QString();
    QTest::newRow("empty-match regex") << ascii << "^" << false << true << 0 << "none" << QString();
  }
  // Starts with the panel hidden, opens it from the Search menu and checks its empty state. The
  // toggles are set before typing, and the label, buttons and selection are checked after the
  // Returns.
  void find() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, regex);
    QFETCH(int, enters);
    QFETCH(QString, label);
    QFETCH(QString, selected);
    Opened o = open(options(text, true));
    EditorPage* page = o.page;
    views::FindPanel* panel = page->findPanel();
    QVERIFY(!panel->isVisible());
    page->menuItems().front().onPressed();  // "Search"
    settle();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->matchLabel()->text(), appLocalizations().none());
    QVERIFY(!panel->nextButton()->isEnabled());
    QVERIFY(!panel->previousButton()->isEnabled());
    if (caseSensitive) QTest::mouseClick(panel->caseToggle(), Qt::LeftButton);
    if (regex) QTest::mouseClick(panel->regexToggle(), Qt::LeftButton);
    // The case toggle shows the option it was given.
    QCOMPARE(panel->caseToggle()->isChecked(), caseSensitive);
    panel->field()->setFocus();
    edtest::typeText(panel->field(), query);
    for (int i = 0; i < enters; ++i) QTest::keyClick(panel->field(), Qt::Key_Return);
    // Return must keep the focus in the field. Focus can only be checked while the window is
    // active, so an inactive window is accepted.
    QVERIFY(panel->field()->hasFocus() || !panel->window()->isActiveWindow());
    QCOMPARE(panel->matchLabel()->text(), label);
    // "none" is the only label that means no match. Next and Previous are enabled exactly when
    // something was found.
    const bool found = label != QStringLiteral("none");
    QCOMPARE(panel->nextButton()->isEnabled(), found);
    QCOMPARE(panel->previousButton()->isEnabled(), found);
    // The selection is the match itself, also after multi-byte characters.
    if (found) QCOMPARE(page->editor()->selectedText(), selected);
    // Closing hides the panel.
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    settle();
    QVERIFY(!panel->isVisible());
    // A closed panel collapses to height 0, so it takes no room above the text.
    QCOMPARE(panel->height(), 0);
  }

  void findFollowsEdits() {
    Opened o = open(options(QStringLiteral("a a a\n"), true));
    EditorPage* page = o.page;
    page->handleSearch();
    // The count updates as the query is typed, with no Return needed.
    QTest::keyClicks(page->findPanel()->field(), "a");
    QCOMPARE(page->findPanel()->matchLabel()->text(), QStringLiteral("1/3"));
    page->importText(QStringLiteral("a a\n"));
    settle();
    // Replacing the text recounts the matches against the new content and stays on the first
    // match.
    QCOMPARE(page->findPanel()->matchLabel()->text(), QStringLiteral("1/2"));
    // Previous from the first match wraps to the last, 2/2.
    page->findPanel()->previousButton()->click();
    QCOMPARE(page->findPanel()->matchLabel()->text(), QStringLiteral("2/2"));
  }

  // From the keyboard: Ctrl+F in the text opens the panel with the focus in its field; Escape
  // there closes it (and only it: the page stays) and gives the text the focus back.
  void findByKeyboard() {
    Opened o = open(options(QStringLiteral("a a a\n"), true));
    EditorPage* page = o.page;
    // The editor needs the focus so that Ctrl+F reaches it.
    page->editor()->setFocus();
    settle();
    QVERIFY(!page->findController()->isOpen());
    QTest::keyClick(page->editor(), Qt::Key_F, Qt::ControlModifier);
    settle();
    QVERIFY(page->findController()->isOpen());
    QVERIFY(page->findPanel()->isVisible());
    QVERIFY(page->findPanel()->field()->hasFocus());
    // Escape in the field must only close the panel. Compare escapeLeaves, where Escape in the
    // editor pops the page.
    QTest::keyClick(page->findPanel()->field(), Qt::Key_Escape);
    settle();
    QVERIFY(!page->findController()->isOpen());
    QVERIFY(page->isVisible());
    QVERIFY(page->editor()->hasFocus());
  }

  // At 480 px wide the panel uses two lines and is 112 px high. At 800 and 1200 px it uses one
  // line and is 60 px high. The exact width where the layout switches is not tested.
  void panelHeights_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("twoLines");
    QTest::newRow("mobile") << 480 << 112 << true;
    QTest::newRow("laptop") << 800 << 60 << false;
    QTest::newRow("desktop") << 1200 << 60 << false;
  }
  void panelHeights() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, twoLines);
    Opened o = open(options(kYaml, true), QSize(width, 700));
    EditorPage* page = o.page;
    page->handleSearch();
    settle();
    views::FindPanel* panel = page->findPanel();
    QCOMPARE(panel->height(), height);
    QCOMPARE(panel->isMobile(), twoLines);
    // Both rectangles are shifted by their parents' positions, which puts them in their
    // grandparents' coordinates. That way the field and the label can be compared.
    const QRect field = panel->field()->geometry().translated(panel->field()->parentWidget()->pos());
    const QRect match =
        panel->matchLabel()->geometry().translated(panel->matchLabel()->parentWidget()->pos());
    if (twoLines) {
      QVERIFY2(field.top() > match.bottom(), "the search field lies on the second line");
    } else {
      // Dividing by 4 puts the vertical centres into 4-pixel bands. Centres at 29 and 30 both give
      // 7 and pass, while 31 and 32 give 7 and 8 and fail, though they are 1 px apart.
      QCOMPARE(field.center().y() / 4, match.center().y() / 4);
      // Even in a wide window, the field's container stays within kFieldMaxWidth.
      QVERIFY(panel->field()->parentWidget()->width() <= views::FindPanel::kFieldMaxWidth);
    }
    // The text starts below the panel.
    QVERIFY(page->editor()->geometry().top() >= panel->geometry().bottom());
  }

  // The entries come in the order Copy, Paste, Cut, Select all. A full selection drops Select all,
  // a read-only page drops Paste and Cut, and a bare caret offers only Paste, or nothing when
  // read-only.
  void selectionEntries_data() {
    QTest::addColumn<bool>("hasSelection");
    QTest::addColumn<bool>("allSelected");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("expected");
    const AppLocalizations& l = appLocalizations();
    const QString copy = l.copy(), paste = l.paste(), cut = l.cut(), all = l.selectAll();
    QTest::newRow("caret, editable") << false << false << false << paste;
    QTest::newRow("caret, read-only") << false << false << true << QString();
    QTest::newRow("part, editable") << true << false << false << QStringList{copy, paste, cut, all}.join(',');
    QTest::newRow("part, read-only") << true << false << true << QStringList{copy, all}.join(',');
    QTest::newRow("all, editable") << true << true << false << QStringList{copy, paste, cut}.join(',');
    QTest::newRow("all, read-only") << true << true << true << copy;
  }
  // This checks the pure entry function, without any window or editor.
  void selectionEntries() {
    QFETCH(bool, hasSelection);
    QFETCH(bool, allSelected);
    QFETCH(bool, readOnly);
    QFETCH(QString, expected);
    QCOMPARE(entryNames(views::selectionMenuEntries(hasSelection, allSelected, readOnly)), expected);
  }

  void selectionMenuActions() {
    Opened o = open(options(QStringLiteral("alpha beta\n"), true));
    EditorPage* page = o.page;
    page->editor()->setSelection(0, 0, 0, 5);
    auto* route = views::showSelectionMenu(page->editor(), page->editor()->pointAt(2), false);
    QVERIFY(route);
    settle();
    auto* bar = qobject_cast<views::SelectionToolbar*>(route->content());
    QCOMPARE(bar->buttons().size(), 4);
    testing::saveScreenshot(o.w.window.get(), QStringLiteral("editor_selection_menu"));
    QTest::mouseClick(bar->buttons().at(2), Qt::LeftButton);  // Cut
    settle();
    // Cut removes the word from the text and puts it on the clipboard.
    QCOMPARE(page->content(), QStringLiteral(" beta\n"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alpha"));
    // A one-character selection is partial again, so Select all stays in the menu at index 3. With
    // the whole text selected there would be only three buttons.
    page->editor()->setSelection(0, 0, 0, 1);
    route = views::showSelectionMenu(page->editor(), QPoint(60, 60), false);
    settle();
    bar = qobject_cast<views::SelectionToolbar*>(route->content());
    QTest::mouseClick(bar->buttons().at(3), Qt::LeftButton);  // Select all
    settle();
    QVERIFY(page->editor()->allSelected());
  }

  // mode chooses the onPop callback: 0 none, 1 answers false, 2 answers true, 3 throws. The page
  // closes with no callback or a true answer, and stays after false or an error.
  void popCallback_data() {
    QTest::addColumn<int>("mode");  // 0 none, 1 false, 2 true, 3 raises
    QTest::addColumn<bool>("closes");
    QTest::newRow("no callback") << 0 << true;
    QTest::newRow("answers false") << 1 << false;
    QTest::newRow("answers true") << 2 << true;
    QTest::newRow("fails") << 3 << false;
  }
  void popCallback() {
    QFETCH(int, mode);
    QFETCH(bool, closes);
    EditorPageOptions opts = options(kYaml, true);
    int asked = 0;
    QString seen;
    if (mode > 0)
      opts.onPop = [&asked, &seen, mode](QWidget*, QString, QString content) -> QCoro::Task<bool> {
        ++asked;
        seen = content;
        // The throw comes before co_return, so the coroutine ends with an error instead of an
        // answer. The page must stay open, and the call still counts as one.
        if (mode == 3) throw std::runtime_error("broken");
        co_return mode == 2;
      };
    Opened o = open(std::move(opts));
    // The import makes the content differ from the opening text. seen must then hold "changed\n",
    // so the callback gets the current content.
    o.page->importText(QStringLiteral("changed\n"));
    ui::Route::of(o.page)->maybePop();
    // The answer comes back through a coroutine, so the test settles several times and then polls
    // with QTRY.
    settle(6);
    QTRY_COMPARE(o.page.isNull(), closes);
    QCOMPARE(asked, mode > 0 ? 1 : 0);
    if (mode > 0) QCOMPARE(seen, QStringLiteral("changed\n"));
  }

  void escapeLeaves() {
    Opened o = open(options(kYaml, true));
    // The back handling is installed on the window, and the window is activated and the editor
    // focused, so the Escape key reaches it and pops the page.
    ui::back::install(o.w.window.get());
    o.w.window->activateWindow();
    o.page->editor()->setFocus();
    QTest::keyClick(o.page->editor(), Qt::Key_Escape);
    QTRY_VERIFY(o.page.isNull());
  }

  void screenshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");
    // One screenshot for each theme and language. The JavaScript page gets an editable title, so
    // its header differs from the YAML one.
    QTest::newRow("yaml light") << false << int(Language::yaml) << "editor_yaml_light";
    QTest::newRow("yaml dark") << true << int(Language::yaml) << "editor_yaml_dark";
    QTest::newRow("javascript light") << false << int(Language::javaScript) << "editor_javascript_light";
    QTest::newRow("javascript dark") << true << int(Language::javaScript) << "editor_javascript_dark";
  }
  void screenshots() {
    QFETCH(bool, dark);
    QFETCH(int, language);
    QFETCH(QString, name);
    testing::useTheme(dark);
    // The language goes through the test data as an int and is turned back here.
    const auto lang = Language(language);
    EditorPageOptions opts = options(lang == Language::yaml ? kYaml : kScript, true, {lang});
    opts.title = lang == Language::yaml ? QStringLiteral("profile") : QStringLiteral("add rule");
    opts.titleEditable = lang == Language::javaScript;
    Opened o = open(std::move(opts), QSize(900, 560));
    const QString path = testing::saveScreenshot(o.w.window.get(), name);
    // Only the saved file's existence is checked, not its pixels.
    QVERIFY(QFile::exists(path));
  }

  // The highlighting is Atom One Light on its own paper in both themes.
  void highlightColours_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("colour");
    struct Row {
      const char* name;
      Language language;
      int style;
      const char* colour;
    };
    const Row rows[] = {
        {"yaml text", Language::yaml, QsciLexerYAML::Default, "#50a14f"},
        {"yaml operator", Language::yaml, QsciLexerYAML::Operator, "#383a42"},
        {"yaml comment", Language::yaml, QsciLexerYAML::Comment, "#a0a1a7"},
        {"yaml key", Language::yaml, QsciLexerYAML::Identifier, "#986801"},
        {"yaml literal", Language::yaml, QsciLexerYAML::Keyword, "#0184bb"},
        {"yaml number", Language::yaml, QsciLexerYAML::Number, "#986801"},
        {"yaml reference", Language::yaml, QsciLexerYAML::Reference, "#4078f2"},
        {"javascript keyword", Language::javaScript, QsciLexerCPP::Keyword, "#a626a4"},
        {"javascript string", Language::javaScript, QsciLexerCPP::DoubleQuotedString, "#50a14f"},
        {"javascript comment", Language::javaScript, QsciLexerCPP::CommentLine, "#a0a1a7"},
        {"json property", Language::json, QsciLexerJSON::Property, "#986801"},
        {"json string", Language::json, QsciLexerJSON::String, "#50a14f"},
    };
    // Every row is added for both themes, and the suffix keeps the row names unique. The expected
    // colour is the same in both themes.
    for (const bool dark : {false, true})
      for (const Row& r : rows)
        QTest::newRow(qPrintable(QString::fromLatin1(r.name) + (dark ? " dark" : " light")))
            << dark << int(r.language) << r.style << QString::fromLatin1(r.colour);
  }
  void highlightColours() {
    QFETCH(bool, dark);
    QFETCH(int, language);
    QFETCH(int, style);
    QFETCH(QString, colour);
    testing::useTheme(dark);
    const auto lang = Language(language);
    // JSON rows also open kScript. The first three checks read the lexer's style settings, not the
    // rendered text.
    Opened o = open(options(lang == Language::yaml ? kYaml : kScript, true, {lang}), QSize(900, 560));
    auto* editor = o.page->findChild<views::CodeEditor*>();
    QVERIFY(editor && editor->lexer());
    QCOMPARE(editor->lexer()->color(style).name(), colour);
    QCOMPARE(editor->lexer()->paper(style).name(), QStringLiteral("#fafafa"));
    // Only the comment colour #a0a1a7 is italic; every other style must be upright.
    QCOMPARE(editor->lexer()->font(style).italic(), colour == QStringLiteral("#a0a1a7"));
    // The paper as drawn: the empty area below the last line.
    const QImage shot = editor->grab().toImage();
    // The point is two thirds across and 40 px above the bottom of the grab, which is past the
    // last line of kYaml or kScript in a 560 px window. At 900 px wide, for instance, x is 600.
    const QPoint empty(shot.width() * 2 / 3, shot.height() - 40);
    QCOMPARE(QColor(shot.pixel(empty)).name(), QStringLiteral("#fafafa"));
  }

  // The editor's own chrome (line numbers, caret, selection, find matches) takes the light
  // scheme of the user's colour in both themes, so it reads on the light paper; line numbers
  // and the selection are checked as drawn.
  void chromeColours_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void chromeColours() {
    QFETCH(bool, dark);
    // The light scheme is generated from the same theme even in the dark row, so both rows expect
    // the same chrome colours.
    const theme::ColorScheme light = testing::useTheme(dark).generate(false);
    Opened o = open(options(kYaml, true), QSize(900, 560));
    auto* editor = o.page->findChild<views::CodeEditor*>();
    QVERIFY(editor);
    if (dark) {
      // The window around the editor stands in the dark scheme, whose roles differ.
      const theme::ColorScheme around = theme::colorScheme(editor);
      QVERIFY(around.dark);
      QVERIFY(around.onSurfaceVariant != light.onSurfaceVariant);
      QVERIFY(around.primary != light.primary);
    }
    // Scintilla returns colours as 0xBBGGRR, with red in the lowest byte. For example, 0x42A1FA
    // becomes red FA, green A1, blue 42, that is "#faa142".
    const auto colour = [](long bgr) {
      return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff)).name();
    };
    QCOMPARE(colour(editor->SendScintilla(QsciScintilla::SCI_STYLEGETFORE, QsciScintilla::STYLE_LINENUMBER)),
             light.onSurfaceVariant.name());
    QCOMPARE(colour(editor->SendScintilla(QsciScintilla::SCI_GETCARETFORE)), light.primary.name());
    QCOMPARE(
        colour(editor->SendScintilla(QsciScintilla::SCI_INDICGETFORE, views::CodeEditor::kFindIndicator)),
        light.tertiary.name());

    // The window is activated and the editor focused, so the grab shows the editor in its focused
    // state, with the selection drawn as checked below.
    o.w.window->activateWindow();
    editor->setFocus();
    editor->setSelection(1, 0, 1, 10);  // "mixed-port" on the second line
    settle();
    const QImage shot = editor->viewport()->grab().toImage();
    // Allows up to 24 per channel, because antialiased and blended pixels never match a theme
    // colour exactly.
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
             std::abs(a.blue() - b.blue()) <= 24;
    };
    const int lineHeight = int(editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0));
    const long secondLine = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 1);
    const int secondTop = int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, secondLine));
    // Line numbers: the darkest pixel of the first line's number has the line-number colour.
    const int gutter = int(editor->SendScintilla(QsciScintilla::SCI_GETMARGINWIDTHN, 0));
    QVERIFY(gutter > 0 && lineHeight > 0);
    QColor darkest(Qt::white);
    // Scans the gutter (margin 0) over the rows of the first line for the darkest pixel. The cores
    // of the digits carry the full line-number colour, while their edges blend with the paper.
    for (int y = secondTop - lineHeight; y < secondTop; ++y)
      for (int x = 0; x < gutter; ++x)
        if (const QColor c(shot.pixel(x, y)); c.lightness() < darkest.lightness()) darkest = c;
    QVERIFY2(near(darkest, light.onSurfaceVariant), qPrintable(darkest.name()));
    // The selection's background: the top of the selected line, above its letters.
    const int selectedX = int(editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0, secondLine));
    // Two pixels right of the line's start and one below its top lies selected background, above
    // the letters, so no glyph colour mixes in.
    const QColor selected(shot.pixel(selectedX + 2, secondTop + 1));
    QVERIFY2(near(selected, light.primaryContainer), qPrintable(selected.name()));
    testing::saveScreenshot(o.w.window.get(), dark ? QStringLiteral("editor_chrome_dark")
                                                   : QStringLiteral("editor_chrome_light"));
  }

  void findScreenshot() {
    // Three DIRECT matches: one Return moves from 1/3 to 2/3 before the screenshot.
    Opened o =
        open(options(QStringLiteral("rules:\n  - DOMAIN,a.example,DIRECT\n  - DOMAIN,b.example,DIRECT\n"
                                    "  - DOMAIN,c.example,DIRECT\n  - MATCH,Proxy\n"),
                     true),
             QSize(900, 500));
    o.page->handleSearch();
    QTest::keyClicks(o.page->findPanel()->field(), "DIRECT");
    QTest::keyClick(o.page->findPanel()->field(), Qt::Key_Return);
    QCOMPARE(o.page->findPanel()->matchLabel()->text(), QStringLiteral("2/3"));
    testing::saveScreenshot(o.w.window.get(), QStringLiteral("editor_find_2_of_3"));
    // A second, 420 px wide window, narrower than the 480 px mobile row of panelHeights, captures
    // the two-line panel. The first window is still open at this point.
    Opened m = open(options(QStringLiteral("a DIRECT\nb DIRECT\nc DIRECT\n"), true), QSize(420, 500));
    m.page->handleSearch();
    QTest::keyClicks(m.page->findPanel()->field(), "DIRECT");
    QTest::keyClick(m.page->findPanel()->field(), Qt::Key_Return);
    testing::saveScreenshot(m.w.window.get(), QStringLiteral("editor_find_mobile"));
  }

  void readOnlyScreenshot() {
    // Without onSave this is the read-only layout, with no save button.
    EditorPageOptions opts = options(kYaml, false);
    opts.title = QStringLiteral("preview");
    Opened o = open(std::move(opts), QSize(900, 500));
    testing::saveScreenshot(o.w.window.get(), QStringLiteral("editor_readonly_preview"));
  }
};

// main adds this result to the failures from the other test classes.
int runEditorPageTests(int argc, char** argv) {
  TstEditorPage t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_editor_page.moc"
