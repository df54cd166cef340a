/*
 * Chooses the edit actions the selection menu offers, builds a toolbar of text buttons for them,
 * and places it as an overlay route near the pointer. showSelectionMenu reads the selection, maps
 * the pointer and the editor's top edge into the overlay host's coordinates, reads the line height
 * and pushes the route. Each button runs its action on the editor, then pops the route.
 */
#include "views/editor/selection_menu.h"

#include <QHBoxLayout>
#include <QPainter>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "views/editor/code_editor.h"
#include "widgets/buttons.h"
#include "widgets/paint.h"

namespace velmora::views {

std::vector<SelectionAction> selectionMenuEntries(bool hasSelection, bool allSelected, bool readOnly) {
  std::vector<SelectionAction> out;
  if (hasSelection) out.push_back(SelectionAction::copy);
  if (!readOnly) out.push_back(SelectionAction::paste);
  if (hasSelection && !readOnly) out.push_back(SelectionAction::cut);
  // A read-only page with only a caret ends with no entries at all.
  if (hasSelection && !allSelected) out.push_back(SelectionAction::selectAll);
  return out;
}

QString selectionActionLabel(SelectionAction action) {
  const AppLocalizations& l = appLocalizations();
  switch (action) {
    case SelectionAction::copy:
      return l.copy();
    case SelectionAction::paste:
      return l.paste();
    case SelectionAction::cut:
      return l.cut();
    case SelectionAction::selectAll:
      return l.selectAll();
  }
  return {};
}

SelectionToolbar::SelectionToolbar(CodeEditor* editor, const std::vector<SelectionAction>& actions,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("selectionMenu"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kMargin + 4, kMargin + 4, kMargin + 4, kMargin + 4);
  row->setSpacing(0);
  // A button pressed after the editor has been destroyed only closes the menu.
  QPointer<CodeEditor> target(editor);
  for (SelectionAction action : actions) {
    auto* b = new ui::TextButton(selectionActionLabel(action), ui::TextButton::Kind::text, this);
    b->setAccessibleName(selectionActionLabel(action));
    connect(b, &QAbstractButton::clicked, this, [this, target, action] {
      if (target) {
        switch (action) {
          case SelectionAction::copy:
            target->copy();
            break;
          case SelectionAction::paste:
            target->paste();
            break;
          case SelectionAction::cut:
            target->cut();
            break;
          case SelectionAction::selectAll:
            target->selectAll(true);
            break;
        }
      }
      ui::Route::popOf(this);
    });
    row->addWidget(b);
    m_buttons << b;
  }
}

QSize SelectionToolbar::sizeHint() const {
  // The layout's hint already includes kMargin + 4 on every side.
  return layout()->sizeHint();
}

void SelectionToolbar::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The card is inset by kMargin, leaving that border for the shadow.
  const QRectF card = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
  ui::paintShadow(p, card, 8, 3, s.shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(s.surfaceContainer);
  p.drawRoundedRect(card, 8, 8);
}

SelectionMenuRoute::SelectionMenuRoute(QWidget* toolbar, QPoint point, int top, int line)
    : Route(toolbar), m_point(point), m_top(top), m_line(line) {}

QRect SelectionMenuRoute::contentRect() const {
  QWidget* c = content();
  if (!c) return {};
  const QSize s = c->sizeHint();
  // Centred horizontally on the pointer.
  int x = m_point.x() - s.width() / 2;
  // Above the pointer's line, inside the editor; else below that line. The card's shadow
  // margin may reach past the editor's edge.
  const int m = SelectionToolbar::kMargin;
  int y = m_point.y() - m_line / 2 - s.height() + m;
  // Flips below when the card's visible top would rise above the editor: y = pointer + half a line
  // - m.
  if (y + m < m_top) y = m_point.y() + m_line / 2 - m;
  // std::max keeps the clamp range valid when the toolbar is wider or taller than the host.
  x = std::clamp(x, 0, std::max(0, width() - s.width()));
  y = std::clamp(y, 0, std::max(0, height() - s.height()));
  return QRect(QPoint(x, y), s);
}

SelectionMenuRoute* showSelectionMenu(CodeEditor* editor, QPoint pos, bool readOnly) {
  const TextRange sel = editor->selectionBytes();
  const auto entries = selectionMenuEntries(sel.end > sel.start, editor->allSelected(), readOnly);
  if (entries.empty()) return nullptr;
  ui::OverlayHost* host = ui::OverlayHost::of(editor);
  const QPoint at = host->mapFromGlobal(editor->mapToGlobal(pos));
  const int top = host->mapFromGlobal(editor->mapToGlobal(QPoint(0, 0))).y();
  const int line = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0));
  auto* route = new SelectionMenuRoute(new SelectionToolbar(editor, entries), at, top, line);
  host->push(route);
  return route;
}

}  // namespace velmora::views
