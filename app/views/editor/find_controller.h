#pragma once

// The find state of the editor page: closed, or open with its query, options and result (the
// matches and the current one). It searches the editor's whole text whenever the query, an
// option or the text changes, marks every match and selects the current one.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "views/editor/editor_find.h"

namespace velmora::views {

class CodeEditor;

struct FindResult {
  int index = 0;                   // the current match
  std::vector<TextRange> matches;  // UTF-8 byte ranges in the editor
};

class FindController : public QObject {
  Q_OBJECT
 public:
  explicit FindController(CodeEditor* editor, QObject* parent = nullptr);

  bool isOpen() const { return m_open; }
  // Find mode: shows the panel (the query and options stay as they were).
  void open();
  // Closes the panel and clears the marks.
  void close();

  const QString& query() const { return m_query; }
  void setQuery(const QString& query);
  const FindOptions& options() const { return m_options; }
  void toggleCaseSensitive();
  void toggleRegex();

  // None when closed, with an empty query or without a match.
  const std::optional<FindResult>& result() const { return m_result; }
  // "none", or the current match counted from 1, "/", the number of matches.
  QString matchText() const;
  void nextMatch();
  void previousMatch();

 signals:
  void changed();

 private:
  // Searches again; `fromCaret` starts at the first match after the caret and selects it.
  void search(bool fromCaret);
  void select();
  void scheduleRefresh();

  QPointer<CodeEditor> m_editor;
  bool m_open = false;
  QString m_query;
  FindOptions m_options;
  std::optional<FindResult> m_result;
  bool m_refreshPending = false;
};

}  // namespace velmora::views
