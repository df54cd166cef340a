// Profile content files: subscription downloads from a loopback server, labels and usage from
// the response headers, validation by the real stand-in engine before the file is replaced,
// and every failure leaving the old file byte for byte as it was.

#include "base/clock.h"
#include "common/http.h"
#include "l10n/l10n.h"
#include "net/request.h"
#include "profiles/profile_extension.h"
#include "profiles_test_support.h"

using namespace velmora::profiles;
using namespace profilestest;
using ServeMode = SubscriptionServer::Mode;

// Registers both types with Qt's meta-type system so the data tables can add columns of them and
// the tests can fetch them with QFETCH.
Q_DECLARE_METATYPE(SubscriptionInfo)
Q_DECLARE_METATYPE(SubscriptionServer::Mode)

namespace {

// A profile the engine accepts: group G lists proxy P1 and DIRECT, and the single MATCH rule sends
// everything to G.
const QByteArray kGood =
    "proxies:\n  - {name: P1, type: http, server: 127.0.0.1, port: 9}\n"
    "proxy-groups:\n  - {name: G, type: select, proxies: [P1, DIRECT]}\n"
    "rules:\n  - MATCH,G\n";
// The content already on disk before a failing update; each failure row compares the file against
// these exact bytes afterwards.
const QByteArray kOld = "# the old content\nmode: rule\n";
// Parses as YAML but names a proxy that does not exist: the engine refuses it.
const QByteArray kRejected = "proxy-groups:\n  - {name: G, type: select, proxies: [Nope]}\n";

// An empty url makes a file profile, which checkAndUpdate never downloads. The id is all decimal
// digits, the only form getFilePath-style checks accept (see getFileAndUnsafeIds).
Profile urlProfile(const QString& url, std::optional<std::string> label = std::nullopt) {
  Profile p;
  p.id = "1700000000001";
  p.url = url.toStdString();
  p.label = std::move(label);
  return p;
}

// The download client with the shipped limits unless a row shortens them.
struct Client {
  velmora::net::Request request;
  // 64 << 20 is 67,108,864 bytes. Rows that need a stall or oversize failure to come quickly pass
  // a shorter limit or a smaller cap.
  explicit Client(std::chrono::milliseconds limit = std::chrono::milliseconds(60000),
                  qint64 sizeCap = 64 << 20)
      : request(settings(limit, sizeCap)) {}
  static velmora::net::NetSettings settings(std::chrono::milliseconds limit, qint64 sizeCap) {
    velmora::net::NetSettings s;
    // This version reappears in the User-Agent that updateTakesLabelAndUsage expects, as "v1.2.3".
    s.appVersion = QStringLiteral("1.2.3");
    // Connect and inactivity share one limit, so a row's single value bounds both the wait for a
    // first answer and the wait between bytes.
    s.connectLimit = limit;
    s.inactivityLimit = limit;
    s.sizeCap = sizeCap;
    s.proxyState = [] { return ProxyRunState{}; };
    return s;
  }
};

// Built anew for each call, pairing the client's request as fetcher with the run's controller as
// validator. The run and the client must therefore still exist while the returned update runs.
ProfileServices servicesFor(EngineRun& run, Client& client) {
  return {requestFetcher(client.request), engineValidator(*run.controller)};
}

}  // namespace

class TestProfileFiles : public QObject {
  Q_OBJECT
 private slots:
  void updateTakesLabelAndUsage_data();
  void updateTakesLabelAndUsage();
  void failuresLeaveTheFileUnchanged_data();
  void failuresLeaveTheFileUnchanged();
  void checkAndUpdate_data();
  void checkAndUpdate();
  void getFileAndUnsafeIds();
  void errorsInTheChosenLanguage();
  void updateCanBeStopped();
  void validatorOutlivesTheController();
};

