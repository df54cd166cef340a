#pragma once

// Grouping rows into titled sections and lists.
//
//   generateSection(rows, title, isFirst, separated): the header (when there are rows and a
//     title; top padding 8 for the first section) followed by the rows, with dividers between
//     neighbours when separated. No rows: an empty list, even with a title.
//   generateSectionV2(rows, title): one column of the header (when there are rows) and the rows
//     on filled cards 2 px apart, the group rounded by 18 outside and 4 between the cards.
//   generateListView(widgets): a vertical scrolling list of them, 16 px free at the bottom.

#include <QList>
#include <QMargins>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace velmora::ui {

class TooltipText;

// Left 16, top 24, right 8, bottom 8, each scaled with half the text scale.
QMargins listHeaderPadding();

class ListHeader : public QWidget {
  Q_OBJECT
 public:
  explicit ListHeader(const QString& title, std::optional<QMargins> padding = std::nullopt,
                      QWidget* parent = nullptr);
  TooltipText* label() const { return m_label; }
  QMargins padding() const;

 private:
  TooltipText* m_label;
};

QList<QWidget*> generateSection(const QList<QWidget*>& rows, const QString& title = {}, bool isFirst = false,
                                bool separated = true);
QWidget* generateSectionV2(const QList<QWidget*>& rows, const QString& title);
QScrollArea* generateListView(const QList<QWidget*>& widgets);

}  // namespace velmora::ui
