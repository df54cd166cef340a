// Profile operations of the controller against a loopback subscription server and the real
// stand-in engine: adding from a URL, a picked file and a QR code, updating, the automatic
// update of due profiles, and deleting with the files and the provider folder.

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>

#include "../net/http_stub.h"
#include "common/picker.h"
#include "controller_fixture.h"
#include "net/request.h"
#include "profiles/profile_extension.h"

using namespace ctltest;

namespace {

// A minimal profile the engine accepts: one http proxy P1, a select group G offering P1 and
// DIRECT, and a single MATCH rule sending everything to G. Tests compare downloaded and stored
// files byte for byte against it.
const QByteArray kGood =
    "proxies:\n  - {name: P1, type: http, server: 127.0.0.1, port: 9}\n"
    "proxy-groups:\n  - {name: G, type: select, proxies: [P1, DIRECT]}\n"
    "rules:\n  - MATCH,G\n";
// Parses as YAML but names a proxy that does not exist: the engine refuses it.
const QByteArray kRejected = "proxy-groups:\n  - {name: G, type: select, proxies: [Nope]}\n";

// Settings for the Rig's own download client; proxyState returns a default-constructed
// ProxyRunState on every call, so downloads see a fixed proxy state and never a live one.
velmora::net::NetSettings netSettings() {
  velmora::net::NetSettings s;
  s.appVersion = QStringLiteral("1.0.0");
  s.proxyState = [] { return ProxyRunState{}; };
  return s;
}

// The operating system's file dialog, answered from a script: the next path, or none.
class ScriptedDialogs : public FileDialogs {
 public:
  // The path the next openFile returns; left empty, openFile reports a cancelled dialog. openFile
  // never clears it, so a second call would return the same path again.
  std::optional<QString> nextOpen;
  // Counts every openFile call, cancelled or not, so a test can check that the dialog was shown
  // exactly once.
  int opens = 0;
  // Ignores the title and kind it is given and answers with nextOpen as it stands.
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override {
    ++opens;
    co_return nextOpen;
  }
  // Always answers as a cancelled dialog, because none of these tests save a file.
  QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return std::nullopt; }
};

// Encodes text as a QR code with ZXing and paints it into a grayscale QImage, black where the
// matrix bit is set and white elsewhere, so the controller reads an ordinary image file.
QImage qrImage(const std::string& text) {
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
  // Leaves a white border around the code, which the reader on the other side needs to find it.
  writer.setMargin(4);
  const ZXing::BitMatrix matrix = writer.encode(text, 200, 200);
  // Sized from the matrix itself rather than the requested 200, and the loops below read the same
  // width and height, so every pixel is written exactly once.
  QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x)
      image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

