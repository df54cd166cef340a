#pragma once

// What the two rule screens share: the reorderable list of RuleItems, the rule dialog shown
// through the global state, and the header actions over a selection.

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "features/overwrite/overwrite_ops.h"
#include "models/rule.h"
#include "widgets/reorderable_list.h"

namespace velmora::overwrite {

struct RuleListCallbacks {
  std::function<void(const std::string& id)> onSelected;  // a row's selection box
  std::function<void(const Rule& rule)> onPressed;        // a row tapped
  std::function<void(int oldIndex, int newIndex)> onReorder;
};

// One RuleItem per rule, dragged to reorder. With `fitContents` the list is as tall as its rows
// (it lies in a page's scrolling column); otherwise it fills its place and scrolls itself.
class RuleList : public ui::ReorderableList {
  Q_OBJECT
 public:
  explicit RuleList(bool fitContents, QWidget* parent = nullptr);

  void setRules(std::vector<Rule> rules, Selection selection, RuleListCallbacks callbacks);
  const std::vector<Rule>& rules() const { return m_rules; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  bool m_fit;
  std::vector<Rule> m_rules;
  Selection m_selection;
  RuleListCallbacks m_callbacks;
};

// Shows the rule dialog (add without a rule, edit with one) through the global state's dialog
// presenter; `store` gets the rule when the dialog closes with one.
void showRuleDialog(std::optional<Rule> rule, std::function<void(const Rule&)> store);

// The header actions over a list with a selection: delete and "Select all" while something is
// selected, else `idle` (the caller's buttons) followed by "Add".
QList<QWidget*> selectionActions(bool hasSelection, const QList<QWidget*>& idle,
                                 std::function<void()> onDelete, std::function<void()> onSelectAll,
                                 std::function<void()> onAdd);

}  // namespace velmora::overwrite
