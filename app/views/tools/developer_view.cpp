/*
 * Builds the developer page. A card holds the mode switch, which is kept in step with the store. A
 * section holds four option rows: a notice, a burst of test logs, clearing all data, and toggling
 * the loading flag. The option handlers capture nothing from the view and act only on the global
 * state and the app controller.
 */
#include "views/tools/developer_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "base/date_time.h"
#include "base/guarded.h"
#include "common/utils.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "widgets/card.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/scroll.h"

namespace velmora::views {

namespace {

// The switch handler copies the settings, sets developerMode and stores the copy.
ui::SwitchDelegate modeSwitch(bool value) {
  return ui::SwitchDelegate{value, [](bool on) {
                              globalState().store().update<Slice::AppSetting>([on](AppSettingProps s) {
                                s.developerMode = on;
                                return s;
                              });
                            }};
}

QCoro::Task<void> clearData() {
  MessageOptions options;
  options.message = plainText(appLocalizations().confirmClearAllData());
  auto asking = globalState().showMessage(std::move(options));
  const std::optional<bool> answer = co_await std::move(asking);
  // Only an explicit confirmation clears; cancelling or dismissing keeps everything.
  if (answer != true) co_return;
  if (auto* c = globalState().appController<controller::AppController>()) {
    // Awaiting handleClear keeps this task alive until the clearing has finished; without a
    // controller nothing is cleared.
    auto clearing = c->handleClear();
    co_await std::move(clearing);
  }
}

}  // namespace

// Each of the 1,000 lines carries its index and a random string, such as "[7]" followed by random
// text, with the current local time. With a controller each line goes through addLog; otherwise it
// goes to appendLogSilently.
void DeveloperView::addTestLogs() {
  auto* c = globalState().appController<controller::AppController>();
  for (int i = 0; i < 1000; ++i) {
    Log log{LogLevel::info, (QStringLiteral("[%1]").arg(i) + Utils::generateRandomString()).toStdString(),
            DateTime::nowLocal().showFull()};
    if (c)
      c->addLog(std::move(log));
    else
      globalState().store().appendLogSilently(std::move(log));
  }
}

DeveloperView::DeveloperView(QWidget* parent)
    : ui::BaseScaffold(appLocalizations().developerMode(), {}, nullptr, parent) {
  setObjectName(QStringLiteral("developerView"));
  const auto& l = appLocalizations();
  const Store& store = globalState().store();

  m_mode = new ui::ListItem(l.developerMode(), modeSwitch(store.config().appSetting.developerMode));
  auto* card = new ui::CommonCard(m_mode);
  card->setType(CommonCardType::filled);
  // The switch is replaced only when developerMode really changes, for example when the about
  // page's five taps set it to true while this page is open; m_mode serves as the watch context.
  watch(m_mode, store, slices({Slice::AppSetting}),
        [this, shown = store.config().appSetting.developerMode]() mutable {
          const bool next = globalState().config().appSetting.developerMode;
          if (next == shown) return;
          shown = next;
          m_mode->setDelegate(modeSwitch(next));
        });

  auto* message = new ui::ListItem(l.messageTest());
  message->setOnTap([] { globalState().showNotifier(appLocalizations().messageTestTip()); });
  auto* logs = new ui::ListItem(l.logsTest());
  logs->setOnTap(&DeveloperView::addTestLogs);
  auto* clear = new ui::ListItem(l.clearData());
  clear->setOnTap([] { detach(clearData(), QStringLiteral("clearData")); });
  auto* load = new ui::ListItem(l.loadTest());
  load->setOnTap([] {
    Store& s = globalState().store();
    // Flips the Loading slice from its current value, so each tap turns the indicator on or off.
    s.set<Slice::Loading>(!s.app().loading);
  });
  // This order is the one options() promises: message, logs, clear, load.
  m_options = {message, logs, clear, load};

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  column->addWidget(card);
  column->addWidget(ui::generateSectionV2({message, logs, clear, load}, l.options()));
  column->addStretch(1);
  setBody(ui::generateListView({content}));
}

}  // namespace velmora::views
