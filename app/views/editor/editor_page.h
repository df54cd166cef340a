#pragma once

// The full-screen text editor: one text (a profile, the effective configuration, an override
// script) with highlighting, line numbers, folding, find, undo and redo, a selection menu, and
// imports from a URL or a file. It stores nothing itself: saving and the question on leaving
// belong to the opener, through two callbacks. Without a save callback it is read-only.
// Callers open it with ui::Navigator::push(context, new views::EditorPage(std::move(options))).

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "enum/enum.h"
#include "models/widget.h"

class QLineEdit;

namespace velmora::ui {
class AppBar;
class CommonPopupBox;
class IconButton;
class MinIconButton;
}  // namespace velmora::ui

namespace velmora::views {

class CodeEditor;
class FindController;
class FindPanel;

struct EditorPageOptions {
  QString title;
  QString content;
  std::vector<Language> languages;     // enum/enum.h: Language::yaml, javaScript, json
  bool supportRemoteDownload = false;  // the "External fetch" sub-menu
  bool titleEditable = false;
  // Runs when the user saves; empty makes the page read-only.
  std::function<void(QWidget* context, QString title, QString content)> onSave;
  // Asked when the user leaves; true lets the page close. Empty: the page closes.
  std::function<QCoro::Task<bool>(QWidget* context, QString title, QString content)> onPop;
};

class EditorPage : public QWidget {
  Q_OBJECT
 public:
  explicit EditorPage(EditorPageOptions options, QWidget* parent = nullptr);
  ~EditorPage() override;

  static constexpr int kTitleMaxLength = 20;

  bool isReadOnly() const { return m_readOnly; }
  QString title() const;
  QString content() const;
  // Whether the text or the title differ from the values the page opened with.
  bool hasChanges() const;

  CodeEditor* editor() const { return m_editor; }
  QLineEdit* titleField() const { return m_title; }
  // nullptr in a read-only page.
  ui::IconButton* saveButton() const { return m_save; }
  ui::CommonPopupBox* menuBox() const { return m_menu; }
  FindController* findController() const { return m_find; }
  FindPanel* findPanel() const { return m_findPanel; }

  // The menu's entries as they are now (Search, undo, redo, External fetch).
  std::vector<PopupMenuItemData> menuItems();

  void handleSave();
  void handleSearch();
  void handleImportFormUrl();
  void handleImportFormFile();
  // Replaces the whole text as one undoable step.
  void importText(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Escape inside the find panel closes it (before the window's back key sees it).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateSaveButton();
  void updateViewMode();
  QCoro::Task<void> askPop(std::function<void(bool)> answer);
  QCoro::Task<void> importFromUrl(QString url);
  QCoro::Task<void> importFromFile();

  EditorPageOptions m_options;
  bool m_readOnly;
  QByteArray m_initialUtf8;
  CodeEditor* m_editor;
  FindController* m_find;
  FindPanel* m_findPanel;
  QLineEdit* m_title;
  ui::AppBar* m_appBar;
  ui::IconButton* m_save = nullptr;
  ui::CommonPopupBox* m_menu;
  bool m_popping = false;
};

}  // namespace velmora::views
