/*
 * Implements a page that edits an ordered vector of entries, either plain texts or key/value
 * pairs, and the two subclasses that fill it from a QStringList or from MapEntries. Every change
 * to the entries goes through setEntries, which rebuilds the app-bar actions and the list body and
 * then emits entriesChanged. Selection changes go through setSelection, which also mirrors the
 * selected keys into the global store under m_selectionKey. The reorderable list builds rows on
 * demand through buildRow, and the callbacks of those rows hold a QPointer, so a row that outlives
 * the page does nothing. The value handed back on leaving is rebuilt from m_entries in their
 * current order.
 */
#include "widgets/entry_editor.h"

#include "widgets/add_dialog.h"
#include "widgets/compact_buttons.h"
#include "widgets/input_list_item.h"
#include "widgets/list_tile.h"
#include "widgets/null_status.h"
#include "widgets/pop_scope.h"
#include "widgets/reorderable_list.h"
#include "widgets/tooltip_text.h"

#include "base/guarded.h"
#include "base/ids.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"

#include <QHBoxLayout>
#include <QStackedLayout>

namespace velmora::ui {

namespace {

// Calls reset only when the page still exists after the await and the answer is exactly true; a
// dismissed dialog (no value) or a false answer leaves the entries as they are.
QCoro::Task<void> confirmReset(QPointer<EntryEditorPage> page, std::function<void()> reset) {
  MessageOptions options;
  options.message = plainText(appLocalizations().resetPageChangesTip());
  const std::optional<bool> answer = co_await globalState().showMessage(std::move(options));
  if (page && answer == true) reset();
}

}  // namespace

EntryEditorPage::EntryEditorPage(const QString& title, std::vector<Entry> entries, bool isMap,
                                 QWidget* parent)
    : CommonScaffold(parent), m_isMap(isMap), m_selectionKey(Utils::id()) {
  setTitle(title);
  // Each entry gets a fresh identity from this page's counter, and m_origin keeps those same
  // identities, so hasChanges can compare map entries by identity.
  for (Entry& e : entries) e.identity = nextIdentity();
  m_entries = entries;
  m_origin = entries;

  m_stack = new QWidget;
  auto* stack = new QStackedLayout(m_stack);
  m_empty = new NullStatus(appLocalizations().noData(), Illustration::data);
  m_list = new ReorderableList;
  m_list->setPadding(QMargins(16, 16, 16, 80));
  // The list asks for rows by index, and isDecorator is passed through unchanged into the row
  // props.
  m_list->setRowBuilder([this](const RowContext& row) { return buildRow(row.index, row.isDecorator); });
  m_list->setOnReorder([this](int from, int to) {
    runGuarded(QStringLiteral("reorder entries"), [&] { handleReorder(from, to); });
  });
  stack->addWidget(m_empty);
  stack->addWidget(m_list);
  setBody(m_stack);

  auto* actions = new QWidget;
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto& l = appLocalizations();
  m_delete = new MinIconButton("delete", l.delete_(), true);
  m_reset = new MinIconButton("replay", l.reset(), true);
  m_selectAll = new MinTextButton(l.selectAll(), TextButton::Kind::filled);
  m_add = new MinTextButton(l.add(), TextButton::Kind::tonal);
  auto* gap = new QWidget;
  // rebuildActions finds the gap again by this object name, so the two strings must match.
  gap->setObjectName(QStringLiteral("gap"));
  gap->setFixedWidth(2);
  row->addWidget(m_delete);
  row->addWidget(m_reset);
  row->addWidget(gap);
  row->addWidget(m_selectAll);
  row->addWidget(m_add);
  connect(m_delete, &QAbstractButton::clicked, this, [this] { handleDelete(); });
  connect(m_reset, &QAbstractButton::clicked, this, [this] { handleReset(); });
  connect(m_selectAll, &QAbstractButton::clicked, this, [this] { handleSelectAll(); });
  connect(m_add, &QAbstractButton::clicked, this, [this] { handleAddOrEdit(std::nullopt); });
  setActions({actions});

  // Leaving is the page's own decision.
  m_scope = new CommonPopScope(this, [this](std::function<void(bool)> answer) {
    // Refuses the pop at the scope, then lets requestLeave choose between clearing the selection
    // and closing the page with its result.
    answer(false);
    requestLeave();
  });
  // Runs once at construction so the first buttons and the choice between empty state and list
  // match the starting entries.
  rebuildActions();
  rebuildBody();
}

EntryEditorPage::~EntryEditorPage() {
  // An empty selection leaves no entry behind in the application state.
  globalState().store().setSelectedItems(m_selectionKey, {});
}

// Identities count up from 1 and are never reused within a page; 0 only marks entries that have
// not yet been through the constructor.
quint64 EntryEditorPage::nextIdentity() {
  return ++m_identity;
}

// A size difference counts as changed. Otherwise entries are compared position by position, by
// identity in map mode and by key in list mode. For example, list [a,b] reordered to [b,a] differs
// at index 0, and moving it back compares equal again. An edited map entry gets a new identity, so
// it counts as changed even when its key and value read the same.
bool EntryEditorPage::hasChanges() const {
  if (m_entries.size() != m_origin.size()) return true;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_isMap ? m_entries[i].identity != m_origin[i].identity : m_entries[i].key != m_origin[i].key)
      return true;
  }
  return false;
}

