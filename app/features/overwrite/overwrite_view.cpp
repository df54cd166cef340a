/*
 * Edits one profile's override, which is either standard, meaning its own added rules and which
 * global rules apply, or script, meaning one chosen script. OverwriteView copies the profile's
 * Overwrite into m_origin for reset. It watches profiles, scripts and selection, and on each
 * change builds a whole new column that replaceColumn swaps into the scroll area. Edits go through
 * updateOverwrite or store().updateProfile, and the store change brings the rebuild, so the
 * widgets never hold state of their own. EditGlobalAddedRules is the page behind the standard
 * mode's forward card; it toggles the ids in the profile's disabledRuleIds.
 */
#include "features/overwrite/overwrite_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "base/ids.h"
#include "controller/app_controller.h"
#include "features/overwrite/rule_item.h"
#include "features/overwrite/rule_list.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/compact_buttons.h"
#include "widgets/icon_glyph.h"
#include "widgets/navigator.h"
#include "widgets/null_status.h"
#include "widgets/page_links.h"
#include "widgets/pop_scope.h"
#include "widgets/scroll.h"
#include "widgets/tooltip_text.h"

namespace velmora::overwrite {

namespace {

Store& store() {
  return globalState().store();
}

// A transparent scroll area that only scrolls up and down, used by both screens for their rebuilt
// columns.
QScrollArea* scrollColumn() {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  return scroll;
}

// Puts a new column into scroll, keeping the place the user scrolled to.
void replaceColumn(QScrollArea* scroll, QWidget* column) {
  // The position is read first because setWidget destroys the old column. A shorter new column
  // clamps the restored value.
  const int at = scroll->verticalScrollBar()->value();
  column->setAutoFillBackground(false);
  scroll->setWidget(column);
  column->setAutoFillBackground(false);
  scroll->verticalScrollBar()->setValue(at);
}

// A plain card (radius 18) with a large body text and a forward arrow, 16 px from the sides.
QWidget* forwardCard(const QString& text, const QString& name, std::function<void()> onPressed) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(16, 16, 16, 16);
  row->addWidget(new ui::TooltipText(text, theme::TextRole::bodyLarge), 1);
  row->addWidget(new ui::IconGlyph("arrow_forward", 20));
  auto* card = new ui::CommonCard(content);
  card->setObjectName(name);
  card->setAccessibleName(text);
  card->setRadius(18);
  card->setOnPressed([name, onPressed = std::move(onPressed)] { runGuarded(name, onPressed); });
  auto* box = new QWidget;
  auto* margin = new QVBoxLayout(box);
  margin->setContentsMargins(16, 8, 16, 8);
  margin->addWidget(card);
  return box;
}

}  // namespace

Overwrite profileOverwrite(const std::string& profileId) {
  const Profile* p = getProfile(store().config().profiles, profileId);
  // An unknown profile id gives a default Overwrite, not an error.
  return p ? p->overwrite : Overwrite{};
}

OverwriteView::OverwriteView(std::string profileId, QWidget* parent)
    : ui::CommonScaffold(parent),
      m_profileId(std::move(profileId)),
      m_origin(profileOverwrite(m_profileId)),
      m_selectionKey(Utils::id()) {
  setObjectName(QStringLiteral("overwriteView"));
  setTitle(appLocalizations().override());
  m_scroll = scrollColumn();
  setBody(m_scroll);
  m_popScope = ui::clearSelectionOnBack(
      this, [this] { return !selection().empty(); },
      [this] { store().setSelectedItems(m_selectionKey, {}); });
  // Scripts are watched because the script list is built from them.
  watch(this, store(), slices({Slice::Profiles, Slice::Scripts, Slice::SelectedItems}),
        [this] { refresh(); });
  refresh();
}

OverwriteView::~OverwriteView() {
  // The controller is only reached through a queued call that captures nothing, so it runs after
  // this view is gone.
  if (!selection().empty()) store().setSelectedItems(m_selectionKey, {});
  // After the screen has gone: the controller decides whether the engine needs the new setup.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        runGuarded(QStringLiteral("checkNeedSetup"), [] {
          if (auto* c = globalState().appController<controller::AppController>()) c->checkNeedSetup();
        });
      },
      Qt::QueuedConnection);
}

Selection OverwriteView::selection() const {
  return store().selectedItems(m_selectionKey);
}