// One fixture with a download client of its own, a scripted file dialog and the engine started.
// With `init`, the controller's start-up runs (engine started, initialised, profile applied);
// otherwise only the engine is started.
struct Rig {
  // Members are built in declaration order: request, dialogs and picker exist before fixture. The
  // adjust callback from makeOptions reads them through the raw Rig pointer, so fixture must stay
  // declared after them.
  explicit Rig(Config config, bool init = false)
      : request(netSettings()),
        dialogs(std::make_shared<ScriptedDialogs>()),
        picker(dialogs),
        fixture(makeOptions(std::move(config), this)) {
    // With init, a failed start-up shows up as the test's own "not connected" text in started, not
    // as an engine message; callers only compare started with an empty string.
    if (init) {
      await(fixture.controller->init());
      if (fixture.store().app().coreStatus != CoreStatus::connected)
        started = QStringLiteral("not connected");
    } else {
      // preload returns an empty string on success, so an empty started means the engine runs.
      started = await(fixture.core->preload());
    }
  }
  // Static because it runs from the member-initializer list, before the Rig is complete. adjust
  // sends profile downloads through the Rig's Request, file picking through the scripted dialogs,
  // and counts each popToFirstRoute in pops.
  static Options makeOptions(Config config, Rig* rig) {
    Options o;
    o.config = std::move(config);
    o.adjust = [rig](velmora::controller::ControllerDeps& deps) {
      deps.profileServices.fetch = velmora::profiles::requestFetcher(rig->request);
      deps.picker = &rig->picker;
      deps.desktop.popToFirstRoute = [rig] { ++rig->pops; };
    };
    return o;
  }
  // The destructor body runs before any member is destroyed, so the fixture and its engine still
  // exist during this wait.
  ~Rig() {
    // Detached clean-ups (file and provider folder deletion) finish before the engine goes.
    QTest::qWait(100);
  }
  Store& store() { return fixture.store(); }
  // Reads the file getProfilePath gives for id and dereferences that optional, so it expects a
  // path for every id it is given. A missing or unreadable file reads as an empty QByteArray.
  QByteArray fileOf(const std::string& id) {
    QFile f(*AppPath::instance().getProfilePath(QString::fromStdString(id)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // The download client passed to the controller through requestFetcher; the HttpStub requests in
  // each test arrive through it.
  velmora::net::Request request;
  // Shared with picker, so a test can script nextOpen after the controller already holds the
  // picker.
  std::shared_ptr<ScriptedDialogs> dialogs;
  Picker picker;
  int pops = 0;  // pages and dialogs closed down to the home page
  Fixture fixture;
  QString started;  // the engine's start error, empty when it runs
};

// Sets id explicitly after Profile::normal, so tests can find the profile, its file and its
// provider folder by a known id.
Profile subscription(const char* id, const QUrl& url) {
  Profile p = Profile::normal(std::string(id), url.toString().toStdString());
  p.id = id;
  return p;
}

}  // namespace

// Qt Test runs each private slot as a test case in declaration order; a slot ending in _data
// supplies the rows for the slot of the same name.
class TestControllerProfiles : public QObject {
  Q_OBJECT
 private slots:
  void addFromUrl_data();
  void addFromUrl();
  void addFromFile_data();
  void addFromFile();
  void addFromQrCode_data();
  void addFromQrCode();
  void updateCurrentProfileReapplies();
  void deleteProfile_data();
  void deleteProfile();
  void autoUpdateOrderAndFailures();
  void deletedWhileUpdating();
  void editsDuringADownloadSurvive();
  void isDue_data();
  void isDue();
  void profileListEdits();
  void failureWarningsHideTheToken_data();
  void failureWarningsHideTheToken();
};

// Three rows: a 200 reply is added; a 500 and a file: URL are both refused, the latter without any
// request reaching the server.
void TestControllerProfiles::addFromUrl_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("localFile");  // a file: URL instead of the server's
  QTest::addColumn<bool>("added");
  QTest::newRow("valid subscription") << 200 << false << true;
  QTest::newRow("server error") << 500 << false << false;
  QTest::newRow("local file refused") << 200 << true << false;
}

void TestControllerProfiles::addFromUrl() {
  QFETCH(int, status);
  QFETCH(bool, localFile);
  QFETCH(bool, added);
  HttpStub server;
  StubReply reply;
  reply.status = status;
  // The body is valid even for the 500 row, so a refusal there comes from the status alone.
  reply.body = kGood;
  // The test expects the Content-Disposition filename, not the path, to become the label
  // "sub.yaml".
  reply.headers = {{"Content-Type", "text/plain"},
                   {"Content-Disposition", "attachment; filename=\"sub.yaml\""}};
  server.route("/sub", reply);
  QTemporaryDir local;
  // The same bytes written locally, so the file: row differs from the valid row only in the URL
  // scheme.
  writeFile(local.filePath("sub.yaml"), kGood);

  // No profiles at all, so the added one is the first and is expected to become current.
  Rig rig{Config{}};
  QCOMPARE(rig.started, QString());
  // Starting on the dashboard makes the expected switch to the profiles page observable.
  rig.store().set<Slice::CurrentPageLabel>(PageLabel::dashboard);
  const QString url =
      localFile ? QUrl::fromLocalFile(local.filePath("sub.yaml")).toString() : server.url("/sub").toString();
  await(rig.fixture.controller->addProfileFormURL(url));

  const auto& profiles = rig.store().config().profiles;
  // Added or refused, the test expects the profiles page and exactly one pop down to the first
  // route.
  QCOMPARE(rig.store().app().pageLabel, PageLabel::profiles);
  QCOMPARE(rig.pops, 1);
  QCOMPARE(server.requests().size(), qsizetype(localFile ? 0 : 1));
  if (added) {
    QCOMPARE(profiles.size(), size_t(1));
    QCOMPARE(profiles[0].label.value_or(""), std::string("sub.yaml"));
    QCOMPARE(profiles[0].url, url.toStdString());
    QVERIFY(profiles[0].lastUpdateDate.has_value());
    // The first profile becomes the current one.
    QCOMPARE(rig.store().config().currentProfileId, std::optional<std::string>(profiles[0].id));
    QCOMPARE(rig.fileOf(profiles[0].id), kGood);
    QVERIFY(rig.fixture.presenter.notices.empty());
  } else {
    QVERIFY(profiles.empty());
    QVERIFY(rig.store().config().currentProfileId.value_or("").empty());
    // The error's own text, e.g. the server's status.
    QCOMPARE(rig.fixture.presenter.notices.size(), size_t(1));
    if (!localFile)
      QVERIFY2(rig.fixture.presenter.notices[0].text.contains("500"),
               qPrintable(rig.fixture.presenter.notices[0].text));
    // On refusal nothing is written: the profiles folder still holds only the two files that were
    // there before the call.
    QVERIFY(QDir(AppPath::instance().profilesPath()).entryList(QDir::Files).size() ==
            2);  // the fixture's two
  }
  // QTRY_VERIFY polls until the condition holds or its timeout passes, since loading may be
  // cleared after the awaited call returns.
  QTRY_VERIFY(!rig.store().app().loading);
}

// Four rows; the notice column tells an engine rejection, which is reported, apart from an empty
// file or a cancelled dialog, which end quietly.
void TestControllerProfiles::addFromFile_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("cancelled");
  QTest::addColumn<bool>("added");
  QTest::addColumn<bool>("notice");
  QTest::newRow("valid content") << kGood << false << true << false;
  QTest::newRow("rejected by the engine") << kRejected << false << false << true;
  QTest::newRow("empty file") << QByteArray() << false << false << false;
  QTest::newRow("dialog cancelled") << kGood << true << false << false;
}