void TestProfileFiles::updateTakesLabelAndUsage_data() {
  QTest::addColumn<QString>("label");           // "" = none
  QTest::addColumn<QByteArrayList>("headers");  // "name: value" each
  QTest::addColumn<QString>("expectedLabel");   // "<id>" = the profile's id
  QTest::addColumn<SubscriptionInfo>("expectedInfo");

  const SubscriptionInfo none{};
  // Field order follows the header keys: upload, download, total, expire. So "upload=10;
  // download=20; total=900; expire=123" gives {10, 20, 900, 123}.
  const SubscriptionInfo full{10, 20, 900, 123};
  QTest::newRow("filename* percent-decoded")
      << "" << QByteArrayList{"Content-Disposition: attachment; filename*=UTF-8''my%20sub.yaml"}
      << "my sub.yaml" << none;
  QTest::newRow("filename only") << ""
                                 << QByteArrayList{"Content-Disposition: attachment; filename=\"plain.yaml\""}
                                 << "plain.yaml" << none;
  QTest::newRow("no header: the id") << "" << QByteArrayList{} << "<id>" << none;
  // Without the two apostrophes after the charset, filename* is not used and the plain filename
  // parameter supplies the label.
  QTest::newRow("filename* without '' falls back")
      << "" << QByteArrayList{"Content-Disposition: attachment; filename*=my%20sub.yaml; filename=\"fallback.yaml\""}
      << "fallback.yaml" << none;
  QTest::newRow("malformed filename* falls back")
      << ""
      << QByteArrayList{"Content-Disposition: attachment; filename*=UTF-8''bad%zz; filename=\"safe.yaml\""}
      << "safe.yaml" << none;
  QTest::newRow("own label kept")
      << "Mine" << QByteArrayList{"Content-Disposition: attachment; filename=\"server.yaml\""} << "Mine"
      << none;
  QTest::newRow("userinfo")
      << "L" << QByteArrayList{"Subscription-Userinfo: upload=10; download=20; total=900; expire=123"} << "L"
      << full;
  QTest::newRow("userinfo with trailing ;")
      << "L" << QByteArrayList{"subscription-userinfo: upload=10; download=20; total=900; expire=123;"} << "L"
      << full;
  // A value that is not a number becomes 0 for that field alone; the other three are still read.
  QTest::newRow("userinfo non-numeric upload")
      << "L" << QByteArrayList{"subscription-userinfo: upload=ten; download=20; total=900; expire=123"} << "L"
      << SubscriptionInfo{0, 20, 900, 123};
  // Only the first userinfo header counts, so the second row's ones are ignored.
  QTest::newRow("repeated userinfo: first wins")
      << "L"
      << QByteArrayList{"subscription-userinfo: upload=10; download=20; total=900; expire=123",
                        "subscription-userinfo: upload=1; download=1; total=1; expire=1"}
      << "L" << full;
}

void TestProfileFiles::updateTakesLabelAndUsage() {
  QFETCH(QString, label);
  QFETCH(QByteArrayList, headers);
  QFETCH(QString, expectedLabel);
  QFETCH(SubscriptionInfo, expectedInfo);

  EngineRun run;
  QCOMPARE(run.started, QString());
  SubscriptionServer server;
  SubscriptionServer::Route r;
  r.body = kGood;
  for (const QByteArray& h : headers) {
    // The header is split at its first colon and the value trimmed. The name keeps its case, which
    // lets the rows check that both "Subscription-Userinfo" and "subscription-userinfo" are read.
    const qsizetype colon = h.indexOf(':');
    r.headers.push_back({h.left(colon), h.mid(colon + 1).trimmed()});
  }
  server.route("/sub", r);

  Profile before =
      urlProfile(server.url("/sub"), label.isEmpty() ? std::nullopt : std::optional(label.toStdString()));
  const DateTime now = DateTime::fromUtcMicros(1'700'000'000'000'000);
  Clock::setNowLocal([now] { return now; });
  Client client;
  const Profile after = await(ProfileExtension::update(before, servicesFor(run, client)));
  // The clock is restored before any QCOMPARE. A failing compare returns from the test at once and
  // would otherwise leave the clock pinned for later tests.
  Clock::setNowLocal(nullptr);

  QCOMPARE(QString::fromStdString(after.label.value_or("<none>")),
           expectedLabel == "<id>" ? QString::fromStdString(before.id) : expectedLabel);
  QVERIFY(after.subscriptionInfo.has_value());
  QCOMPARE(*after.subscriptionInfo, expectedInfo);
  QVERIFY(after.lastUpdateDate == now);
  QCOMPARE(readFile(run.profilePath(QString::fromStdString(before.id))), kGood);  // raw bytes, unchanged
  QCOMPARE(server.lastUserAgent(), QByteArray("Velmora/v1.2.3 clash-verge Platform/linux"));
  // Nothing else of the profile changed.
  Profile expected = before;
  expected.label = after.label;
  expected.subscriptionInfo = after.subscriptionInfo;
  expected.lastUpdateDate = after.lastUpdateDate;
  QVERIFY(after == expected);
}

void TestProfileFiles::failuresLeaveTheFileUnchanged_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<ServeMode>("mode");
  QTest::addColumn<QString>("scheme");  // replaces "http" in the URL when set
  QTest::addColumn<bool>("silentEngine");
  // "<engine>": the subscription named, then exactly the engine's own text; "<url>" stands
  // for the subscription's address.
  QTest::addColumn<QString>("errorPart");

  QTest::newRow("status 500") << 500 << kGood << ServeMode::normal << "" << false << "HTTP status 500";
  QTest::newRow("status 404") << 404 << kGood << ServeMode::normal << "" << false << "HTTP status 404";
  // The 1.5 s in the text matches the 1500 ms limit the test body gives the client whenever the
  // mode is not normal.
  QTest::newRow("stall after headers")
      << 200 << kGood << ServeMode::stallAfterHeaders << "" << false << "stopped: no data arrived for 1.5 s";
  QTest::newRow("connection dropped mid-body")
      << 200 << kGood << ServeMode::dropMidBody << "" << false << "closed";
  QTest::newRow("no answer") << 200 << kGood << ServeMode::noAnswer << "" << false
                             << "No answer came from <url> within 1.5 s";
  // 300 × 1024 bytes exceeds the 256 × 1024 cap that the test body passes to the client.
  QTest::newRow("oversize") << 200 << QByteArray(300 * 1024, 'x') << ServeMode::normal << "" << false
                            << "larger than the size limit";
  QTest::newRow("ftp refused") << 200 << kGood << ServeMode::normal << "ftp" << false
                               << "Only http and https";
  QTest::newRow("empty body") << 200 << QByteArray() << ServeMode::normal << "" << false
                              << "The subscription at <url> answered with an empty profile";
  QTest::newRow("not UTF-8") << 200 << QByteArray("proxies: []\nname: Z\xfcrich\n") << ServeMode::normal << ""
                             << false << "The subscription at <url> is not UTF-8 text";
  QTest::newRow("engine rejects") << 200 << kRejected << ServeMode::normal << "" << false << "<engine>";
  QTest::newRow("a list, not a mapping")
      << 200 << QByteArray("- just\n- a list\n") << ServeMode::normal << "" << false << "<engine>";
  QTest::newRow("broken yaml") << 200 << QByteArray("proxies: [unclosed\n") << ServeMode::normal << ""
                               << false << "<engine>";
  QTest::newRow("engine does not answer")
      << 200 << kGood << ServeMode::normal << "" << true << "did not answer";
}