void OverwriteView::updateOverwrite(const std::function<Overwrite(Overwrite)>& fn) {
  // Copies the whole profile, replaces only its override with fn's result and stores the copy.
  store().updateProfile(m_profileId, [&fn](const Profile& p) {
    Profile next = p;
    next.overwrite = fn(p.overwrite);
    return next;
  });
}

void OverwriteView::refresh() {
  const Overwrite overwrite = profileOverwrite(m_profileId);
  const auto& l = appLocalizations();
  QList<QWidget*> actions;
  // Reset is offered only while the override differs from the copy taken at opening.
  if (overwrite != m_origin) {
    auto* reset = new ui::MinTextButton(l.reset(), ui::TextButton::Kind::filled);
    reset->setObjectName(QStringLiteral("reset"));
    reset->setAccessibleName(l.reset());
    connect(reset, &QAbstractButton::clicked, this,
            [this] { runGuarded(QStringLiteral("reset"), [this] { handleReset(); }); });
    actions << reset;
  }
  setActions(actions);

  // The whole column is rebuilt on every refresh, so the card and list pointers set while building
  // always refer to the newest widgets.
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 16);
  layout->setSpacing(0);
  layout->addWidget(buildTitle(overwrite));
  // Only one mode's section is built, the one matching the stored type.
  layout->addWidget(overwrite.type == OverwriteType::script ? buildScript(overwrite)
                                                            : buildStandard(overwrite));
  layout->addStretch(1);
  m_content = column;
  replaceColumn(m_scroll, column);
}

QWidget* OverwriteView::buildTitle(const Overwrite& overwrite) {
  const auto& l = appLocalizations();
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ui::InfoHeader(ui::Info{l.overrideMode(), {}}));
  // The two cards scroll sideways when the window is narrow.
  auto* cards = new QWidget;
  auto* row = new QHBoxLayout(cards);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(16);
  // Each card is selected and checked only for the stored type. A press only writes the type, and
  // the rebuild moves the check.
  auto makeCard = [&](OverwriteType type, const QString& label, const char* icon) {
    auto* content = new QWidget;
    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(16, 12, 20, 12);
    inner->setSpacing(8);
    inner->addWidget(new ui::IconGlyph(icon, ui::CommonCard::kIconSize));
    auto* text = new ui::TooltipText(label, theme::TextRole::titleSmall);
    inner->addWidget(text);
    auto* card = new ui::CommonCard(content);
    card->setObjectName(type == OverwriteType::standard ? QStringLiteral("standardType")
                                                        : QStringLiteral("scriptType"));
    card->setAccessibleName(label);
    card->setSelected(overwrite.type == type);
    card->setCheckable(true);
    card->setChecked(overwrite.type == type);
    card->setOnPressed(
        [this, type] { runGuarded(QStringLiteral("override type"), [this, type] { setType(type); }); });
    // At least 140 px wide, so a short label does not make a narrow card.
    card->setMinimumWidth(std::max(card->sizeHint().width(), 140));
    row->addWidget(card);
    return card;
  };
  m_standardCard = makeCard(OverwriteType::standard, l.standard(), "star");
  m_scriptCard = makeCard(OverwriteType::script, l.script(), "rocket");
  row->addStretch(1);
  auto* sideways = new QScrollArea;
  sideways->setFrameShape(QFrame::NoFrame);
  sideways->setWidgetResizable(true);
  ui::useHorizontalScrollBehavior(sideways);
  sideways->viewport()->setAutoFillBackground(false);
  sideways->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  sideways->setWidget(cards);
  cards->setAutoFillBackground(false);
  // A fixed height of the cards' height plus 4 px keeps the sideways area from growing in the
  // column.
  sideways->setFixedHeight(cards->sizeHint().height() + 4);
  column->addWidget(sideways);
  auto* desc =
      new ui::TooltipText(overwrite.type == OverwriteType::script ? l.scriptModeDesc() : l.standardModeDesc(),
                          theme::TextRole::bodySmall);
  desc->setObjectName(QStringLiteral("overrideDesc"));
  desc->setMaxLines(4);
  auto* descBox = new QWidget;
  auto* descRow = new QVBoxLayout(descBox);
  descRow->setContentsMargins(16, 8, 16, 8);
  descRow->addWidget(desc);
  column->addWidget(descBox);
  return box;
}

