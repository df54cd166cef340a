#pragma once

// The global added rules: the rules that go in front of every profile's own rules (unless a
// profile switches one off). Add, edit, reorder, select, delete, and reset to the list as it was
// when the page opened. Every change is stored at once; leaving applies nothing.

#include <QPointer>
#include <QStackedWidget>
#include <string>
#include <vector>

#include "features/overwrite/overwrite_ops.h"
#include "models/rule.h"
#include "widgets/null_status.h"
#include "widgets/scaffold.h"

namespace velmora::ui {
class CommonPopScope;
}  // namespace velmora::ui

namespace velmora::overwrite {

class RuleList;

class AddedRulesView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit AddedRulesView(QWidget* parent = nullptr);
  ~AddedRulesView() override;

  const std::vector<Rule>& originRules() const { return m_originRules; }
  const std::string& selectionKey() const { return m_selectionKey; }
  Selection selection() const;

  void handleAddOrUpdate(std::optional<Rule> rule = std::nullopt);
  void handleReorder(int oldIndex, int newIndex);
  void handleSelected(const std::string& id);
  void handleSelectAll();
  void handleDelete();
  void handleReset();

  void refresh();
  RuleList* ruleList() const { return m_list; }
  ui::NullStatus* nullStatus() const { return m_null; }

 private:
  std::vector<Rule> m_originRules;
  std::string m_selectionKey;
  QStackedWidget* m_stack;
  RuleList* m_list;
  QPointer<ui::NullStatus> m_null;
  ui::CommonPopScope* m_popScope;
};

}  // namespace velmora::overwrite
