#pragma once

// The layout of one list row: an optional leading element, the title (body-large) with an
// optional subtitle (body-medium) and an optional trailing element. It draws nothing itself and
// takes no input: rows (ListItem, cards) put it inside their pressable surface.
//
// Height: the content plus the minimum vertical padding above and below, at least 56 for one
// line and 72 for two (8 less when dense). Texts wrap (title up to 2 lines, subtitle up to 3)
// and end with an ellipsis and a tooltip when longer.

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace velmora::ui {

class TooltipText;

class ListTile : public QWidget {
  Q_OBJECT
 public:
  explicit ListTile(const QString& title = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  // An empty subtitle hides the second line.
  void setSubtitle(const QString& subtitle);
  QString subtitle() const;
  // The tile takes ownership; an element replaced (or removed with nullptr) is hidden, not deleted.
  void setLeading(QWidget* leading);
  void setTrailing(QWidget* trailing);
  QWidget* leading() const { return m_leading; }
  QWidget* trailing() const { return m_trailing; }
  TooltipText* titleText() const { return m_title; }
  TooltipText* subtitleText() const { return m_subtitle; }

  // Left and right padding (16 and 16 by default; top and bottom are ignored).
  void setPadding(QMargins padding);
  QMargins padding() const { return m_padding; }
  void setMinVerticalPadding(int padding);
  // At least one line of body-medium text (at the text scale in force) plus `extra` high.
  void setMinHeightOverBodyMediumLine(int extra);
  void setDense(bool dense);
  // Gap between the leading element and the texts (16 by default).
  void setHorizontalTitleGap(int gap);
  // Qt::AlignTop: leading and trailing align with the title; else they are centred.
  void setTitleAlignment(Qt::Alignment alignment);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int textWidth(int width) const;
  int textHeight(int textWidth) const;
  void place();

  TooltipText* m_title;
  TooltipText* m_subtitle;
  QPointer<QWidget> m_leading;
  QPointer<QWidget> m_trailing;
  QMargins m_padding{16, 0, 16, 0};
  int m_minVertical = 12;
  int m_gap = 16;
  int m_overBodyMediumLine = -1;
  bool m_dense = false;
  Qt::Alignment m_alignment = Qt::AlignVCenter;
};

// A horizontal hairline in the outline-variant colour, indented on both sides.
class Divider : public QWidget {
  Q_OBJECT
 public:
  explicit Divider(int indent = 0, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(0, 1); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_indent;
};

}  // namespace velmora::ui
