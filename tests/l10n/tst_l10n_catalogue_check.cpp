// The build step that turns the message files into AppLocalizations must
// refuse a catalogue that would leave a language without a text; and no text the
// user reads may be written in the sources instead of the catalogue.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using Catalogue = QHash<QString, QJsonObject>;  // language -> messages
using Edit = std::function<void(Catalogue&)>;

// The four languages that run() copies and regenerates. A language added here needs a
// messages/<lang>.json in the sources, or readObject gives an empty object for it, and the
// generator then reports every English key as missing there.
const QStringList kLanguages = {"en", "ja", "ru", "zh_CN"};

QString sourceDir() {
  // If the variable is unset, this yields "/app/l10n". initTestCase catches that case by looking
  // for the generator script before any other test runs.
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/app/l10n");
}

QJsonObject readObject(const QString& path) {
  QFile f(path);
  // An unopenable file and (next line) text that is not a JSON object both come back as an empty
  // object. fromJson gives a null document whose object() is empty, so callers cannot tell a
  // failure from an empty catalogue.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

bool writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  // Counts as success only when the file opens and every byte is written. run() ignores the
  // result, so a failed write surfaces later as a generator error instead.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The scan of the sources for user-facing texts written outside the catalogue
// (scripts/check_catalogue.py): "file:line: text" for each one found, in `source` given as the
// file `name`, or in the whole of app/ when `name` is empty.
QStringList uncataloguedTexts(const QString& name, const QString& source = {}) {
  const QString root = qEnvironmentVariable("VELMORA_SOURCE_DIR");
  QProcess p;
  // The script path comes first. It is followed either by the app/ directory to scan, or by
  // --stdin and the name the script should use in its "file:line: text" reports.
  QStringList args{root + QStringLiteral("/scripts/check_catalogue.py")};
  if (name.isEmpty())
    args << root + QStringLiteral("/app");
  else
    args << QStringLiteral("--stdin") << name;
  p.start(QStringLiteral(PYTHON3_EXECUTABLE), args);
  // The source goes through stdin only in --stdin mode. Closing the write channel gives the script
  // end-of-file; without it the script would wait for more input until the timeout.
  if (!name.isEmpty()) {
    p.write(source.toUtf8());
    p.closeWriteChannel();
  }
  // Allows two minutes, enough for a scan of all of app/. A timeout or crash becomes one finding,
  // so a comparing test fails with a readable line instead of passing on an empty list.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
    return {QStringLiteral("the scan did not finish")};
  // Each non-empty stdout line is one finding; a trailing newline adds no empty entry.
  const QStringList found = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // The exit code must agree with the output: 0 with no findings, 1 with some. Any other pairing,
  // for example exit 2 with empty stdout, appends "exit 2: " and stderr, so the caller's
  // comparison fails and shows why.
  if (p.exitCode() != (found.isEmpty() ? 0 : 1))
    return found + QStringList{QStringLiteral("exit %1: ").arg(p.exitCode()) +
                               QString::fromUtf8(p.readAllStandardError())};
  return found;
}

// Outcome of one generator run. exitCode stays -1 unless the process finished normally, and header
// stays empty when no header file could be read.
struct GeneratorRun {
  int exitCode = -1;
  QString errors;
  QString header;
};

}  // namespace

// Lets Edit sit in a QTest data column so QFETCH can read it back in brokenCatalogue.
Q_DECLARE_METATYPE(Edit)

class TestCatalogueCheck : public QObject {
  Q_OBJECT