void TestControllerProfiles::addFromFile() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, cancelled);
  QFETCH(bool, added);
  QFETCH(bool, notice);
  QTemporaryDir local;
  // Named like an existing profile: the new label is made unique.
  writeFile(local.filePath("work"), bytes);
  // makeConfig's two profiles, with kProfileId current and one already labelled "work", which is
  // why an added file named "work" is expected as "work(1)".
  Rig rig{makeConfig()};
  QCOMPARE(rig.started, QString());
  // For the cancelled row nextOpen stays empty, so openFile answers with no path.
  if (!cancelled) rig.dialogs->nextOpen = local.filePath("work");
  await(rig.fixture.controller->addProfileFormFile());

  const auto& profiles = rig.store().config().profiles;
  QCOMPARE(rig.dialogs->opens, 1);
  // Three profiles only when added; every other row leaves the original two.
  QCOMPARE(profiles.size(), size_t(added ? 3 : 2));
  // An existing current profile stays current.
  QCOMPARE(rig.store().config().currentProfileId, std::optional<std::string>(kProfileId));
  if (added) {
    QCOMPARE(profiles.back().label.value_or(""), std::string("work(1)"));
    // A profile taken from a file has no URL, which the isDue "no URL" row shows is never due for
    // an automatic update.
    QVERIFY(profiles.back().url.empty());
    QCOMPARE(rig.fileOf(profiles.back().id), bytes);
  }
  QCOMPARE(rig.fixture.presenter.notices.size(), size_t(notice ? 1 : 0));
  // The engine's verdict names what is wrong.
  if (notice)
    QVERIFY2(rig.fixture.presenter.notices[0].text.contains("Nope"),
             qPrintable(rig.fixture.presenter.notices[0].text));
  // The page is closed down to home after an add or a rejection with a notice, but not after an
  // empty file or a cancelled dialog.
  QCOMPARE(rig.pops, added || notice ? 1 : 0);
  // The current profile's own file must be untouched whichever row runs.
  QCOMPARE(rig.fileOf(kProfileId), QByteArray(kProfileYaml));
  QTRY_VERIFY(!rig.store().app().loading);
}

// The value "server" is a marker replaced by the HttpStub's /qr URL in the test.
void TestControllerProfiles::addFromQrCode_data() {
  QTest::addColumn<QString>("content");  // "" = an image without a code
  QTest::addColumn<bool>("added");
  QTest::newRow("code holding the subscription URL") << "server" << true;
  QTest::newRow("code holding plain text") << "just some words" << false;
  QTest::newRow("image without a code") << "" << false;
}

