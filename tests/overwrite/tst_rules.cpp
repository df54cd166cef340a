// The rule dialog, the rule rows and the list operations shared by both rule screens.
#include "overwrite_tests.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

#include "features/overwrite/add_or_edit_rule_dialog.h"
#include "features/overwrite/overwrite_ops.h"
#include "features/overwrite/rule_item.h"
#include "features/overwrite/rule_target_field.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/dialog.h"
#include "widgets/list_item.h"
#include "widgets/list_tile.h"
#include "widgets/options_dialog.h"
#include "widgets/popup.h"
#include "widgets/switch.h"
#include "widgets/text_field.h"
#include "widgets/tooltip_text.h"

using velmora::overwrite::AddOrEditRuleDialog;
using velmora::overwrite::RuleItem;
using velmora::overwrite::RuleStatusItem;
using velmora::overwrite::Selection;

namespace {

// In the ruleDialog table, "=" in the content or target column means the field is left as the
// dialog opened it, while an empty string there means the field is cleared.
const QString kKeep = QStringLiteral("=");
// Fixed id given to rules in edit mode, so the test can check that confirming keeps it instead of
// minting a new one.
const std::string kId = "5f0c2b9e-3a4d-4c1e-9b7a-2d6e8f1a3b5c";

// Accepts only lowercase hex with version digit 4 and variant digit 8, 9, a or b; it checks the
// ids minted in add mode.
bool isUuidV4(const std::string& id) {
  static const QRegularExpression re(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  return re.match(QString::fromStdString(id)).hasMatch();
}

// What the open dialog shows: kind, content, target, and the flags that are on.
QStringList shownFields(const AddOrEditRuleDialog* d) {
  // Flags are joined in src, then no-resolve order, so both on gives "src,no-resolve" and none
  // gives an empty string, matching the table's shown column.
  QStringList flags;
  if (d->sourceIpCard()->isSelected()) flags << "src";
  if (d->noResolveCard()->isSelected()) flags << "no-resolve";
  return {d->kindButton()->text(), d->contentField()->text(), d->targetField()->text(), flags.join(',')};
}

// The callback stores the route result and counts closings, so a test can tell a confirm (closed
// 1, result set), a dismissal (closed 1, result empty) and a refused confirm (closed 0).
AddOrEditRuleDialog* openDialog(ScreenFixture& f, std::optional<Rule> rule, velmora::ui::RouteResult* result,
                                int* closed) {
  auto* d = new AddOrEditRuleDialog(std::move(rule));
  velmora::ui::showCommonDialog(f.top(), d, {}, [result, closed](velmora::ui::RouteResult r) {
    *result = std::move(r);
    ++*closed;
  });
  testing::settle(6);
  return d;
}

}  // namespace

void TestOverwrite::ruleDialog_data() {
  QTest::addColumn<QString>("existing");   // "" : add mode
  QTest::addColumn<QStringList>("shown");  // the fields when opened
  QTest::addColumn<QString>("kind");       // "" : keep
  QTest::addColumn<QString>("content");    // "=" : keep
  QTest::addColumn<QString>("target");     // "=" : keep
  QTest::addColumn<bool>("pressSrc");
  QTest::addColumn<bool>("pressNoResolve");
  QTest::addColumn<QString>("expected");  // "" : the dialog stays open
  // Every row holds exactly one '|', so "|" means neither field shows an error and the split below
  // yields two parts.
  QTest::addColumn<QString>("errors");    // content error | target error

  // What a new dialog shows: kind DOMAIN, empty content, target DIRECT and no flags.
  const QStringList fresh{"DOMAIN", "", "DIRECT", ""};
  // Empty content is refused while the default DIRECT target passes, so only the content message
  // appears.
  QTest::newRow("confirm at once") << "" << fresh << "" << kKeep << kKeep << false << false << ""
                                   << "Content cannot be empty|";
  QTest::newRow("keyword") << "" << fresh << "DOMAIN-KEYWORD"
                           << "ads"
                           << "REJECT" << false << false << "DOMAIN-KEYWORD,ads,REJECT"
                           << "|";
  // Flags follow the target in src, no-resolve order, whichever card is pressed first.
  QTest::newRow("both flags") << "" << fresh << "IP-CIDR"
                              << "10.0.0.0/8" << kKeep << true << true
                              << "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve"
                              << "|";
  QTest::newRow("no-resolve only") << "" << fresh << "IP-CIDR"
                                   << "10.0.0.0/8" << kKeep << false << true
                                   << "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"
                                   << "|";
  // The existing text is parsed back into the fields; confirming untouched gives the same text and
  // keeps kId.
  QTest::newRow("edit unchanged") << "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"
                                  << QStringList{"IP-CIDR", "10.0.0.0/8", "DIRECT", "no-resolve"} << ""
                                  << kKeep << kKeep << false << false
                                  << "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"
                                  << "|";
  // Commas inside the parentheses stay in one content field instead of splitting it into more
  // items.
  QTest::newRow("logic content") << "AND,((DOMAIN-KEYWORD,ads),(NETWORK,UDP)),REJECT"
                                 << QStringList{"AND", "((DOMAIN-KEYWORD,ads),(NETWORK,UDP))", "REJECT", ""}
                                 << "" << kKeep << kKeep << false << false
                                 << "AND,((DOMAIN-KEYWORD,ads),(NETWORK,UDP)),REJECT"
                                 << "|";
  QTest::newRow("group target") << "" << fresh << ""
                                << "example.test"
                                << "Streaming Group" << false << false
                                << "DOMAIN,example.test,Streaming Group"
                                << "|";
  // An unknown kind is shown as DOMAIN with its content and target kept, and confirming rewrites
  // the text with DOMAIN.
  QTest::newRow("unknown kind") << "FOO,bar,DIRECT" << QStringList{"DOMAIN", "bar", "DIRECT", ""} << ""
                                << kKeep << kKeep << false << false << "DOMAIN,bar,DIRECT"
                                << "|";
  // Whitespace-only text counts as filled and is written unchanged, giving "DOMAIN,x,   ".
  QTest::newRow("blank target passes") << "" << fresh << ""
                                       << "x"
                                       << "   " << false << false << "DOMAIN,x,   "
                                       << "|";
  QTest::newRow("blank content passes") << "" << fresh << ""
                                        << " " << kKeep << false << false << "DOMAIN, ,DIRECT"
                                        << "|";
  // With content filled and the target cleared, only the target message appears.
  QTest::newRow("empty target") << "" << fresh << ""
                                << "x"
                                << "" << false << false << ""
                                << "|Rule target cannot be empty";
  QTest::newRow("both empty") << "" << fresh << "" << kKeep << "" << false << false << ""
                              << "Content cannot be empty|Rule target cannot be empty";
  // The src item is read into the flag card even for DOMAIN, but DOMAIN has no flags, so
  // confirming drops it.
  QTest::newRow("flag item on a kind without flags")
      << "DOMAIN,ads,DIRECT,src" << QStringList{"DOMAIN", "ads", "DIRECT", "src"} << "" << kKeep << kKeep
      << false << false << "DOMAIN,ads,DIRECT"
      << "|";
  // Kinds the dialog does not offer keep every item.
  QTest::newRow("rule set kept") << "RULE-SET,my-set,Proxy,no-resolve"
                                 << QStringList{"RULE-SET", "my-set", "Proxy", "no-resolve"} << "" << kKeep
                                 << kKeep << false << false << "RULE-SET,my-set,Proxy,no-resolve"
                                 << "|";
  QTest::newRow("sub-rule kept") << "SUB-RULE,(NETWORK,tcp),sub1"
                                 << QStringList{"SUB-RULE", "(NETWORK,tcp)", "sub1", ""} << "" << kKeep
                                 << kKeep << false << false << "SUB-RULE,(NETWORK,tcp),sub1"
                                 << "|";
  // MATCH carries no content, so its second item is shown as the target and the content stays
  // empty.
  QTest::newRow("match kept") << "MATCH,DIRECT" << QStringList{"MATCH", "", "DIRECT", ""} << "" << kKeep
                              << kKeep << false << false << "MATCH,DIRECT"
                              << "|";
  // Text without commas becomes the content under the default DOMAIN kind with an empty target;
  // choosing REJECT makes it valid.
  QTest::newRow("text without target kept as content")
      << "garbage" << QStringList{"DOMAIN", "garbage", "", ""} << "" << kKeep << "REJECT" << false << false
      << "DOMAIN,garbage,REJECT"
      << "|";
}

// Filling, editing and confirming: the rule text, the id and the validation messages.
void TestOverwrite::ruleDialog() {
  QFETCH(QString, existing);
  QFETCH(QStringList, shown);
  QFETCH(QString, kind);
  QFETCH(QString, content);
  QFETCH(QString, target);
  QFETCH(bool, pressSrc);
  QFETCH(bool, pressNoResolve);
  QFETCH(QString, expected);
  QFETCH(QString, errors);
  ScreenFixture f;
  std::optional<Rule> rule;
  // An empty existing column means add mode; otherwise the text is wrapped in a rule with kId.
  if (!existing.isEmpty()) rule = Rule{kId, existing.toStdString()};
  velmora::ui::RouteResult result;
  int closed = 0;
  AddOrEditRuleDialog* d = openDialog(f, rule, &result, &closed);
  QCOMPARE(d->titleLabel()->text(), existing.isEmpty() ? QString("Add rule") : QString("Edit rule"));
  QCOMPARE(shownFields(d), shown);
  // The optional from fromWire is dereferenced directly, so every kind in the table must be a name
  // it accepts.
  if (!kind.isEmpty()) d->setRuleAction(*fromWire<RuleAction>(kind.toStdString()));
  if (content != kKeep) d->contentField()->setText(content);
  if (target != kKeep) d->targetField()->setText(target);
  if (pressSrc) QTest::mouseClick(d->sourceIpCard(), Qt::LeftButton, {}, d->sourceIpCard()->rect().center());
  if (pressNoResolve)
    QTest::mouseClick(d->noResolveCard(), Qt::LeftButton, {}, d->noResolveCard()->rect().center());
  // The QPointer turns null if the dialog is deleted, so the refused branch can check that the
  // dialog still exists before reading its fields.
  QPointer<AddOrEditRuleDialog> open(d);  // a confirmed dialog closes and goes
  QVERIFY(f.press("Confirm"));
  testing::settle(6);
  const QStringList messages = errors.split('|');
  if (expected.isEmpty()) {
    QCOMPARE(closed, 0);
    QVERIFY(f.hasOpenRoute());
    QVERIFY(open);
    // Refused confirm: the route stays open, the callback never ran, and each field shows its own
    // message or nothing.
    QCOMPARE(d->contentField()->errorText().value_or(QString()), messages[0]);
    // The target widget keeps its error on its inner text field, not on itself.
    QCOMPARE(d->targetField()->field()->errorText().value_or(QString()), messages[1]);
    QVERIFY(d->isVisible());
    return;
  }
  QCOMPARE(closed, 1);
  QVERIFY(result && result->canConvert<Rule>());
  const Rule out = result->value<Rule>();
  QCOMPARE(QString::fromStdString(out.value), expected);
  // Edit mode keeps the given id; add mode mints a new version 4 UUID.
  if (rule)
    QCOMPARE(out.id, kId);
  else
    QVERIFY2(isUuidV4(out.id), out.id.c_str());
  QCOMPARE(testing::nestedLoops(), 0);
}

// Changing the kind keeps content, target and flags; the flag cards follow the kind; the
// chooser lists the thirty offered kinds without RULE-SET, SUB-RULE or MATCH.
void TestOverwrite::ruleDialogKinds() {
  ScreenFixture f;
  velmora::ui::RouteResult result;
  int closed = 0;
  AddOrEditRuleDialog* d = openDialog(f, std::nullopt, &result, &closed);
  // DOMAIN, the default kind, takes no flags, so the flag row starts hidden; GEOIP shows it.
  QVERIFY(d->flagRow()->isHidden());
  d->setRuleAction(RuleAction::GEOIP);
  testing::settle();
  QVERIFY(d->flagRow()->isVisible());
  QTest::mouseClick(d->sourceIpCard(), Qt::LeftButton, {}, d->sourceIpCard()->rect().center());
  QTest::mouseClick(d->noResolveCard(), Qt::LeftButton, {}, d->noResolveCard()->rect().center());
  QVERIFY(d->sourceIpCard()->isSelected() && d->noResolveCard()->isSelected());
  d->contentField()->setText("CN");
  // Through the chooser: tapping DOMAIN.
  QCOMPARE(d->kindButton()->accessibleName(), QString("Rule name: GEOIP"));
  QTest::mouseClick(d->kindButton(), Qt::LeftButton);
  testing::settle(6);
  auto* chooser = f.top()->findChild<velmora::ui::OptionsDialog*>("ruleKindChooser");
  QVERIFY(chooser);
  QCOMPARE(chooser->titleLabel()->text(), QString("Rule name"));
  QStringList offered;
  for (auto* row : chooser->rows()) offered << row->tile()->title();
  // Thirty kinds from DOMAIN to NOT; the three kinds kept only when editing are not offered.
  QCOMPARE(offered.size(), 30);
  QCOMPARE(offered.first(), QString("DOMAIN"));
  QCOMPARE(offered.last(), QString("NOT"));
  for (const char* absent : {"RULE-SET", "SUB-RULE", "MATCH"}) QVERIFY(!offered.contains(absent));
  testing::saveScreenshot(f.top(), "overwrite_rule_kind_chooser");
  // Picking a row changes only the kind: content CN and target DIRECT stay, and the flag row hides
  // for DOMAIN.
  chooser->rows()[0]->activate();
  testing::settle(6);
  QCOMPARE(d->ruleAction(), RuleAction::DOMAIN);
  QCOMPARE(d->kindButton()->text(), QString("DOMAIN"));
  QVERIFY(d->flagRow()->isHidden());
  QCOMPARE(d->contentField()->text(), QString("CN"));
  QCOMPARE(d->targetField()->text(), QString("DIRECT"));
  // Dismissing the chooser keeps the kind.
  QTest::mouseClick(d->kindButton(), Qt::LeftButton);
  testing::settle(6);
  // The chooser now sits above the rule dialog on the overlay; clicking its corner at (3, 3)
  // dismisses it without a choice.
  QVERIFY(f.window.navigator->overlay()->top() != velmora::ui::Route::of(d));
  QTest::mouseClick(f.window.navigator->overlay()->top(), Qt::LeftButton, {}, QPoint(3, 3));
  testing::settle(6);
  QCOMPARE(d->ruleAction(), RuleAction::DOMAIN);
  QCOMPARE(closed, 0);
  d->setRuleAction(RuleAction::GEOIP);
  testing::settle();
  QVERIFY(d->flagRow()->isVisible());
  // Hiding the flag row did not clear the cards: back on GEOIP both are still selected.
  QVERIFY(d->sourceIpCard()->isSelected() && d->noResolveCard()->isSelected());
  // Back on DOMAIN before confirming, the selected flags are left out of the text, giving
  // "DOMAIN,CN,DIRECT".
  d->setRuleAction(RuleAction::DOMAIN);
  QVERIFY(f.press("Confirm"));
  QCOMPARE(closed, 1);
  QCOMPARE(result->value<Rule>().value, std::string("DOMAIN,CN,DIRECT"));
  // A rule given while open fills the fields again; none resets only kind and target.
  velmora::ui::RouteResult second;
  int closedSecond = 0;
  AddOrEditRuleDialog* e = openDialog(f, std::nullopt, &second, &closedSecond);
  e->contentField()->setText("kept");
  e->setRuleAction(RuleAction::IP_CIDR);
  e->setRule(Rule{kId, "GEOSITE,cn,REJECT"});
  // A given rule replaces every field, including the content typed earlier and the IP_CIDR kind.
  QCOMPARE(shownFields(e), (QStringList{"GEOSITE", "cn", "REJECT", ""}));
  e->setRule(std::nullopt);
  // A null rule resets the kind to DOMAIN and the target to DIRECT but keeps the content "cn".
  QCOMPARE(shownFields(e), (QStringList{"DOMAIN", "cn", "DIRECT", ""}));
  QTest::mouseClick(f.window.navigator->overlay()->top(), Qt::LeftButton, {}, QPoint(3, 3));
  testing::settle(6);
  QCOMPARE(closedSecond, 1);
  // Dismissing still runs the callback once, with an empty result.
  QVERIFY(!second);  // dismissed: nothing
}

// Enter in the content field confirms like the button; the target's menu offers the three
// words and picking one replaces the text. Screenshots of the dialog with its flags.
void TestOverwrite::ruleDialogInRoute() {
  // Each pass builds a fresh fixture under one theme for the screenshots; the theme is set back to
  // light after the loop so later tests start light.
  for (bool dark : {false, true}) {
    testing::useTheme(dark);
    ScreenFixture f(QSize(700, 640));
    velmora::ui::RouteResult result;
    int closed = 0;
    AddOrEditRuleDialog* d =
        openDialog(f, Rule{kId, "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"}, &result, &closed);
    // The target field has a fixed width, and its menu offers the three words in this order.
    QCOMPARE(d->targetField()->width(), velmora::overwrite::RuleTargetField::kWidth);
    QCOMPARE(velmora::overwrite::RuleTargetField::entries(), (QStringList{"DIRECT", "REJECT", "MATCH"}));
    testing::saveScreenshot(f.top(),
                            dark ? "overwrite_rule_dialog_flags_dark" : "overwrite_rule_dialog_flags_light");
    d->targetField()->menu()->open();
    testing::settle(6);
    QVERIFY(d->targetField()->menu()->isOpen());
    testing::saveScreenshot(f.top(),
                            dark ? "overwrite_rule_target_menu_dark" : "overwrite_rule_target_menu_light");
    velmora::ui::PopupMenuItem* reject = nullptr;
    // Only visible items count, and the last visible REJECT item is the one clicked.
    for (auto* item : f.top()->findChildren<velmora::ui::PopupMenuItem*>())
      if (item->data().label == "REJECT" && item->isVisible()) reject = item;
    QVERIFY(reject);
    QTest::mouseClick(reject, Qt::LeftButton, {}, reject->rect().center());
    testing::settle(6);
    QCOMPARE(d->targetField()->text(), QString("REJECT"));
    // Empty content: Enter shows the message and the dialog stays.
    d->contentField()->setText("");
    d->contentField()->setFocus();
    // Return in the content editor runs the same check as Confirm, so empty content shows the
    // message and the dialog stays.
    QTest::keyClick(d->contentField()->editor(), Qt::Key_Return);
    testing::settle(6);
    QCOMPARE(closed, 0);
    QCOMPARE(d->contentField()->errorText().value_or(QString()), QString("Content cannot be empty"));
    testing::saveScreenshot(f.top(),
                            dark ? "overwrite_rule_dialog_error_dark" : "overwrite_rule_dialog_error_light");
    d->contentField()->setText("192.168.0.0/16");
    QTest::keyClick(d->contentField()->editor(), Qt::Key_Return);
    testing::settle(6);
    QCOMPARE(closed, 1);
    // Confirming by Return keeps kId, the no-resolve flag from the opened rule and the REJECT
    // chosen in the menu.
    QCOMPARE(result->value<Rule>(), (Rule{kId, "IP-CIDR,192.168.0.0/16,REJECT,no-resolve"}));
  }
  testing::useTheme(false);
}

// RuleItem: the monospaced rule text, the selection box reports the id, a tap the rule.
// RuleStatusItem: a tap reports the opposite and the switch keeps showing the given flag.
void TestOverwrite::ruleRows() {
  ScreenFixture f;
  // A plain widget under the window root holds both rows at fixed geometry, with no layout
  // involved.
  auto* column = new QWidget(f.window.root);
  column->setGeometry(0, 0, 600, 400);
  const Rule rule{kId, "DOMAIN-SUFFIX,example.test,REJECT"};
  std::vector<std::string> selected;
  std::vector<Rule> pressed;
  // The second argument marks the rule as selected; the first callback gets the id from the box,
  // the second the whole rule from a tap.
  auto* item = new RuleItem(
      rule, true, [&](const std::string& id) { selected.push_back(id); },
      [&](const Rule& r) { pressed.push_back(r); }, column);
  item->setGeometry(0, 0, 600, item->sizeHint().height());
  std::vector<bool> reported;
  auto* status = new RuleStatusItem(
      rule, true, [&](bool on) { reported.push_back(on); }, column);
  status->setGeometry(0, 100, 600, status->sizeHint().height());
  column->show();
  testing::settle();
  QCOMPARE(item->tile()->titleText()->text(), QString::fromStdString(rule.value));
  QVERIFY(item->tile()->titleText()->textFont().families().contains("JetBrainsMono"));
  // The box shows the selected state given at construction.
  QCOMPARE(item->checkBox()->value(), std::optional<bool>(true));
  QTest::mouseClick(item->checkBox(), Qt::LeftButton, {}, item->checkBox()->rect().center());
  QCOMPARE(selected, std::vector<std::string>{kId});
  // A tap at (20, 10) lands on the card away from the box and reports the rule once.
  QTest::mouseClick(item->card(), Qt::LeftButton, {}, QPoint(20, 10));
  QCOMPARE(pressed, std::vector<Rule>{rule});
  QVERIFY(status->text()->textFont().families().contains("JetBrainsMono"));
  QTest::mouseClick(status->card(), Qt::LeftButton, {}, QPoint(20, 10));
  QTest::mouseClick(status->switchControl(), Qt::LeftButton, {}, status->switchControl()->rect().center());
  // The card tap and the switch click each report false, the opposite of the true flag given,
  // while the switch keeps showing true: the row shows the flag it was built with until it is
  // rebuilt.
  QCOMPARE(reported, (std::vector<bool>{false, false}));
  QVERIFY(status->switchControl()->isChecked());
  QVERIFY(status->isOn());
  // The switch can take focus by Tab and is named after the rule text.
  QVERIFY(status->switchControl()->focusPolicy() & Qt::TabFocus);
  QCOMPARE(status->switchControl()->accessibleName(), QString::fromStdString(rule.value));
}

void TestOverwrite::moveRule_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");  // the drag's slot in the list before the move
  QTest::addColumn<QList<int>>("order");
  // The slot counts in the list before the move, so slot 3 of three rules is after the last: rule
  // 0 moves to the end, giving 1, 2, 0.
  QTest::newRow("first below the last") << 3 << 0 << 3 << QList<int>{1, 2, 0};
  QTest::newRow("last to the top") << 3 << 2 << 0 << QList<int>{2, 0, 1};
  // Slot 3 is before rule 3; once rule 1 is taken out that place is index 2, giving 0, 2, 1, 3.
  QTest::newRow("down by one") << 4 << 1 << 3 << QList<int>{0, 2, 1, 3};
  QTest::newRow("onto itself") << 3 << 1 << 1 << QList<int>{0, 1, 2};
  // A source index past the end leaves the list unchanged.
  QTest::newRow("out of range") << 3 << 5 << 0 << QList<int>{0, 1, 2};
}