// The selection is not touched here, so callers that remove entries clear it first, as
// handleDelete does.
void EntryEditorPage::setEntries(std::vector<Entry> entries) {
  m_entries = std::move(entries);
  rebuildActions();
  rebuildBody();
  emit entriesChanged();
}

void EntryEditorPage::setSelection(QSet<QString> selection) {
  // An equal set returns early, so there is no store write, rebuild or signal.
  if (selection == m_selection) return;
  m_selection = std::move(selection);
  std::set<std::string> mirrored;
  // The store takes std::string keys, so each key is converted; the std::set also sorts them.
  for (const QString& key : m_selection) mirrored.insert(key.toStdString());
  globalState().store().setSelectedItems(m_selectionKey, std::move(mirrored));
  rebuildActions();
  // Refresh makes every row redraw its selected state and the selection-mode flag that buildRow
  // passes in.
  m_list->refresh();
  emit selectionChanged();
}

void EntryEditorPage::rebuildActions() {
  const bool selecting = !m_selection.isEmpty();
  // hasChanges is checked only when nothing is selected. With a selection, delete and select all
  // show; without one, add shows, and reset shows too when the entries differ from the original.
  const bool changed = !selecting && hasChanges();
  m_delete->setVisible(selecting);
  m_selectAll->setVisible(selecting);
  m_reset->setVisible(changed);
  m_add->setVisible(!selecting);
  // The gap sits in the same actions widget as the delete button, and it shows whenever delete or
  // reset is visible.
  if (QWidget* gap = m_delete->parentWidget()->findChild<QWidget*>(QStringLiteral("gap")))
    gap->setVisible(selecting || changed);
}

void EntryEditorPage::rebuildBody() {
  auto* stack = static_cast<QStackedLayout*>(m_stack->layout());
  if (m_entries.empty()) {
    m_list->setCount(0);
    stack->setCurrentWidget(m_empty);
  } else {
    m_list->setCount(int(m_entries.size()));
    stack->setCurrentWidget(m_list);
  }
}

QWidget* EntryEditorPage::buildRow(int index, bool isDecorator) {
  // The list may ask for an index outside the entries; such a request gets no row.
  if (index < 0 || index >= int(m_entries.size())) return nullptr;
  // A copy, so the props and callbacks do not refer into m_entries, which setEntries later
  // replaces.
  const Entry entry = m_entries[std::size_t(index)];
  InputListItemProps props;
  props.title = m_titleBuilder ? m_titleBuilder(entry) : entry.key;
  props.subtitle = m_subtitleBuilder ? m_subtitleBuilder(entry) : QString();
  props.isFirst = index == 0;
  props.isLast = index == int(m_entries.size()) - 1;
  props.isDecorator = isDecorator;
  // Selection is by key, so entries that share a key show the same selected state.
  props.isSelected = m_selection.contains(entry.key);
  QPointer<EntryEditorPage> self(this);
  auto* row = new CommonSelectedInputListItem(
      props, !m_selection.isEmpty(),
      [self, key = entry.key] {
        if (self) self->handleSelected(key);
      },
      [self, index] {
        if (self) self->handleAddOrEdit(index);
      });
  // One line each, so every row has the same height.
  row->tile()->titleText()->setMaxLines(1);
  row->tile()->subtitleText()->setMaxLines(1);
  return row;
}

