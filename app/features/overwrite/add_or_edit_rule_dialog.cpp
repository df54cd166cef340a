/*
 * Collects a rule's kind, content, target and two flags, and turns them into one line of rule
 * text. The static makeParts builds every widget first, because the base CommonDialog constructor
 * needs the finished form and confirm button; the private constructor then keeps the pointers,
 * wires validators and signals, and calls initState to fill the fields from the given rule.
 * Choosing a kind goes through openKindChooser to setRuleAction, which runs showKind and
 * refreshFlags, and flag presses flip m_src or m_noResolve before refreshFlags mirrors them.
 * handleSubmit validates, builds the text with ruleText, emits confirmed and pops the dialog's
 * route with the Rule.
 */
#include "features/overwrite/add_or_edit_rule_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "features/overwrite/rule_target_field.h"
#include "l10n/l10n.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/options_dialog.h"
#include "widgets/overlay.h"
#include "widgets/text_field.h"
#include "widgets/tooltip_text.h"

namespace velmora::overwrite {

namespace {

// Passes the pointer together with the length, so the view does not need to end in a null
// character.
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A toggle card of the flags: plain, radius 8, its text in body-medium with 8 around it.
ui::CommonCard* flagCard(const QString& text, const QString& name) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(8, 8, 8, 8);
  auto* label = new ui::TooltipText(text, theme::TextRole::bodyMedium);
  row->addWidget(label);
  // The box becomes the card's content; the card is returned without a parent and the caller's
  // layout adopts it.
  auto* card = new ui::CommonCard(box);
  card->setObjectName(name);
  card->setAccessibleName(text);
  // Pressing is wired in the dialog's constructor, and refreshFlags sets the checked and selected
  // states from m_src or m_noResolve.
  card->setCheckable(true);
  card->setRadius(8);
  return card;
}

}  // namespace

std::string ruleText(RuleAction kind, const std::string& content, const std::string& target, bool src,
                     bool noResolve) {
  // MATCH keeps only the kind and the target, so content and flags are dropped: target "DIRECT"
  // gives wireText(MATCH) followed by ",DIRECT".
  if (kind == RuleAction::MATCH) return std::string(wireText(kind)) + "," + target;
  ParsedRule parsed;
  parsed.ruleAction = kind;
  // RULE_SET puts the content in ruleProvider and SUB_RULE puts the target in subRule, the same
  // mapping initState reads back; ParsedRule::value() does the joining.
  if (kind == RuleAction::RULE_SET)
    parsed.ruleProvider = content;
  else
    parsed.content = content;
  if (kind == RuleAction::SUB_RULE)
    parsed.subRule = target;
  else
    parsed.ruleTarget = target;
  parsed.src = src;
  parsed.noResolve = noResolve;
  return parsed.value();
}

// Holds the widgets built before the dialog exists, so they can be handed through the private
// constructor to the base class and the members.
struct AddOrEditRuleDialog::Parts {
  QWidget* form = nullptr;
  ui::TextButton* kind = nullptr;
  ui::GrowingTextField* content = nullptr;
  RuleTargetField* target = nullptr;
  QWidget* flagRow = nullptr;
  ui::CommonCard* src = nullptr;
  ui::CommonCard* noResolve = nullptr;
  ui::TextButton* confirm = nullptr;
};

// Static, because it runs as a constructor argument before CommonDialog is built. The kind button
// starts without text; showKind fills it in.
AddOrEditRuleDialog::Parts AddOrEditRuleDialog::makeParts() {
  const auto& l = appLocalizations();
  Parts p;
  p.form = new QWidget;
  auto* column = new QVBoxLayout(p.form);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(16);
  p.kind = new ui::TextButton(QString(), ui::TextButton::Kind::tonal);
  p.kind->setObjectName(QStringLiteral("ruleKind"));
  column->addWidget(p.kind, 0, Qt::AlignLeft);
  p.content = new ui::GrowingTextField;
  p.content->setObjectName(QStringLiteral("ruleContent"));
  p.content->setLabel(l.content());
  // One line only, and Enter submits, through the submitted signal wired in the constructor.
  p.content->setLines(1, 1);
  p.content->setEnterAction(ui::EnterAction::submit);
  p.content->setAccessibleName(l.content());
  column->addWidget(p.content);
  p.target = new RuleTargetField(l.ruleTarget());
  column->addWidget(p.target, 0, Qt::AlignLeft);
  p.flagRow = new QWidget;
  auto* flags = new QHBoxLayout(p.flagRow);
  flags->setContentsMargins(0, 0, 0, 0);
  flags->setSpacing(8);
  // Fixed object names let code look these cards up by name.
  p.src = flagCard(l.sourceIp(), QStringLiteral("sourceIp"));
  p.noResolve = flagCard(l.noResolve(), QStringLiteral("noResolve"));
  flags->addWidget(p.src);
  flags->addWidget(p.noResolve);
  flags->addStretch(1);
  column->addWidget(p.flagRow);
  p.confirm = new ui::TextButton(l.confirm());
  p.confirm->setObjectName(QStringLiteral("confirm"));
  p.confirm->setAccessibleName(l.confirm());
  return p;
}

