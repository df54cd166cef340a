// A profile's override screen and the global added rules page, in a window whose dialogs go
// through the global state as in the program.
#include "overwrite_tests.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include "features/overwrite/add_or_edit_rule_dialog.h"

#include "features/overwrite/added_rules_view.h"
#include "features/overwrite/overwrite_view.h"
#include "features/overwrite/rule_item.h"
#include "features/overwrite/rule_list.h"
#include "features/overwrite/rule_target_field.h"
#include "providers/global_state.h"
#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/navigator.h"
#include "widgets/null_status.h"
#include "widgets/page_links.h"
#include "widgets/pop_scope.h"
#include "widgets/switch.h"
#include "widgets/text_field.h"
#include "widgets/tooltip_text.h"

using velmora::overwrite::AddedRulesView;
using velmora::overwrite::AddOrEditRuleDialog;
using velmora::overwrite::EditGlobalAddedRules;
using velmora::overwrite::OverwriteView;
using velmora::overwrite::RuleItem;
using velmora::overwrite::RuleStatusItem;
using velmora::overwrite::Selection;

namespace {

const std::string kProfile = "1700000000001";
const std::string kOther = "1700000000002";

Store& store() {
  return globalState().store();
}

Profile makeProfile(const std::string& id, std::vector<Rule> rules = {}) {
  Profile p = Profile::normal("Profile " + id);
  p.id = id;
  p.overwrite.standardOverwrite.addedRules = std::move(rules);
  return p;
}

Overwrite stored(const std::string& id = kProfile) {
  return velmora::overwrite::profileOverwrite(id);
}

template <class T>
T* pushPage(ScreenFixture& f, velmora::ui::PageLink link, const QVariantMap& args = {}) {
  QWidget* page = velmora::ui::buildPageLink(link, args);
  auto* typed = qobject_cast<T*>(page);
  if (!typed) return nullptr;
  velmora::ui::Navigator::push(f.window.root, page);
  testing::settle(6);
  return typed;
}

OverwriteView* pushOverwrite(ScreenFixture& f, const std::string& id = kProfile) {
  return pushPage<OverwriteView>(f, velmora::ui::PageLink::overwrite,
                                 {{"profileId", QString::fromStdString(id)}});
}

RuleItem* row(velmora::overwrite::RuleList* list, int index) {
  return qobject_cast<RuleItem*>(list->rowWidget(index));
}

// The rule dialog open now, or nullptr.
AddOrEditRuleDialog* openRuleDialog(ScreenFixture& f) {
  for (auto* d : f.top()->findChildren<AddOrEditRuleDialog*>())
    if (d->isVisible()) return d;
  return nullptr;
}

void pressCard(QWidget* card) {
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(12, card->height() / 2));
  testing::settle(6);
}

void toggleRow(velmora::overwrite::RuleList* list, int index) {
  auto* check = row(list, index)->checkBox();
  QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
  testing::settle(6);
}

// Drags row `from` to the slot `to` the way a pointer does.
void dragRow(velmora::overwrite::RuleList* list, int from, int to) {
  const int h = list->rowHeight();
  list->beginDrag(from, QPoint(40, list->rowTop(from) + h / 2));
  list->moveDrag(QPoint(40, list->rowTop(std::min(to, list->count() - 1)) + (to >= list->count() ? h : 0) +
                                (to > from ? h / 2 + 2 : h / 4)));
  list->endDrag();
  testing::settle(6);
}

std::vector<std::string> ids(const std::vector<Rule>& rules) {
  std::vector<std::string> out;
  for (const Rule& r : rules) out.push_back(r.id);
  return out;
}

}  // namespace

