#pragma once

// Text whose emoji are drawn in the colour emoji font and the rest in the text style's font.
// The text is split into runs of whole grapheme clusters (flags, keycaps, joined sequences and
// skin tones stay one emoji). Never read as markup. With a line limit the last line ends with an
// ellipsis (or is clipped).

#include "theme/typography.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QTextLayout;

namespace velmora::ui {

struct TextRun {
  QString text;
  bool emoji = false;
  bool operator==(const TextRun&) const = default;
};

// Whether a grapheme cluster is an emoji.
bool isEmojiCluster(QStringView cluster);
// The runs of text, in order; empty text gives no runs.
QList<TextRun> emojiRuns(const QString& text);

class EmojiText : public QWidget {
  Q_OBJECT
 public:
  enum class Overflow { clip, ellipsis };

  explicit EmojiText(const QString& text = {}, theme::TextRole role = theme::TextRole::bodyMedium,
                     QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return m_text; }
  void setRole(theme::TextRole role);
  void setColor(std::optional<QColor> color);
  void setMaxLines(std::optional<int> lines);
  void setOverflow(Overflow overflow);
  // The family emoji runs are drawn in ("Twemoji" maps onto the bundled emoji font).
  static QString emojiFamily();
  const QList<TextRun>& runs() const { return m_runs; }
  // The lines as laid out for a width (after cutting to the line limit).
  QStringList linesFor(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays out `text` at width; returns the number of lines.
  int layout(QTextLayout& layout, const QString& text, int width) const;
  QString fitted(int width) const;

  QString m_text;
  QList<TextRun> m_runs;
  theme::TextRole m_role;
  std::optional<QColor> m_color;
  std::optional<int> m_maxLines;
  Overflow m_overflow = Overflow::clip;
};

}  // namespace velmora::ui
