/*
 * Builds the editor page: a code editor under a find panel, inside a scaffold whose app bar holds
 * the title field, a save button when onSave is set, and a menu. hasChanges compares the title and
 * the bytes with their values at construction; it drives both the save button and handleSave.
 * Imports from a URL or a file run through the controller as detached coroutines and replace the
 * text as one undoable step. Leaving the page goes through askPop, one question at a time, and
 * Escape in the find field closes the panel.
 */
#include "views/editor/editor_page.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "theme/theme.h"
#include "views/editor/code_editor.h"
#include "views/editor/find_controller.h"
#include "views/editor/find_panel.h"
#include "views/editor/selection_menu.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/input_dialog.h"
#include "widgets/navigator.h"
#include "widgets/paint.h"
#include "widgets/pop_scope.h"
#include "widgets/popup.h"
#include "widgets/scaffold.h"

namespace velmora::views {

namespace {

// Undo and redo pass an empty action when they are unavailable, and the import parent item passes
// one because it only opens its submenu.
PopupMenuItemData menuItem(QString label, std::string icon, std::function<void()> action,
                           std::vector<PopupMenuItemData> sub = {}) {
  PopupMenuItemData d;
  d.label = label.toStdString();
  d.icon = std::move(icon);
  d.onPressed = std::move(action);
  d.subItems = std::move(sub);
  return d;
}

bool isUrl(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^(http|https|ftp)://"));
  return re.match(text).hasMatch();
}

controller::AppController* appController() {
  return globalState().appController<controller::AppController>();
}

}  // namespace

EditorPage::EditorPage(EditorPageOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_readOnly(!m_options.onSave),
      m_initialUtf8(m_options.content.toUtf8()) {
  setObjectName(QStringLiteral("editorPage"));
  const AppLocalizations& l = appLocalizations();

  m_editor = new CodeEditor(m_options.languages);
  m_editor->setObjectName(QStringLiteral("codeEditor"));
  m_editor->setAccessibleName(m_options.title.isEmpty() ? l.unnamed() : m_options.title);
  // The text is set before the editor turns read-only, since Scintilla rejects edits afterwards.
  m_editor->setText(m_options.content);
  m_editor->setReadOnly(m_readOnly);
  if (m_readOnly) m_editor->setFocusPolicy(Qt::NoFocus);
  m_find = new FindController(m_editor, this);
  m_findPanel = new FindPanel(m_find);
  // The page's eventFilter catches Escape in the find field.
  m_findPanel->field()->installEventFilter(this);
  // Ctrl+F opens the find panel wherever the focus is on this page.
  auto* find = new QShortcut(QKeySequence::Find, this);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, this, &EditorPage::handleSearch);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_findPanel);
  column->addWidget(m_editor, 1);

  m_title = new QLineEdit;
  m_title->setObjectName(QStringLiteral("editorTitle"));
  m_title->setFrame(false);
  m_title->setMaxLength(kTitleMaxLength);
  m_title->setPlaceholderText(l.unnamed());
  m_title->setText(m_options.title);
  m_title->setFont(ui::textFont(theme::TextRole::titleLarge));
  m_title->setReadOnly(!m_options.titleEditable);
  m_title->setAccessibleName(l.unnamed());
  if (!m_options.titleEditable) m_title->setFocusPolicy(Qt::NoFocus);
  {
    QPalette pal = m_title->palette();
    // A transparent base lets the title field blend into the app bar.
    pal.setColor(QPalette::Base, Qt::transparent);
    m_title->setPalette(pal);
  }

  QList<QWidget*> actions;
  if (!m_readOnly) {
    m_save = new ui::IconButton("save");
    m_save->setObjectName(QStringLiteral("editorSave"));
    m_save->setAccessibleName(l.save());
    m_save->setFocusPolicy(Qt::StrongFocus);
    connect(m_save, &QAbstractButton::clicked, this, &EditorPage::handleSave);
    actions << m_save;
  }
  m_menu = new ui::CommonPopupBox(
      [this](ui::CommonPopupBox::Open open) {
        auto* more = new ui::IconButton("more_vert");
        more->setObjectName(QStringLiteral("editorMenu"));
        more->setAccessibleName(appLocalizations().more());
        more->setFocusPolicy(Qt::StrongFocus);
        connect(more, &QAbstractButton::clicked, more, [this, open] {
          const bool mobile = ui::viewModeFor(this) == ViewMode::mobile;
          // The popup opens at the button on mobile and 20 px lower elsewhere.
          open(mobile ? QPointF(0, 0) : QPointF(0, 20));
        });
        return more;
      },
      [this] { return new ui::CommonPopupMenu(menuItems()); });
  actions << m_menu;

