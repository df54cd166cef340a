/*
 * Builds a read-only rich-text document of label and value rows from a TrackerInfo, one two-cell
 * table per row, and records each cell's document range in m_rows. The chains row holds a single
 * custom text object whose intrinsicSize reserves the height of a flow layout of chips.
 * placeChains lays the chip widget over that object whenever the layout, size or scroll position
 * changes. Both painting (highlights clipped to cells) and copying (text joined by tabs and
 * newlines) read the selection through selectedParts. An accessibility factory, installed once,
 * exposes each row as a list item ahead of the widget's own children.
 */
#include "views/connection/tracker_info_detail_view.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextTable>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "theme/theme.h"
#include "views/connection/tracker_info_text.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/paint.h"

namespace velmora::views {

namespace {
constexpr int kSide = 16;    // the rows' margin at both sides
constexpr int kGap = 24;     // between a label and its value
constexpr int kRowPad = 8;   // above and below each row
constexpr int kTop = 8;      // above the first row
constexpr int kBottom = 16;  // below the last row
// Object type of the chains row's character; the layout asks this view for its size through
// intrinsicSize.
constexpr int kChainsObject = QTextFormat::UserObject + 1;

// The texts of a document range, line breaks as they came.
QString textBetween(QTextDocument* doc, int from, int to) {
  // The selected text uses Unicode paragraph and line separators, which become plain newlines
  // here.
  QTextCursor c(doc);
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  return c.selectedText()
      .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
      .replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// A line break inside a label or value stays inside its cell's one paragraph (and alignment).
QString oneParagraph(QString text) {
  // \r\n is replaced first so it becomes one separator, not two.
  return text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator))
      .replace(QLatin1Char('\n'), QChar::LineSeparator)
      .replace(QLatin1Char('\r'), QChar::LineSeparator);
}
// An accessible item for one row with no QObject behind it. It reads texts and geometry from the
// view by row number, and it is invalid once the view is gone or the number is past the last row.
class DetailRowAccessible : public QAccessibleInterface {
 public:
  DetailRowAccessible(TrackerInfoDetailView* view, int row) : m_view(view), m_row(row) {}

  bool isValid() const override { return m_view && m_row < m_view->rowTexts().size(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(m_view.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const auto [label, value] = m_view->rowTexts().at(m_row);
    return t == QAccessible::Name ? label : t == QAccessible::Description ? value : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_view->rowRect(m_row);
    // rowRect is in viewport coordinates, but assistive tools expect screen coordinates.
    return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.readOnly = true;
    // A row scrolled out of the viewport reports offscreen.
    s.offscreen = !m_view->rowRect(m_row).intersects(m_view->viewport()->rect());
    return s;
  }

 private:
  // QPointer turns null when the view is destroyed, which isValid checks.
  QPointer<TrackerInfoDetailView> m_view;
  int m_row;
};

// The rows first, then the view's own parts (the viewport, which holds the chips).
class DetailAccessible : public QAccessibleWidget {
 public:
  explicit DetailAccessible(TrackerInfoDetailView* view) : QAccessibleWidget(view, QAccessible::List) {}
  // Row interfaces were registered with QAccessible, so they are deleted along with the list.
  ~DetailAccessible() override {
    for (QAccessible::Id id : std::as_const(m_rows)) QAccessible::deleteAccessibleInterface(id);
  }

  TrackerInfoDetailView* view() const { return static_cast<TrackerInfoDetailView*>(widget()); }
  int rows() const { return int(view()->rowTexts().size()); }

  // Rows take indices 0 to rows-1 and the widget's own children follow. Example: 5 rows plus the
  // viewport give childCount 6, and child(5) is the viewport.
  int childCount() const override { return rows() + QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int i) const override {
    if (i < 0) return nullptr;
    if (i >= rows()) return QAccessibleWidget::child(i - rows());
    // Row interfaces are made on first request and cached by id; an id whose interface no longer
    // exists is replaced by a new one.
    if (m_rows.size() < i + 1) m_rows.resize(i + 1, 0);
    if (m_rows[i])
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(m_rows[i])) return known;
    auto* made = new DetailRowAccessible(view(), i);
    m_rows[i] = QAccessible::registerAccessibleInterface(made);
    return made;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < m_rows.size(); ++i)
      if (m_rows[i] && QAccessible::accessibleInterface(m_rows[i]) == child) return i;
    const int own = QAccessibleWidget::indexOfChild(child);
    return own < 0 ? -1 : rows() + own;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    // A point over the chips goes to the widget's own children first, since the chips lie over the
    // chains row.
    if (QAccessibleInterface* own = QAccessibleWidget::childAt(x, y);
        own && view()->chains()->geometry().contains(at))
      return own;
    for (int i = 0; i < rows(); ++i)
      if (view()->rowRect(i).contains(at)) return child(i);
    return QAccessibleWidget::childAt(x, y);
  }

