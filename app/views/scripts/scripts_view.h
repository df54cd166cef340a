#pragma once

// The override scripts: a list of the stored scripts with one selection. Add opens the text
// editor on the template of a new script; Edit opens the selected one; the delete icon removes
// it after a question. The editor's save stores the script (asking for a name when it has
// none; a name another script has is refused) and closes the editor; leaving with a changed
// text asks whether to save.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "models/config.h"

class QVBoxLayout;

namespace velmora::ui {
class CommonScaffold;
class CommonSelectedListItem;
}  // namespace velmora::ui

namespace velmora::views {

class EditorPage;

class ScriptsView : public QWidget {
  Q_OBJECT
 public:
  explicit ScriptsView(QWidget* parent = nullptr);
  ~ScriptsView() override;

  // The text of a new script (45 characters).
  static QString scriptTemplate();

  // The selected script's id; empty when nothing is selected.
  std::string selectedId() const;
  const std::string& selectionKey() const { return m_key; }
  QList<ui::CommonSelectedListItem*> rows() const;
  ui::CommonScaffold* scaffold() const { return m_scaffold; }

  // Toggles the selection of the script with that id.
  void handleSelected(const std::string& id);
  // Opens the editor for the script with that id, or for a new script; returns the page.
  EditorPage* handleToEditor(std::optional<std::string> id);
  void handleDelScript();

 private:
  void refresh();
  void buildContent();
  void buildActions();
  QCoro::Task<bool> handleEditorPop(QWidget* context, QString title, QString content, QString openedContent,
                                    std::optional<Script> script);
  QCoro::Task<void> handleEditorSave(QWidget* context, QString title, QString content,
                                     std::optional<Script> script);
  QCoro::Task<void> askDelete(std::string id);

  std::string m_key;
  ui::CommonScaffold* m_scaffold;
  QWidget* m_body = nullptr;
  std::vector<Script> m_shown;
  std::string m_shownSelection;
  bool m_built = false;
};

}  // namespace velmora::views