void EntryEditorPage::handleSelected(const QString& key) {
  QSet<QString> next = m_selection;
  // QSet::remove returns whether the key was there, so this toggles the key: removed if present,
  // inserted otherwise.
  if (!next.remove(key)) next.insert(key);
  setSelection(std::move(next));
}

void EntryEditorPage::handleSelectAll() {
  QSet<QString> all;
  for (const Entry& e : m_entries) all.insert(e.key);
  // If every key is already selected the press clears the selection; otherwise it selects all
  // keys. With no entries, all is empty, contains is true, and the selection becomes empty.
  setSelection(m_selection.contains(all) ? QSet<QString>() : all);
}

void EntryEditorPage::handleDelete() {
  const QSet<QString> selected = m_selection;
  std::vector<Entry> kept;
  for (const Entry& e : m_entries)
    if (!selected.contains(e.key)) kept.push_back(e);
  // The selection is cleared before setEntries, so the rebuildActions call inside setEntries sees
  // no selection and shows add and reset.
  setSelection({});
  setEntries(std::move(kept));
}

void EntryEditorPage::handleReset() {
  QPointer<EntryEditorPage> self(this);
  // detach starts the confirmation without waiting for it; the reset lambda checks self again
  // because the page may be gone when the answer arrives.
  detach(confirmReset(self,
                      [self] {
                        // Restores m_origin with its original identities, so hasChanges is false
                        // afterwards.
                        if (self) self->setEntries(self->m_origin);
                      }),
         QStringLiteral("reset entries"));
}

void EntryEditorPage::handleReorder(int oldIndex, int newIndex) {
  const int count = int(m_entries.size());
  if (oldIndex < 0 || oldIndex >= count) return;
  // Clamps the target to [0, count-1]; for example, with count 3 a computed target of 3 becomes 2.
  const int target = std::max(0, std::min(reorderTarget(oldIndex, newIndex), count - 1));
  std::vector<Entry> next = m_entries;
  const Entry moved = next[std::size_t(oldIndex)];
  // Erase first, then insert at target in the shortened vector: moving index 0 to target 2 turns
  // [a,b,c] into [b,c,a].
  next.erase(next.begin() + oldIndex);
  next.insert(next.begin() + target, moved);
  setEntries(std::move(next));
}

std::optional<QString> EntryEditorPage::uniqueValidator(const QString& text,
                                                        const std::optional<QString>& edited) const {
  // While editing, the entry's own current text passes.
  if (edited && text == *edited) return std::nullopt;
  // Any other match against any key returns the exists message, naming key (map) or value (list).
  for (const Entry& e : m_entries)
    if (e.key == text) {
      const auto& l = appLocalizations();
      return l.existsTip(m_isMap ? l.key() : l.value());
    }
  return std::nullopt;
}