 private:
  // Copies the real message files into `dir`, applies `edit` and, when
  // given, overwrites one file with raw text.
  GeneratorRun run(const QTemporaryDir& dir, const Edit& edit, const QString& rawFile = {},
                   const QByteArray& rawText = {}) {
    // Starts from the real catalogue on every call, so each data row differs from a known-good
    // base by exactly one change.
    Catalogue catalogue;
    for (const QString& lang : kLanguages)
      catalogue[lang] = readObject(sourceDir() + "/messages/" + lang + ".json");
    // A default-constructed Edit, as passed by completeCatalogue and the raw-text rows, leaves the
    // catalogue as read.
    if (edit) edit(catalogue);
    // Only messages/ is created here. out/ is left alone, so any output there was made by the
    // generator itself.
    QDir(dir.path()).mkpath("messages");
    for (const QString& lang : kLanguages) {
      const QString path = dir.filePath("messages/" + lang + ".json");
      // rawFile holds a language code such as "ru". That file receives the bytes verbatim, which
      // lets a row feed text QJsonDocument would never write, like a truncated object or a
      // repeated key.
      if (lang == rawFile)
        writeText(path, rawText);
      else
        writeText(path, QJsonDocument(catalogue[lang]).toJson());
    }
    QProcess p;
    // The generator is given the messages folder, the list of keys read by name, the header
    // template, and both output paths inside the temporary folder.
    p.start(QStringLiteral(PYTHON3_EXECUTABLE),
            {sourceDir() + "/generate_messages.py", "--messages", dir.filePath("messages"), "--name-only",
             sourceDir() + "/name_only_keys.json", "--template", sourceDir() + "/app_localizations.h.in",
             "--out-header", dir.filePath("out/app_localizations.h"), "--out-source",
             dir.filePath("out/app_localizations.cpp")});
    GeneratorRun result;
    // Allows one minute. On a timeout or a crash, exitCode stays -1, which fails the exit-code
    // comparison in both tests.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return result;
    result.exitCode = p.exitCode();
    result.errors = QString::fromUtf8(p.readAllStandardError());
    QFile header(dir.filePath("out/app_localizations.h"));
    // The header text is kept only for completeCatalogue's checks. If the generator wrote no
    // header, it stays empty.
    if (header.open(QIODevice::ReadOnly)) result.header = QString::fromUtf8(header.readAll());
    return result;
  }

 private slots:
  void initTestCase() {
    // Each test would otherwise fail on missing files with less clear messages.
    QVERIFY2(QFile::exists(sourceDir() + "/generate_messages.py"),
             "VELMORA_SOURCE_DIR must point at the sources");
  }

