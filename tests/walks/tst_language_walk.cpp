// The language switch in the running program: through the language row of the tools page to
// each of the four languages and back to English; after each switch every page, the sheets
// the pages open and the tray menu show only texts of the chosen language's table.

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "l10n/intl/messages_all.h"
#include "l10n/l10n.h"
#include "program_run.h"
#include "walk_support.h"

using namespace walks;

namespace {

QMenu* trayMenu() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (menu && menu->accessibleName() == QStringLiteral("Velmora")) return menu;
  }
  return nullptr;
}

QString pageName(PageLabel label) {
  return QString::fromLatin1(enumName(label).data(), int(enumName(label).size()));
}

}  // namespace

class LanguageWalk : public QObject {
  Q_OBJECT

 private slots:
  void switchReachesEveryScreen_data() {
    QTest::addColumn<QString>("table");
    for (const char* table : {"ja", "ru", "zh_CN", "en"}) QTest::newRow(table) << QString::fromLatin1(table);
  }

  void switchReachesEveryScreen() {
    QFETCH(QString, table);
    QWidget* window = mainWindow();
    QVERIFY(window);

    // Through the language row and its dialog, as a user switches.
    toPage(PageLabel::tools);
    QWidget* row = findByName(window, appLocalizations().language());
    QVERIFY2(row, "no language row on the tools page");
    click(row);
    settle(300);
    QWidget* option = findByName(window, appLocalizations().byName(table));
    QVERIFY2(option, qPrintable(QStringLiteral("no option %1 in the language dialog").arg(table)));
    click(option);
    settle(500);
    QCOMPARE(l10n::currentLocaleName(), table);

    QStringList faults;
    auto check = [&](const QString& where, const QStringList& texts) {
      for (const QString& text : foreignTexts(texts, table)) faults << where + QStringLiteral(": ") + text;
    };
    for (PageLabel label : pageLabels()) {
      toPage(label);
      check(pageName(label), visibleTexts(window));
      if (label == PageLabel::dashboard || label == PageLabel::proxies || label == PageLabel::tools)
        screenshot(window, QStringLiteral("language_%1_%2").arg(table, pageName(label)));
    }

    visitSheets([&](const QString& where) {
      check(where, visibleTexts(window));
      if (where == QLatin1String("proxies settings sheet"))
        screenshot(window, QStringLiteral("language_%1_proxies_settings").arg(table));
    });

    QMenu* menu = trayMenu();
    if (!menu) {
      // Without a tray the program makes no tray menu.
      QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
      if (!faults.isEmpty()) QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
      return;
    }
    QStringList trayTexts;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) trayTexts << action->text();
    }
    check(QStringLiteral("tray menu"), trayTexts);
    // The tray menu's fixed rows are catalogue texts of the chosen language.
    QVERIFY(!trayTexts.isEmpty());
    QVERIFY2(tableTexts(table).contains(trayTexts.first()), qPrintable(trayTexts.first()));

    if (!faults.isEmpty()) QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
  }
};

int main(int argc, char** argv) {
  LanguageWalk walk;
  return runInProgram(argc, argv, &walk);
}

#include "tst_language_walk.moc"