void TestControllerProfiles::addFromQrCode() {
  QFETCH(QString, content);
  QFETCH(bool, added);
  HttpStub server;
  StubReply reply;
  reply.body = kGood;
  reply.headers = {{"Content-Type", "text/plain"}};
  server.route("/qr", reply);
  QTemporaryDir local;
  // A plain white 120 by 120 image is the no-code case; the other rows replace it with a real QR
  // image.
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (!content.isEmpty())
    image = qrImage((content == "server" ? server.url("/qr").toString() : content).toStdString());
  QVERIFY(image.save(local.filePath("code.png")));

  Rig rig{Config{}};
  QCOMPARE(rig.started, QString());
  rig.dialogs->nextOpen = local.filePath("code.png");
  // The download is started without being awaited, hence the polling with a 20 s timeout for the
  // added row.
  await(rig.fixture.controller->addProfileFormQrCode());
  // The URL is added without being waited for.
  if (added) QTRY_COMPARE_WITH_TIMEOUT(rig.store().config().profiles.size(), size_t(1), 20000);

  // For rows that add nothing the count is checked right after the await, as no download is
  // started.
  QCOMPARE(rig.store().config().profiles.size(), size_t(added ? 1 : 0));
  if (added) {
    QCOMPARE(rig.store().config().profiles[0].url, server.url("/qr").toString().toStdString());
    QVERIFY(rig.fixture.presenter.notices.empty());
  } else {
    // Plain text and an image without a code share the same notice, and the server receives no
    // request in either.
    QCOMPARE(rig.fixture.presenter.noticeTexts(), QStringList{"Please upload a valid QR code"});
    QVERIFY(server.requests().isEmpty());
  }
  QTRY_VERIFY(!rig.store().app().loading);
}

// Three phases: a non-current update stores only; a current one stores and applies again; a
// failing one throws and changes nothing.
void TestControllerProfiles::updateCurrentProfileReapplies() {
  HttpStub server;
  StubReply reply;
  reply.body = kGood;
  reply.headers = {{"Content-Type", "text/plain"},
                   {"subscription-userinfo", "upload=1; download=2; total=30;"}};
  server.setDefault(reply);
  Config config = makeConfig();
  config.profiles[0].url = server.url("/work").toString().toStdString();
  // Stored as updating, so the test can check that updateProfile writes it back as false.
  config.profiles[0].isUpdating = true;
  config.profiles[1].url = server.url("/home").toString().toStdString();
  // init is true here, so the controller's start-up runs, including its update of due profiles.
  Rig rig{config, true};
  QCOMPARE(rig.started, QString());
  // Start-up updated both due profiles; the current one, stored before the engine was
  // initialised, is set up once more after start-up, without any failure shown.
  QTRY_VERIFY_WITH_TIMEOUT(
      rig.store().config().profiles[0].lastUpdateDate && rig.store().config().profiles[1].lastUpdateDate,
      10000);
  // Two setupConfig calls: one at start-up and one more once the current profile has been updated.
  QTRY_COMPARE_WITH_TIMEOUT(rig.fixture.count("setupConfig"), 2, 10000);
  QCOMPARE(rig.fixture.presenter.noticeTexts(), QStringList());
  // Baseline for the later counts, taken once start-up has settled.
  const int applied = rig.fixture.count("setupConfig");

  // Not current: stored, nothing applied.
  await(rig.fixture.controller->updateProfile(rig.store().config().profiles[1]));
  // A fixed wait, because proving that nothing is applied cannot be done by polling for a change.
  QTest::qWait(400);
  QCOMPARE(rig.fixture.count("setupConfig"), applied);
  QCOMPARE(rig.store().config().profiles[1].subscriptionInfo->total, std::int64_t(30));

  // Current: stored with isUpdating off and applied again, silently.
  await(rig.fixture.controller->updateProfile(rig.store().config().profiles[0]));
  QVERIFY(!rig.store().config().profiles[0].isUpdating);
  // profiles[0] is makeConfig's kProfileId, so its file now holds the downloaded bytes.
  QCOMPARE(rig.fileOf(kProfileId), kGood);
  QTRY_COMPARE_WITH_TIMEOUT(rig.fixture.count("setupConfig"), applied + 1, 10000);
  QCOMPARE(rig.fixture.presenter.noticeTexts(), QStringList());

  // A failing update raises to its caller and leaves the profile as it was.
  StubReply broken;
  broken.status = 500;
  // A route for /work overrides the default reply for that path only; /home still succeeds.
  server.route("/work", broken);
  const Profile before = rig.store().config().profiles[0];
  // Passes for any exception derived from std::exception thrown out of the awaited update.
  QVERIFY_THROWS_EXCEPTION(std::exception, await(rig.fixture.controller->updateProfile(before)));
  // The whole profile is compared, so lastUpdateDate, isUpdating and subscriptionInfo must all be
  // as before.
  QCOMPARE(rig.store().config().profiles[0], before);
}

