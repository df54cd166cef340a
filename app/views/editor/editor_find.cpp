/*
 * Finds matches in UTF-16, either as plain substrings or with a regular expression, and converts
 * the ranges to UTF-8 byte offsets. The conversion makes one forward pass through utf8Length,
 * resuming at the end of the previous range. It therefore relies on the ascending, non-overlapping
 * ranges that findMatches produces.
 */
#include "views/editor/editor_find.h"

#include <QRegularExpression>

namespace velmora::views {

std::vector<TextRange> findMatches(const QString& text, const QString& query, FindOptions options) {
  std::vector<TextRange> out;
  if (query.isEmpty()) return out;
  if (!options.regex) {
    const Qt::CaseSensitivity cs = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype from = 0;
    while (true) {
      const qsizetype at = text.indexOf(query, from, cs);
      if (at < 0) break;
      out.push_back({at, at + query.size()});
      // The search resumes after the match, so "aa" in "aaaa" gives [0,2) and [2,4), never [1,3).
      from = at + query.size();
    }
    return out;
  }
  QRegularExpression::PatternOptions flags =
      QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
  if (!options.caseSensitive) flags |= QRegularExpression::CaseInsensitiveOption;
  const QRegularExpression re(query, flags);
  if (!re.isValid()) return out;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // Empty matches (a lone "^" or "a*") select nothing: they are not results.
    if (m.capturedLength() == 0) continue;
    out.push_back({m.capturedStart(), m.capturedEnd()});
  }
  return out;
}

namespace {

// UTF-8 length of the UTF-16 units in [from, to); a surrogate pair counts 4 once.
qsizetype utf8Length(const QString& text, qsizetype from, qsizetype to) {
  const QChar* d = text.constData();
  qsizetype n = 0;
  for (qsizetype i = from; i < to; ++i) {
    const char16_t c = d[i].unicode();
    // E.g. "é" (U+00E9) adds 2, a CJK character adds 3, and a lone surrogate also counts as 3.
    if (c < 0x80)
      n += 1;
    else if (c < 0x800)
      n += 2;
    else if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(d[i + 1].unicode())) {
      n += 4;
      ++i;
    } else
      n += 3;
  }
  return n;
}

}  // namespace

std::vector<TextRange> toUtf8Ranges(const QString& text, const std::vector<TextRange>& ranges) {
  std::vector<TextRange> out;
  out.reserve(ranges.size());
  qsizetype pos = 0;   // UTF-16 position walked so far
  qsizetype byte = 0;  // its UTF-8 offset
  for (const TextRange& r : ranges) {
    // Only the gap since the previous range's end is measured, which keeps the total walk linear.
    byte += utf8Length(text, pos, r.start);
    const qsizetype start = byte;
    byte += utf8Length(text, r.start, r.end);
    pos = r.end;
    out.push_back({start, byte});
  }
  return out;
}

}  // namespace velmora::views