void EntryEditorPage::handleAddOrEdit(std::optional<int> index) {
  // An index outside the entries is ignored without a message.
  if (index && (*index < 0 || *index >= int(m_entries.size()))) return;
  if (index && !m_selection.isEmpty()) {
    // In selection mode a press toggles the row.
    handleSelected(m_entries[std::size_t(*index)].key);
    return;
  }
  const auto& l = appLocalizations();
  std::optional<Entry> edited;
  if (index) edited = m_entries[std::size_t(*index)];
  QPointer<EntryEditorPage> self(this);
  const std::optional<QString> editedKey = edited ? std::optional<QString>(edited->key) : std::nullopt;
  // The validator holds a QPointer and converts between std::string and QString; once the page is
  // gone it accepts every text.
  const auto unique = [self, editedKey](const std::string& text) -> std::optional<std::string> {
    if (!self) return std::nullopt;
    if (auto m = self->uniqueValidator(QString::fromStdString(text), editedKey)) return m->toStdString();
    return std::nullopt;
  };
  Field valueField;
  valueField.label = l.value().toStdString();
  std::optional<Field> keyField;
  // In map mode the key field carries the duplicate check and the value is free text; in list mode
  // the single value field holds the text and the check.
  if (m_isMap) {
    Field key;
    key.label = l.key().toStdString();
    key.value = edited ? edited->key.toStdString() : std::string();
    key.validator = unique;
    keyField = key;
    valueField.value = edited ? edited->value.toStdString() : std::string();
  } else {
    valueField.value = edited ? edited->key.toStdString() : std::string();
    valueField.validator = unique;
  }
  AddDialog::show(this, edited ? l.edit() : l.add(), keyField, valueField,
                  [self, editedKey](RouteResult result) {
                    // An empty result, such as a cancelled dialog, leaves the entries unchanged.
                    if (!self || !result) return;
                    Entry next;
                    // Every saved entry gets a new identity, an edit included, which is what
                    // hasChanges sees in map mode.
                    next.identity = self->nextIdentity();
                    if (self->m_isMap) {
                      const QStringList pair = result->toStringList();
                      // A map result must be exactly two strings, key then value; any other shape
                      // is dropped.
                      if (pair.size() != 2) return;
                      next.key = pair[0];
                      next.value = pair[1];
                    } else {
                      next.key = result->toString();
                    }
                    std::vector<Entry> entries = self->m_entries;
                    if (!editedKey) {
                      entries.push_back(next);
                    } else {
                      // The edited entry is found again by its old key, not by index, so a reorder
                      // while the dialog was open still reaches it. If the key is gone the edit is
                      // dropped, and with duplicate keys the first match is replaced.
                      auto it = std::find_if(entries.begin(), entries.end(),
                                             [&](const Entry& e) { return e.key == *editedKey; });
                      if (it == entries.end()) return;
                      *it = next;
                    }
                    self->setEntries(std::move(entries));
                  });
}

void EntryEditorPage::requestLeave() {
  if (!m_selection.isEmpty()) {
    setSelection({});
    return;
  }
  // Closes the page, handing back the entries as result() builds them.
  Route::popOf(this, result());
}

QVariant EntryEditorPage::result() const {
  if (m_isMap) {
    MapEntries map;
    // Keeps the on-screen order, and duplicate keys if there are any.
    for (const Entry& e : m_entries) map.append({e.key, e.value});
    return QVariant::fromValue(map);
  }
  QStringList list;
  for (const Entry& e : m_entries) list << e.key;
  return QVariant(list);
}

ListInputPage::ListInputPage(const QString& title, const QStringList& items,
                             std::function<QString(const QString&)> titleBuilder, QWidget* parent)
    : EntryEditorPage(
          title,
          [&] {
            std::vector<Entry> entries;
            // Identity 0 is a placeholder; the base constructor assigns the real one.
            for (const QString& item : items) entries.push_back(Entry{item, {}, 0});
            return entries;
          }(),
          false, parent) {
  // Without a titleBuilder, m_titleBuilder stays empty and buildRow shows the key. The refresh is
  // needed because the base constructor built its rows before the builders were set.
  if (titleBuilder) m_titleBuilder = [titleBuilder](const Entry& e) { return titleBuilder(e.key); };
  list()->refresh();
}

QStringList ListInputPage::items() const {
  // In list mode result() holds a QStringList.
  return result().toStringList();
}

MapInputPage::MapInputPage(const QString& title, const MapEntries& map,
                           std::function<QString(const QString&, const QString&)> keyBuilder,
                           std::function<QString(const QString&, const QString&)> valueBuilder,
                           QWidget* parent)
    : EntryEditorPage(
          title,
          [&] {
            std::vector<Entry> entries;
            for (const auto& [key, value] : map) entries.push_back(Entry{key, value, 0});
            return entries;
          }(),
          true, parent) {
  // Both builders are always installed; an empty caller builder falls back to the key or the
  // value.
  m_titleBuilder = [keyBuilder](const Entry& e) { return keyBuilder ? keyBuilder(e.key, e.value) : e.key; };
  m_subtitleBuilder = [valueBuilder](const Entry& e) {
    return valueBuilder ? valueBuilder(e.key, e.value) : e.value;
  };
  list()->refresh();
}

MapEntries MapInputPage::map() const {
  return result().value<MapEntries>();
}

}  // namespace velmora::ui