// The type cards: the chosen one selected, the description per type, and "Reset" only while the
// overwrite differs by value from the one at opening; reset asks first.
void TestOverwrite::overwriteType() {
  ScreenFixture f;
  store().set<Slice::Profiles>({makeProfile(kProfile, sampleRules(2))});
  OverwriteView* view = pushOverwrite(f);
  QVERIFY(view);
  QCOMPARE(view->profileId(), kProfile);
  QVERIFY(!f.button("Reset"));
  QVERIFY(view->typeCard(OverwriteType::standard)->isSelected());
  auto* desc = view->findChild<velmora::ui::TooltipText*>("overrideDesc");
  QCOMPARE(desc->text(),
           QString("Standard mode, override basic configuration, provide simple rule addition capability"));
  pressCard(view->typeCard(OverwriteType::script));
  QVERIFY(stored().type == OverwriteType::script);
  QVERIFY(view->typeCard(OverwriteType::script)->isSelected());
  QVERIFY(!view->typeCard(OverwriteType::standard)->isSelected());
  QVERIFY(f.button("Reset"));
  desc = view->findChild<velmora::ui::TooltipText*>("overrideDesc");
  QVERIFY(desc->text().startsWith("Script mode"));
  // The standard content stays stored while the script type is on.
  QCOMPARE(stored().standardOverwrite.addedRules, sampleRules(2));
  pressCard(view->typeCard(OverwriteType::standard));
  QVERIFY(stored().type == OverwriteType::standard);
  QVERIFY(!f.button("Reset"));
  // Reset: "Cancel" keeps the change, "Confirm" returns everything to the opening state.
  pressCard(view->typeCard(OverwriteType::script));
  view->handleScriptChange("script-1");
  testing::settle(6);
  QVERIFY(f.press("Reset"));
  QVERIFY(f.button("Cancel"));
  QVERIFY(f.press("Cancel"));
  QVERIFY(stored().type == OverwriteType::script);
  QVERIFY(f.press("Reset"));
  QVERIFY(f.press("Confirm"));
  QCOMPARE(stored(), view->originOverwriteData());
  QVERIFY(!f.button("Reset"));
  // A profile that does not exist shows the default and stores nothing.
  velmora::ui::Navigator::of(view)->pop();
  testing::settle(6);
  OverwriteView* missing = pushOverwrite(f, "999");
  QVERIFY(missing->originOverwriteData() == Overwrite{});
  pressCard(missing->typeCard(OverwriteType::script));
  QCOMPARE(store().config().profiles.size(), std::size_t(1));
  QCOMPARE(testing::nestedLoops(), 0);
}

