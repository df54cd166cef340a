// The build step that turns the message files into AppLocalizations must
// refuse a catalogue that would leave a language without a text; and no text the
// user reads may be written in the sources instead of the catalogue.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using Catalogue = QHash<QString, QJsonObject>;  // language -> messages
using Edit = std::function<void(Catalogue&)>;

const QStringList kLanguages = {"en", "ja", "ru", "zh_CN"};

QString sourceDir() {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/app/l10n");
}

QJsonObject readObject(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

bool writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Errors whose text the program shows to the user as it is (the profile page's dialogs show
// what a profile operation raised): their texts come from the catalogue, from the engine or
// from the system, never from a sentence written in the code.
const QStringList kShownErrors = {"ProfileError"};

// "file:line: text" for every shown error built from a literal of at least two words.
QStringList uncataloguedTexts(const QString& file, const QString& source) {
  // A name, "(", optionally a string wrapper and its "(", then a literal; moc reads no raw
  // strings, hence the escapes.
  static const QRegularExpression raised(
      QStringLiteral("(\\w+)\\(\\s*(?:QStringLiteral|QString|QLatin1String|QString::fromUtf8)?\\(?\\s*\"((?:["
                     "^\"\\\\]|\\\\.)*)\""));
  static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}\\s+[A-Za-z]{2,}"));
  QStringList found;
  for (auto it = raised.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (!kShownErrors.contains(m.captured(1)) || !words.match(m.captured(2)).hasMatch()) continue;
    const int line = int(source.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
    found << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(m.captured(2));
  }
  return found;
}

struct GeneratorRun {
  int exitCode = -1;
  QString errors;
  QString header;
};

}  // namespace

Q_DECLARE_METATYPE(Edit)

class TestCatalogueCheck : public QObject {
  Q_OBJECT

 private:
  // Copies the real message files into `dir`, applies `edit` and, when
  // given, overwrites one file with raw text.
  GeneratorRun run(const QTemporaryDir& dir, const Edit& edit, const QString& rawFile = {},
                   const QByteArray& rawText = {}) {
    Catalogue catalogue;
    for (const QString& lang : kLanguages)
      catalogue[lang] = readObject(sourceDir() + "/messages/" + lang + ".json");
    if (edit) edit(catalogue);
    QDir(dir.path()).mkpath("messages");
    for (const QString& lang : kLanguages) {
      const QString path = dir.filePath("messages/" + lang + ".json");
      if (lang == rawFile)
        writeText(path, rawText);
      else
        writeText(path, QJsonDocument(catalogue[lang]).toJson());
    }
    QProcess p;
    p.start(QStringLiteral(PYTHON3_EXECUTABLE),
            {sourceDir() + "/generate_messages.py", "--messages", dir.filePath("messages"), "--name-only",
             sourceDir() + "/name_only_keys.json", "--template", sourceDir() + "/app_localizations.h.in",
             "--out-header", dir.filePath("out/app_localizations.h"), "--out-source",
             dir.filePath("out/app_localizations.cpp")});
    GeneratorRun result;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return result;
    result.exitCode = p.exitCode();
    result.errors = QString::fromUtf8(p.readAllStandardError());
    QFile header(dir.filePath("out/app_localizations.h"));
    if (header.open(QIODevice::ReadOnly)) result.header = QString::fromUtf8(header.readAll());
    return result;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(QFile::exists(sourceDir() + "/generate_messages.py"),
             "VELMORA_SOURCE_DIR must point at the sources");
  }

  void completeCatalogue() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const GeneratorRun r = run(dir, {});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors));
    // Keyword keys get a safe accessor; keys read by name get none.
    QVERIFY(r.header.contains("QString delete_() const;"));
    QVERIFY(r.header.contains("QString auto_() const;"));
    QVERIFY(r.header.contains("QString portTip(const QString& arg) const;"));
    QVERIFY(r.header.contains("QString daysAgo(int count) const;"));
    QVERIFY(!r.header.contains("QString min("));
    QVERIFY(!r.header.contains("QString global("));
    QVERIFY(r.header.contains("QString rule() const;"));
  }

  void brokenCatalogue_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("rawFile");
    QTest::addColumn<QByteArray>("rawText");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing key") << Edit([](Catalogue& c) { c["ja"].remove("about"); }) << QString()
                                 << QByteArray() << "messages/ja.json: missing key 'about'";
    QTest::newRow("extra key") << Edit([](Catalogue& c) { c["ru"]["aboutt"] = "x"; }) << QString()
                               << QByteArray() << "messages/ru.json: extra key 'aboutt'";
    QTest::newRow("key only in English")
        << Edit([](Catalogue& c) { c["en"]["brandNew"] = "New"; }) << QString() << QByteArray()
        << "messages/zh_CN.json: missing key 'brandNew'";
    QTest::newRow("missing Russian plural form") << Edit([](Catalogue& c) {
      QJsonObject forms = c["ru"]["daysAgo"].toObject();
      forms.remove("few");
      c["ru"]["daysAgo"] = forms;
    }) << QString() << QByteArray() << "messages/ru.json: 'daysAgo': missing plural form 'few'";
    QTest::newRow("missing English other form") << Edit([](Catalogue& c) {
      c["en"]["yearsAgo"] = QJsonObject{{"one", "1 year ago"}};
    }) << QString() << QByteArray() << "messages/en.json: 'yearsAgo': missing plural form 'other'";
    QTest::newRow("form the language cannot use") << Edit([](Catalogue& c) {
      c["ja"]["daysAgo"] = QJsonObject{{"one", "1日前"}, {"other", "{count}日前"}};
    }) << QString() << QByteArray() << "messages/ja.json: 'daysAgo': plural form 'one' is not used in ja";
    QTest::newRow("plural form without count")
        << Edit([](Catalogue& c) {
             QJsonObject forms = c["ru"]["minutesAgo"].toObject();
             forms["many"] = "минут назад";
             c["ru"]["minutesAgo"] = forms;
           })
        << QString() << QByteArray()
        << "messages/ru.json: 'minutesAgo': missing placeholder {count} in form 'many'";
    QTest::newRow("missing argument")
        << Edit([](Catalogue& c) { c["zh_CN"]["portTip"] = "必须在 1024 到 49151 之间"; }) << QString()
        << QByteArray() << "messages/zh_CN.json: 'portTip': missing placeholder {arg}";
    QTest::newRow("argument twice") << Edit([](Catalogue& c) { c["ja"]["urlTip"] = "{arg}{arg}"; })
                                    << QString() << QByteArray()
                                    << "messages/ja.json: 'urlTip': {arg} must appear exactly once";
    QTest::newRow("extra placeholder")
        << Edit([](Catalogue& c) { c["ja"]["about"] = "{arg}について"; }) << QString() << QByteArray()
        << "messages/ja.json: 'about': extra placeholder {arg}";
    QTest::newRow("wrong placeholder name")
        << Edit([](Catalogue& c) { c["ru"]["emptyTip"] = "{name} не может быть пустым"; }) << QString()
        << QByteArray() << "messages/ru.json: 'emptyTip': missing placeholder {arg}";
    QTest::newRow("plural where English has text") << Edit([](Catalogue& c) {
      c["ja"]["deleteTip"] = QJsonObject{{"other", "{arg}"}};
    }) << QString() << QByteArray() << "messages/ja.json: 'deleteTip': must be a text message as in English";
    QTest::newRow("clashing accessor") << Edit([](Catalogue& c) {
      for (const QString& lang : kLanguages) c[lang]["delete_"] = "x";
    }) << QString() << QByteArray() << "keys 'delete' and 'delete_' give the same accessor 'delete_'";
    QTest::newRow("not an identifier") << Edit([](Catalogue& c) {
      for (const QString& lang : kLanguages) c[lang]["bad-key"] = "x";
    }) << QString() << QByteArray() << "key 'bad-key' is not a valid identifier";
    QTest::newRow("malformed JSON") << Edit() << "ru" << QByteArray("{\"about\": \"О программе\",")
                                    << "ru.json: not valid UTF-8 JSON";
    QTest::newRow("duplicate key") << Edit() << "ja" << QByteArray("{\"about\": \"a\", \"about\": \"b\"}")
                                   << "ja.json: key 'about' appears twice";
  }

  // The scan finds a sentence written into a shown error, however the call is wrapped, and
  // leaves catalogue texts and outside texts alone.
  void textsOutsideTheCatalogue_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("found");
    QTest::newRow("empty subscription")
        << QStringLiteral(
               "    throw ProfileError(QStringLiteral(\"The subscription at %1 answered with an "
               "empty profile\")\n                           .arg(where));")
        << 1;
    QTest::newRow("not UTF-8, the literal on the next line")
        << QStringLiteral(
               "  if (!utf8)\n    throw ProfileError(\n        QStringLiteral(\"The subscription at %1 "
               "is not UTF-8 text\").arg(where));")
        << 1;
    QTest::newRow("plain literal") << QStringLiteral("throw ProfileError(\"Cannot create the folder\");")
                                   << 1;
    QTest::newRow("from the catalogue")
        << QStringLiteral("throw ProfileError(appLocalizations().subscriptionEmpty(where));") << 0;
    QTest::newRow("the engine's text")
        << QStringLiteral("if (!verdict.isEmpty()) throw ProfileError(verdict);") << 0;
    QTest::newRow("catalogue text and the system's reason")
        << QStringLiteral(
               "throw ProfileError(appLocalizations().profileFileNotCreated(path) + "
               "QStringLiteral(\": \") + file.errorString());")
        << 0;
    QTest::newRow("an error only logged")
        << QStringLiteral("throw ArchiveError(\"not a ZIP archive\");") << 0;
  }

  void textsOutsideTheCatalogue() {
    QFETCH(QString, source);
    QFETCH(int, found);
    const QStringList texts = uncataloguedTexts(QStringLiteral("x.cpp"), source);
    QVERIFY2(texts.size() == found, qPrintable(texts.join(QLatin1Char('\n'))));
  }

  // Every source file of the program passes the scan.
  void sourcesUseTheCatalogue() {
    const QString app = qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/app");
    QStringList texts;
    int files = 0;
    for (QDirIterator it(app, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = it.next();
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      texts << uncataloguedTexts(QDir(app).relativeFilePath(path), QString::fromUtf8(f.readAll()));
      ++files;
    }
    QVERIFY(files > 100);
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
  }

  void brokenCatalogue() {
    QFETCH(Edit, edit);
    QFETCH(QString, rawFile);
    QFETCH(QByteArray, rawText);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const GeneratorRun r = run(dir, edit, rawFile, rawText);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.errors.contains(error), qPrintable(r.errors));
    // Nothing half-written is left for the compiler.
    QVERIFY(!QFile::exists(dir.filePath("out/app_localizations.h")));
    QVERIFY(!QFile::exists(dir.filePath("out/app_localizations.cpp")));
  }
};

QTEST_GUILESS_MAIN(TestCatalogueCheck)
#include "tst_l10n_catalogue_check.moc"