void TestOverwrite::moveRule() {
  QFETCH(int, count);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QList<int>, order);
  const std::vector<Rule> rules = sampleRules(count);
  const std::vector<Rule> moved = velmora::overwrite::moveRule(rules, from, to);
  QCOMPARE(int(moved.size()), order.size());
  // Each entry of order is the original index expected at that position, so both the content and
  // the id must match.
  for (int i = 0; i < order.size(); ++i) QCOMPARE(moved[std::size_t(i)], rules[std::size_t(order[i])]);
}

// Toggling, selecting all twice, deleting the selection, and updateWith.
void TestOverwrite::selectionOps() {
  using namespace velmora::overwrite;
  const std::vector<Rule> rules = sampleRules(5);
  // Toggling an id that is absent adds it.
  Selection s = toggleSelected({}, rules[1].id);
  QCOMPARE(s, (Selection{rules[1].id}));
  s = selectAll(rules, s);
  QCOMPARE(s.size(), std::size_t(5));
  // selectAll on a selection that already holds every rule clears it, and an empty list gives an
  // empty selection.
  QCOMPARE(selectAll(rules, s), Selection{});
  QCOMPARE(selectAll({}, {}), Selection{});
  s = toggleSelected(toggleSelected({}, rules[1].id), rules[3].id);
  // Deleting the selection keeps the remaining rules in their original order.
  QCOMPARE(withoutSelected(rules, s), (std::vector<Rule>{rules[0], rules[2], rules[4]}));
  // Toggling an id that is present removes it.
  QCOMPARE(toggleSelected(s, rules[3].id), (Selection{rules[1].id}));
  // updateWith: the same id in place, a new one at the front.
  const Rule edited{rules[2].id, "DOMAIN,edited.test,REJECT"};
  // A rule whose id is already listed is replaced at the same index and the size stays the same; a
  // rule with a new id goes to the front.
  const auto updated = updateWith(rules, edited);
  QCOMPARE(updated[2], edited);
  QCOMPARE(updated.size(), rules.size());
  const Rule added = Rule::fromValue("DOMAIN,new.test,DIRECT");
  QCOMPARE(updateWith(rules, added).front(), added);
}

void TestOverwrite::toggleDisabled_data() {
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QString>("id");
  QTest::addColumn<QStringList>("after");
  QTest::newRow("switch off: appended") << QStringList{"a", "b"} << "c" << QStringList{"a", "b", "c"};
  // Switching on removes the id and keeps the others in order.
  QTest::newRow("switch on: removed in place") << QStringList{"a", "b", "c"} << "b" << QStringList{"a", "c"};
  // Repeated ids in the input collapse to one before the new id is appended.
  QTest::newRow("repeated id counts once") << QStringList{"a", "b", "a"} << "c" << QStringList{"a", "b", "c"};
  QTest::newRow("empty") << QStringList{} << "a" << QStringList{"a"};
}

void TestOverwrite::toggleDisabled() {
  QFETCH(QStringList, before);
  QFETCH(QString, id);
  QFETCH(QStringList, after);
  std::vector<std::string> in;
  for (const QString& s : before) in.push_back(s.toStdString());
  // The ids go in as std::string and the result is compared in order, so both position and count
  // matter.
  const auto out = velmora::overwrite::toggleDisabled(in, id.toStdString());
  QStringList got;
  for (const auto& s : out) got << QString::fromStdString(s);
  QCOMPARE(got, after);
}