QWidget* OverwriteView::buildStandard(const Overwrite& overwrite) {
  const auto& l = appLocalizations();
  const Selection selected = selection();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("standardContent"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Shows the selection buttons while something is selected, otherwise the add action; their
  // handlers act on this profile's added rules.
  const QList<QWidget*> actions = selectionActions(
      !selected.empty(), {}, [this] { handleDelete(); }, [this] { handleSelectAll(); },
      [this] { handleAddOrUpdate(); });
  column->addWidget(new ui::InfoHeader(ui::Info{l.addedRules(), {}}, actions));
  m_ruleList = new RuleList(true);
  // The list gets this profile's added rules, not the global ones; its callbacks lead back into
  // this view's handlers.
  m_ruleList->setRules(overwrite.standardOverwrite.addedRules, selected,
                       RuleListCallbacks{[this](const std::string& id) { handleSelected(id); },
                                         [this](const Rule& rule) { handleAddOrUpdate(rule); },
                                         [this](int from, int to) { handleReorder(from, to); }});
  column->addWidget(m_ruleList);
  column->addWidget(forwardCard(l.controlGlobalAddedRules(), QStringLiteral("controlGlobalAddedRules"),
                                [this] { openGlobalRules(); }));
  return box;
}

QWidget* OverwriteView::buildScript(const Overwrite& overwrite) {
  const auto& l = appLocalizations();
  // Script mode has no rule list, so the pointer is cleared rather than left on a widget that has
  // been replaced.
  m_ruleList = nullptr;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("scriptContent"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ui::InfoHeader(ui::Info{l.overrideScript(), {}}));
  for (const Script& script : store().config().scripts) {
    const bool chosen = overwrite.scriptOverwrite.scriptId == script.id;
    const QString label = QString::fromStdString(script.label);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto* radio = new ui::CommonRadio;
    // Not auto-exclusive: a click would otherwise check the radio at once. Here the store decides,
    // and a click on the chosen script clears the choice.
    radio->setAutoExclusive(false);
    radio->setChecked(chosen);
    radio->setAccessibleName(label);
    radio->setFixedSize(24, 24);
    const std::string id = script.id;
    connect(radio, &QAbstractButton::clicked, this, [this, radio, chosen, id] {
      radio->setChecked(chosen);  // the store decides; the next build shows it
      runGuarded(QStringLiteral("script choice"), [this, id] { handleScriptChange(id); });
    });
    row->addWidget(radio);
    row->addWidget(new ui::TooltipText(label, theme::TextRole::bodyLarge), 1);
    auto* card = new ui::CommonCard(content);
    card->setObjectName(QStringLiteral("script_") + QString::fromStdString(script.id));
    card->setAccessibleName(label);
    card->setType(CommonCardType::filled);
    card->setRadius(18);
    // The whole card does the same as the radio.
    card->setOnPressed(
        [this, id] { runGuarded(QStringLiteral("script choice"), [this, id] { handleScriptChange(id); }); });
    auto* margin = new QWidget;
    auto* m = new QVBoxLayout(margin);
    m->setContentsMargins(16, 4, 16, 4);
    m->addWidget(card);
    column->addWidget(margin);
  }
  // Added even when there are no scripts, so the user can reach the script page.
  column->addWidget(
      forwardCard(l.goToConfigureScript(), QStringLiteral("goToConfigureScript"), [this] { openScripts(); }));
  return box;
}

ui::CommonCard* OverwriteView::typeCard(OverwriteType type) const {
  // Any type other than script maps to the standard card.
  return type == OverwriteType::script ? m_scriptCard : m_standardCard;
}

void OverwriteView::setType(OverwriteType type) {
  updateOverwrite([type](Overwrite o) {
    o.type = type;
    return o;
  });
}

void OverwriteView::handleReset() {
  auto run = [](QPointer<OverwriteView> self) -> QCoro::Task<void> {
    MessageOptions options;
    options.message = plainText(appLocalizations().resetPageChangesTip());
    const std::optional<bool> answer = co_await globalState().showMessage(std::move(options));
    if (answer != true || !self) co_return;
    // The origin is copied out before the update, which may rebuild the view.
    const Overwrite origin = self->m_origin;
    self->updateOverwrite([origin](const Overwrite&) { return origin; });
  };
  detach(run(this), QStringLiteral("reset override"));
}

void OverwriteView::handleAddOrUpdate(std::optional<Rule> rule) {
  // The callback captures the profile id and not the view, so it reaches the store even if this
  // view is closed by then.
  const std::string id = m_profileId;
  showRuleDialog(std::move(rule), [id](const Rule& result) {
    store().updateProfile(id, [&result](const Profile& p) {
      Profile next = p;
      next.overwrite.standardOverwrite.addedRules =
          updateWith(p.overwrite.standardOverwrite.addedRules, result);
      return next;
    });
  });
}

void OverwriteView::handleReorder(int oldIndex, int newIndex) {
  updateOverwrite([oldIndex, newIndex](Overwrite o) {
    // The same drag indices as in the global list, applied to this profile's added rules.
    o.standardOverwrite.addedRules = moveRule(std::move(o.standardOverwrite.addedRules), oldIndex, newIndex);
    return o;
  });
}

void OverwriteView::handleSelected(const std::string& id) {
  store().setSelectedItems(m_selectionKey, toggleSelected(selection(), id));
}

void OverwriteView::handleSelectAll() {
  store().setSelectedItems(
      m_selectionKey, selectAll(profileOverwrite(m_profileId).standardOverwrite.addedRules, selection()));
}

void OverwriteView::handleDelete() {
  auto run = [](QPointer<OverwriteView> self) -> QCoro::Task<void> {
    const auto& l = appLocalizations();
    const std::optional<bool> answer =
        co_await globalState().showMessage(messageOptions(l.tip(), plainText(l.deleteMultipTip(l.rule()))));
    if (answer != true || !self) co_return;
    // Read after the answer, so any selection change made while the message was open counts.
    const Selection selected = self->selection();
    self->updateOverwrite([&selected](Overwrite o) {
      o.standardOverwrite.addedRules = withoutSelected(o.standardOverwrite.addedRules, selected);
      return o;
    });
    // The selection is cleared after the rules are removed, since the deleted ids no longer exist.
    store().setSelectedItems(self->m_selectionKey, {});
  };
  detach(run(this), QStringLiteral("delete rules"));
}

void OverwriteView::handleScriptChange(const std::string& scriptId) {
  updateOverwrite([&scriptId](Overwrite o) {
    // Choosing the script that is already chosen clears the choice, so the profile has no script.
    if (o.scriptOverwrite.scriptId == scriptId)
      o.scriptOverwrite.scriptId.reset();
    else
      o.scriptOverwrite.scriptId = scriptId;
    return o;
  });
}

void OverwriteView::openGlobalRules() {
  // The new page gets only the profile id and reads everything else from the store.
  ui::Navigator::push(this, new EditGlobalAddedRules(m_profileId));
}

void OverwriteView::openScripts() {
  // When no page is built for the link, nothing happens.
  if (QWidget* page = ui::buildPageLink(ui::PageLink::scripts)) ui::Navigator::push(this, page);
}

// ---------------------------------------------------------------------------------------------

EditGlobalAddedRules::EditGlobalAddedRules(std::string profileId, QWidget* parent)
    : ui::BaseScaffold(appLocalizations().editGlobalRules(), {}, nullptr, parent),
      m_profileId(std::move(profileId)),
      m_scroll(scrollColumn()) {
  setObjectName(QStringLiteral("editGlobalAddedRules"));
  setBody(m_scroll);
  // Watches profiles for the switched-off ids and rules for the list itself.
  watch(this, store(), slices({Slice::Profiles, Slice::Rules}), [this] { refresh(); });
  refresh();
}

void EditGlobalAddedRules::refresh() {
  const auto& rules = store().config().rules;
  const auto& l = appLocalizations();
  // With no global rules, the empty state replaces the column, without its scroll bar, and the
  // rest is skipped.
  if (rules.empty()) {
    m_scroll->setWidget(new ui::NullStatus(l.nullTip(l.rule()), ui::Illustration::rule));
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return;
  }
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Read once for each rebuild; every item shows whether its id is absent from this list.
  const std::vector<std::string> disabled = profileOverwrite(m_profileId).standardOverwrite.disabledRuleIds;
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(16, 4, 16, 16);
  layout->setSpacing(0);
  for (const Rule& rule : rules) {
    const std::string id = rule.id;
    // The item's bool is ignored, and each change toggles the id; the rebuild shows the result.
    layout->addWidget(
        new RuleStatusItem(rule, isRuleEnabled(disabled, id), [this, id](bool) { handleChange(id); }));
  }
  layout->addStretch(1);
  replaceColumn(m_scroll, column);
}

void EditGlobalAddedRules::handleChange(const std::string& ruleId) {
  // Only disabledRuleIds changes; the global rules stay as they are.
  store().updateProfile(m_profileId, [&ruleId](const Profile& p) {
    Profile next = p;
    next.overwrite.standardOverwrite.disabledRuleIds =
        toggleDisabled(p.overwrite.standardOverwrite.disabledRuleIds, ruleId);
    return next;
  });
}

}  // namespace velmora::overwrite
