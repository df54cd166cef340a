// Every icon the screens name must be in the icon font: an unknown name draws nothing, and
// nothing else reports it. The names are read from the screens' sources, where they are plain
// string literals in statements that make or draw an icon.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <set>

#include "theme/icons.h"

namespace {

// Folders and files whose code names icons.
const QStringList kSourceRoots = {"views", "widgets", "features", "pages", "manager"};
const QStringList kSourceFiles = {"models/navigation.cpp"};

// Words in such statements that are not icon names (property names, illustration shapes).
const std::set<QString> kNotIcons = {"icon", "rule", "script", "proxy", "log"};

QString withoutComments(QString source) {
  static const QRegularExpression comment(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return source.replace(comment, QStringLiteral(" "));
}

// name → the first file that uses it.
std::map<QString, QString> iconNamesInSources() {
  // A statement names an icon when it makes an icon control or row, or draws one.
  static const QRegularExpression iconish(QStringLiteral(
      R"([Ii]con|\b(?:pageRow|openRow|watchedRow|switchRow|menuItem|entry|item|smallButton|QuickOptionTile|makeCard|ChipType|ItemCard|Info|row|modes)\b)"));
  // Plain literals only: texts for Qt (QStringLiteral, u"") are never icon names.
  static const QRegularExpression literal(QStringLiteral(
      R"re((?<![A-Za-z0-9_])(QStringLiteral\(|QLatin1String\(|QByteArrayLiteral\(|u8?|L)?"([a-z][a-z0-9_]*)")re"));
  const QString root = QStringLiteral(VELMORA_APP_SOURCE_DIR);
  QStringList files;
  for (const QString& sub : kSourceRoots) {
    QDirIterator it(root + QLatin1Char('/') + sub, {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  for (const QString& file : QDir(root).entryList({"*.cpp", "*.h"}, QDir::Files))
    files << root + QLatin1Char('/') + file;
  for (const QString& file : kSourceFiles) files << root + QLatin1Char('/') + file;

  std::map<QString, QString> names;
  for (const QString& path : files) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString source = withoutComments(QString::fromUtf8(file.readAll()));
    for (const QString& statement : source.split(QLatin1Char(';'))) {
      if (!iconish.match(statement).hasMatch()) continue;
      for (auto it = literal.globalMatch(statement); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty() || kNotIcons.count(m.captured(2))) continue;
        names.emplace(m.captured(2), path.mid(root.size() + 1));
      }
    }
  }
  return names;
}

}  // namespace

class TestThemeIcons : public QObject {
  Q_OBJECT
 private slots:
  void namesUsedExist_data();
  void namesUsedExist();
  void lookup_data();
  void lookup();
};

void TestThemeIcons::namesUsedExist_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("file");
  const auto names = iconNamesInSources();
  // The scan must keep finding the screens' icons; a change of code shape would empty it.
  QVERIFY2(names.size() > 90, qPrintable(QString::number(names.size())));
  for (const auto& [name, file] : names) QTest::newRow(qPrintable(name)) << name << file;
}

void TestThemeIcons::namesUsedExist() {
  QFETCH(QString, name);
  QFETCH(QString, file);
  QVERIFY2(velmora::theme::iconCodepoint(name.toStdString()) != 0,
           qPrintable(name + QStringLiteral(" (") + file + QStringLiteral(") is not in the icon font")));
}

void TestThemeIcons::lookup_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("known");
  QTest::newRow("plain") << "delete_sweep" << true;
  QTest::newRow("outlined falls back") << "poll_outlined" << true;
  QTest::newRow("unknown") << "sweep" << false;
  QTest::newRow("suffix alone") << "_outlined" << false;
}

void TestThemeIcons::lookup() {
  QFETCH(QString, name);
  QFETCH(bool, known);
  QCOMPARE(velmora::theme::iconCodepoint(name.toStdString()) != 0, known);
  QCOMPARE(!velmora::theme::iconText(name.toStdString()).isEmpty(), known);
}

QTEST_GUILESS_MAIN(TestThemeIcons)
#include "tst_theme_icons.moc"