void TestControllerProfiles::deleteProfile_data() {
  QTest::addColumn<QString>("deleted");
  QTest::addColumn<bool>("onlyOne");
  QTest::addColumn<QString>("expectedCurrent");  // "" = none
  // expectedCurrent: deleting the current profile hands current to the remaining one, or to none
  // when it was the only one.
  QTest::newRow("current, another remains") << kProfileId << false << kOtherProfileId;
  QTest::newRow("current and only") << kProfileId << true << "";
  QTest::newRow("not current") << kOtherProfileId << false << kProfileId;
}

void TestControllerProfiles::deleteProfile() {
  QFETCH(QString, deleted);
  QFETCH(bool, onlyOne);
  QFETCH(QString, expectedCurrent);
  Config config = makeConfig();
  // Keeps only kProfileId, the current profile.
  if (onlyOne) config.profiles.resize(1);
  Rig rig{config, true};
  QCOMPARE(rig.started, QString());
  // Starts the proxy so the test can see whether deleting keeps it running or stops it.
  await(rig.fixture.controller->updateStatus(true));
  const QString file = *AppPath::instance().getProfilePath(deleted);
  const QString providers = *AppPath::instance().getProvidersDirPath(deleted);
  // Gives the deleted profile a provider folder so its removal is observable; the other profile
  // gets one that must survive.
  writeFile(providers + "/cache.yaml", "cached");
  const QString keptProviders = *AppPath::instance().getProvidersDirPath(kOtherProfileId);
  writeFile(keptProviders + "/cache.yaml", "kept");

  await(rig.fixture.controller->deleteProfile(deleted.toStdString()));

  const auto& store = rig.store();
  for (const Profile& p : store.config().profiles) QVERIFY(p.id != deleted.toStdString());
  QCOMPARE(store.config().profiles.size(), size_t(onlyOne ? 0 : 1));
  QCOMPARE(QString::fromStdString(store.config().currentProfileId.value_or("")), expectedCurrent);
  // Polled, because the file and folder are removed by detached work after deleteProfile returns.
  QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 10000);
  QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(providers), 10000);
  // Only deleting the last profile stops the proxy.
  QTRY_COMPARE_WITH_TIMEOUT(sel::isStart(store), !onlyOne, 5000);
  // When kOtherProfileId is the one deleted, its own file and cache are meant to go, so the
  // survival checks are skipped.
  if (deleted != kOtherProfileId) {
    QVERIFY(QFile::exists(keptProviders + "/cache.yaml"));
    QVERIFY(QFile::exists(*AppPath::instance().getProfilePath(kOtherProfileId)));
  }
}