 private:
  mutable QList<QAccessible::Id> m_rows;
};

QAccessibleInterface* detailFactory(const QString& className, QObject* object) {
  // Matches the view by its qualified class name, so subclasses get the default interface.
  if (className == QLatin1String("velmora::views::TrackerInfoDetailView") && object && object->isWidgetType())
    return new DetailAccessible(static_cast<TrackerInfoDetailView*>(object));
  return nullptr;
}
}  // namespace

// Each row is a table of its own (label cell, value cell): a drag that crosses rows then takes
// whole rows, as a selection in reading order would, where one table of all rows would select
// a column. The blocks that the document keeps between tables take no height.
TrackerInfoDetailView::TrackerInfoDetailView(TrackerInfo info, QWidget* parent)
    : QTextEdit(parent), m_info(std::move(info)) {
  // The static initialiser installs the factory once per process, on the first view built.
  static const bool accessible = [] {
    QAccessible::installFactory(&detailFactory);
    return true;
  }();
  (void)accessible;
  setFrameShape(QFrame::NoFrame);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  // Selectable but not editable; Tab moves focus instead of inserting a tab.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTabChangesFocus(true);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::IBeamCursor);

  const QFont labelFont = ui::textFont(theme::TextRole::titleMedium);
  const QFont valueFont = ui::textFont(theme::TextRole::bodyMedium);
  QTextDocument* doc = document();
  // With no document margin, kTop, kBottom and the cell paddings alone set the spacing.
  doc->setDocumentMargin(0);
  doc->setDefaultFont(valueFont);
  // Makes this view the handler for kChainsObject characters.
  doc->documentLayout()->registerHandler(kChainsObject, this);
  QTextFrameFormat root = doc->rootFrame()->frameFormat();
  root.setTopMargin(kTop);
  root.setBottomMargin(kBottom);
  doc->rootFrame()->setFrameFormat(root);

  const std::vector<DetailRow> rows = detailRows(m_info);
  // Each label column is as wide as its label, the value takes the rest of the row.
  const QFontMetrics labelMetrics(labelFont);
  const auto labelWidth = [&](const QString& label) {
    // Rounded up plus one pixel so the label fits its fixed column without wrapping.
    return int(std::ceil(labelMetrics.horizontalAdvance(label))) + 1;
  };

  QTextCharFormat labelFormat;
  labelFormat.setFont(labelFont);
  QTextCharFormat valueFormat;
  valueFormat.setFont(valueFont);
  QTextBlockFormat labelBlock;
  labelBlock.setNonBreakableLines(true);
  QTextBlockFormat valueBlock;
  valueBlock.setAlignment(Qt::AlignRight);
  // The blocks between tables get a fixed zero line height and a 1 pt font, so they take no space.
  QTextBlockFormat between;
  between.setLineHeight(0, QTextBlockFormat::FixedHeight);
  QTextCharFormat tiny;
  tiny.setFontPointSize(1);

  QTextTableFormat table;
  table.setBorder(0);
  table.setBorderStyle(QTextFrameFormat::BorderStyle_None);
  table.setCellSpacing(0);
  table.setCellPadding(0);
  table.setMargin(0);
  table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  QTextTableCellFormat labelCell;
  labelCell.setTopPadding(kRowPad);
  labelCell.setBottomPadding(kRowPad);
  labelCell.setLeftPadding(kSide);
  labelCell.setRightPadding(0);
  QTextTableCellFormat valueCell = labelCell;
  valueCell.setLeftPadding(kGap);
  valueCell.setRightPadding(kSide);

  QTextCursor cursor(doc);
  // The block before the first table collapses as well.
  cursor.setBlockFormat(between);
  cursor.setBlockCharFormat(tiny);
  for (const DetailRow& detail : rows) {
    // The label column is fixed at kSide plus the label width; a label width of 60 gives a 76 px
    // column, and the value column takes the rest.
    table.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, kSide + labelWidth(detail.label)),
                                     QTextLength(QTextLength::VariableLength, 0)});
    // Only the chains row's label width is kept, because valueWidth only sizes the chips.
    if (detail.chains) m_labelWidth = labelWidth(detail.label);
    QTextTable* t = cursor.insertTable(1, 2, table);
    Row row{detail.label, detail.value, t, 0, 0, 0, 0, detail.chains};
    QTextTableCell lc = t->cellAt(0, 0);
    lc.setFormat(labelCell);
    QTextCursor in = lc.firstCursorPosition();
    in.setBlockFormat(labelBlock);
    in.insertText(oneParagraph(detail.label), labelFormat);
    QTextTableCell vc = t->cellAt(0, 1);
    vc.setFormat(valueCell);
    in = vc.firstCursorPosition();
    in.setBlockFormat(valueBlock);
    if (detail.chains) {
      // Stands for the chips, which lie over it: the row takes their height, a selection
      // through the row takes their names.
      QTextCharFormat object;
      object.setObjectType(kChainsObject);
      object.setVerticalAlignment(QTextCharFormat::AlignTop);
      // Position of the object character, later used to place the chips and to mark it for
      // relayout.
      m_chainsAt = in.position();
      in.insertText(QString(QChar::ObjectReplacementCharacter), object);
    } else {
      in.insertText(oneParagraph(detail.value), valueFormat);
    }
    // Ranges are read after insertion, so they cover the cell's inserted text.
    row.labelFrom = lc.firstPosition();
    row.labelTo = lc.lastPosition();
    row.valueFrom = vc.firstPosition();
    row.valueTo = vc.lastPosition();
    m_rows.push_back(row);
    // Steps past the table into the block after it, which becomes the collapsed block before the
    // next row.
    cursor = t->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.setBlockFormat(between);
    cursor.setBlockCharFormat(tiny);
  }

  // The view's own cursor moved along with the text inserted where it stood: back to the top,
  // or the view would open scrolled to the end.
  setTextCursor(QTextCursor(doc));

  // The chip widget is a child of the viewport and is positioned in viewport coordinates by
  // placeChains.
  m_chains = new QWidget(viewport());
  m_chains->setObjectName(QStringLiteral("detailChains"));
  auto* flow = new ui::FlowLayout(m_chains, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setAlignment(Qt::AlignRight);
  for (const auto& chain : m_info.chains) {
    // Chips do nothing when pressed; this view filters their events only to scroll a focused chip
    // into view.
    auto* chip = new ui::CommonChip(
        QString::fromStdString(chain), [] {}, ChipType::action, {}, m_chains);
    chip->setAccessibleName(QString::fromStdString(chain));
    chip->installEventFilter(this);
    flow->addWidget(chip);
  }
  // The chips exist now, so the object is measured again; any earlier measurement gave zero height
  // because m_chains was null.
  doc->markContentsDirty(m_chainsAt, 1);
  // Any change in the layout moves the chips with their row.
  connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &TrackerInfoDetailView::placeChains);
  connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, this,
          &TrackerInfoDetailView::placeChains);
}

