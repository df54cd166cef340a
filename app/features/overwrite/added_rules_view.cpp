/*
 * Shows the global added rules kept in the store's Rules slice and edits them. The constructor
 * copies those rules into m_originRules for reset and takes a per-view selection key from
 * Utils::id(); the selection itself lives in the store under that key. watch calls refresh
 * whenever Rules or SelectedItems change, and refresh rebuilds the actions, picks the list or the
 * empty state and hands the rules to RuleList with callbacks back into the handlers. Each handler
 * writes to the store, and the store's change brings the next refresh. The destructor clears the
 * selection and queues the controller's setup check.
 */
#include "features/overwrite/added_rules_view.h"

#include <QCoreApplication>

#include "base/guarded.h"
#include "base/ids.h"
#include "controller/app_controller.h"
#include "features/overwrite/rule_list.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "widgets/compact_buttons.h"
#include "widgets/null_status.h"
#include "widgets/pop_scope.h"

namespace velmora::overwrite {

namespace {
Store& rulesStore() {
  return globalState().store();
}
}  // namespace

AddedRulesView::AddedRulesView(QWidget* parent)
    : ui::BaseScaffold(appLocalizations().addedRules(), {}, nullptr, parent),
      m_originRules(rulesStore().config().rules),
      m_selectionKey(Utils::id()) {
  setObjectName(QStringLiteral("addedRulesView"));
  m_stack = new QStackedWidget;
  m_list = new RuleList(false);
  m_stack->addWidget(m_list);
  setBody(m_stack);
  // While something is selected, the given action clears the selection.
  m_popScope = ui::clearSelectionOnBack(
      this, [this] { return !selection().empty(); },
      [this] { rulesStore().setSelectedItems(m_selectionKey, {}); });
  // Both slices matter: rule edits and selection toggles each redraw the list and the action
  // buttons.
  watch(this, rulesStore(), slices({Slice::Rules, Slice::SelectedItems}), [this] { refresh(); });
  refresh();
}

AddedRulesView::~AddedRulesView() {
  // Clears this view's entry so no selection is left stored under a key that nothing reads.
  if (!selection().empty()) rulesStore().setSelectedItems(m_selectionKey, {});
  // As when a profile's override screen is left: changed rules reach a running engine now,
  // not at some later setup the user cannot foresee.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        // The queued call runs on the application object after this view is destroyed, and it
        // captures nothing from the view.
        runGuarded(QStringLiteral("checkNeedSetup"), [] {
          if (auto* c = globalState().appController<controller::AppController>()) c->checkNeedSetup();
        });
      },
      Qt::QueuedConnection);
}

Selection AddedRulesView::selection() const {
  return rulesStore().selectedItems(m_selectionKey);
}

void AddedRulesView::refresh() {
  const std::vector<Rule>& rules = rulesStore().config().rules;
  const Selection selected = selection();
  QList<QWidget*> idle;
  // Reset appears only when nothing is selected and the rules differ from the copy taken at
  // opening.
  if (selected.empty() && rules != m_originRules) {
    auto* replay = new ui::MinIconButton("replay", appLocalizations().reset(), true);
    replay->setObjectName(QStringLiteral("resetRules"));
    connect(replay, &QAbstractButton::clicked, this,
            [this] { runGuarded(QStringLiteral("reset rules"), [this] { handleReset(); }); });
    idle << replay;
  }
  setActions(selectionActions(
      !selected.empty(), idle, [this] { handleDelete(); }, [this] { handleSelectAll(); },
      [this] { handleAddOrUpdate(); }));
  if (rules.empty()) {
    // The empty state is built once and then stays in the stack; m_null is a QPointer, so a
    // destroyed one reads as null.
    if (!m_null) {
      const auto& l = appLocalizations();
      m_null = new ui::NullStatus(l.nullTip(l.rule()), ui::Illustration::rule);
      m_stack->addWidget(m_null);
    }
    m_stack->setCurrentWidget(m_null);
  } else {
    m_stack->setCurrentWidget(m_list);
  }
  // The list is updated even when the empty state is shown.
  m_list->setRules(rules, selected,
                   RuleListCallbacks{[this](const std::string& id) { handleSelected(id); },
                                     [this](const Rule& rule) { handleAddOrUpdate(rule); },
                                     [this](int from, int to) { handleReorder(from, to); }});
}

void AddedRulesView::handleAddOrUpdate(std::optional<Rule> rule) {
  // The callback only writes to the store through updateWith; the watch brings the redraw.
  showRuleDialog(std::move(rule), [](const Rule& result) {
    rulesStore().update<Slice::Rules>(
        [&result](const std::vector<Rule>& rules) { return updateWith(rules, result); });
  });
}

void AddedRulesView::handleReorder(int oldIndex, int newIndex) {
  // The indices are a drag's indices and go straight to moveRule.
  rulesStore().set<Slice::Rules>(moveRule(rulesStore().config().rules, oldIndex, newIndex));
}

void AddedRulesView::handleSelected(const std::string& id) {
  rulesStore().setSelectedItems(m_selectionKey, toggleSelected(selection(), id));
}

void AddedRulesView::handleSelectAll() {
  rulesStore().setSelectedItems(m_selectionKey, selectAll(rulesStore().config().rules, selection()));
}

void AddedRulesView::handleDelete() {
  // The coroutine holds the view through a QPointer, because the view can close while the message
  // is open.
  auto run = [](QPointer<AddedRulesView> self) -> QCoro::Task<void> {
    const auto& l = appLocalizations();
    const std::optional<bool> answer =
        co_await globalState().showMessage(messageOptions(l.tip(), plainText(l.deleteMultipTip(l.rule()))));
    // Only an explicit yes deletes; a dismissed message (no value) or false does nothing. The
    // selection is read after the answer.
    if (answer != true || !self) co_return;
    rulesStore().set<Slice::Rules>(withoutSelected(rulesStore().config().rules, self->selection()));
    rulesStore().setSelectedItems(self->m_selectionKey, {});
  };
  detach(run(this), QStringLiteral("delete rules"));
}

void AddedRulesView::handleReset() {
  auto run = [](QPointer<AddedRulesView> self) -> QCoro::Task<void> {
    MessageOptions options;
    options.message = plainText(appLocalizations().resetPageChangesTip());
    const std::optional<bool> answer = co_await globalState().showMessage(std::move(options));
    if (answer != true || !self) co_return;
    // Restores the list exactly as it was when the page opened, including its order and ids.
    rulesStore().set<Slice::Rules>(self->m_originRules);
  };
  detach(run(this), QStringLiteral("reset rules"));
}

}  // namespace velmora::overwrite
