/*
 * Builds the two kinds of rule row. RuleItem passes the rule's text and two wrapped callbacks to
 * the selectable list item base, binding the rule's id for the selection box and the whole rule
 * for a tap. RuleStatusItem lays out a filled card holding the rule text and a switch, and sends
 * both card presses and switch clicks through toggle, which reports the opposite of the stored
 * state without changing it.
 */
#include "features/overwrite/rule_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "widgets/card.h"
#include "widgets/list_tile.h"
#include "widgets/switch.h"
#include "widgets/tooltip_text.h"

namespace velmora::overwrite {

RuleItem::RuleItem(const Rule& rule, bool isSelected, std::function<void(const std::string&)> onSelected,
                   std::function<void(const Rule&)> onPressed, QWidget* parent)
    : ui::CommonSelectedListItem(
          QString::fromStdString(rule.value), isSelected,
          [onSelected = std::move(onSelected), id = rule.id] {
            // The id is captured by value, so the callback does not depend on the Rule passed to
            // the constructor; an empty onSelected makes the selection box do nothing.
            if (onSelected) onSelected(id);
          },
          [onPressed = std::move(onPressed), rule] {
            if (onPressed) onPressed(rule);
          },
          parent),
      m_rule(rule) {
  tile()->titleText()->setRole(theme::TextRole::bodyMedium);
  tile()->titleText()->setMonospace(true);
}

RuleStatusItem::RuleStatusItem(const Rule& rule, bool on, std::function<void(bool)> onChanged,
                               QWidget* parent)
    : QWidget(parent), m_rule(rule), m_on(on), m_onChanged(std::move(onChanged)) {
  const QString text = QString::fromStdString(rule.value);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  m_text = new ui::TooltipText(text, theme::TextRole::bodyMedium);
  m_text->setMonospace(true);
  m_text->setMaxLines(3);
  row->addWidget(m_text, 1);
  m_switch = new ui::CommonSwitch;
  m_switch->setCheckable(true);
  m_switch->setChecked(on);
  m_switch->setAccessibleName(text);
  row->addWidget(m_switch);
  m_card = new ui::CommonCard(content);
  m_card->setType(CommonCardType::filled);
  m_card->setRadius(18);
  m_card->setAccessibleName(text);
  m_card->setOnPressed([this] { toggle(); });
  // The switch shows what the caller says: a press only reports.
  connect(m_switch, &QAbstractButton::clicked, this, [this] {
    // A checkable switch has already flipped itself when clicked, so it is set back to m_on here.
    // For example, with m_on true, a click unchecks the switch, this line checks it again, and
    // toggle reports false.
    m_switch->setChecked(m_on);
    toggle();
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 4, 0, 4);
  outer->addWidget(m_card);
}

void RuleStatusItem::toggle() {
  // m_on is never changed here, so each tap before the row is rebuilt reports the same value.
  runGuarded(QStringLiteral("rule switch"), [this] {
    if (m_onChanged) m_onChanged(!m_on);
  });
}

}  // namespace velmora::overwrite
