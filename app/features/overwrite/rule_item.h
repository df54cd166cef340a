#pragma once

// The rows that show an added rule: RuleItem, a selectable row whose tap edits the rule, and
// RuleStatusItem, a card with a switch that turns a global rule on or off for one profile.
// Rule texts are shown in the monospaced body style, as plain text.

#include <QWidget>
#include <functional>
#include <string>

#include "models/rule.h"
#include "widgets/input_list_item.h"

namespace velmora::ui {
class CommonCard;
class CommonSwitch;
class TooltipText;
}  // namespace velmora::ui

namespace velmora::overwrite {

class RuleItem : public ui::CommonSelectedListItem {
  Q_OBJECT
 public:
  // onSelected gets the rule's id (the selection box toggled); onPressed the rule (the row tapped).
  RuleItem(const Rule& rule, bool isSelected, std::function<void(const std::string&)> onSelected,
           std::function<void(const Rule&)> onPressed, QWidget* parent = nullptr);
  const Rule& rule() const { return m_rule; }

 private:
  Rule m_rule;
};

class RuleStatusItem : public QWidget {
  Q_OBJECT
 public:
  // A tap on the card or the switch calls onChanged with the opposite of `on`; the row keeps
  // showing `on` until the caller builds it again.
  RuleStatusItem(const Rule& rule, bool on, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  const Rule& rule() const { return m_rule; }
  bool isOn() const { return m_on; }
  ui::CommonCard* card() const { return m_card; }
  ui::CommonSwitch* switchControl() const { return m_switch; }
  ui::TooltipText* text() const { return m_text; }

 private:
  void toggle();

  Rule m_rule;
  bool m_on;
  std::function<void(bool)> m_onChanged;
  ui::CommonCard* m_card;
  ui::CommonSwitch* m_switch;
  ui::TooltipText* m_text;
};

}  // namespace velmora::overwrite
