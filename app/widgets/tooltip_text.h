#pragma once

// A plain text that wraps up to a number of lines and ends with an ellipsis when it needs more
// room; only then does it carry a tooltip with the whole text. Texts from outside (names,
// hosts, addresses) are never read as markup.

#include "theme/typography.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <limits>
#include <optional>
#include <utility>

namespace velmora::ui {

class TooltipText : public QWidget {
  Q_OBJECT
 public:
  explicit TooltipText(const QString& text = {}, theme::TextRole role = theme::TextRole::bodyMedium,
                       QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return m_text; }
  void setRole(theme::TextRole role);
  // Weight in place of the role's (700 for bold, for example).
  void setWeight(std::optional<int> weight);
  // The role's size in the monospaced font (rule texts, for example).
  void setMonospace(bool mono);
  // Colour; none: the palette's window text (a card sets it for its content).
  void setColor(std::optional<QColor> color);
  std::optional<QColor> color() const { return m_color; }
  // At most `lines` lines (at least one); kAllLines wraps the whole text without a limit.
  static constexpr int kAllLines = std::numeric_limits<int>::max();
  void setMaxLines(int lines);
  int maxLines() const { return m_maxLines; }
  void setAlignment(Qt::Alignment alignment);

  QFont textFont() const;
  // Whether text in font fits on one line of `width` (what decides the tooltip).
  static bool fits(const QString& text, const QFont& font, double width);
  // A tooltip that shows text as it is, even when it looks like markup.
  static QString plainTip(const QString& text);
  // Whether the text is cut at the current width.
  bool isElided() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return m_maxLines != 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Lines {
    QStringList lines;
    bool elided = false;
  };
  Lines layoutLines(int width) const;
  // The text on one line (newlines as spaces), and its width.
  QString singleLine() const;
  double advance() const;
  void refresh();
  // Sets the tooltip for the current width.
  void updateElision();

  QString m_text;
  theme::TextRole m_role;
  std::optional<int> m_weight;
  bool m_mono = false;
  std::optional<QColor> m_color;
  int m_maxLines = 1;
  Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool m_elided = false;
  // Shaping is the costly part: the last layout is kept for its width (size hints, the resize
  // and the paint ask for the same one) until the text or its style changes. A hidden text
  // decides its tooltip once shown, when its width is known.
  mutable std::optional<std::pair<int, Lines>> m_layout;
  mutable std::optional<std::pair<QFont, double>> m_advance;  // of singleLine()
  bool m_elisionPending = false;
};

}  // namespace velmora::ui
