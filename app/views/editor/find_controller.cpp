/*
 * Keeps the find state in step with the editor. Opening, a new query and either toggle search
 * again from the caret and select the match found. Text edits search again without moving the
 * selection, at most once per event-loop turn. Each search marks the matches in the editor and
 * emits changed, which drives the panel.
 */
#include "views/editor/find_controller.h"

#include "l10n/l10n.h"
#include "views/editor/code_editor.h"

namespace velmora::views {

FindController::FindController(CodeEditor* editor, QObject* parent) : QObject(parent), m_editor(editor) {
  connect(editor, &QsciScintilla::textChanged, this, &FindController::scheduleRefresh);
}

void FindController::open() {
  if (m_open) return;
  m_open = true;
  search(true);
}

void FindController::close() {
  if (!m_open) return;
  m_open = false;
  m_result.reset();
  if (m_editor) m_editor->markMatches({});
  emit changed();
}

void FindController::setQuery(const QString& query) {
  if (query == m_query) return;
  m_query = query;
  search(true);
}

void FindController::toggleCaseSensitive() {
  m_options.caseSensitive = !m_options.caseSensitive;
  search(true);
}

void FindController::toggleRegex() {
  m_options.regex = !m_options.regex;
  search(true);
}

QString FindController::matchText() const {
  if (!m_result) return appLocalizations().none();
  return QStringLiteral("%1/%2").arg(m_result->index + 1).arg(m_result->matches.size());
}

void FindController::nextMatch() {
  if (!m_result) return;
  // Wraps from the last match to the first; m_result exists only with at least one match, so the
  // modulo never divides by zero.
  m_result->index = (m_result->index + 1) % int(m_result->matches.size());
  select();
  emit changed();
}

void FindController::previousMatch() {
  if (!m_result) return;
  const int n = int(m_result->matches.size());
  // Adding n first keeps the value non-negative: with 5 matches at index 0, (0 + 5 - 1) % 5 gives
  // 4, the last match.
  m_result->index = (m_result->index + n - 1) % n;
  select();
  emit changed();
}

void FindController::scheduleRefresh() {
  if (!m_open || m_refreshPending) return;
  m_refreshPending = true;
  // Typing several characters in one turn searches once.
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_refreshPending = false;
        if (m_open) search(false);
      },
      Qt::QueuedConnection);
}

void FindController::search(bool fromCaret) {
  if (!m_open || !m_editor) {
    emit changed();
    return;
  }
  // Kept so a refresh after an edit stays near the same match.
  const int previous = m_result ? m_result->index : 0;
  m_result.reset();
  std::vector<TextRange> matches;
  if (!m_query.isEmpty()) {
    const QString text = m_editor->text();
    matches = toUtf8Ranges(text, findMatches(text, m_query, m_options));
  }
  m_editor->markMatches(matches);
  if (!matches.empty()) {
    FindResult r;
    if (fromCaret) {
      // Example: caret at byte 40 and matches starting at 10, 35 and 52 give index 2; with no
      // match at or after the caret the index stays 0.
      const qsizetype caret = m_editor->selectionBytes().start;
      r.index = 0;
      for (std::size_t i = 0; i < matches.size(); ++i)
        if (matches[i].start >= caret) {
          r.index = int(i);
          break;
        }
    } else {
      // Example: previous index 6 with 4 matches left gives 3.
      r.index = std::min(previous, int(matches.size()) - 1);
    }
    r.matches = std::move(matches);
    m_result = std::move(r);
    // A refresh after typing leaves the caret where the user is editing.
    if (fromCaret) select();
  }
  emit changed();
}

void FindController::select() {
  if (!m_result || !m_editor) return;
  m_editor->selectBytes(m_result->matches[std::size_t(m_result->index)]);
}

}  // namespace velmora::views
