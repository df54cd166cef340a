// A proxy picked in the running program while the engine is still loading a profile: the
// engine holds every setup until a pick reaches it (or 8 s have passed), so a pick sent during
// the load lands in it. The engine, the store and the card all end on the pick.

#include <qcoro/qcorotask.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/path.h"
#include "core/core_controller.h"
#include "program_run.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "views/proxies/proxy_items_area.h"
#include "walk_support.h"

using namespace walks;
using namespace velmora;

namespace {

QString g_record;

int received(const QByteArray& method) {
  QFile file(g_record);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return int(file.readAll().count("\"method\":\"" + method + "\""));
}

}  // namespace

class PickWalk : public QObject {
  Q_OBJECT

 private slots:
  void pickWhileTheEngineLoadsIsKept() {
    QWidget* window = mainWindow();
    QVERIFY(window);
    Store& store = globalState().store();
    // A second profile, a copy of the sample: choosing it on the profiles page applies it.
    const auto current = sel::currentProfile(store);
    QVERIFY(current);
    Profile copy = *current;
    copy.id = std::to_string(std::stoll(current->id) + 1);
    copy.label = "Copy";
    copy.selectedMap = {};
    const auto from = AppPath::instance().getProfilePath(QString::fromStdString(current->id));
    const auto to = AppPath::instance().getProfilePath(QString::fromStdString(copy.id));
    QVERIFY(from && to);
    QVERIFY(QFile::copy(*from, *to));
    store.setProfile(copy);
    const int setups = received("setupConfig");
    toPage(PageLabel::profiles);
    QTRY_VERIFY_WITH_TIMEOUT(findByName(window, QStringLiteral("Copy")), 30000);
    click(findByName(window, QStringLiteral("Copy")));
    QTRY_COMPARE_WITH_TIMEOUT(store.config().currentProfileId, std::optional<std::string>(copy.id), 30000);
    // The engine is loading it now; the proxies page still shows the groups of the last load.
    QTRY_COMPARE_WITH_TIMEOUT(received("setupConfig"), setups + 1, 30000);
    toPage(PageLabel::proxies);
    // The card of "Tokyo 02" in the group "Proxy", clicked as the pointer does.
    views::proxies::ProxyItemsArea* area = nullptr;
    int target = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (auto* a : window->findChildren<views::proxies::ProxyItemsArea*>()) {
            if (!a->isVisible() || a->model().groups.empty() || a->model().groups[0].name != "Proxy")
              continue;
            const Group& g = a->model().groups[0];
            for (std::size_t i = 0; i < g.all.size(); ++i)
              if (g.all[i].name == "Tokyo 02") {
                area = a;
                target = a->cardTarget(0, int(i));
              }
          }
          return area && target >= 0;
        }(),
        30000);
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, area->itemRect(target).center().toPoint());
    screenshot(window, QStringLiteral("pick_walk_picked_while_loading"));
    QTRY_COMPARE_WITH_TIMEOUT(received("changeProxy"), 1, 30000);
    QCOMPARE(sel::currentProfile(store)->selectedMap.value("Proxy"), std::string("Tokyo 02"));
    // The engine's own state, asked after the pick on the same link.
    auto asking = core::CoreController::instance().getProxiesGroups(QString(), {}, {}, ProxiesSortType::none);
    const std::vector<Group> groups = QCoro::waitFor(std::move(asking));
    std::optional<std::string> engineNow;
    for (const Group& g : groups)
      if (g.name == "Proxy") engineNow = g.now;
    QCOMPARE(engineNow, std::optional<std::string>("Tokyo 02"));
    auto shown = [&store]() -> std::optional<std::string> {
      for (const Group& g : store.app().groups)
        if (g.name == "Proxy") return g.now;
      return std::nullopt;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), std::optional<std::string>("Tokyo 02"), 30000);
    settle(500);
    screenshot(window, QStringLiteral("pick_walk_after_load"));
  }
};

int main(int argc, char** argv) {
  QTemporaryDir scratch;
  g_record = scratch.filePath(QStringLiteral("engine-requests.txt"));
  const QString scenario = scratch.filePath(QStringLiteral("scenario.json"));
  QFile file(scenario);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(R"({"methods": {"setupConfig": {"holdMs": 8000, "holdUntil": "changeProxy"}}})");
  file.close();
  qputenv("TESSARIC_SCENARIO", QFile::encodeName(scenario));
  qputenv("TESSARIC_RECORD", QFile::encodeName(g_record));
  PickWalk walk;
  return runInProgram(argc, argv, &walk);
}

#include "tst_pick_walk.moc"