void TestProfileFiles::failuresLeaveTheFileUnchanged() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(ServeMode, mode);
  QFETCH(QString, scheme);
  QFETCH(bool, silentEngine);
  QFETCH(QString, errorPart);

  // The silent option makes the engine never answer validateConfig, which the last row expects to
  // surface as "did not answer".
  EngineRun run(silentEngine ? ojson{{"methods", {{"validateConfig", {{"silent", true}}}}}}
                             : ojson::object());
  QCOMPARE(run.started, QString());
  SubscriptionServer server;
  server.route("/sub",
               {status, {{"subscription-userinfo", "upload=1; download=2; total=3; expire=4"}}, body, mode});
  QString url = server.url("/sub");
  if (!scheme.isEmpty()) url.replace(0, 4, scheme);

  Profile stored = urlProfile(url, "Stored");
  const QString path = run.profilePath(QString::fromStdString(stored.id));
  writeFile(path, kOld);
  // The modification time is recorded too: rewriting the same bytes would still count as touching
  // the file.
  const QDateTime modified = QFileInfo(path).lastModified();

  // Short limits only where the server stalls on purpose; a loaded machine must not turn an
  // answer into a time-out.
  Client client(std::chrono::milliseconds(mode == ServeMode::normal ? 60000 : 1500), 256 * 1024);
  const QString error = failureOf(ProfileExtension::update(stored, servicesFor(run, client)));

  if (errorPart == "<engine>") {
    // The expected text comes from asking the engine itself about the same bytes, so the
    // comparison does not depend on the engine's wording.
    const QString engineText = await(run.controller->validateConfigFormBytes(body));
    QVERIFY(!engineText.isEmpty());
    // Only this row pins the engine's exact message.
    if (QByteArray(QTest::currentDataTag()) == "a list, not a mapping")
      QCOMPARE(engineText, QStringLiteral("the configuration is not a mapping"));
    QCOMPARE(error, QStringLiteral("The subscription at %1 is not a valid profile: %2").arg(url, engineText));
  } else {
    errorPart.replace(QLatin1String("<url>"), url);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
  }
  QCOMPARE(readFile(path), kOld);
  QCOMPARE(QFileInfo(path).lastModified(), modified);
  // The profiles directory must hold just the one file. A partly written or temporary file left
  // behind by a failed replace would add a second entry.
  QCOMPARE(QDir(run.home.filePath("profiles")).entryList(QDir::Files),
           QStringList{QFileInfo(path).fileName()});
}