// Delegates so that makeParts runs before the base class needs the form and the confirm button.
AddOrEditRuleDialog::AddOrEditRuleDialog(std::optional<Rule> rule, QWidget* parent)
    : AddOrEditRuleDialog(std::move(rule), makeParts(), parent) {}

AddOrEditRuleDialog::AddOrEditRuleDialog(std::optional<Rule> rule, Parts parts, QWidget* parent)
    : ui::CommonDialog(rule ? appLocalizations().editRule() : appLocalizations().addRule(), parts.form,
                       {parts.confirm}, std::nullopt, parent),
      m_rule(std::move(rule)),
      m_kindButton(parts.kind),
      m_content(parts.content),
      m_target(parts.target),
      m_flagRow(parts.flagRow),
      m_srcCard(parts.src),
      m_noResolveCard(parts.noResolve),
      m_confirm(parts.confirm) {
  const auto& l = appLocalizations();
  // Only an empty text fails, with the localized empty tip naming the field; text made only of
  // spaces passes.
  m_content->setValidator([name = l.content()](const QString& text) -> std::optional<QString> {
    if (text.isEmpty()) return appLocalizations().emptyTip(name);
    return std::nullopt;
  });
  m_target->field()->setValidator([name = l.ruleTarget()](const QString& text) -> std::optional<QString> {
    if (text.isEmpty()) return appLocalizations().emptyTip(name);
    return std::nullopt;
  });
  // Enter in the content field and the confirm button share this one guarded submit.
  auto submit = [this] { runGuarded(QStringLiteral("rule dialog"), [this] { handleSubmit(); }); };
  connect(m_content, &ui::GrowingTextField::submitted, this, submit);
  connect(m_confirm, &QAbstractButton::clicked, this, submit);
  connect(m_kindButton, &QAbstractButton::clicked, this,
          [this] { runGuarded(QStringLiteral("rule dialog"), [this] { openKindChooser(); }); });
  // A press flips the stored flag, and refreshFlags then shows it on both cards.
  m_srcCard->setOnPressed([this] {
    m_src = !m_src;
    refreshFlags();
  });
  m_noResolveCard->setOnPressed([this] {
    m_noResolve = !m_noResolve;
    refreshFlags();
  });
  // The content and target fields grow an error line: the dialog follows.
  connect(m_content, &ui::GrowingTextField::heightChanged, this, [this] { refit(); });
  connect(m_target->field(), &ui::GrowingTextField::heightChanged, this, [this] { refit(); });
  // Runs last, after all pointers are set and signals connected, because it writes to those
  // widgets.
  initState();
}

// Defaults to DOMAIN with target DIRECT. For a given rule, its text is parsed, and any missing
// content or target becomes empty text. Without a rule, the content field is left as it is.
void AddOrEditRuleDialog::initState() {
  m_action = RuleAction::DOMAIN;
  m_target->setText(QStringLiteral("DIRECT"));
  if (m_rule) {
    try {
      const ParsedRule parsed = ParsedRule::parseString(m_rule->value);
      m_action = parsed.ruleAction;
      const auto& content = parsed.ruleAction == RuleAction::RULE_SET ? parsed.ruleProvider : parsed.content;
      const auto& target = parsed.ruleAction == RuleAction::SUB_RULE ? parsed.subRule : parsed.ruleTarget;
      m_content->setText(QString::fromStdString(content.value_or(std::string())));
      m_target->setText(QString::fromStdString(target.value_or(std::string())));
      m_src = parsed.src;
      m_noResolve = parsed.noResolve;
    } catch (const RuleParseError&) {
      // A text without kind and target: kept whole as the content, so nothing is lost.
      m_content->setText(QString::fromStdString(m_rule->value));
      // The target is left empty so that its validator asks for one on submit.
      m_target->setText(QString());
      m_src = false;
      m_noResolve = false;
    }
  }
  showKind();
  refreshFlags();
}

