/*
 * Shows the stored scripts as a selectable list and opens the editor to add, change or save them.
 * The constructor watches the store's Scripts and SelectedItem slices. On each change, refresh
 * compares the config's scripts and the selection with the copies last shown. It rebuilds the list
 * body when they differ, and the action buttons only when the selection turns from empty to set or
 * back. The selection lives in the store under a key made for each page instance, and it is
 * cleared on back and in the destructor. handleToEditor pushes an EditorPage whose save and pop
 * callbacks hold a QPointer to the view and run the handleEditorSave and handleEditorPop
 * coroutines. Deletion waits for a confirmation in askDelete.
 */
#include "views/scripts/scripts_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "base/ids.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "views/editor/editor_page.h"
#include "widgets/compact_buttons.h"
#include "widgets/input_dialog.h"
#include "widgets/input_list_item.h"
#include "widgets/list_tile.h"
#include "widgets/navigator.h"
#include "widgets/null_status.h"
#include "widgets/pop_scope.h"
#include "widgets/scaffold.h"
#include "widgets/scroll.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

namespace {

// Every read and write of the scripts and of the selection here goes through this one store.
Store& store() {
  return globalState().store();
}

QString fromStd(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// Besides being a new script's starting text, this is the baseline handleEditorPop compares
// against, so leaving an untouched new script asks nothing.
QString ScriptsView::scriptTemplate() {
  return QStringLiteral("const main = (config) => {\n  return config;\n}");
}

// Utils::id() gives each page instance its own key, so the selection stored under it is not shared
// with another opening of the page.
ScriptsView::ScriptsView(QWidget* parent) : QWidget(parent), m_key(Utils::id()) {
  setObjectName(QStringLiteral("scriptsView"));
  m_scaffold = new ui::CommonScaffold(this);
  m_scaffold->setTitle(appLocalizations().script());
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(m_scaffold);
  // While a script is selected, the first callback reports true and the second empties the
  // selection.
  ui::clearSelectionOnBack(
      this, [this] { return !selectedId().empty(); }, [this] { store().setSelectedItem(m_key, {}); });
  // Any change to either slice calls refresh; the direct call after it builds the first content,
  // because m_built is still false.
  watch(this, store(), slices({Slice::Scripts, Slice::SelectedItem}), [this] { refresh(); });
  refresh();
}

ScriptsView::~ScriptsView() {
  // The selection belongs to this opening of the page.
  store().setSelectedItem(m_key, {});
}

std::string ScriptsView::selectedId() const {
  return store().selectedItem(m_key);
}

QList<ui::CommonSelectedListItem*> ScriptsView::rows() const {
  return m_body ? m_body->findChildren<ui::CommonSelectedListItem*>() : QList<ui::CommonSelectedListItem*>();
}

void ScriptsView::refresh() {
  const std::vector<Script>& scripts = store().config().scripts;
  const std::string selected = selectedId();
  // Both slices also notify for changes this page does not show, such as a selection under another
  // page's key; an unchanged list and selection skip the rebuild.
  if (m_built && scripts == m_shown && selected == m_shownSelection) return;
  // The buttons depend only on whether something is selected. Moving the selection from "a" to "b"
  // keeps Delete and Edit, while moving from "" to "a" swaps Add for them.
  const bool selectionChanged = !m_built || (selected.empty() != m_shownSelection.empty());
  m_shown = scripts;
  m_shownSelection = selected;
  m_built = true;
  // The content is rebuilt on every real change, because each row's selected state is fixed when
  // it is constructed.
  buildContent();
  if (selectionChanged) buildActions();
}

void ScriptsView::buildActions() {
  const AppLocalizations& l = appLocalizations();
  QList<QWidget*> actions;
  if (!selectedId().empty()) {
    auto* del = new ui::MinIconButton("delete", l.delete_(), true);
    connect(del, &QAbstractButton::clicked, this, &ScriptsView::handleDelScript);
    auto* edit = new ui::MinTextButton(l.edit(), ui::TextButton::Kind::filled);
    edit->setAccessibleName(l.edit());
    // The id is read at click time, because these buttons are not rebuilt when the selection moves
    // from one script to another.
    connect(edit, &QAbstractButton::clicked, this, [this] { handleToEditor(selectedId()); });
    actions << del << edit;
  } else {
    auto* add = new ui::MinTextButton(l.add(), ui::TextButton::Kind::tonal);
    add->setAccessibleName(l.add());
    connect(add, &QAbstractButton::clicked, this, [this] { handleToEditor(std::nullopt); });
    actions << add;
  }
  m_scaffold->setActions(actions);
}

void ScriptsView::buildContent() {
  const AppLocalizations& l = appLocalizations();
  QWidget* body = nullptr;
  if (m_shown.empty()) {
    body = new ui::NullStatus(l.nullTip(l.script()), ui::Illustration::script);
  } else {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    ui::CommonScrollBar::attach(area);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (const Script& script : m_shown) {
      const std::string id = script.id;
      // The id is copied into the lambda so the row does not refer into m_shown, which the next
      // refresh replaces; both of the row's callbacks toggle the selection.
      auto toggle = [this, id] { handleSelected(id); };
      auto* row = new ui::CommonSelectedListItem(fromStd(script.label), script.id == m_shownSelection, toggle,
                                                 toggle);
      row->setObjectName(QStringLiteral("scriptRow"));
      row->tile()->titleText()->setMaxLines(3);
      row->setAccessibleName(fromStd(script.label));
      column->addWidget(row);
    }
    column->addStretch(1);
    area->setWidget(list);
    body = area;
  }
  m_body = body;
  m_scaffold->setBody(body);
}

void ScriptsView::handleSelected(const std::string& id) {
  // Tapping the selected row clears the selection, and tapping any other row selects it: with "a"
  // selected, tapping "a" stores "" and tapping "b" stores "b".
  store().setSelectedItem(m_key, selectedId() == id ? std::string() : id);
}

EditorPage* ScriptsView::handleToEditor(std::optional<std::string> id) {
  std::optional<Script> script;
  // When getScript finds nothing, the editor opens a new script with an empty title and the
  // template text.
  if (const Script* found = getScript(store().config().scripts, id)) script = *found;
  EditorPageOptions options;
  options.title = script ? fromStd(script->label) : QString();
  options.content = script ? fromStd(script->content) : scriptTemplate();
  options.languages = {Language::javaScript};
  options.titleEditable = true;
  options.supportRemoteDownload = true;
  // The callbacks may outlive this view; once it is gone, save does nothing and pop lets the
  // editor close.
  QPointer<ScriptsView> self(this);
  // The script is captured as it was at opening, so a save edits that copy and keeps its id.
  options.onSave = [self, script](QWidget* context, QString title, QString content) {
    if (!self) return;
    detach(self->handleEditorSave(context, title, content, script), QStringLiteral("scriptSave"));
  };
  const QString opened = options.content;
  options.onPop = [self, script, opened](QWidget* context, QString title,
                                         QString content) -> QCoro::Task<bool> {
    if (!self) co_return true;
    auto asking = self->handleEditorPop(context, title, content, opened, script);
    co_return co_await std::move(asking);
  };
  auto* page = new EditorPage(std::move(options));
  ui::Navigator::push(this, page);
  return page;
}

// The result tells the editor whether it may close: true closes it, false keeps it open.
QCoro::Task<bool> ScriptsView::handleEditorPop(QWidget* context, QString title, QString content,
                                               QString openedContent, std::optional<Script> script) {
  // Only the text counts: a changed title alone is dropped without a question.
  if (content == openedContent) co_return true;
  QPointer<ScriptsView> self(this);
  MessageOptions question;
  question.message = plainText(appLocalizations().saveChanges());
  auto asking = globalState().showMessage(std::move(question));
  const std::optional<bool> answer = co_await std::move(asking);
  // A missing answer or a "no" drops the edits and closes. A "yes" starts the save and returns
  // false, because a successful save closes the editor itself.
  if (!self || answer != true) co_return true;
  // Saving closes the editor itself when it succeeds.
  detach(self->handleEditorSave(context, title, content, script), QStringLiteral("scriptSave"));
  co_return false;
}

QCoro::Task<void> ScriptsView::handleEditorSave(QWidget* context, QString title, QString content,
                                                std::optional<Script> script) {
  QPointer<ScriptsView> self(this);
  QPointer<QWidget> editor(context);
  const AppLocalizations& l = appLocalizations();
  // An existing script keeps its id and other fields; a new one is made through Script::create.
  Script next = script ? *script : Script::create({}, {});
  next.label = title.toStdString();
  next.content = content.toStdString();
  // The name the script had when opened, so it may keep its own name without being refused as
  // taken; a new script has none, so any taken name is refused.
  const std::optional<std::string> ownLabel =
      script ? std::optional<std::string>(script->label) : std::nullopt;
  if (next.label.empty()) {
    ui::InputDialogProps props;
    props.title = l.save();
    props.hintText = l.pleaseEnterScriptName();
    // The dialog refuses an empty name and a name taken by another script.
    props.validator = [ownLabel](const QString& text) -> std::optional<QString> {
      const AppLocalizations& l = appLocalizations();
      if (text.isEmpty()) return l.emptyTip(l.name());
      if (text.toStdString() != ownLabel && store().isExits(text.toStdString())) return l.existsTip(l.name());
      return std::nullopt;
    };
    auto* dialog = new ui::InputDialog(props);
    dialog->setObjectName(QStringLiteral("scriptNameDialog"));
    auto showing = globalState().showCommonDialog(dialog);
    const std::optional<QVariant> value = co_await std::move(showing);
    // If the dialog is cancelled or closed empty, or the view is gone, nothing is stored and the
    // editor stays open.
    if (!self || !value || value->toString().isEmpty()) co_return;
    next.label = value->toString().toStdString();
  }
  // This is checked again for titles typed in the editor. Renaming script "a" to an existing "b"
  // is refused, and the editor stays open.
  if (next.label != ownLabel && store().isExits(next.label)) {
    MessageOptions refusal;
    refusal.message = plainText(l.existsTip(l.name()));
    detach(globalState().showMessage(std::move(refusal)), QStringLiteral("scriptExists"));
    co_return;
  }
  store().setScript(std::move(next));
  // The editor is closed only while both it and this view still exist; the script is stored either
  // way.
  if (self && editor) ui::Route::popOf(editor);
}

void ScriptsView::handleDelScript() {
  // Delete does nothing without a selection.
  const std::string id = selectedId();
  if (id.empty()) return;
  detach(askDelete(id), QStringLiteral("scriptDelete"));
}

QCoro::Task<void> ScriptsView::askDelete(std::string id) {
  QPointer<ScriptsView> self(this);
  const AppLocalizations& l = appLocalizations();
  MessageOptions question;
  question.message = plainText(l.deleteTip(l.script()));
  auto asking = globalState().showMessage(std::move(question));
  const std::optional<bool> answer = co_await std::move(asking);
  // Only an explicit confirmation deletes. The selection under this page's key is then cleared, so
  // no row stays selected for an id that no longer exists.
  if (!self || answer != true) co_return;
  store().delScript(id);
  store().setSelectedItem(m_key, {});
}

}  // namespace velmora::views
