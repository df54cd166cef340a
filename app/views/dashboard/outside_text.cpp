/*
 * Decodes the UTF-8 text, drops control characters, and caps the length with a trailing ellipsis.
 */
#include "views/dashboard/outside_text.h"

namespace velmora::views::dashboard {

QString outsideText(const std::string& text, int limit) {
  QString out;
  const QString in = QString::fromUtf8(text.data(), qsizetype(text.size()));
  for (QChar c : in)
    if (c.category() != QChar::Other_Control) out.append(c);
  // With limit 64, a 70-character text keeps 63 characters plus the ellipsis.
  if (out.size() > limit) out = out.left(std::max(0, limit - 1)) + QChar(0x2026);
  return out;
}

}  // namespace velmora::views::dashboard