void TestProfileFiles::checkAndUpdate_data() {
  QTest::addColumn<bool>("isUrlProfile");
  QTest::addColumn<bool>("fileExists");
  QTest::addColumn<int>("expectedHits");

  // Only a URL profile whose file is missing triggers a download; the other two rows expect zero
  // hits.
  QTest::newRow("file profile, file missing: nothing") << false << false << 0;
  QTest::newRow("url profile, file present: nothing") << true << true << 0;
  QTest::newRow("url profile, file missing: restored") << true << false << 1;
}

void TestProfileFiles::checkAndUpdate() {
  QFETCH(bool, isUrlProfile);
  QFETCH(bool, fileExists);
  QFETCH(int, expectedHits);

  EngineRun run;
  QCOMPARE(run.started, QString());
  SubscriptionServer server;
  server.route("/sub", {200, {}, kGood, ServeMode::normal});
  Profile p = urlProfile(isUrlProfile ? server.url("/sub") : QString(), "Kept");
  p.lastUpdateDate = DateTime::fromUtcMicros(1'600'000'000'000'000);
  const Profile stored = p;
  const QString path = run.profilePath(QString::fromStdString(p.id));
  if (fileExists) writeFile(path, kOld);

  // check reports whether the profile's file is present, matching the row's setup.
  QCOMPARE(ProfileExtension::check(p), fileExists);
  Client client;
  await(ProfileExtension::checkAndUpdate(p, servicesFor(run, client)));

  QCOMPARE(server.hits("/sub"), expectedHits);
  QCOMPARE(readFile(path), fileExists ? kOld : (expectedHits ? kGood : QByteArray()));
  QCOMPARE(QFileInfo::exists(path), fileExists || expectedHits > 0);
  QVERIFY(p == stored);  // the caller's record keeps its old lastUpdateDate
}

void TestProfileFiles::getFileAndUnsafeIds() {
  EngineRun run;
  QCOMPARE(run.started, QString());
  Profile p = urlProfile(QString(), "Local");
  // The profiles directory does not exist yet, so getFile must create the directory as well as an
  // empty file.
  QVERIFY(!QDir(run.home.filePath("profiles")).exists());
  const QString path = ProfileExtension::getFile(p);
  QCOMPARE(path, run.profilePath(QString::fromStdString(p.id)));
  QVERIFY(QFileInfo(path).isFile());
  QCOMPARE(QFileInfo(path).size(), 0);
  writeFile(path, kOld);
  QCOMPARE(ProfileExtension::getFile(p), path);  // an existing file is left alone
  QCOMPARE(readFile(path), kOld);

  Client client;
  // saveFile writes atomically and sets the time; the file holds exactly the bytes.
  const Profile saved = await(ProfileExtension::saveFile(p, kGood, servicesFor(run, client)));
  QCOMPARE(readFile(path), kGood);
  QVERIFY(saved.lastUpdateDate.has_value());

  // Ids that are not decimal digits never become paths.
  SubscriptionServer server;
  server.route("/sub", {200, {}, kGood, ServeMode::normal});
  // A relative escape, an empty id, digits mixed with a letter, and an absolute path: each must be
  // refused before any path is built.
  for (const char* id : {"../escape", "", "12a", "/tmp/x"}) {
    Profile bad = urlProfile(server.url("/sub"));
    bad.id = id;
    QVERIFY(!ProfileExtension::filePath(bad));
    QVERIFY(!ProfileExtension::check(bad));
    // getFile reports a bad id by throwing ProfileError, while saveFile and update report it as a
    // failed result.
    QVERIFY_THROWS_EXCEPTION(ProfileError, ProfileExtension::getFile(bad));
    QVERIFY(failureOf(ProfileExtension::saveFile(bad, kGood, servicesFor(run, client)))
                .contains("Invalid profile id"));
    QVERIFY(
        failureOf(ProfileExtension::update(bad, servicesFor(run, client))).contains("Invalid profile id"));
  }
  // No bad id got as far as a request.
  QCOMPARE(server.hits("/sub"), 0);
  QCOMPARE(QDir(run.home.filePath("profiles")).entryList(QDir::Files),
           QStringList{QFileInfo(path).fileName()});
}

// The refusals of a download are catalogue texts: in Russian they are Russian.
void TestProfileFiles::errorsInTheChosenLanguage() {
  EngineRun run;
  QCOMPARE(run.started, QString());
  SubscriptionServer server;
  server.route("/empty", {200, {}, QByteArray(), ServeMode::normal});
  server.route("/latin1", {200, {}, QByteArray("name: Z\xfcrich\n"), ServeMode::normal});
  server.route("/rejected", {200, {}, kRejected, ServeMode::normal});
  Client client;
  AppLocalizations::load(QStringLiteral("ru"));
  const QString empty =
      failureOf(ProfileExtension::update(urlProfile(server.url("/empty")), servicesFor(run, client)));
  const QString latin1 =
      failureOf(ProfileExtension::update(urlProfile(server.url("/latin1")), servicesFor(run, client)));
  const QString rejected =
      failureOf(ProfileExtension::update(urlProfile(server.url("/rejected")), servicesFor(run, client)));
  AppLocalizations::load(QStringLiteral("en"));
  QCOMPARE(empty, QStringLiteral("Подписка по адресу %1 вернула пустой профиль").arg(server.url("/empty")));
  QCOMPARE(latin1,
           QStringLiteral("Подписка по адресу %1 не является текстом в UTF-8").arg(server.url("/latin1")));
  // Only the prefix is fixed; the engine's own message follows it.
  QVERIFY2(rejected.startsWith(QStringLiteral("Подписка по адресу %1 не является допустимым профилем: ")
                                   .arg(server.url("/rejected"))),
           qPrintable(rejected));
}

// A subscription that sends a byte now and then is never idle; stopping its update ends the
// download at once with a cancelled error, closes the connection and leaves the file as it was.
void TestProfileFiles::updateCanBeStopped() {
  EngineRun run;
  QCOMPARE(run.started, QString());
  SubscriptionServer server;
  server.route("/drip", {200, {}, QByteArray(), ServeMode::drip});
  const Profile p = urlProfile(server.url("/drip"), "Dripping");
  const QString path = run.profilePath(QString::fromStdString(p.id));
  writeFile(path, kOld);
  // A 2 s inactivity limit; the dripping server sends often enough that the download is never idle
  // for that long.
  Client client(std::chrono::milliseconds(2000));
  QVERIFY(!ProfileExtension::cancelUpdate(p.id));  // nothing runs yet

  struct Outcome {
    bool done = false;
    bool cancelled = false;
  };
  // Shared, so the test can read the outcome while the coroutine is suspended and after it ends.
  auto outcome = std::make_shared<Outcome>();
  // The arguments are taken by value, so they live in the coroutine frame across the co_await and
  // do not depend on the caller's locals.
  auto run1 = [](Profile profile, ProfileServices services,
                 std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
    try {
      auto updating = ProfileExtension::update(std::move(profile), std::move(services));
      co_await std::move(updating);
    } catch (const velmora::net::NetError& e) {
      // cancelled() separates a stop from other network failures. The catch-all below still lets
      // done be set for any other exception.
      out->cancelled = e.cancelled();
    } catch (...) {
    }
    out->done = true;
  };
  auto task = run1(p, servicesFor(run, client), outcome);
  // Past the idle limit of 2 s, and still running.
  QTRY_VERIFY(server.dripped() >= 30);
  QVERIFY(!outcome->done);
  // cancelUpdate matches on the profile id, so another id finds nothing to stop and returns false.
  QVERIFY(!ProfileExtension::cancelUpdate("1700000000099"));  // another profile's: none
  QVERIFY(ProfileExtension::cancelUpdate(p.id));
  QTRY_VERIFY(outcome->done);
  QVERIFY(outcome->cancelled);
  // Stopping must also close the connection, which the server sees as exactly one client-side
  // close.
  QTRY_COMPARE(server.closedByClient(), 1);
  QVERIFY(!ProfileExtension::cancelUpdate(p.id));  // it ended: nothing left to stop
  QCOMPARE(readFile(path), kOld);
}

QTEST_GUILESS_MAIN(TestProfileFiles)
#include "tst_profiles_files.moc"

// A subscription that arrives after the engine's controller is gone (the program ending
// mid-download) is refused with a clear error instead of reaching the dead controller.
void TestProfileFiles::validatorOutlivesTheController() {
  EngineRun run;
  QCOMPARE(run.started, QString());
  // The validator is made while the controller is alive and kept across its destruction.
  auto validate = engineValidator(*run.controller);
  await(run.controller->destroy());
  // A fresh controller over the same service takes the run's slot; the validator still refers to
  // the destroyed one.
  run.controller = std::make_unique<velmora::core::CoreController>(run.service.get());
  try {
    await(validate(kGood));
    QFAIL("the validator answered without a controller");
  } catch (const ProfileError& e) {
    // The refusal carries the localized "core stopped" text rather than any engine answer.
    QCOMPARE(QString::fromStdString(e.what()), appLocalizations().coreStopped());
  }
}