QList<QPair<QString, QString>> TrackerInfoDetailView::rowTexts() const {
  QList<QPair<QString, QString>> out;
  for (const Row& row : m_rows) out.append(qMakePair(row.label, row.value));
  return out;
}

QRect TrackerInfoDetailView::rowRect(int row) const {
  if (row < 0 || row >= int(m_rows.size())) return {};
  const Row& r = m_rows[std::size_t(row)];
  QTextCursor label(document());
  label.setPosition(r.labelFrom);
  // The height of the row's table frame, rounded up; the top is the label caret's top less the
  // cell's top padding.
  const int height = int(std::ceil(document()->documentLayout()->frameBoundingRect(r.table).height()));
  return QRect(0, cursorRect(label).top() - kRowPad, viewport()->width(), height);
}

// The width of the value column: the text's width less the label column and the margins.
int TrackerInfoDetailView::valueWidth() const {
  // textWidth is negative while unset, and the viewport width is used then. Example: 400 px with a
  // label width of 50 leaves 400-16-50-24-16 = 294.
  const qreal text = document()->textWidth();
  const int width = text >= 0 ? int(text) : viewport()->width();
  return std::max(0, width - kSide - m_labelWidth - kGap - kSide);
}

QSizeF TrackerInfoDetailView::intrinsicSize(QTextDocument*, int, const QTextFormat&) {
  // Without chains the object adds no height.
  if (!m_chains || m_info.chains.empty()) return QSizeF(0, 0);
  return QSizeF(0, m_chains->layout()->heightForWidth(valueWidth()));
}

void TrackerInfoDetailView::placeChains() {
  // m_placing blocks nested calls while a placement runs; the rollback clears it on return.
  if (!m_chains || m_chainsAt < 0 || m_placing) return;
  const QScopedValueRollback placing(m_placing, true);
  QTextCursor at(document());
  at.setPosition(m_chainsAt);
  // The stand-in has no width and is aligned right: the caret before it stands at the value
  // column's right edge, at the top of its line.
  const QRect caret = cursorRect(at);
  const int w = valueWidth();
  // The box ends at the caret's x and reaches w to the left; its height is the flow layout's
  // height at that width.
  const QRect box(caret.x() - w, caret.top(), w, m_chains->layout()->heightForWidth(w));
  // Set only on change, to avoid needless relayout of the chips.
  if (m_chains->geometry() != box) m_chains->setGeometry(box);
}

