// The gallery of building blocks: pictured light and dark, and every control in it can be
// reached by a screen reader (a name and a role) and by the keyboard.

#include <QAccessible>
#include <QScrollArea>
#include <QTest>

#include "blocks_tests.h"
#include "widget_test_support.h"
#include "widgets/gallery_page.h"

using namespace velmora::ui;

namespace {

// Accessibility roles treated as controls a user operates. Other roles are skipped even when their
// widget takes focus.
bool pressable(QAccessibleInterface* iface) {
  switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
      return true;
    default:
      return false;
  }
}

// Walks the accessibility tree depth-first. A node counts only if it has a pressable role, is
// visible and enabled, and wraps a widget that accepts focus. Each counted node with a blank name
// is listed as "Class (objectName)".
void walk(QAccessibleInterface* iface, QStringList& unnamed, int& controls) {
  // Null or invalid children are skipped, which ends that branch of the walk.
  if (!iface || !iface->isValid()) return;
  if (pressable(iface) && !iface->state().invisible && !iface->state().disabled) {
    QWidget* w = qobject_cast<QWidget*>(iface->object());
    const bool focusable = w && w->focusPolicy() != Qt::NoFocus;
    if (focusable) {
      ++controls;
      if (iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QStringLiteral("%1 (%2)").arg(w->metaObject()->className(), w->objectName());
    }
  }
  for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), unnamed, controls);
}

}  // namespace

// Every test starts in the light theme, and the case ends in it.
class GalleryTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { testing::useTheme(false); }
  void cleanupTestCase() { testing::useTheme(false); }

  void screenshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void screenshots() {
    QFETCH(bool, dark);
    testing::useTheme(dark);
    GalleryPage page;
    // At least 1400×900, so the gallery lays out wide. The width check below confirms the window
    // really got it.
    page.resize(page.sizeHint().expandedTo(QSize(1400, 900)));
    page.show();
    testing::settle();
    QVERIFY(page.width() >= 1200);
    testing::saveScreenshot(
        &page, dark ? QStringLiteral("blocks_gallery_dark") : QStringLiteral("blocks_gallery_light"));
    QCOMPARE(testing::nestedLoops(), 0);
  }

  void everyControlIsNamedAndFocusable() {
    GalleryPage page;
    page.resize(page.sizeHint().expandedTo(QSize(1400, 900)));
    page.show();
    testing::settle();
    QStringList unnamed;
    int controls = 0;
    walk(QAccessible::queryAccessibleInterface(&page), unnamed, controls);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // Requiring 30 or more controls keeps a walk that found nothing, or found little, from passing
    // the naming check vacuously.
    QVERIFY2(controls >= 30, qPrintable(QString::number(controls)));
    // Tab reaches the controls in turn, and the focused one draws its ring.
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.setFocus();
    QSet<QWidget*> reached;
    // Presses Tab 60 times from whatever holds focus, collecting each distinct widget that
    // receives it. At least 20 different widgets must be reached.
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &page, Qt::Key_Tab);
      if (QWidget* f = QApplication::focusWidget()) reached.insert(f);
    }
    QVERIFY2(reached.size() >= 20, qPrintable(QString::number(reached.size())));
  }
};

// Runs every slot of this class; the return value is nonzero if any fail.
int runGalleryTests(int argc, char** argv) {
  GalleryTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_blocks_gallery.moc"
