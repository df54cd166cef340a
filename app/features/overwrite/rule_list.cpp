/*
 * A reorderable list of RuleItems built on demand from stored rules, plus two free helpers.
 * setRules replaces the rules, selection and callbacks together, then sets the row count, rebuilds
 * the rows and fits the height. The row builder reads those members each time it runs, so rows
 * reflect the last setRules call. showRuleDialog runs the add or edit dialog as a detached
 * coroutine. selectionActions assembles the header buttons according to whether anything is
 * selected.
 */
#include "features/overwrite/rule_list.h"

#include <QPointer>

#include "base/guarded.h"
#include "features/overwrite/add_or_edit_rule_dialog.h"
#include "features/overwrite/rule_item.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "widgets/compact_buttons.h"

namespace velmora::overwrite {

RuleList::RuleList(bool fitContents, QWidget* parent) : ui::ReorderableList(parent), m_fit(fitContents) {
  setObjectName(QStringLiteral("ruleList"));
  // In fit mode there is no scroll bar, and fit() keeps the height fixed at the row count times
  // the row height. In the other mode the 80-pixel bottom padding leaves space below the last row.
  if (m_fit) {
    setPadding(QMargins(0, 0, 0, 0));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  } else {
    setPadding(QMargins(0, 4, 0, 80));
  }
  setFrameShape(QFrame::NoFrame);
  setRowBuilder([this](const ui::RowContext& row) -> QWidget* {
    // An index outside m_rules yields no widget instead of reading past the vector.
    if (row.index < 0 || row.index >= int(m_rules.size())) return nullptr;
    const Rule& rule = m_rules[std::size_t(row.index)];
    // Decorator rows get empty callbacks, so selecting or pressing them does nothing.
    if (row.isDecorator) return new RuleItem(rule, m_selection.contains(rule.id), {}, {});
    return new RuleItem(rule, m_selection.contains(rule.id), m_callbacks.onSelected, m_callbacks.onPressed);
  });
  setOnReorder([this](int oldIndex, int newIndex) {
    if (m_callbacks.onReorder)
      runGuarded(QStringLiteral("reorder rules"), [&] { m_callbacks.onReorder(oldIndex, newIndex); });
  });
}

void RuleList::setRules(std::vector<Rule> rules, Selection selection, RuleListCallbacks callbacks) {
  m_rules = std::move(rules);
  m_selection = std::move(selection);
  m_callbacks = std::move(callbacks);
  // The count is set before refresh so the builder is asked for exactly m_rules.size() rows.
  setCount(int(m_rules.size()));
  refresh();
  fit();
}

void RuleList::resizeEvent(QResizeEvent* event) {
  ui::ReorderableList::resizeEvent(event);
  fit();
}

void RuleList::fit() {
  if (!m_fit) return;
  // For example, 3 rules with a row height of 56 give a fixed height of 168, and no rules give 0.
  // The comparison skips setting an unchanged height on every resize.
  const int h = m_rules.empty() ? 0 : int(m_rules.size()) * rowHeight();
  if (h != height()) setFixedHeight(h);
}

void showRuleDialog(std::optional<Rule> rule, std::function<void(const Rule&)> store) {
  auto run = [](std::optional<Rule> rule, std::function<void(const Rule&)> store) -> QCoro::Task<void> {
    const std::optional<QVariant> result =
        co_await globalState().showCommonDialog(new AddOrEditRuleDialog(std::move(rule)));
    // A dialog that closes without a result, or with a value that does not convert to Rule, stores
    // nothing.
    if (result && result->canConvert<Rule>()) store(result->value<Rule>());
  };
  // Because the coroutine is detached, showRuleDialog returns at once and store is called later,
  // when the dialog closes.
  detach(run(std::move(rule), std::move(store)), QStringLiteral("rule dialog"));
}

QList<QWidget*> selectionActions(bool hasSelection, const QList<QWidget*>& idle,
                                 std::function<void()> onDelete, std::function<void()> onSelectAll,
                                 std::function<void()> onAdd) {
  const auto& l = appLocalizations();
  auto connectGuarded = [](QAbstractButton* b, std::function<void()> fn, const char* what) {
    // The button is the connection's context, so the handler is disconnected when the button is
    // destroyed; an empty function makes the click do nothing.
    QObject::connect(b, &QAbstractButton::clicked, b, [fn = std::move(fn), what] {
      if (fn) runGuarded(QString::fromLatin1(what), fn);
    });
  };
  QList<QWidget*> out;
  if (hasSelection) {
    auto* del = new ui::MinIconButton("delete", l.delete_(), true);
    del->setObjectName(QStringLiteral("deleteSelected"));
    connectGuarded(del, std::move(onDelete), "delete rules");
    auto* all = new ui::MinTextButton(l.selectAll(), ui::TextButton::Kind::filled);
    all->setObjectName(QStringLiteral("selectAll"));
    all->setAccessibleName(l.selectAll());
    connectGuarded(all, std::move(onSelectAll), "select all rules");
    out << del << all;
    // While something is selected the caller's idle widgets are not returned, so they are deleted
    // here; the caller must not use them after this call.
    for (QWidget* w : idle) delete w;
    return out;
  }
  // Otherwise the idle widgets are passed through in order, followed by Add, and the caller owns
  // every returned widget.
  out << idle;
  auto* add = new ui::MinTextButton(l.add(), ui::TextButton::Kind::tonal);
  add->setObjectName(QStringLiteral("addRule"));
  add->setAccessibleName(l.add());
  connectGuarded(add, std::move(onAdd), "add rule");
  out << add;
  return out;
}

}  // namespace velmora::overwrite