// Six profiles covering each kind of isDue case; only due ones are fetched, in list order, and one
// failure does not stop the rest.
void TestControllerProfiles::autoUpdateOrderAndFailures() {
  HttpStub server;
  StubReply good;
  good.body = kGood;
  good.headers = {{"Content-Type", "text/plain"}};
  StubReply failing;
  failing.status = 500;
  server.setDefault(good);
  server.route("/fail", failing);

  const DateTime now = DateTime::nowLocal();
  // h hours before now in microseconds; for h = 25 that is now minus 25 × 3600 × 1,000,000 =
  // 90,000,000,000 µs.
  const auto hoursAgo = [&](int h) {
    return DateTime::fromUtcMicros(now.toEpochMicros() - std::int64_t(h) * 3600 * 1000000);
  };
  Config config;
  config.profiles.push_back(subscription("1700000000010", server.url("/never")));  // never updated: due
  config.profiles.push_back(subscription("1700000000011", server.url("/fail")));   // due, fails
  Profile off = subscription("1700000000012", server.url("/off"));
  off.autoUpdate = false;
  config.profiles.push_back(off);
  // QUrl() already gives an empty string; clearing url ensures the profile has no address at all.
  Profile local = subscription("1700000000013", QUrl());
  local.url.clear();
  config.profiles.push_back(local);
  Profile fresh = subscription("1700000000014", server.url("/fresh"));
  // Updated one hour ago, this profile is expected not to be fetched; the stale one at 25 hours
  // is.
  fresh.lastUpdateDate = hoursAgo(1);
  config.profiles.push_back(fresh);
  Profile stale = subscription("1700000000015", server.url("/stale"));
  stale.lastUpdateDate = hoursAgo(25);
  config.profiles.push_back(stale);
  Rig rig{config};
  QCOMPARE(rig.started, QString());
  // Old content in the failing profile's file, so the test can show a 500 leaves it in place.
  writeFile(*AppPath::instance().getProfilePath("1700000000011"), "old content\n");
  coretest::LogCapture logs;

  await(rig.fixture.controller->autoUpdateProfiles());

  QStringList paths;
  for (const StubRequest& r : server.requests()) paths << r.path();
  // /off, /fresh and the local profile are never requested, and /stale still follows the failed
  // /fail.
  QCOMPARE(paths, (QStringList{"/never", "/fail", "/stale"}));
  const auto& profiles = rig.store().config().profiles;
  QCOMPARE(profiles.size(), size_t(6));
  QVERIFY(profiles[0].lastUpdateDate.has_value());
  QCOMPARE(rig.fileOf("1700000000010"), kGood);
  // The failed profile equals its input exactly, so it gains no lastUpdateDate.
  QCOMPARE(profiles[1], config.profiles[1]);
  QCOMPARE(rig.fileOf("1700000000011"), QByteArray("old content\n"));
  // The failure is logged once as a warning naming the status.
  QCOMPARE(logs.count("500", LogLevel::warning), 1);
  QCOMPARE(profiles[2], config.profiles[2]);
  QCOMPARE(profiles[3], config.profiles[3]);
  QCOMPARE(profiles[4], config.profiles[4]);
  // Compared with now, taken before the run, so the new date must come from this update.
  QVERIFY(profiles[5].lastUpdateDate->toEpochMicros() >= now.toEpochMicros());
  QCOMPARE(rig.fileOf("1700000000015"), kGood);
  // No profile is left marked as updating, the failed one included.
  for (const Profile& p : profiles) QVERIFY(!p.isUpdating);
}

// A subscription's address often holds its token in the query (or a user and password): the
// warning that a failed auto update leaves in the log names the address without them.
void TestControllerProfiles::failureWarningsHideTheToken_data() {
  // Four ways an automatic update can fail: an HTTP error, an empty body, bytes that are not valid
  // UTF-8, and YAML the engine refuses.
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::newRow("server error") << 500 << QByteArray("no");
  QTest::newRow("empty profile") << 200 << QByteArray();
  QTest::newRow("not UTF-8") << 200 << QByteArray("proxies: \xff\xfe\n");
  QTest::newRow("refused by the engine") << 200 << QByteArray("proxies: [unclosed\n");
}

void TestControllerProfiles::failureWarningsHideTheToken() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  HttpStub server;
  StubReply reply;
  reply.status = status;
  reply.body = body;
  reply.headers = {{"Content-Type", "text/plain"}};
  server.setDefault(reply);
  // The token goes in the query and a user and password in the user info; the warning must show
  // the bare server.url("/sub") instead.
  QUrl url = server.url("/sub");
  url.setQuery(QStringLiteral("token=s3cr3tT0ken"));
  url.setUserInfo(QStringLiteral("alice:pa55word"));
  Config config;
  config.profiles.push_back(subscription("1700000000020", url));
  Rig rig{config};
  QCOMPARE(rig.started, QString());
  coretest::LogCapture logs;

  await(rig.fixture.controller->autoUpdateProfiles());

  QVERIFY(!server.requests().isEmpty());
  const QString warnings = logs.joined(LogLevel::warning);
  QVERIFY2(warnings.contains(server.url("/sub").toString()), qPrintable(warnings));
  // Checks the query key "token=" as well as each secret value.
  for (const char* secret : {"s3cr3tT0ken", "token=", "alice", "pa55word"})
    QVERIFY2(!warnings.contains(QLatin1String(secret)), qPrintable(warnings));
}