void TrackerInfoDetailView::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // The value width follows the viewport, so the chips are laid out again.
  placeChains();
}

void TrackerInfoDetailView::scrollContentsBy(int dx, int dy) {
  QTextEdit::scrollContentsBy(dx, dy);
  // The chips are child widgets, so they must follow the scrolled text themselves.
  placeChains();
}

// A chip reached by the keyboard comes into view.
bool TrackerInfoDetailView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* chip = qobject_cast<QWidget*>(watched)) {
      // Scrolls by the overhang: a chip whose top is at -12 scrolls the view up by 12.
      const QRect r(chip->mapTo(viewport(), QPoint(0, 0)), chip->size());
      QScrollBar* bar = verticalScrollBar();
      if (r.top() < 0)
        bar->setValue(bar->value() + r.top());
      else if (r.bottom() >= viewport()->height())
        bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
    }
  }
  return QTextEdit::eventFilter(watched, event);
}

std::vector<TrackerInfoDetailView::Part> TrackerInfoDetailView::selectedParts() const {
  std::vector<Part> out;
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return out;
  // Within one row's table a selection that leaves its cell takes whole cells.
  QTextTable* cellTable = nullptr;
  int firstColumn = 0, columns = 0;
  // A complex selection is a selection of whole cells within one table; its table and column span
  // are recorded.
  if (cursor.hasComplexSelection()) {
    int firstRow = 0, rowsSpanned = 0;
    cursor.selectedTableCells(&firstRow, &rowsSpanned, &firstColumn, &columns);
    cellTable = cursor.currentTable();
  }
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  // Each cell's range is clipped to the selection. In a cell selection, only cells of that table
  // in the selected columns count, and they are taken whole.
  for (const Row& row : m_rows) {
    for (int column = 0; column < 2; ++column) {
      const int first = column == 0 ? row.labelFrom : row.valueFrom;
      const int last = column == 0 ? row.labelTo : row.valueTo;
      int a = std::max(first, from), b = std::min(last, to);
      if (cellTable) {
        if (row.table != cellTable || column < firstColumn || column >= firstColumn + columns) continue;
        a = first;
        b = last;
      }
      // Empty overlaps are dropped, so a row touched only at a boundary adds nothing.
      if (a < b) out.push_back({&row, column, a, b});
    }
  }
  return out;
}

QMimeData* TrackerInfoDetailView::createMimeDataFromSelection() const {
  QStringList lines;
  QStringList parts;
  const Row* row = nullptr;
  for (const Part& part : selectedParts()) {
    // A new line starts when the row changes; cells of one row are joined by a tab. Example: all
    // of row A and the label of row B give "A label\tA value\nB label".
    if (part.row != row && !parts.isEmpty()) {
      lines << parts.join(QLatin1Char('\t'));
      parts.clear();
    }
    row = part.row;
    // The chains cell holds only the object character, so the chip names are copied instead,
    // joined by spaces.
    if (part.column == 1 && row->chains) {
      QStringList names;
      for (const auto& chain : m_info.chains) names << QString::fromStdString(chain);
      if (!names.isEmpty()) parts << names.join(QLatin1Char(' '));
    } else {
      parts << textBetween(document(), part.from, part.to);
    }
  }
  if (!parts.isEmpty()) lines << parts.join(QLatin1Char('\t'));
  auto* data = new QMimeData;
  data->setText(lines.join(QLatin1Char('\n')));
  return data;
}

void TrackerInfoDetailView::paintEvent(QPaintEvent* event) {
  // Without a selection the base painting is used; otherwise the document is drawn with one
  // selection per part in place of the cursor's own.
  const std::vector<Part> parts = selectedParts();
  if (parts.empty()) {
    QTextEdit::paintEvent(event);
    return;
  }
  QPainter p(viewport());
  // The layout draws in document coordinates, so the clip is moved by the scroll values and the
  // painter is moved back.
  const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const QRect clip = event->rect().translated(offset);
  p.translate(-offset);
  p.setClipRect(clip);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.clip = clip;
  // The highlight colours follow focus, as the base class's selection does.
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  for (const Part& part : parts) {
    if (part.column == 1 && part.row->chains) continue;  // the chips lie over it
    QTextCursor range(document());
    range.setPosition(part.from);
    range.setPosition(part.to, QTextCursor::KeepAnchor);
    context.selections.append({range, selected});
  }
  // The context has no cursor position, so no caret is drawn while a selection shows.
  document()->documentLayout()->draw(&p, context);
}

}  // namespace velmora::views