  m_appBar = new ui::AppBar;
  m_appBar->setTitleWidget(m_title);
  m_appBar->setActions(actions);

  auto* scaffold = new ui::CommonScaffold(this);
  scaffold->setAppBar(m_appBar);
  scaffold->setBody(body);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(scaffold);

  new ui::CommonPopScope(this, [this](std::function<void(bool)> answer) {
    detach(askPop(std::move(answer)), QStringLiteral("editorPop"));
  });

  // Any edit to the text or the title re-evaluates whether saving is possible.
  connect(m_editor, &QsciScintilla::textChanged, this, &EditorPage::updateSaveButton);
  connect(m_title, &QLineEdit::textChanged, this, &EditorPage::updateSaveButton);
  connect(m_editor, &CodeEditor::selectionMenuRequested, this,
          [this](QPoint pos) { showSelectionMenu(m_editor, pos, m_readOnly); });
  updateSaveButton();
  updateViewMode();
  // Only an editable page hands its focus to the editor.
  if (!m_readOnly) setFocusProxy(m_editor);
}

EditorPage::~EditorPage() = default;

QString EditorPage::title() const {
  return m_title->text();
}

QString EditorPage::content() const {
  return m_editor->text();
}

bool EditorPage::hasChanges() const {
  // The content is compared as bytes against the construction snapshot, without copying the
  // document into a QString.
  return m_title->text() != m_options.title || !m_editor->textEquals(m_initialUtf8);
}

void EditorPage::updateSaveButton() {
  if (m_save) m_save->setEnabled(hasChanges());
}

void EditorPage::updateViewMode() {
  m_findPanel->setMobile(ui::viewModeFor(this) == ViewMode::mobile);
}

void EditorPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateViewMode();
}

void EditorPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateViewMode();
}

void EditorPage::handleSave() {
  if (m_readOnly || !hasChanges()) return;
  // onSave receives the current title and text, and runGuarded handles whatever it throws.
  runGuarded(QStringLiteral("editorSave"), [&] { m_options.onSave(this, title(), content()); });
}

std::vector<PopupMenuItemData> EditorPage::menuItems() {
  const AppLocalizations& l = appLocalizations();
  // The actions may run after the page is gone, so each one checks the guarded pointer first.
  QPointer<EditorPage> self(this);
  std::vector<PopupMenuItemData> items;
  items.push_back(menuItem(l.search(), "search", [self] {
    if (self) self->handleSearch();
  }));
  items.push_back(menuItem(l.undo(), "undo",
                           m_editor->isUndoAvailable() ? std::function<void()>([self] {
                             if (self) self->m_editor->undo();
                           })
                                                       : std::function<void()>()));
  items.push_back(menuItem(l.redo(), "redo",
                           m_editor->isRedoAvailable() ? std::function<void()>([self] {
                             if (self) self->m_editor->redo();
                           })
                                                       : std::function<void()>()));
  // The import submenu appears only for an editable page that supports remote download.
  if (m_options.supportRemoteDownload && !m_readOnly) {
    items.push_back(menuItem(l.externalFetch(), "arrow_downward", {},
                             {menuItem(l.importUrl(), "link",
                                       [self] {
                                         if (self) self->handleImportFormUrl();
                                       }),
                              menuItem(l.importFile(), "insert_drive_file", [self] {
                                if (self) self->handleImportFormFile();
                              })}));
  }
  return items;
}

