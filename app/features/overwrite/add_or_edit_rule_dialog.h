#pragma once

// The dialog that makes a new added rule or edits one: the kind (chosen from the offered kinds),
// the content, the target and, for kinds that take them, the source-address and no-resolve
// flags. It only builds the rule: shown through a dialog route, it closes with the Rule as its
// value (QVariant::fromValue); the screen that opened it stores it.
//
// Rules of kinds that the dialog does not offer (RULE-SET, SUB-RULE, MATCH, from imported data)
// keep their kind and every item when saved: a RULE-SET's provider is edited as the content, a
// SUB-RULE's sub-rule as the target, and a MATCH rule has no content.

#include <QMetaType>
#include <optional>
#include <string>

#include "enum/enum.h"
#include "models/rule.h"
#include "widgets/dialog.h"

Q_DECLARE_METATYPE(Rule)

namespace velmora::ui {
class CommonCard;
class GrowingTextField;
class TextButton;
}  // namespace velmora::ui

namespace velmora::overwrite {

class RuleTargetField;

// The rule text of the dialog's fields: kind, content, target, then "src" and "no-resolve" when
// set and the kind takes flags, joined by "," (nothing trimmed).
std::string ruleText(RuleAction kind, const std::string& content, const std::string& target, bool src,
                     bool noResolve);

class AddOrEditRuleDialog : public ui::CommonDialog {
  Q_OBJECT
 public:
  explicit AddOrEditRuleDialog(std::optional<Rule> rule = std::nullopt, QWidget* parent = nullptr);

  // Another rule while open (compared by value) fills the fields again.
  void setRule(std::optional<Rule> rule);
  const std::optional<Rule>& rule() const { return m_rule; }

  RuleAction ruleAction() const { return m_action; }
  // What choosing a kind does: content, target and flags stay; the flag cards follow the kind.
  void setRuleAction(RuleAction action);
  // Opens the kind chooser over the dialog.
  void openKindChooser();

  // Validates; on success builds the rule, reports it with `confirmed` and closes the dialog's
  // route with it. None (and the dialog stays) when a check fails.
  std::optional<Rule> handleSubmit();

  ui::TextButton* kindButton() const { return m_kindButton; }
  ui::GrowingTextField* contentField() const { return m_content; }
  RuleTargetField* targetField() const { return m_target; }
  QWidget* flagRow() const { return m_flagRow; }
  ui::CommonCard* sourceIpCard() const { return m_srcCard; }
  ui::CommonCard* noResolveCard() const { return m_noResolveCard; }
  ui::TextButton* confirmButton() const { return m_confirm; }
  bool src() const { return m_src; }
  bool noResolve() const { return m_noResolve; }

 signals:
  void confirmed(const Rule& rule);

 private:
  struct Parts;
  AddOrEditRuleDialog(std::optional<Rule> rule, Parts parts, QWidget* parent);
  static Parts makeParts();
  void initState();
  void refreshFlags();
  void showKind();
  void refit();

  std::optional<Rule> m_rule;
  RuleAction m_action = RuleAction::DOMAIN;
  bool m_src = false;
  bool m_noResolve = false;
  ui::TextButton* m_kindButton;
  ui::GrowingTextField* m_content;
  RuleTargetField* m_target;
  QWidget* m_flagRow;
  ui::CommonCard* m_srcCard;
  ui::CommonCard* m_noResolveCard;
  ui::TextButton* m_confirm;
};

}  // namespace velmora::overwrite
