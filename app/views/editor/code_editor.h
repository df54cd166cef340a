#pragma once

// The code view of the editor page: QScintilla with the lexer of the page's language, the
// monospaced font at the text scale with a line height of 1.4, line numbers, a fold margin of
// 20 px, 16 px of room on the right, the application's scroll bar, and the highlighting colours
// (Atom One Light on a light scheme, its dark counterpart on a dark one).

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <vector>

#include "enum/enum.h"
#include "views/editor/editor_find.h"

namespace velmora::views {

class CodeEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit CodeEditor(const std::vector<Language>& languages, QWidget* parent = nullptr);

  // The document as UTF-8 without a copy (valid until the next change).
  QByteArrayView utf8View() const;
  // Whether the document's bytes equal utf8.
  bool textEquals(QByteArrayView utf8) const;
  qint64 byteLength() const;

  // Replaces the whole text as one undoable step (QsciScintilla::setText would clear the
  // undo history).
  void replaceAllUndoable(const QString& text);

  // Selects the UTF-8 byte range and scrolls it into view.
  void selectBytes(TextRange range);
  // Marks the ranges with the find indicator (an empty list clears it).
  void markMatches(const std::vector<TextRange>& ranges);
  TextRange selectionBytes() const;
  // The middle of the text line at the byte position, in the editor's coordinates.
  QPoint pointAt(qsizetype bytePos) const;
  bool allSelected() const;

  // Colours and font from the theme; runs on every theme change.
  void applyTheme();
  static constexpr int kFindIndicator = 8;
  static constexpr int kFoldMarginWidth = 20;
  static constexpr double kLineHeight = 1.4;

 signals:
  // A right click or the menu key: the selection menu at pos (editor coordinates).
  void selectionMenuRequested(QPoint pos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void updateLineNumberWidth();

  std::vector<Language> m_languages;
  int m_lineDigits = 0;
};

}  // namespace velmora::views