void AddOrEditRuleDialog::setRule(std::optional<Rule> rule) {
  // An equal rule changes nothing, so fields the user has edited keep their text.
  if (rule == m_rule) return;
  m_rule = std::move(rule);
  // Content and flags keep their current values here; only initState, for a real rule, overwrites
  // them.
  if (!m_rule) {
    // Without a rule only the kind and the target start again.
    m_action = RuleAction::DOMAIN;
    m_target->setText(QStringLiteral("DIRECT"));
    showKind();
    refreshFlags();
    return;
  }
  initState();
}

void AddOrEditRuleDialog::setRuleAction(RuleAction action) {
  // Content, target and flags are left as they are; only the kind label and the visibility of the
  // flag row follow.
  m_action = action;
  showKind();
  refreshFlags();
}

void AddOrEditRuleDialog::showKind() {
  // The button shows the kind's wire text, and its accessible name is the localized rule name, ":
  // " and that text.
  const QString kind = qs(wireText(m_action));
  m_kindButton->setText(kind);
  m_kindButton->setAccessibleName(appLocalizations().ruleName() + QStringLiteral(": ") + kind);
  // The button's width changes with the text, so the layout has to be told.
  m_kindButton->updateGeometry();
}

void AddOrEditRuleDialog::refreshFlags() {
  // Both selected and checked are set so the card's look and its checked state agree.
  m_srcCard->setSelected(m_src);
  m_srcCard->setChecked(m_src);
  m_noResolveCard->setSelected(m_noResolve);
  m_noResolveCard->setChecked(m_noResolve);
  const bool shown = hasParams(m_action);
  // The row changes only when its state is wrong. Example: the row is hidden and the new kind
  // takes flags, so isHidden() true equals shown true; the row is shown and the dialog refits. A
  // row that is already correct causes no refit.
  if (m_flagRow->isHidden() == shown) {
    m_flagRow->setVisible(shown);
    refit();
  }
}

void AddOrEditRuleDialog::refit() {
  // Lays the dialog out again for its new height, centred where its route shows it.
  if (!ui::Route::of(this) || !window()) return;
  if (ui::Route::of(this)->isPopping()) return;
  child()->adjustSize();
  // Keeps the centre fixed: centre (400,300) and a new size of 320×200 move the top-left corner to
  // (240,200).
  const QPoint centre = geometry().center();
  const QSize s = sizeForView(viewSize());
  move(centre.x() - s.width() / 2, centre.y() - s.height() / 2);
}

void AddOrEditRuleDialog::openKindChooser() {
  QVariantList options;
  // Offers only the kinds from addedRuleActions. The current kind is still passed as the
  // preselected value even when the list lacks it.
  for (RuleAction a : addedRuleActions()) options << qs(wireText(a));
  auto* chooser =
      new ui::OptionsDialog(appLocalizations().ruleName(), options, QVariant(qs(wireText(m_action))),
                            [](const QVariant& v) { return v.toString(); });
  chooser->setObjectName(QStringLiteral("ruleKindChooser"));
  // Guards the callback: the dialog may be gone by the time the chooser closes.
  QPointer<AddOrEditRuleDialog> self(this);
  ui::showCommonDialog(this, chooser, ui::DialogOptions{true, false}, [self](ui::RouteResult result) {
    if (!self || !result) return;
    // A text that fromWire cannot map back to a kind is ignored, and the kind stays.
    const auto action = fromWire<RuleAction>(result->toString().toStdString());
    if (action) self->setRuleAction(*action);
  });
}

std::optional<Rule> AddOrEditRuleDialog::handleSubmit() {
  // MATCH has no content, so its field is not checked. Both checks run as separate statements, so
  // both fields can show their errors at once.
  const bool contentOk = m_action == RuleAction::MATCH ? true : m_content->validate();
  const bool targetOk = m_target->field()->validate();
  if (!contentOk || !targetOk) return std::nullopt;
  const std::string text =
      ruleText(m_action, m_content->text().toStdString(), m_target->text().toStdString(), m_src, m_noResolve);
  // Editing keeps the old id with the new text; a new rule gets what Rule::fromValue makes from
  // the text.
  const Rule result = m_rule ? Rule{m_rule->id, text} : Rule::fromValue(text);
  emit confirmed(result);
  // confirmed is emitted before the route closes with the same Rule as its value.
  ui::Route::popOf(this, QVariant::fromValue(result));
  return result;
}

}  // namespace velmora::overwrite
