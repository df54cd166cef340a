// Overrides made in the window reach the stand-in engine: leaving the override screen of the
// current profile while the proxy runs applies the configuration once, 600 ms later; nothing is
// applied for another profile or with the proxy stopped; a chosen script rewrites the file.
#include "overwrite_tests.h"

#include "../support/app_window.h"

#include <QElapsedTimer>

#include "app_frame.h"
#include "application.h"
#include "common/credential_store.h"
#include "common/path.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "features/overwrite/add_or_edit_rule_dialog.h"
#include "features/overwrite/overwrite_view.h"
#include "features/overwrite/rule_target_field.h"
#include "manager/theme_manager.h"
#include "pages/home_page.h"
#include "providers/global_state.h"
#include "startup.h"
#include "widgets/card.h"
#include "widgets/navigator.h"
#include "widgets/page_links.h"
#include "widgets/text_field.h"

using namespace std::chrono_literals;
using velmora::overwrite::AddOrEditRuleDialog;
using velmora::overwrite::OverwriteView;

namespace {

QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/" + rel;
}

// The "rules:" list of the written configuration, in order.
QStringList configRules(const QString& path) {
  QStringList out;
  bool inRules = false;
  for (const QByteArray& raw : enginetest::readFile(path).split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.startsWith("rules:")) {
      inRules = true;
      continue;
    }
    if (!inRules) continue;
    if (!line.startsWith("  - ")) break;
    QString item = line.mid(4);
    if (item.startsWith('"') && item.endsWith('"')) item = item.mid(1, item.size() - 2);
    out << item;
  }
  return out;
}

QAbstractButton* visibleButton(QWidget* root, const QString& name) {
  for (auto* b : root->findChildren<QAbstractButton*>())
    if (b->accessibleName() == name && b->isVisible()) return b;
  return nullptr;
}

bool press(QWidget* root, const QString& name) {
  QAbstractButton* b = visibleButton(root, name);
  if (!b) return false;
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
  testing::settle(6);
  return true;
}

}  // namespace

