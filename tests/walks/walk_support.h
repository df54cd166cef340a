#pragma once

// What the walks share: the program's window and pages, its accessibility tree, and the
// message tables of the catalogue.

#include <QAccessible>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

#include "enum/enum.h"

namespace walks {

// The program's main window (the frameless window holding the frame).
QWidget* mainWindow();
// Runs events for `ms` (timers of the program included).
void settle(int ms = 150);
// Shows a top-level page through the controller, as the navigation does.
void toPage(PageLabel label);
// Every page label of the navigation, in rail order.
QList<PageLabel> pageLabels();

// One visible node of the accessibility tree.
struct Node {
  QAccessibleInterface* iface = nullptr;
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString path;  // role names from the root, for messages
  QWidget* widget = nullptr;
  QObject* object = nullptr;
};
// The visible, on-screen nodes under `root`'s interface, depth first.
QList<Node> visibleNodes(QWidget* root);
// Whether the role is something a user presses, types into or sets.
bool interactive(QAccessible::Role role);

// Visible texts under `root`: accessible names, values and descriptions of visible nodes and
// the placeholders of visible line edits.
QStringList visibleTexts(QWidget* root);

// The simple texts of one table ("en", "ja", "ru", "zh_CN").
const QSet<QString>& tableTexts(const QString& table);
// Every key of the catalogue.
const QSet<QString>& catalogueKeys();
// The texts of `texts` that belong to another table but not to `table`.
QStringList foreignTexts(const QStringList& texts, const QString& table);

// Presses a widget as a pointer does (press and release at its centre).
void click(QWidget* widget);
// The visible widget whose accessible name is `name` (first in tree order), or nullptr.
QWidget* findByName(QWidget* root, const QString& name);

// Closes whatever is open above the page (sheets, dialogs, menus, sub-pages).
void closeRoutes();
// Opens, one at a time, the sheets and menus of the pages: the dashboard's edit mode and its
// add sheet, the proxies page's menu and settings sheet, the profiles page's add and sort
// sheets. `atEach` runs with each one shown and a name for it.
void visitSheets(const std::function<void(const QString&)>& atEach);

// Writes the picture of the window to <build>/screenshots/<name>.png.
QString screenshot(QWidget* window, const QString& name);

}  // namespace walks