// Added rules: add goes first, editing keeps place and id, dragging reorders, the selection
// switches the header's actions, and "Select all" twice selects everything, then nothing.
// The row of the two type cards scrolls sideways without a scroll bar, also where the cards
// overflow a narrow window; a sideways wheel scrolls it.
void TestOverwrite::typeCardsScrollWithoutBar() {
  ScreenFixture f(QSize(220, 600));
  store().set<Slice::Profiles>({makeProfile(kProfile)});
  OverwriteView* view = pushOverwrite(f);
  QVERIFY(view);
  QScrollArea* row = nullptr;
  for (QWidget* w = view->typeCard(OverwriteType::script); w && !row; w = w->parentWidget())
    row = qobject_cast<QScrollArea*>(w);
  QVERIFY(row && row != view->scrollArea());
  QScrollBar* across = row->horizontalScrollBar();
  QVERIFY2(across->maximum() > 0, "the cards fit: the window is not narrow enough for the check");
  QVERIFY(!across->isVisible());
  QVERIFY(!row->verticalScrollBar()->isVisible());
  const QPointF at = QRectF(row->viewport()->rect()).center();
  QWheelEvent wheel(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(row->viewport(), &wheel);
  QVERIFY(across->value() > 0);
  testing::saveScreenshot(f.top(), QStringLiteral("overwrite_type_cards_narrow"));
}

void TestOverwrite::overwriteRules() {
  ScreenFixture f;
  const std::vector<Rule> abc = sampleRules(3);
  store().set<Slice::Profiles>({makeProfile(kProfile, abc), makeProfile(kOther)});
  OverwriteView* view = pushOverwrite(f);
  auto* list = view->ruleList();
  QVERIFY(list);
  QCOMPARE(list->count(), 3);
  QVERIFY(row(list, 0));
  QCOMPARE(row(list, 0)->rule(), abc[0]);
  QVERIFY(list->height() >= 3 * list->rowHeight());  // every row shows in the page's column
  // Add.
  QVERIFY(f.press("Add"));
  AddOrEditRuleDialog* dialog = openRuleDialog(f);
  QVERIFY(dialog);
  QCOMPARE(dialog->titleLabel()->text(), QString("Add rule"));
  dialog->contentField()->setText("ads.test");
  QVERIFY(f.press("Confirm"));
  QVERIFY(!openRuleDialog(f));
  std::vector<Rule> rules = stored().standardOverwrite.addedRules;
  QCOMPARE(rules.size(), std::size_t(4));
  QCOMPARE(rules[0].value, std::string("DOMAIN,ads.test,DIRECT"));
  QCOMPARE(std::vector<Rule>(rules.begin() + 1, rules.end()), abc);
  QCOMPARE(stored(kOther), Overwrite{});
  list = view->ruleList();
  QCOMPARE(list->count(), 4);
  // Edit the third: same place, same id.
  pressCard(row(list, 2)->card());
  dialog = openRuleDialog(f);
  QVERIFY(dialog);
  QCOMPARE(dialog->contentField()->text(), QString("site1.test"));
  dialog->targetField()->setText("REJECT");
  QVERIFY(f.press("Confirm"));
  rules = stored().standardOverwrite.addedRules;
  QCOMPARE(rules[2].id, abc[1].id);
  QCOMPARE(rules[2].value, std::string("DOMAIN-SUFFIX,site1.test,REJECT"));
  // A dismissed dialog changes nothing.
  pressCard(row(view->ruleList(), 1)->card());
  QVERIFY(openRuleDialog(f));
  QTest::mouseClick(f.window.navigator->overlay()->top(), Qt::LeftButton, {}, QPoint(3, 3));
  testing::settle(6);
  QCOMPARE(stored().standardOverwrite.addedRules, rules);
  // Drag the second (A) below the last: B', C, A.
  dragRow(view->ruleList(), 1, 4);
  QCOMPARE(ids(stored().standardOverwrite.addedRules),
           (std::vector<std::string>{rules[0].id, abc[1].id, abc[2].id, abc[0].id}));
  // Selection: one row, then "Select all" twice.
  list = view->ruleList();
  toggleRow(list, 0);
  QCOMPARE(view->selection().size(), std::size_t(1));
  QVERIFY(!f.button("Add"));
  QVERIFY(f.button("Delete"));
  QVERIFY(f.press("Select all"));
  QCOMPARE(view->selection().size(), std::size_t(4));
  QVERIFY(row(view->ruleList(), 3)->checkBox()->isChecked());
  QVERIFY(f.press("Select all"));
  QVERIFY(view->selection().empty());
  QVERIFY(f.button("Add"));
  QCOMPARE(testing::nestedLoops(), 0);
}

void TestOverwrite::overwriteDeleteAndBack_data() {
  QTest::addColumn<bool>("confirm");
  QTest::newRow("confirm") << true;
  QTest::newRow("cancel") << false;
}

// Deleting two of five asks first; the back action empties a selection before it closes.
void TestOverwrite::overwriteDeleteAndBack() {
  QFETCH(bool, confirm);
  ScreenFixture f;
  const std::vector<Rule> five = sampleRules(5);
  store().set<Slice::Profiles>({makeProfile(kProfile, five)});
  OverwriteView* view = pushOverwrite(f);
  QPointer<OverwriteView> alive(view);
  toggleRow(view->ruleList(), 1);
  toggleRow(view->ruleList(), 3);
  QCOMPARE(view->selection(), (Selection{five[1].id, five[3].id}));
  QVERIFY(f.press("Delete"));
  QVERIFY(f.button("Confirm"));
  QVERIFY(f.press(confirm ? "Confirm" : "Cancel"));
  if (confirm) {
    QCOMPARE(stored().standardOverwrite.addedRules, (std::vector<Rule>{five[0], five[2], five[4]}));
    QVERIFY(view->selection().empty());
    toggleRow(view->ruleList(), 0);
  } else {
    QCOMPARE(stored().standardOverwrite.addedRules, five);
    QCOMPARE(view->selection().size(), std::size_t(2));
  }
  // Back: first the selection goes, the screen stays; then the screen closes.
  QVERIFY(velmora::ui::back::request(f.top()));
  testing::settle(6);
  QVERIFY(alive);
  QVERIFY(view->selection().empty());
  QVERIFY(f.hasOpenRoute());
  QVERIFY(velmora::ui::back::request(f.top()));
  testing::settle(10);
  QVERIFY(!f.hasOpenRoute());
  QTRY_VERIFY(!alive);
}

// Script mode: one radio per script, tapping the chosen one clears the choice, a deleted
// script shows no choice, scripts added elsewhere show at once; "Go to configure script" opens
// the scripts page once it is registered.
void TestOverwrite::overwriteScripts() {
  ScreenFixture f;
  store().setScript(Script{"s1", "First script", "function main(c){return c}"});
  store().setScript(Script{"s2", "Second script", "function main(c){return c}"});
  Profile p = makeProfile(kProfile);
  p.overwrite.type = OverwriteType::script;
  p.overwrite.scriptOverwrite.scriptId = "s1";
  store().set<Slice::Profiles>({p});
  OverwriteView* view = pushOverwrite(f);
  QVERIFY(view->findChild<QWidget*>("scriptContent"));
  QVERIFY(!view->findChild<QWidget*>("standardContent"));
  auto radioOf = [&](const char* id) {
    auto* card = view->findChild<velmora::ui::CommonCard*>(QString("script_") + id);
    return card ? card->findChild<velmora::ui::CommonRadio*>() : nullptr;
  };
  QVERIFY(radioOf("s1")->isChecked());
  QVERIFY(!radioOf("s2")->isChecked());
  pressCard(view->findChild<velmora::ui::CommonCard*>("script_s1"));
  QVERIFY(!stored().scriptOverwrite.scriptId);
  QVERIFY(!radioOf("s1")->isChecked() && !radioOf("s2")->isChecked());
  QTest::mouseClick(radioOf("s2"), Qt::LeftButton, {}, QPoint(12, 12));
  testing::settle(6);
  QCOMPARE(stored().scriptOverwrite.scriptId, std::optional<std::string>("s2"));
  QVERIFY(radioOf("s2")->isChecked());
  // Changes made elsewhere show at once.
  store().setScript(Script{"s3", "Third script", "function main(c){return c}"});
  store().delScript("s2");
  testing::settle(6);
  QVERIFY(radioOf("s3"));
  QVERIFY(!radioOf("s2"));
  QVERIFY(!radioOf("s1")->isChecked() && !radioOf("s3")->isChecked());
  // The scripts page: pushed when registered.
  const bool registered = velmora::ui::hasPageLink(velmora::ui::PageLink::scripts);
  if (!registered)
    velmora::ui::setPageLink(velmora::ui::PageLink::scripts, [](const QVariantMap&) -> QWidget* {
      auto* page = new QWidget;
      page->setObjectName("scriptsPage");
      return page;
    });
  QVERIFY(f.button("Go to configure script"));
  QVERIFY(f.press("Go to configure script"));
  QTRY_VERIFY(velmora::ui::Route::of(view) != f.window.navigator->overlay()->top());
  f.window.navigator->pop();
  testing::settle(6);
  if (!registered) velmora::ui::setPageLink(velmora::ui::PageLink::scripts, {});
}

// The global rules per profile: on unless switched off; a switch changes only this profile's
// list and twice gives the list before; without global rules the empty state shows.
void TestOverwrite::globalSwitches() {
  ScreenFixture f;
  Profile p = makeProfile(kProfile);
  p.overwrite.standardOverwrite.disabledRuleIds = {"gone"};
  store().set<Slice::Profiles>({p, makeProfile(kOther)});
  {
    OverwriteView* view = pushOverwrite(f);
    QVERIFY(f.press("Control global added rules"));
    auto* page = f.top()->findChild<EditGlobalAddedRules*>();
    QVERIFY(page);
    QVERIFY(page->isVisible());
    auto* empty = page->findChild<velmora::ui::NullStatus*>();
    QVERIFY(empty);
    QCOMPARE(empty->label(), QString("No Rule yet"));
    const std::vector<Rule> global = sampleRules(3);
    store().set<Slice::Rules>(global);
    testing::settle(6);
    auto rows = page->findChildren<RuleStatusItem*>();
    QCOMPARE(rows.size(), 3);
    for (auto* r : rows) QVERIFY(r->isOn());
    pressCard(rows[1]->card());
    QCOMPARE(stored().standardOverwrite.disabledRuleIds, (std::vector<std::string>{"gone", global[1].id}));
    QCOMPARE(stored(kOther), Overwrite{});
    rows = page->findChildren<RuleStatusItem*>();
    QVERIFY(!rows[1]->isOn());
    QVERIFY(!rows[1]->switchControl()->isChecked());
    QTest::mouseClick(rows[1]->switchControl(), Qt::LeftButton, {},
                      rows[1]->switchControl()->rect().center());
    testing::settle(6);
    QCOMPARE(stored().standardOverwrite.disabledRuleIds, std::vector<std::string>{"gone"});
    QVERIFY(view);
  }
}

// The global rules page: add first and the replay icon; the selection hides it; deleting the
// new rule makes the list equal to the original and the icon goes; drag; back order; empty state.
void TestOverwrite::addedRules() {
  ScreenFixture f;
  {
    AddedRulesView* empty = pushPage<AddedRulesView>(f, velmora::ui::PageLink::addedRules);
    QVERIFY(empty);
    QVERIFY(empty->nullStatus() && empty->nullStatus()->isVisible());
    QCOMPARE(empty->nullStatus()->label(), QString("No Rule yet"));
    QVERIFY(f.button("Add"));
    QVERIFY(!f.button("Reset") && !f.button("Select all") && !f.button("Delete"));
    f.window.navigator->pop();
    testing::settle(6);
  }
  const std::vector<Rule> three = sampleRules(3);
  store().set<Slice::Rules>(three);
  AddedRulesView* view = pushPage<AddedRulesView>(f, velmora::ui::PageLink::addedRules);
  QPointer<AddedRulesView> alive(view);
  QVERIFY(view->ruleList()->isVisible());
  QCOMPARE(view->ruleList()->count(), 3);
  QVERIFY(!f.button("Reset"));
  QVERIFY(f.press("Add"));
  AddOrEditRuleDialog* dialog = openRuleDialog(f);
  QVERIFY(dialog);
  dialog->setRuleAction(RuleAction::GEOIP);
  dialog->contentField()->setText("CN");
  QVERIFY(f.press("Confirm"));
  QCOMPARE(store().config().rules.size(), std::size_t(4));
  QCOMPARE(store().config().rules[0].value, std::string("GEOIP,CN,DIRECT"));
  QVERIFY(f.button("Reset"));
  // With a selection: delete and "Select all", no replay icon.
  toggleRow(view->ruleList(), 0);
  QVERIFY(!f.button("Reset"));
  QVERIFY(f.button("Delete") && f.button("Select all"));
  QVERIFY(!f.button("Add"));
  QVERIFY(f.press("Delete"));
  QVERIFY(f.press("Confirm"));
  QCOMPARE(store().config().rules, three);
  QVERIFY(view->selection().empty());
  QVERIFY(!f.button("Reset"));
  QVERIFY(f.button("Add"));
  // Drag the first below the last: second, third, first.
  dragRow(view->ruleList(), 0, 3);
  QCOMPARE(store().config().rules, (std::vector<Rule>{three[1], three[2], three[0]}));
  // Select all twice; then back with a selection empties it, a second back closes.
  toggleRow(view->ruleList(), 2);
  QVERIFY(f.press("Select all"));
  QCOMPARE(view->selection().size(), std::size_t(3));
  QVERIFY(f.press("Select all"));
  QVERIFY(view->selection().empty());
  toggleRow(view->ruleList(), 1);
  QVERIFY(velmora::ui::back::request(f.top()));
  testing::settle(6);
  QVERIFY(alive && view->selection().empty());
  QVERIFY(velmora::ui::back::request(f.top()));
  testing::settle(10);
  QTRY_VERIFY(!alive);
  QCOMPARE(testing::nestedLoops(), 0);
}

// "Reset" after adding, editing and reordering returns exactly the list at opening.
void TestOverwrite::addedRulesReset() {
  ScreenFixture f;
  const std::vector<Rule> three = sampleRules(3);
  store().set<Slice::Rules>(three);
  AddedRulesView* view = pushPage<AddedRulesView>(f, velmora::ui::PageLink::addedRules);
  QCOMPARE(view->originRules(), three);
  view->handleAddOrUpdate();
  testing::settle(6);
  openRuleDialog(f)->contentField()->setText("new.test");
  QVERIFY(f.press("Confirm"));
  pressCard(row(view->ruleList(), 2)->card());
  openRuleDialog(f)->contentField()->setText("edited.test");
  QVERIFY(f.press("Confirm"));
  dragRow(view->ruleList(), 0, 4);
  QVERIFY(store().config().rules != three);
  QCOMPARE(store().config().rules.size(), std::size_t(4));
  QVERIFY(f.press("Reset"));
  QVERIFY(f.press("Cancel"));
  QCOMPARE(store().config().rules.size(), std::size_t(4));
  QVERIFY(f.press("Reset"));
  QVERIFY(f.press("Confirm"));
  QCOMPARE(store().config().rules, three);
  QVERIFY(!f.button("Reset"));
}

// Other screens open these pages by key.
void TestOverwrite::pageLinks() {
  QVERIFY(velmora::ui::hasPageLink(velmora::ui::PageLink::overwrite));
  QVERIFY(velmora::ui::hasPageLink(velmora::ui::PageLink::addedRules));
  std::unique_ptr<QWidget> page(velmora::ui::buildPageLink(velmora::ui::PageLink::overwrite,
                                                           {{"profileId", QString::fromStdString(kOther)}}));
  auto* view = qobject_cast<OverwriteView*>(page.get());
  QVERIFY(view);
  QCOMPARE(view->profileId(), kOther);
  std::unique_ptr<QWidget> rules(velmora::ui::buildPageLink(velmora::ui::PageLink::addedRules));
  QVERIFY(qobject_cast<AddedRulesView*>(rules.get()));
}

void TestOverwrite::screenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestOverwrite::screenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  {
    ScreenFixture f(QSize(800, 700));
    store().set<Slice::Rules>(sampleRules(4));
    store().setScript(Script{"s1", "Rename groups", "function main(c){return c}"});
    store().setScript(Script{"s2", "Drop ads", "function main(c){return c}"});
    std::vector<Rule> rules{Rule::fromValue("DOMAIN-SUFFIX,ads.example.test,REJECT"),
                            Rule::fromValue("IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"),
                            Rule::fromValue("AND,((DOMAIN-KEYWORD,ads),(NETWORK,UDP)),REJECT"),
                            Rule::fromValue("GEOIP,CN,MATCH")};
    Profile p = makeProfile(kProfile, rules);
    p.overwrite.scriptOverwrite.scriptId = "s2";
    p.overwrite.standardOverwrite.disabledRuleIds = {sampleRules(4)[1].id};
    store().set<Slice::Profiles>({p});
    OverwriteView* view = pushOverwrite(f);
    toggleRow(view->ruleList(), 1);
    testing::saveScreenshot(f.top(), "overwrite_standard" + suffix);
    pressCard(view->typeCard(OverwriteType::script));
    testing::saveScreenshot(f.top(), "overwrite_script" + suffix);
    pressCard(view->typeCard(OverwriteType::standard));
    QVERIFY(f.press("Control global added rules"));
    testing::saveScreenshot(f.top(), "overwrite_global_switches" + suffix);
  }
  {
    ScreenFixture f(QSize(800, 600));
    store().set<Slice::Rules>(sampleRules(5));
    AddedRulesView* view = pushPage<AddedRulesView>(f, velmora::ui::PageLink::addedRules);
    toggleRow(view->ruleList(), 0);
    toggleRow(view->ruleList(), 2);
    testing::saveScreenshot(f.top(), "overwrite_added_rules_selection" + suffix);
  }
  testing::useTheme(false);
}