void TestOverwrite::endToEnd() {
  enginetest::EngineHome home(ojson::object(), enginetest::engineOptions(30s, 20s));
  QTemporaryDir assets;
  for (const QString& name : velmora::core::CoreController::geoFileNames())
    QVERIFY(enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8()));
  home.controller->setAssetRoot(assets.path());
  GlobalState& global = globalState();
  global.isPre = false;
  QVERIFY(velmora::startup::importSampleProfile(global.store(), sourcePath("samples/sample-profile.yaml"))
              .isEmpty());
  const std::string current = global.config().currentProfileId.value_or("");
  QVERIFY(!current.empty());
  // A second profile that is not the current one.
  Profile other = global.config().profiles.front();
  other.id = "1600000000000";
  other.label = "Other";
  global.store().setProfile(other);
  // Global rules: one on for the current profile, one switched off for it.
  const Rule globalOn = Rule::fromValue("DOMAIN,global-on.test,REJECT");
  const Rule globalOff = Rule::fromValue("DOMAIN,global-off.test,REJECT");
  global.store().set<Slice::Rules>({globalOn, globalOff});
  global.store().updateProfile(current, [&](const Profile& p) {
    Profile next = p;
    next.overwrite.standardOverwrite.disabledRuleIds = {globalOff.id};
    return next;
  });
  AppWindow window(global, home, AppWindow::Pages::emptyStates);
  auto& app = window.app;
  auto* controller = window.controller;
  auto& frame = window.frame;
  QVERIFY(window.show());
  app->start();
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().isInit && global.appState().coreStatus == CoreStatus::connected,
                           30000);
  QTRY_VERIFY_WITH_TIMEOUT(!global.appState().groups.empty(), 30000);
  const QString configPath = AppPath::instance().configFilePath();
  auto setups = [&] { return int(home.files.requests("setupConfig").size()); };

  // The override screen of `profileId`: `edit` runs on it, then the screen is left.
  auto editAndLeave = [&](const std::string& profileId, const std::function<void(OverwriteView*)>& edit) {
    QWidget* page = velmora::ui::buildPageLink(velmora::ui::PageLink::overwrite,
                                               {{"profileId", QString::fromStdString(profileId)}});
    auto* view = qobject_cast<OverwriteView*>(page);
    velmora::ui::Navigator::push(frame->homePage(), page);
    testing::settle(6);
    edit(view);
    QVERIFY(frame->navigator()->canPop());
    frame->homePage()->back();
    testing::settle(6);
  };
  auto addRule = [&](OverwriteView*, const QString& content, const QString& target) {
    QVERIFY(press(frame.get(), "Add"));
    AddOrEditRuleDialog* dialog = frame->findChild<AddOrEditRuleDialog*>();
    QVERIFY(dialog);
    dialog->setRuleAction(RuleAction::DOMAIN_SUFFIX);
    dialog->contentField()->setText(content);
    dialog->targetField()->setText(target);
    QVERIFY(press(frame.get(), "Confirm"));
  };

  // Proxy stopped: leaving applies nothing.
  QVERIFY(!global.appState().runTime);
  QTRY_VERIFY_WITH_TIMEOUT(setups() >= 1, 20000);  // the start-up apply
  QTest::qWait(1500);
  int before = setups();
  editAndLeave(current, [&](OverwriteView* v) { addRule(v, "stopped.test", "DIRECT"); });
  QTest::qWait(1500);
  QCOMPARE(setups(), before);

  // Proxy running.
  enginetest::await(controller->updateStatus(true));
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().runTime.has_value(), 20000);
  QTest::qWait(2000);  // the apply that starting asks for
  before = setups();
  // Another profile: nothing.
  editAndLeave(other.id, [&](OverwriteView* v) { addRule(v, "other.test", "DIRECT"); });
  QTest::qWait(1500);
  QCOMPARE(setups(), before);
  // The current profile: nothing while the screen is open, one setup about 600 ms after leaving.
  QElapsedTimer sinceLeave;
  editAndLeave(current, [&](OverwriteView* v) {
    addRule(v, "match.test", "match");
    QTest::qWait(900);
    QCOMPARE(setups(), before);
    sinceLeave.start();
  });
  QTRY_VERIFY_WITH_TIMEOUT(setups() == before + 1, 10000);
  const qint64 waited = sinceLeave.elapsed();
  QVERIFY2(waited >= 550, qPrintable(QString("applied after %1 ms").arg(waited)));
  QTest::qWait(1500);
  QCOMPARE(setups(), before + 1);
  // The profile's added rules (newest first, MATCH replaced by the profile's last MATCH target),
  // then the global rules that are on, then the profile's own rules.
  QTRY_VERIFY(configRules(configPath).size() >= 9);
  const QStringList rules = configRules(configPath);
  QCOMPARE(rules.mid(0, 3),
           (QStringList{"DOMAIN-SUFFIX,match.test,Proxy", "DOMAIN-SUFFIX,stopped.test,DIRECT",
                        "DOMAIN,global-on.test,REJECT"}));
  QCOMPARE(rules.mid(3),
           (QStringList{"DOMAIN-SUFFIX,ads.example.com,Ad Block", "DOMAIN-KEYWORD,video,Streaming",
                        "DOMAIN,localhost,DIRECT", "IP-CIDR,127.0.0.0/8,Proxy,no-resolve",
                        "DST-PORT,22,DIRECT", "MATCH,Proxy"}));
  QVERIFY(!rules.contains("DOMAIN-SUFFIX,other.test,DIRECT"));
  // The stored rule keeps the word.
  QCOMPARE(velmora::overwrite::profileOverwrite(current).standardOverwrite.addedRules.front().value,
           std::string("DOMAIN-SUFFIX,match.test,match"));

  // A chosen script rewrites the configuration; no added rules then.
  global.store().setScript(
      Script{"s1", "Add a rule",
             "function main(config) {\n"
             "  config.rules = [\"DOMAIN,from-script.test,DIRECT\"].concat(config.rules || []);\n"
             "  return config;\n"
             "}\n"});
  before = setups();
  editAndLeave(current, [&](OverwriteView* v) {
    QTest::mouseClick(v->typeCard(OverwriteType::script), Qt::LeftButton, {}, QPoint(12, 12));
    testing::settle(6);
    auto* card = v->findChild<velmora::ui::CommonCard*>("script_s1");
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(12, card->height() / 2));
    testing::settle(6);
    testing::saveScreenshot(frame.get(), "overwrite_end_to_end_script");
  });
  QTRY_VERIFY_WITH_TIMEOUT(setups() == before + 1, 10000);
  QTRY_VERIFY(configRules(configPath).value(0) == "DOMAIN,from-script.test,DIRECT");
  const QStringList scripted = configRules(configPath);
  QVERIFY(!scripted.contains("DOMAIN-SUFFIX,match.test,Proxy"));
  QVERIFY(!scripted.contains("DOMAIN,global-on.test,REJECT"));
  QCOMPARE(scripted.last(), QString("MATCH,Proxy"));

  enginetest::await(controller->updateStatus(false));
  global.setPresenter(nullptr);
  frame.reset();
  app.reset();
}