// A profile deleted while its download runs stays deleted, with no file left behind, and a
// profile switched off meanwhile is not fetched.
void TestControllerProfiles::deletedWhileUpdating() {
  HttpStub server;
  StubReply slow;
  slow.body = kGood;
  slow.headers = {{"Content-Type", "text/plain"}};
  // The 500 ms delay keeps the first download running while the delete and the switch-off happen.
  slow.delayMs = 500;
  server.setDefault(slow);
  Config config;
  config.profiles.push_back(subscription("1700000000020", server.url("/first")));
  config.profiles.push_back(subscription("1700000000021", server.url("/second")));
  Rig rig{config};
  QCOMPARE(rig.started, QString());
  bool done = false;
  // A captureless coroutine lambda invoked at once: captures would die with the temporary closure,
  // while parameters live in the coroutine frame. done outlives the task, and run keeps the task
  // alive.
  auto run = [](AppController& c, bool& flag) -> QCoro::Task<void> {
    co_await c.autoUpdateProfiles();
    flag = true;
  }(*rig.fixture.controller, done);
  // One request seen means the first download is in flight.
  QTRY_COMPARE(server.requests().size(), qsizetype(1));
  await(rig.fixture.controller->deleteProfile("1700000000020"));
  // With the first profile deleted, the second now sits at index 0.
  Profile second = rig.store().config().profiles[0];
  second.autoUpdate = false;
  // setProfile stores the switched-off profile without applying it.
  rig.fixture.controller->setProfile(second);
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);

  // Still one request: the second profile, switched off mid-run, was never fetched.
  QCOMPARE(server.requests().size(), qsizetype(1));
  QCOMPARE(rig.store().config().profiles.size(), size_t(1));
  // The stored profile equals the edited copy, so the run added nothing to it.
  QCOMPARE(rig.store().config().profiles[0], second);
  // The deleted profile's file must be gone although its download finished after the delete.
  QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(*AppPath::instance().getProfilePath("1700000000020")), 10000);
}

void TestControllerProfiles::editsDuringADownloadSurvive() {
  HttpStub server;
  StubReply slow;
  slow.body = kGood;
  slow.headers = {{"Content-Type", "text/plain"},
                  {"subscription-userinfo", "upload=1; download=2; total=30;"}};
  slow.delayMs = 800;
  server.setDefault(slow);
  Config config = makeConfig();
  config.profiles[1].url = server.url("/home").toString().toStdString();
  // The update below is requested explicitly, so it is expected to fetch even with autoUpdate off.
  config.profiles[1].autoUpdate = false;
  Rig rig{config};
  QCOMPARE(rig.started, QString());
  bool done = false;
  // Same captureless form as before; the profile is passed by value, so the coroutine works on the
  // profile as it was before the edits.
  auto run = [](AppController& c, Profile p, bool& flag) -> QCoro::Task<void> {
    co_await c.updateProfile(std::move(p));
    flag = true;
  }(*rig.fixture.controller, rig.store().config().profiles[1], done);
  QTRY_COMPARE(server.requests().size(), qsizetype(1));
  // While the download runs the user picks a proxy, renames the profile, opens a group and
  // switches its override.
  rig.store().updateProfile(kOtherProfileId, [](const Profile& p) {
    Profile next = p;
    next.selectedMap.set("G", "P1");
    next.label = "renamed";
    next.currentGroupName = "G";
    next.unfoldSet.insert("G");
    next.overwrite.type = OverwriteType::script;
    return next;
  });
  // Snapshot of the edits, to compare field by field once the download lands.
  const Profile edited = rig.store().config().profiles[1];
  QTRY_VERIFY_WITH_TIMEOUT(done, 20000);

  const Profile after = rig.store().config().profiles[1];
  QCOMPARE(after.selectedMap, edited.selectedMap);
  QCOMPARE(after.label, edited.label);
  QCOMPARE(after.currentGroupName, edited.currentGroupName);
  QCOMPARE(after.unfoldSet, edited.unfoldSet);
  QCOMPARE(after.overwrite, edited.overwrite);
  // What the download brought is in.
  QVERIFY(after.lastUpdateDate.has_value());
  QCOMPARE(after.subscriptionInfo->total, std::int64_t(30));
  QCOMPARE(rig.fileOf(kOtherProfileId), kGood);
}

