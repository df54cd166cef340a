#pragma once

// The editors of an ordered list of texts (ListInputPage) and of an ordered text-to-text map
// (MapInputPage): full pages with add, edit (in a dialog), delete of a selection, select all,
// drag to reorder and reset. Leaving the page with a selection only clears the selection; else
// the page closes with the entries in the order shown (a QStringList, or MapEntries).
//
// Rows are told apart by their text (list) or key (map): the editors never add a duplicate, and
// entries passed in with the same text are selected and deleted together. In the map editor an
// entry that went through the edit dialog counts as changed even when it reads the same, so
// Reset is offered then; moving entries back to their first order counts as unchanged.

#include "widgets/scaffold.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velmora::ui {

class CommonPopScope;
class MinIconButton;
class MinTextButton;
class NullStatus;
class ReorderableList;

using MapEntries = QList<QPair<QString, QString>>;

class EntryEditorPage : public CommonScaffold {
  Q_OBJECT
 public:
  struct Entry {
    QString key;    // the text (list) or the key (map)
    QString value;  // map only
    quint64 identity = 0;
    bool operator==(const Entry&) const = default;
  };

  const std::vector<Entry>& entries() const { return m_entries; }
  const QSet<QString>& selection() const { return m_selection; }
  // The name of this page's selection in the application state (selected items by page).
  const std::string& selectionKey() const { return m_selectionKey; }
  bool isMap() const { return m_isMap; }
  // The entries differ from those the page opened with.
  bool hasChanges() const;

  void handleSelected(const QString& key);
  void handleSelectAll();
  void handleDelete();
  // Asks first; only a confirmation restores the entries the page opened with.
  void handleReset();
  void handleReorder(int oldIndex, int newIndex);
  // Opens the add (no index) or edit dialog.
  void handleAddOrEdit(std::optional<int> index);
  // A back request: clears a selection, else closes the page with its result.
  void requestLeave();
  // The add-or-edit dialog's duplicate check for a text (the edited entry's own text passes).
  std::optional<QString> uniqueValidator(const QString& text, const std::optional<QString>& edited) const;
  QVariant result() const;

  ReorderableList* list() const { return m_list; }
  NullStatus* emptyState() const { return m_empty; }
  // The app-bar actions now shown (delete, select all, reset, add; those not shown are null).
  MinIconButton* deleteButton() const { return m_delete; }
  MinTextButton* selectAllButton() const { return m_selectAll; }
  MinIconButton* resetButton() const { return m_reset; }
  MinTextButton* addButton() const { return m_add; }

 signals:
  void entriesChanged();
  void selectionChanged();

 protected:
  EntryEditorPage(const QString& title, std::vector<Entry> entries, bool isMap, QWidget* parent);
  ~EntryEditorPage() override;

  std::function<QString(const Entry&)> m_titleBuilder;
  std::function<QString(const Entry&)> m_subtitleBuilder;

 private:
  void setEntries(std::vector<Entry> entries);
  void setSelection(QSet<QString> selection);
  void rebuildActions();
  void rebuildBody();
  QWidget* buildRow(int index, bool isDecorator);
  quint64 nextIdentity();

  bool m_isMap;
  std::vector<Entry> m_entries;
  std::vector<Entry> m_origin;
  QSet<QString> m_selection;
  std::string m_selectionKey;
  quint64 m_identity = 0;
  QWidget* m_stack;
  ReorderableList* m_list;
  NullStatus* m_empty;
  CommonPopScope* m_scope;
  MinIconButton* m_delete = nullptr;
  MinTextButton* m_selectAll = nullptr;
  MinIconButton* m_reset = nullptr;
  MinTextButton* m_add = nullptr;
};

class ListInputPage : public EntryEditorPage {
  Q_OBJECT
 public:
  ListInputPage(const QString& title, const QStringList& items,
                std::function<QString(const QString&)> titleBuilder = {}, QWidget* parent = nullptr);
  QStringList items() const;
};

class MapInputPage : public EntryEditorPage {
  Q_OBJECT
 public:
  MapInputPage(const QString& title, const MapEntries& map,
               std::function<QString(const QString& key, const QString& value)> keyBuilder = {},
               std::function<QString(const QString& key, const QString& value)> valueBuilder = {},
               QWidget* parent = nullptr);
  MapEntries map() const;
};

}  // namespace velmora::ui