bool EditorPage::eventFilter(QObject* watched, QEvent* event) {
  // Only a plain Escape counts, arriving either as a shortcut override or as a key press.
  const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier;
  if (!escape || !m_find->isOpen()) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override sends the Escape here as a key press, which then closes the panel and
    // returns focus to the editor.
    event->accept();  // delivered as a key press here, not as the window's back shortcut
    return true;
  }
  m_find->close();
  m_editor->setFocus(Qt::OtherFocusReason);
  return true;
}

void EditorPage::handleSearch() {
  m_find->open();
  m_findPanel->field()->setFocus();
}

void EditorPage::importText(const QString& text) {
  if (m_readOnly) return;
  m_editor->replaceAllUndoable(text);
}

void EditorPage::handleImportFormUrl() {
  if (m_readOnly) return;
  const AppLocalizations& l = appLocalizations();
  ui::InputDialogProps props;
  props.title = l.import();
  props.labelText = l.url();
  props.validator = [](const QString& text) -> std::optional<QString> {
    const AppLocalizations& l = appLocalizations();
    if (text.isEmpty()) return l.emptyTip(l.value());
    if (!isUrl(text)) return l.urlTip(l.value());
    return std::nullopt;
  };
  props.autovalidateMode = ui::AutovalidateMode::onUserInteraction;
  QPointer<EditorPage> self(this);
  // Parented until the presenter takes it, so a dialog never shown goes with the page.
  auto* dialog = new ui::InputDialog(props, this);
  dialog->hide();
  dialog->setObjectName(QStringLiteral("importUrlDialog"));
  // The page pointer and dialog are passed as parameters rather than captured, so they live in the
  // coroutine frame after the temporary lambda dies.
  auto ask = [](QPointer<EditorPage> self, ui::InputDialog* dialog) -> QCoro::Task<void> {
    auto showing = globalState().showCommonDialog(dialog);
    const std::optional<QVariant> value = co_await std::move(showing);
    // A cancelled dialog, a non-string value or a destroyed page ends the task without changes.
    if (!self || !value || !value->canConvert<QString>()) co_return;
    const QString url = value->toString();
    if (url.isEmpty()) co_return;
    auto importing = self->importFromUrl(url);
    co_await std::move(importing);
  };
  detach(ask(self, dialog), QStringLiteral("importUrl"));
}

QCoro::Task<void> EditorPage::importFromUrl(QString url) {
  QPointer<EditorPage> self(this);
  controller::AppController* ctl = appController();
  if (!ctl) co_return;
  // A failed download is shown as a notice and leaves the text as it was.
  auto running = ctl->safeRun<QString>([ctl, url] { return ctl->importTextFromUrl(url); });
  const std::optional<QString> text = co_await std::move(running);
  if (self && text) self->importText(*text);
}

void EditorPage::handleImportFormFile() {
  if (m_readOnly) return;
  detach(importFromFile(), QStringLiteral("importFile"));
}

QCoro::Task<void> EditorPage::importFromFile() {
  QPointer<EditorPage> self(this);
  controller::AppController* ctl = appController();
  if (!ctl) co_return;
  // The outer optional reports whether the run succeeded, and the inner one whether a file was
  // chosen.
  auto running = ctl->safeRun<std::optional<QString>>([ctl] { return ctl->importTextFromFile(); });
  const std::optional<std::optional<QString>> text = co_await std::move(running);
  if (self && text && *text) self->importText(**text);
}

// Without onPop the page may always close. A second request while one is pending is refused, and
// an exception from onPop is logged and counts as a refusal.
QCoro::Task<void> EditorPage::askPop(std::function<void(bool)> answer) {
  if (!m_options.onPop) {
    answer(true);
    co_return;
  }
  if (m_popping) {
    answer(false);
    co_return;
  }
  QPointer<EditorPage> self(this);
  m_popping = true;
  bool mayClose = false;
  try {
    auto asking = m_options.onPop(this, title(), content());
    mayClose = co_await std::move(asking);
  } catch (...) {
    logFailure(QStringLiteral("editorPop"), currentExceptionText());
    mayClose = false;
  }
  // If the page was destroyed during the wait, answer is not called.
  if (!self) co_return;
  self->m_popping = false;
  // A page that is no longer shown stays where it is.
  answer(mayClose && self->isVisible());
}

}  // namespace velmora::views
