#pragma once

// Every known attribute of one connection or request as label and value rows in one read-only
// text, so a drag selects across rows and Select All takes the whole detail; the standard
// context menu copies. It shows the entry as it was when opened; later refreshes leave it alone.
// Assistive technology reads it as a list: one item per row, named by its label and described
// by its value, then the chips.

#include <QTextEdit>
#include <QTextObjectInterface>

#include "models/common.h"

class QTextTable;

namespace velmora::views {

class TrackerInfoDetailView : public QTextEdit, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  explicit TrackerInfoDetailView(TrackerInfo info, QWidget* parent = nullptr);

  const TrackerInfo& info() const { return m_info; }
  // The label and value texts of the rows, in order (the chains row's value is its chips).
  QList<QPair<QString, QString>> rowTexts() const;
  // Where a row lies, in the viewport's coordinates.
  QRect rowRect(int row) const;
  // The chips of the chains row.
  QWidget* chains() const { return m_chains; }

  // The chains row's stand-in in the text: no width, as tall as the chips.
  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}

 protected:
  // Copies the selected part of each row, label and value parted by a tab, one row a line;
  // the chains go as their names.
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData*) const override { return false; }
  // Paints a selection as the selected text of each cell, without the marks Qt adds where a
  // selection runs over the end of a cell or over the blocks between the rows.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QString label;
    QString value;
    QTextTable* table = nullptr;  // the row's own, in the document
    int labelFrom = 0;            // document ranges of the two cells
    int labelTo = 0;
    int valueFrom = 0;
    int valueTo = 0;
    bool chains = false;
  };
  // The selected range of one cell.
  struct Part {
    const Row* row;
    int column;  // 0 label, 1 value
    int from;
    int to;
  };
  std::vector<Part> selectedParts() const;
  int valueWidth() const;
  void placeChains();

  TrackerInfo m_info;
  std::vector<Row> m_rows;
  QWidget* m_chains = nullptr;
  int m_chainsAt = -1;
  int m_labelWidth = 0;  // of the chains row
  bool m_placing = false;
};

}  // namespace velmora::views