// -1 is a marker in both hour columns: never updated, or an interval of microseconds::max.
void TestControllerProfiles::isDue_data() {
  QTest::addColumn<bool>("autoUpdate");
  QTest::addColumn<QString>("url");
  QTest::addColumn<int>("ageHours");       // -1 = never updated
  QTest::addColumn<int>("intervalHours");  // -1 = the largest count
  QTest::addColumn<bool>("due");
  QTest::newRow("never updated") << true << "http://127.0.0.1/x" << -1 << 24 << true;
  QTest::newRow("interval elapsed") << true << "http://127.0.0.1/x" << 25 << 24 << true;
  // An age equal to the interval is not due: the interval must be strictly exceeded.
  QTest::newRow("exactly one interval: not yet") << true << "http://127.0.0.1/x" << 24 << 24 << false;
  QTest::newRow("within interval") << true << "http://127.0.0.1/x" << 23 << 24 << false;
  QTest::newRow("auto-update off") << false << "http://127.0.0.1/x" << -1 << 24 << false;
  QTest::newRow("no URL") << true << "" << -1 << 24 << false;
  // A stored interval may be any 64-bit count: added to the date it would wrap around.
  QTest::newRow("largest interval: never") << true << "http://127.0.0.1/x" << 1 << -1 << false;
}

void TestControllerProfiles::isDue() {
  QFETCH(bool, autoUpdate);
  QFETCH(QString, url);
  QFETCH(int, ageHours);
  QFETCH(int, intervalHours);
  QFETCH(bool, due);
  // A fixed instant, so the rows do not depend on the clock.
  const DateTime now = DateTime::fromUtcMicros(1'800'000'000'000'000);
  Profile p = Profile::normal(std::nullopt, url.toStdString());
  p.autoUpdate = autoUpdate;
  // -1 becomes microseconds::max; added to lastUpdateDate it would overflow, and the row expects
  // "not due".
  p.autoUpdateDuration =
      intervalHours < 0 ? std::chrono::microseconds::max() : std::chrono::hours(intervalHours);
  if (ageHours >= 0)
    p.lastUpdateDate = DateTime::fromUtcMicros(now.toEpochMicros() - std::int64_t(ageHours) * 3600 * 1000000);
  QCOMPARE(AppController::isDue(p, now), due);
}

// setProfiles takes a new order as given; setProfile never applies; setProfileAndAutoApply applies
// only for the current profile.
void TestControllerProfiles::profileListEdits() {
  Rig rig{makeConfig(), true};
  QCOMPARE(rig.started, QString());
  // Baseline after start-up, so only applies caused below are counted.
  const int applied = rig.fixture.count("setupConfig");
  auto& c = *rig.fixture.controller;

  // A new order is taken as given.
  auto reversed = rig.store().config().profiles;
  std::reverse(reversed.begin(), reversed.end());
  c.setProfiles(reversed);
  QCOMPARE(rig.store().config().profiles, reversed);

  // setProfile stores in place without applying; the auto-apply form applies the current one.
  Profile other = rig.store().config().profiles[0];
  // After the reversal index 0 is the non-current profile, so its auto-apply must not call
  // setupConfig.
  QCOMPARE(other.id, std::string(kOtherProfileId));
  other.label = "renamed";
  c.setProfileAndAutoApply(other);
  QTest::qWait(400);
  // Renaming the non-current profile through the auto-apply form leaves the apply count unchanged.
  QCOMPARE(rig.fixture.count("setupConfig"), applied);
  Profile current = rig.store().config().profiles[1];
  current.label = "work, edited";
  c.setProfile(current);
  QTest::qWait(400);
  QCOMPARE(rig.fixture.count("setupConfig"), applied);
  current.label = "work, edited again";
  c.setProfileAndAutoApply(current);
  // Auto-apply on the current profile triggers exactly one more setupConfig.
  QTRY_COMPARE_WITH_TIMEOUT(rig.fixture.count("setupConfig"), applied + 1, 10000);
  QCOMPARE(rig.store().config().profiles[1].label.value_or(""), std::string("work, edited again"));
  // The earlier rename of the other profile is still stored.
  QCOMPARE(rig.store().config().profiles[0].label.value_or(""), std::string("renamed"));
}

QTEST_MAIN(TestControllerProfiles)
#include "tst_controller_profiles.moc"
