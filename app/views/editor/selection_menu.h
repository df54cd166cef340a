#pragma once

// The selection menu of the editor (right click or the menu key): a toolbar of text buttons
// above the pointer (below it when there is no room), in an in-window overlay that a tap
// outside closes. Pressing an entry runs it on the editor and closes the menu.

#include <QPoint>
#include <QWidget>
#include <vector>

#include "widgets/overlay.h"

namespace velmora::ui {
class TextButton;
}

namespace velmora::views {

class CodeEditor;

enum class SelectionAction { copy, paste, cut, selectAll };

// Copy with a selection; Paste unless read-only; Cut with a selection unless read-only;
// Select all with a selection that is not everything.
std::vector<SelectionAction> selectionMenuEntries(bool hasSelection, bool allSelected, bool readOnly);
QString selectionActionLabel(SelectionAction action);

class SelectionToolbar : public QWidget {
  Q_OBJECT
 public:
  SelectionToolbar(CodeEditor* editor, const std::vector<SelectionAction>& actions,
                   QWidget* parent = nullptr);
  QList<ui::TextButton*> buttons() const { return m_buttons; }
  QSize sizeHint() const override;

  static constexpr int kMargin = 8;  // room for the shadow

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<ui::TextButton*> m_buttons;
};

class SelectionMenuRoute : public ui::Route {
  Q_OBJECT
 public:
  // point: where the menu was asked for; top: the editor's top edge; both in the overlay
  // host's coordinates. line: the height of a text line.
  SelectionMenuRoute(QWidget* toolbar, QPoint point, int top, int line);

 protected:
  int forwardMs() const override { return 150; }
  QRect contentRect() const override;
  bool usesSnapshot() const override { return true; }

 private:
  QPoint m_point;
  int m_top;
  int m_line;
};

// Opens the menu for editor at pos (editor coordinates); nullptr when it has no entries (a
// caret without a selection in a read-only page).
SelectionMenuRoute* showSelectionMenu(CodeEditor* editor, QPoint pos, bool readOnly);

}  // namespace velmora::views