  void completeCatalogue() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With no edit, the unchanged catalogue must build with exit 0 and an empty stderr.
    const GeneratorRun r = run(dir, {});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors));
    // Keyword keys get a safe accessor; keys read by name get none.
    QVERIFY(r.header.contains("QString delete_() const;"));
    QVERIFY(r.header.contains("QString auto_() const;"));
    // Placeholders become parameters: {arg} and {arg2} turn into const QString& arguments, and a
    // plural key's count into an int.
    QVERIFY(r.header.contains("QString portTip(const QString& arg) const;"));
    QVERIFY(r.header.contains("QString requestFailed(const QString& arg, const QString& arg2) const;"));
    QVERIFY(r.header.contains("QString daysAgo(int count) const;"));
    QVERIFY(!r.header.contains("QString min("));
    QVERIFY(!r.header.contains("QString global("));
    // A plain key with no placeholder gets an accessor taking no arguments.
    QVERIFY(r.header.contains("QString rule() const;"));
  }

  // Each row gives either an edit to the parsed catalogue or a language plus raw bytes for its
  // file, and a fragment expected in stderr. Only containment is checked, so the generator may
  // report more.
  void brokenCatalogue_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("rawFile");
    QTest::addColumn<QByteArray>("rawText");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing key") << Edit([](Catalogue& c) { c["ja"].remove("about"); }) << QString()
                                 << QByteArray() << "messages/ja.json: missing key 'about'";
    QTest::newRow("extra key") << Edit([](Catalogue& c) { c["ru"]["aboutt"] = "x"; }) << QString()
                               << QByteArray() << "messages/ru.json: extra key 'aboutt'";
    // A key added to English alone must be reported as missing in the other files. The row checks
    // the zh_CN report.
    QTest::newRow("key only in English")
        << Edit([](Catalogue& c) { c["en"]["brandNew"] = "New"; }) << QString() << QByteArray()
        << "messages/zh_CN.json: missing key 'brandNew'";
    // The Russian plural object loses its "few" form, and the generator must name the missing
    // form.
    QTest::newRow("missing Russian plural form") << Edit([](Catalogue& c) {
      QJsonObject forms = c["ru"]["daysAgo"].toObject();
      forms.remove("few");
      c["ru"]["daysAgo"] = forms;
    }) << QString() << QByteArray() << "messages/ru.json: 'daysAgo': missing plural form 'few'";
    QTest::newRow("missing English other form") << Edit([](Catalogue& c) {
      c["en"]["yearsAgo"] = QJsonObject{{"one", "1 year ago"}};
    }) << QString() << QByteArray() << "messages/en.json: 'yearsAgo': missing plural form 'other'";
    // The generator is expected to accept only the "other" form for Japanese, so adding "one" is
    // rejected even though "other" is present.
    QTest::newRow("form the language cannot use") << Edit([](Catalogue& c) {
      c["ja"]["daysAgo"] = QJsonObject{{"one", "1日前"}, {"other", "{count}日前"}};
    }) << QString() << QByteArray() << "messages/ja.json: 'daysAgo': plural form 'one' is not used in ja";
    // Every plural form, "many" included, must contain {count}.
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
    // Two copies of {arg} fail just as none does.
    QTest::newRow("argument twice") << Edit([](Catalogue& c) { c["ja"]["urlTip"] = "{arg}{arg}"; })
                                    << QString() << QByteArray()
                                    << "messages/ja.json: 'urlTip': {arg} must appear exactly once";
    QTest::newRow("extra placeholder")
        << Edit([](Catalogue& c) { c["ja"]["about"] = "{arg}について"; }) << QString() << QByteArray()
        << "messages/ja.json: 'about': extra placeholder {arg}";
    // A placeholder under another name is reported as the missing {arg}, not as an extra one.
    QTest::newRow("wrong placeholder name")
        << Edit([](Catalogue& c) { c["ru"]["emptyTip"] = "{name} не может быть пустым"; }) << QString()
        << QByteArray() << "messages/ru.json: 'emptyTip': missing placeholder {arg}";
    // Each key must keep the shape it has in English: text there means text here, not a plural
    // object.
    QTest::newRow("plural where English has text") << Edit([](Catalogue& c) {
      c["ja"]["deleteTip"] = QJsonObject{{"other", "{arg}"}};
    }) << QString() << QByteArray() << "messages/ja.json: 'deleteTip': must be a text message as in English";
    // "delete_" is added to every language so the files stay consistent. The only fault left is
    // that it maps to the same accessor as the keyword key "delete".
    QTest::newRow("clashing accessor") << Edit([](Catalogue& c) {
      for (const QString& lang : kLanguages) c[lang]["delete_"] = "x";
    }) << QString() << QByteArray() << "keys 'delete' and 'delete_' give the same accessor 'delete_'";
    // Added in all languages for the same reason: only the identifier rule can fail.
    QTest::newRow("not an identifier") << Edit([](Catalogue& c) {
      for (const QString& lang : kLanguages) c[lang]["bad-key"] = "x";
    }) << QString() << QByteArray() << "key 'bad-key' is not a valid identifier";
    // A truncated object is written raw to ru.json. The expected fragment names the file without
    // its folder.
    QTest::newRow("malformed JSON") << Edit() << "ru" << QByteArray("{\"about\": \"О программе\",")
                                    << "ru.json: not valid UTF-8 JSON";
    QTest::newRow("second argument missing")
        << Edit([](Catalogue& c) { c["ru"]["requestFailed"] = "Запрос к {arg} завершился ошибкой"; })
        << QString() << QByteArray() << "messages/ru.json: 'requestFailed': missing placeholder {arg2}";
    QTest::newRow("second argument twice")
        << Edit([](Catalogue& c) { c["ja"]["requestFailed"] = "{arg}: {arg2} {arg2}"; }) << QString()
        << QByteArray() << "messages/ja.json: 'requestFailed': {arg2} must appear exactly once";
    QTest::newRow("second argument where English has one")
        << Edit([](Catalogue& c) { c["zh_CN"]["portTip"] = "{arg} {arg2}"; }) << QString() << QByteArray()
        << "messages/zh_CN.json: 'portTip': extra placeholder {arg2}";
    // The key is in every file; the report on en.json shows {arg2} is refused unless {arg} is also
    // present.
    QTest::newRow("second argument without the first") << Edit([](Catalogue& c) {
      for (const QString& lang : kLanguages) c[lang]["lonely"] = "at {arg2}";
    }) << QString() << QByteArray() << "messages/en.json: 'lonely': {arg2} without {arg}";
    // A duplicate key can only be made through raw text, since a QJsonObject holds each key once.
    QTest::newRow("duplicate key") << Edit() << "ja" << QByteArray("{\"about\": \"a\", \"about\": \"b\"}")
                                   << "ja.json: key 'about' appears twice";
  }

  // The scan finds a text written into a shown error, a notice, a dialog or what a screen
  // reader says, however the call is wrapped, and leaves catalogue texts, keys read by name,
  // log lines and comments alone.
  void textsOutsideTheCatalogue_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("found");
    // Line numbers in the expected findings count from 1 within the given source text.
    const QString x = QStringLiteral("x.cpp");
    QTest::newRow("empty subscription")
        << x
        << QStringLiteral(
               "    throw ProfileError(QStringLiteral(\"The subscription at %1 answered with an "
               "empty profile\")\n                           .arg(where));")
        << QStringList{"x.cpp:1: The subscription at %1 answered with an empty profile"};
    QTest::newRow("not UTF-8, the literal on the next line")
        << x
        << QStringLiteral(
               "  if (!utf8)\n    throw ProfileError(\n        QStringLiteral(\"The subscription at %1 "
               "is not UTF-8 text\").arg(where));")
        << QStringList{"x.cpp:3: The subscription at %1 is not UTF-8 text"};
    // A bare literal, without QStringLiteral, passed to the error is still found.
    QTest::newRow("plain literal") << x << QStringLiteral("throw BackupError(\"Cannot create the folder\");")
                                   << QStringList{"x.cpp:1: Cannot create the folder"};
    QTest::newRow("from the catalogue")
        << x << QStringLiteral("throw ProfileError(appLocalizations().subscriptionEmpty(where));")
        << QStringList();
    QTest::newRow("the engine's text")
        << x << QStringLiteral("if (!verdict.isEmpty()) throw ProfileError(verdict);") << QStringList();
    // The ": " separator joining a catalogue text and the system's message is not reported.
    QTest::newRow("catalogue text and the system's reason")
        << x
        << QStringLiteral(
               "throw ProfileError(appLocalizations().profileFileNotCreated(path) + "
               "QStringLiteral(\": \") + file.errorString());")
        << QStringList();
    QTest::newRow("an error only logged")
        << x << QStringLiteral("throw ArchiveError(\"not a ZIP archive\");") << QStringList();
    QTest::newRow("a text the shown error's maker returns")
        << x
        << QStringLiteral(
               "QString describe(const Call& c) {\n  if (c.loop) return QStringLiteral(\"The request to %1 "
               "is redirected in a loop\").arg(c.where);\n  return c.text;\n}\n\nvoid get() {\n  "
               "if (failed) throw NetError(describe(call), call.status);\n}")
        << QStringList{"x.cpp:2: The request to %1 is redirected in a loop"};
    // The reported name matters here. The row expects the scanner to treat this function in this
    // file as one whose result is shown. The trailing space stays in the finding.
    QTest::newRow("a text a listed function of another file returns")
        << "common/atomic_file.cpp"
        << QStringLiteral(
               "QString writeFileAtomically(const QString& path, const QByteArray& bytes) {\n  if (!ok)\n    "
               "return QStringLiteral(\"Cannot write \") + path;\n  return {};\n}")
        << QStringList{"common/atomic_file.cpp:3: Cannot write "};
    QTest::newRow("the update check's opener")
        << x << QStringLiteral("throw std::runtime_error(\"Not a web address: \" + page.toStdString());")
        << QStringList{"x.cpp:1: Not a web address: "};
    QTest::newRow("a notice") << x << QStringLiteral("globalState().showNotifier(QStringLiteral(\"Saved\"));")
                              << QStringList{"x.cpp:1: Saved"};
    QTest::newRow("a dialog's text")
        << x
        << QStringLiteral("auto t = global.showMessage(messageOptions(title, plainText(\"cannot write\")));")
        << QStringList{"x.cpp:1: cannot write"};
    // Both branches of the conditional are reported, as is the u""_s form: three findings on two
    // lines.
    QTest::newRow("accessible names of one word")
        << x
        << QStringLiteral(
               "pin_->setAccessibleDescription(pinned_ ? QStringLiteral(\"Pinned\") : "
               "QStringLiteral(\"Not pinned\"));\nsetAccessibleName(u\"notice\"_s);")
        << QStringList{"x.cpp:1: Pinned", "x.cpp:1: Not pinned", "x.cpp:2: notice"};
    // The text is built in steps; only "testing" is reported, not the ", " separator.
    QTest::newRow("what a screen reader says of a painted item")
        << x
        << QStringLiteral(
               "QString Area::accessibleDescription(int i) const {\n  QString d = type(i) + "
               "QStringLiteral(\", \");\n  if (running(i)) d += QStringLiteral(\"testing\");\n  return d;\n}")
        << QStringList{"x.cpp:3: testing"};
    QTest::newRow("an action's name kept in a constant")
        << x
        << QStringLiteral(
               "const QString kDelayAction = QStringLiteral(\"Test delay\");\n\nclass A {\n  QStringList "
               "actionNames() const override { return {pressAction(), kDelayAction}; }\n};")
        << QStringList{"x.cpp:1: Test delay"};
    // The "* (*)" filter holds no words and is not reported.
    QTest::newRow("a file dialog's filter") << x
                                            << QStringLiteral(
                                                   "dialog->setNameFilters({QStringLiteral(\"Images (*.png "
                                                   "*.jpg)\"), QStringLiteral(\"* (*)\")});")
                                            << QStringList{"x.cpp:1: Images (*.png *.jpg)"};
    QTest::newRow("a filter named from the catalogue")
        << x
        << QStringLiteral(
               "dialog->setNameFilters({l.images() + QStringLiteral(\" (*.png *.jpg)\"), "
               "QStringLiteral(\"* (*)\")});")
        << QStringList();
    // The literal here is a key passed to byName, not a text, so nothing is found.
    QTest::newRow("a key read by name")
        << x << QStringLiteral("tile->setAccessibleName(l.byName(QStringLiteral(\"rule\")));")
        << QStringList();
    QTest::newRow("the program's name")
        << x << QStringLiteral("setAccessibleName(QStringLiteral(\"Velmora\"));") << QStringList();
    QTest::newRow("a log line")
        << x
        << QStringLiteral(
               "commonPrint().log(QStringLiteral(\"The engine stopped: \") + m, LogLevel::warning);")
        << QStringList();
    QTest::newRow("a comment")
        << x
        << QStringLiteral(
               "// throw NetError(QStringLiteral(\"The update reply is not JSON\"));\n/* "
               "setAccessibleName(\"Pinned\"); */")
        << QStringList();
  }

  void textsOutsideTheCatalogue() {
    QFETCH(QString, file);
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    // The whole list is compared, so the order and exact text of findings matter.
    QCOMPARE(uncataloguedTexts(file, source), found);
  }

  // Every source file of the program passes the scan.
  void sourcesUseTheCatalogue() {
    // An empty name makes uncataloguedTexts scan app/ in the real sources.
    const QStringList texts = uncataloguedTexts(QString());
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
    // A run that timed out or crashed leaves -1 and fails here, as does an unexpected success.
    QCOMPARE(r.exitCode, 1);
    // stderr is printed on failure, so a wrong or reworded message shows in the test log.
    QVERIFY2(r.errors.contains(error), qPrintable(r.errors));
    // Nothing half-written is left for the compiler.
    QVERIFY(!QFile::exists(dir.filePath("out/app_localizations.h")));
    QVERIFY(!QFile::exists(dir.filePath("out/app_localizations.cpp")));
  }
};

// Starts no GUI application object; the test only runs processes and reads files.
QTEST_GUILESS_MAIN(TestCatalogueCheck)
#include "tst_l10n_catalogue_check.moc"
