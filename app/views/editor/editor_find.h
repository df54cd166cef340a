#pragma once

// Finding text in the editor's document. Matches are searched in the text as UTF-16 (so case
// folding and regular expressions see characters) and handed to the editor as UTF-8 byte
// ranges, the positions the editor works in; the conversion walks the text once.

#include <QString>
#include <vector>

namespace velmora::views {

struct FindOptions {
  bool caseSensitive = false;
  bool regex = false;
  bool operator==(const FindOptions&) const = default;
};

// A half-open range [start, end).
struct TextRange {
  qsizetype start = 0;
  qsizetype end = 0;
  bool operator==(const TextRange&) const = default;
};

// Every non-empty match of query in text, in order, not overlapping, as UTF-16 ranges. An empty
// query or an invalid regular expression gives none.
std::vector<TextRange> findMatches(const QString& text, const QString& query, FindOptions options);

// The same ranges as UTF-8 byte offsets into text.toUtf8(); ranges must be ascending.
std::vector<TextRange> toUtf8Ranges(const QString& text, const std::vector<TextRange>& ranges);

}  // namespace velmora::views
