// The persisted document: configuration, profiles, engine options and added rules.

#include "tst_models_config.h"

#include <QTest>

#include "models/config.h"
#include "test_support.h"

namespace {
const QString kNone = "<none>";
QString opt(const std::optional<std::string>& v) {
  return v ? q(*v) : kNone;
}

Config readConfig(const char* json) {
  return Config::compatibleFromJson(ojson::parse(json));
}
}  // namespace

// A realistic document reads into an equal record and writes back the same bytes.
void ConfigTest::fullDocumentRoundTrip() {
  const std::string text = readFixture("config_full.json");
  const Config config = Config::compatibleFromJson(ojson::parse(text));
  QCOMPARE(safeDump(toJson(config), 2) + "\n", text);
  QCOMPARE(fromJson<Config>(toJson(config)), config);
  QCOMPARE(readBoth<Config>(toJsonText(config)), config);
  QCOMPARE(hashOf(fromJson<Config>(toJson(config))), hashOf(config));

  // Spot checks that the reader really took the values.
  QCOMPARE(config.profiles.size(), std::size_t(2));
  QCOMPARE(config.currentProfile()->label, std::optional<std::string>("Work subscription"));
  QCOMPARE(config.profiles[0].selectedMap.value("Streaming"), std::string("JP-03"));
  QCOMPARE(config.profiles[1].lastUpdateDate->utc, true);
  QCOMPARE(config.profiles[1].autoUpdateDuration, std::chrono::hours(12));
  QCOMPARE(config.hotKeyActions[0].modifiers,
           (OrderedSet<KeyboardModifier>{KeyboardModifier::alt, KeyboardModifier::control}));
  QCOMPARE(config.patchClashConfig.proxyGroups[1].type, GroupType::URLTest);
  QCOMPARE(js(config.patchClashConfig.proxyGroups[1].expectedStatus->json()), js(ojson("204/200-299")));
  QCOMPARE(config.patchClashConfig.dns.enhancedMode, DnsMode::redirHost);
  QCOMPARE(config.themeProps.textScale.scale, 1.15);
  QCOMPARE(config.networkProps.bypassDomain.back(), std::string("测试.example"));
  QCOMPARE(getScript(config.scripts, config.profiles[0].overwrite.scriptOverwrite.scriptId)->label,
           std::string("Add direct rule"));
}

void ConfigTest::defaultsAndKeyOrder_data() {
  QTest::addColumn<QString>("record");
  QTest::addColumn<QStringList>("keys");
  QTest::newRow("Config") << "Config"
                          << QStringList{"appSetting",  "profiles",     "hotKeyActions", "currentProfileId",
                                         "overrideDns", "dav",          "networkProps",  "vpnProps",
                                         "themeProps",  "proxiesStyle", "windowProps",   "patchClashConfig",
                                         "scripts",     "rules"};
  QTest::newRow("AppSettingProps") << "AppSettingProps" << QStringList{"locale",
                                                                       "dashboardWidgets",
                                                                       "onlyStatisticsProxy",
                                                                       "autoLaunch",
                                                                       "silentLaunch",
                                                                       "autoRun",
                                                                       "openLogs",
                                                                       "closeConnections",
                                                                       "testUrl",
                                                                       "isAnimateToPage",
                                                                       "autoCheckUpdate",
                                                                       "showLabel",
                                                                       "disclaimerAccepted",
                                                                       "crashlyticsTip",
                                                                       "crashlytics",
                                                                       "minimizeOnExit",
                                                                       "hidden",
                                                                       "developerMode",
                                                                       "recoveryStrategy",
                                                                       "showTrayTitle"};
  QTest::newRow("ClashConfig") << "ClashConfig"
                               << QStringList{"mixed-port",
                                              "socks-port",
                                              "port",
                                              "redir-port",
                                              "tproxy-port",
                                              "mode",
                                              "allow-lan",
                                              "log-level",
                                              "ipv6",
                                              "find-process-mode",
                                              "keep-alive-interval",
                                              "unified-delay",
                                              "tcp-concurrent",
                                              "tun",
                                              "dns",
                                              "geox-url",
                                              "geodata-loader",
                                              "proxy-groups",
                                              "rule",
                                              "global-ua",
                                              "external-controller",
                                              "hosts"};
  QTest::newRow("Profile") << "Profile"
                           << QStringList{"id",
                                          "label",
                                          "currentGroupName",
                                          "url",
                                          "lastUpdateDate",
                                          "autoUpdateDuration",
                                          "subscriptionInfo",
                                          "autoUpdate",
                                          "selectedMap",
                                          "unfoldSet",
                                          "overrideData",
                                          "overwrite"};
  QTest::newRow("Dns") << "Dns"
                       << QStringList{"enable",
                                      "listen",
                                      "prefer-h3",
                                      "use-hosts",
                                      "use-system-hosts",
                                      "respect-rules",
                                      "ipv6",
                                      "default-nameserver",
                                      "enhanced-mode",
                                      "fake-ip-range",
                                      "fake-ip-filter",
                                      "nameserver-policy",
                                      "nameserver",
                                      "fallback",
                                      "proxy-server-nameserver",
                                      "fallback-filter"};
  QTest::newRow("ProxyGroup") << "ProxyGroup"
                              << QStringList{"name",
                                             "type",
                                             "proxies",
                                             "use",
                                             "interval",
                                             "lazy",
                                             "url",
                                             "timeout",
                                             "max-failed-times",
                                             "filter",
                                             "expected-filter",
                                             "exclude-type",
                                             "expected-status",
                                             "hidden",
                                             "icon"};
}
// The empty object reads as the default record and the writer gives every key in order.
void ConfigTest::defaultsAndKeyOrder() {
  QFETCH(QString, record);
  QFETCH(QStringList, keys);
  ojson written;
  if (record == "Config") {
    QCOMPARE(readBoth<Config>("{}"), Config{});
    written = toJson(Config{});
    QVERIFY(written["currentProfileId"].is_null());
    QVERIFY(written["dav"].is_null());
    QCOMPARE(js(written["themeProps"]["primaryColor"]), js(ojson(4292395203LL)));
    QCOMPARE(written["networkProps"]["bypassDomain"].size(), std::size_t(17));
    QCOMPARE(js(written["networkProps"]["bypassDomain"][13]), js(ojson("172.2*")));
    QCOMPARE(safeDump(written["themeProps"]["primaryColors"]),
             std::string("[4286141768,4278430196,4294967040,4290496972,4289450903,4292395203,4284896144]"));
  } else if (record == "AppSettingProps") {
    QCOMPARE(readBoth<AppSettingProps>("{}"), AppSettingProps{});
    written = toJson(AppSettingProps{});
    QCOMPARE(
        safeDump(written["dashboardWidgets"]),
        std::string(
            R"(["networkSpeed","systemProxyButton","tunButton","outboundMode","networkDetection","trafficUsage","intranetIp"])"));
    QVERIFY(QString::fromStdString(written["testUrl"].get<std::string>()).endsWith("/generate_204"));
  } else if (record == "ClashConfig") {
    QCOMPARE(readBoth<ClashConfig>("{}"), ClashConfig{});
    written = toJson(ClashConfig{});
    const std::string compact = safeDump(written);
    for (
        const char* part :
        {R"("mixed-port":7890)", R"("mode":"rule")", R"("log-level":"error")",
         R"("find-process-mode":"always")", R"("keep-alive-interval":30)", R"("unified-delay":true)",
         R"("tcp-concurrent":true)", R"("geodata-loader":"memconservative")",
         R"("proxy-groups":[],"rule":[],"global-ua":null,"external-controller":"","hosts":{})",
         R"("tun":{"enable":false,"device":"Velmora","auto-route":false,"stack":"mixed","dns-hijack":["any:53"],"route-address":[]})",
         R"("enhanced-mode":"fake-ip","fake-ip-range":"198.18.0.1/16")"})
      QVERIFY2(compact.find(part) != std::string::npos, part);
  } else if (record == "Profile") {
    Profile p = Profile::normal();
    p.isUpdating = true;
    written = toJson(p);
  } else if (record == "Dns") {
    written = toJson(Dns{});
    QCOMPARE(written["fallback-filter"]["domain"].size(), std::size_t(3));
    QCOMPARE(written["nameserver-policy"].size(), std::size_t(3));
  } else if (record == "ProxyGroup") {
    const auto g = readBoth<ProxyGroup>(R"({"name":"A","type":"url-test"})");
    QCOMPARE(g.type, GroupType::URLTest);
    QVERIFY(!g.proxies && !g.excludeFilter && !g.expectedStatus);
    written = toJson(g);
    QCOMPARE(js(written["type"]), js(ojson("url-test")));
    QVERIFY(written["expected-filter"].is_null());
  }
  QCOMPARE(keysOf(written), keys);
}

// Fallbacks inside the document: theme, dashboard tiles and the engine sections.
void ConfigTest::safeReaders_data() {
  QTest::addColumn<QString>("json");
  QTest::addColumn<QString>("expect");
  QTest::newRow("theme bad mode") << R"({"themeProps":{"themeMode":"x","pureBlack":true}})"
                                  << "defaultTheme";
  QTest::newRow("theme not object") << R"({"themeProps":[1]})"
                                    << "defaultTheme";
  QTest::newRow("theme null") << R"({"themeProps":null})"
                              << "defaultTheme";
  QTest::newRow("theme empty") << R"({"themeProps":{}})"
                               << "fieldDefaultTheme";
  QTest::newRow("tiles one unknown") << R"({"appSetting":{"dashboardWidgets":["networkSpeed","bogus"]}})"
                                     << "defaultTiles";
  QTest::newRow("tiles unknown first")
      << R"({"appSetting":{"dashboardWidgets":["bogus","memoryInfo","networkSpeed"]}})"
      << "defaultTiles";
  QTest::newRow("tiles non-text element") << R"({"appSetting":{"dashboardWidgets":["networkSpeed",3]}})"
                                          << "defaultTiles";
  QTest::newRow("tiles null element") << R"({"appSetting":{"dashboardWidgets":["networkSpeed",null]}})"
                                      << "defaultTiles";
  QTest::newRow("tiles one known") << R"({"appSetting":{"dashboardWidgets":["networkSpeed"]}})"
                                   << "speedTile";
  QTest::newRow("tiles repeated")
      << R"({"appSetting":{"dashboardWidgets":["memoryInfo","networkSpeed","memoryInfo","vpnButton"]}})"
      << "everyElement";
  QTest::newRow("tiles missing") << R"({"appSetting":{}})"
                                 << "defaultTiles";
  QTest::newRow("tiles empty") << R"({"appSetting":{"dashboardWidgets":[]}})"
                               << "noTiles";
  QTest::newRow("tiles text") << R"({"appSetting":{"dashboardWidgets":"networkSpeed"}})"
                              << "fail";
  QTest::newRow("appSetting text") << R"({"appSetting":"x"})"
                                   << "fail";
  QTest::newRow("testUrl empty stays") << R"({"appSetting":{"testUrl":""}})"
                                       << "emptyTestUrl";
  QTest::newRow("tun bad stack") << R"({"patchClashConfig":{"tun":{"enable":true,"stack":"lwip"}}})"
                                 << "defaultTun";
  QTest::newRow("dns redir-host") << R"({"patchClashConfig":{"dns":{"enhanced-mode":"redir-host"}}})"
                                  << "redirHost";
  QTest::newRow("dns redirhost")
      << R"({"patchClashConfig":{"dns":{"enhanced-mode":"redirhost","listen":"x"}}})"
      << "defaultDns";
  QTest::newRow("dns bad fallback-filter")
      << R"({"patchClashConfig":{"dns":{"listen":"x","fallback-filter":{"geoip":"yes"}}}})"
      << "defaultDns";
  QTest::newRow("geox bad url") << R"({"patchClashConfig":{"geox-url":{"mmdb":5}}})"
                                << "defaultGeo";
  QTest::newRow("proxy group bad type")
      << R"({"patchClashConfig":{"proxy-groups":[{"name":"a","type":"Select"}]}})"
      << "fail";
  QTest::newRow("rule not text") << R"({"patchClashConfig":{"rule":[1]}})"
                                 << "fail";
}
void ConfigTest::safeReaders() {
  QFETCH(QString, json);
  QFETCH(QString, expect);
  Config c;
  try {
    c = readConfig(json.toUtf8().constData());
  } catch (const ReadError& e) {
    QVERIFY2(expect == "fail", e.what());
    return;
  }
  QVERIFY(expect != "fail");
  if (expect == "defaultTheme") {
    QCOMPARE(c.themeProps, defaultThemeProps());
    QCOMPARE(c.themeProps.primaryColor, std::optional<std::int64_t>(4292395203LL));
  } else if (expect == "fieldDefaultTheme") {
    QCOMPARE(c.themeProps, ThemeProps{});
    QVERIFY(!c.themeProps.primaryColor);
  } else if (expect == "defaultTiles") {
    QCOMPARE(c.appSetting.dashboardWidgets, defaultDashboardWidgets());
  } else if (expect == "speedTile") {
    QCOMPARE(c.appSetting.dashboardWidgets, std::vector<DashboardWidget>{DashboardWidget::networkSpeed});
  } else if (expect == "everyElement") {
    // Each element is read as it stands, a repeat too; a tile this platform does not show is kept.
    QCOMPARE(c.appSetting.dashboardWidgets,
             (std::vector<DashboardWidget>{DashboardWidget::memoryInfo, DashboardWidget::networkSpeed,
                                           DashboardWidget::memoryInfo, DashboardWidget::vpnButton}));
  } else if (expect == "noTiles") {
    QVERIFY(c.appSetting.dashboardWidgets.empty());
  } else if (expect == "emptyTestUrl") {
    QCOMPARE(c.appSetting.testUrl, std::string());
  } else if (expect == "defaultTun") {
    QCOMPARE(c.patchClashConfig.tun, Tun{});
    QVERIFY(!c.patchClashConfig.tun.enable);
  } else if (expect == "redirHost") {
    QCOMPARE(c.patchClashConfig.dns, copyWith(Dns{}, [](Dns& d) { d.enhancedMode = DnsMode::redirHost; }));
  } else if (expect == "defaultDns") {
    QCOMPARE(c.patchClashConfig.dns, Dns{});
  } else if (expect == "defaultGeo") {
    QCOMPARE(c.patchClashConfig.geoXUrl, GeoXUrl{});
  }
}

// Older documents are upgraded before reading; a failing step stops the upgrade quietly.
void ConfigTest::legacyUpgrade() {
  const Config c = Config::compatibleFromJson(ojson::parse(readFixture("config_legacy.json")));
  QVERIFY(c.appSetting.autoRun);
  QVERIFY(c.vpnProps.accessControl.enable);
  QCOMPARE(c.vpnProps.accessControl.mode, AccessControlMode::acceptSelected);
  QCOMPARE(c.vpnProps.accessControl.acceptList, std::vector<std::string>{"com.example.app"});
  QCOMPARE(c.scripts.size(), std::size_t(1));
  QCOMPARE(c.scripts[0].label, std::string("Old"));
  QCOMPARE(c.dav->password, std::string("hunter2"));  // kept so that it can move to the credential store
  QCOMPARE(c.dav->fileName, std::string("backup.zip"));
  QCOMPARE(c.themeProps, defaultThemeProps());
  const ojson stored = toJson(c);
  QCOMPARE(js(stored["dav"]["password"]), js(ojson("")));
  QVERIFY(!stored.contains("accessControl") && !stored.contains("scriptProps") &&
          !stored.contains("isAccessControl"));
  QCOMPARE(js(toJsonWithDavPassword(c)["dav"]["password"]), js(ojson("hunter2")));
  QVERIFY(textOf(*c.dav).find("hunter2") == std::string::npos);
  QVERIFY(textOf(c).find("hunter2") == std::string::npos);
}

// Engine options that an older build stored on their own are read with the engine-options reader.
void ConfigTest::legacyEngineOptions() {
  const ClashConfig old = readBoth<ClashConfig>(
      R"({"mixed-port":7891,"mode":"global","allow-lan":true,"tun":{"enable":true,"stack":"system"},"external-controller":"","unknown-key":[1]})");
  QCOMPARE(old.mixedPort, std::int64_t(7891));
  QCOMPARE(old.mode, Mode::global);
  QVERIFY(old.tun.enable);
  QCOMPARE(old.tun.stack, TunStack::system);
  const Config folded = copyWith(Config{}, [&](Config& c) { c.patchClashConfig = old; });
  QCOMPARE(fromJson<Config>(toJson(folded)).patchClashConfig, old);
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<ClashConfig>("{\"mixed-port\":"));
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<ClashConfig>(R"({"tun":"yes"})"));
}

void ConfigTest::legacyUpgradeCases_data() {
  QTest::addColumn<QString>("json");
  QTest::addColumn<bool>("accessEnabled");
  QTest::addColumn<int>("scripts");
  QTest::newRow("no vpnProps: not carried")
      << R"({"isAccessControl":true,"accessControl":{"mode":"acceptSelected"}})" << false << 0;
  QTest::newRow("accessControl not an object")
      << R"({"accessControl":"on","vpnProps":{},"scriptProps":{"scripts":[{"id":"1","label":"a","content":"c"}]}})"
      << false << 0;
  QTest::newRow("isAccessControl missing")
      << R"({"accessControl":{"enable":true},"vpnProps":{}})" << false << 0;
  QTest::newRow("scripts kept over scriptProps")
      << R"({"scripts":[],"scriptProps":{"scripts":[{"id":"1","label":"a","content":"c"}]}})" << false << 0;
  QTest::newRow("null scripts take scriptProps")
      << R"({"scripts":null,"scriptProps":{"scripts":[{"id":"1","label":"a","content":"c"}]}})" << false << 1;
  QTest::newRow("scriptProps without scripts") << R"({"scriptProps":{}})" << false << 0;
}
void ConfigTest::legacyUpgradeCases() {
  QFETCH(QString, json);
  QFETCH(bool, accessEnabled);
  QFETCH(int, scripts);
  const Config c = readConfig(json.toUtf8().constData());
  QCOMPARE(c.vpnProps.accessControl.enable, accessEnabled);
  QCOMPARE(int(c.scripts.size()), scripts);
  if (json.startsWith(R"({"isAccessControl")")) QCOMPARE(c.vpnProps, VpnProps{});
}

void ConfigTest::smallRecords() {
  QCOMPARE((WindowProps{0, 500, {}, {}}.size()), (WindowSize{680, 580}));
  QCOMPARE((WindowProps{800, 0, {}, {}}.size()), (WindowSize{680, 580}));
  QCOMPARE((WindowProps{800, 600, {}, {}}.size()), (WindowSize{800, 600}));

  const auto hk = readBoth<HotKeyAction>(R"({"action":"tun","key":4.9,"modifiers":["shift","shift"]})");
  QCOMPARE(hk.key, std::optional<std::int64_t>(4));
  QCOMPARE(hk.modifiers.size(), std::size_t(1));
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<HotKeyAction>(R"({"key":4})"));

  QCOMPARE(readBoth<DAV>(R"({"uri":"u","user":"n","password":"p"})").fileName, std::string("backup.zip"));
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<DAV>(R"({"uri":"u","user":"n"})"));

  const std::vector<Script> scripts{{"a", "first", "1"}, {"b", "other", "2"}, {"a", "second", "3"}};
  QCOMPARE(getScript(scripts, std::nullopt), nullptr);
  QCOMPARE(getScript(scripts, std::string("zz")), nullptr);
  QCOMPARE(getScript(scripts, std::string("a"))->label, std::string("first"));
  const Script made = Script::create("l", "c");
  QCOMPARE(made.id.size(), std::size_t(36));

  Config c;
  QCOMPARE(c.currentProfile(), nullptr);
  c.profiles = {copyWith(Profile{}, [](Profile& p) { p.id = "1"; })};
  c.currentProfileId = "1";
  QCOMPARE(c.currentProfile(), &c.profiles[0]);
}

void ConfigTest::profiles() {
  const Profile p = Profile::normal(std::string("label"), "https://example.com/sub");
  QVERIFY(isSafeProfileId(p.id));
  QVERIFY(p.autoUpdate);
  const ojson j = toJson(p);
  QCOMPARE(js(j["autoUpdateDuration"]), js(ojson(86400000000LL)));
  QVERIFY(!j.contains("isUpdating"));

  Profile updating = p;
  updating.isUpdating = true;
  QVERIFY(!(updating == p));
  QCOMPARE(fromJson<Profile>(toJson(updating)), p);

  const auto minimal =
      readBoth<Profile>(R"({"id":"5","autoUpdateDuration":1.9,"isUpdating":true,"unfoldSet":["a","b","a"]})");
  QCOMPARE(minimal.url, std::string());
  QVERIFY(minimal.autoUpdate);
  QVERIFY(!minimal.isUpdating);
  QCOMPARE(minimal.autoUpdateDuration, std::chrono::microseconds(1));
  QCOMPARE(safeDump(toJson(minimal)["unfoldSet"]), std::string(R"(["a","b"])"));
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<Profile>(R"({"id":"5"})"));
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<Profile>(R"({"id":5,"autoUpdateDuration":1})"));

  std::vector<Profile> list{minimal, copyWith(minimal, [](Profile& x) { x.label = "dup"; })};
  QCOMPARE(getProfile(list, std::string("5")), &list[0]);
  QCOMPARE(getProfile(list, std::nullopt), nullptr);
  QCOMPARE(getProfile(list, std::string("6")), nullptr);

  // Switching the override kind keeps the added rules for the way back.
  Profile withRules = copyWith(minimal, [](Profile& x) {
    x.overwrite.standardOverwrite.addedRules = {Rule::fromValue("MATCH,DIRECT")};
  });
  Profile script = copyWith(withRules, [](Profile& x) { x.overwrite.type = OverwriteType::script; });
  Profile back = fromJson<Profile>(
      toJson(copyWith(script, [](Profile& x) { x.overwrite.type = OverwriteType::standard; })));
  QCOMPARE(back, withRules);
}

void ConfigTest::subscriptionHeader_data() {
  QTest::addColumn<QString>("header");  // "<none>": no header
  QTest::addColumn<QList<qint64>>("values");
  QTest::newRow("none") << kNone << QList<qint64>{0, 0, 0, 0};
  QTest::newRow("all four") << "upload=100; download=200; total=1000; expire=300"
                            << QList<qint64>{100, 200, 1000, 300};
  QTest::newRow("bad value") << "upload=1; download=x" << QList<qint64>{1, 0, 0, 0};
  QTest::newRow("capitalised key") << "Upload=5" << QList<qint64>{0, 0, 0, 0};
  QTest::newRow("repeated key") << "upload=1; upload=2" << QList<qint64>{2, 0, 0, 0};
  QTest::newRow("no blanks, trailing ;") << "upload=1;download=2;" << QList<qint64>{1, 2, 0, 0};
  QTest::newRow("part without =") << "junk; total=7" << QList<qint64>{0, 0, 7, 0};
  QTest::newRow("second = cuts value") << "total=9=1" << QList<qint64>{0, 0, 9, 0};
  QTest::newRow("overflow") << "total=99999999999999999999" << QList<qint64>{0, 0, 0, 0};
  QTest::newRow("empty") << "" << QList<qint64>{0, 0, 0, 0};
}
void ConfigTest::subscriptionHeader() {
  QFETCH(QString, header);
  QFETCH(QList<qint64>, values);
  const std::string text = header.toStdString();
  const auto info =
      header == kNone ? SubscriptionInfo::fromHeader(std::nullopt) : SubscriptionInfo::fromHeader(text);
  QCOMPARE((QList<qint64>{info.upload, info.download, info.total, info.expire}), values);
}

void ConfigTest::profileIds_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<bool>("safe");
  QTest::newRow("millis") << "1714557600000" << true;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("parent") << "../../x" << false;
  QTest::newRow("absolute") << "/etc/passwd" << false;
  QTest::newRow("drive") << "C:1" << false;
  QTest::newRow("sign") << "-1" << false;
}
void ConfigTest::profileIds() {
  QFETCH(QString, id);
  QFETCH(bool, safe);
  QCOMPARE(isSafeProfileId(id.toStdString()), safe);
}

void ConfigTest::engineOptions() {
  const Tun tun{true, "dev", false, TunStack::system, {"any:53"}, {"10.0.0.0/8"}};
  for (RouteMode mode : enumValues<RouteMode>()) {
    const Tun real = tun.getRealTun(mode);
    QVERIFY(real.autoRoute);
    QVERIFY(real.routeAddress.empty());
    QCOMPARE(real.device, tun.device);
    QCOMPARE(real.stack, tun.stack);
    QVERIFY(real.enable);
  }
  QCOMPARE(readBoth<ClashConfig>(R"({"mixed-port":7890.9})").mixedPort, std::int64_t(7890));
  // Nested copies.
  ClashConfig c;
  const ClashConfig c2 = copyWith(c, [](ClashConfig& x) { x.dns.fallbackFilter.geoip = false; });
  QVERIFY(!(c2 == c));
  QCOMPARE(c2.dns.fallbackFilter.geoipCode, c.dns.fallbackFilter.geoipCode);
}

void ConfigTest::ruleTexts_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("content");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("provider");
  QTest::addColumn<QString>("subRule");
  QTest::addColumn<bool>("src");
  QTest::addColumn<bool>("noResolve");
  QTest::addColumn<QString>("written");
  QTest::newRow("match") << "MATCH,DIRECT"
                         << "MATCH"
                         << ""
                         << "DIRECT" << kNone << kNone << false << false << "MATCH,,DIRECT";
  QTest::newRow("domain suffix") << "DOMAIN-SUFFIX,example.com,Proxy"
                                 << "DOMAIN-SUFFIX"
                                 << "example.com"
                                 << "Proxy" << kNone << kNone << false << false
                                 << "DOMAIN-SUFFIX,example.com,Proxy";
  QTest::newRow("rule set") << "RULE-SET,ads,REJECT,no-resolve"
                            << "RULE-SET" << kNone << "REJECT"
                            << "ads" << kNone << false << true << "RULE-SET,ads,REJECT,no-resolve";
  QTest::newRow("sub rule") << "SUB-RULE,(NETWORK,tcp),sub-a"
                            << "SUB-RULE"
                            << "(NETWORK,tcp)" << kNone << kNone << "sub-a" << false << false
                            << "SUB-RULE,(NETWORK,tcp),sub-a";
  QTest::newRow("and with commas") << "AND,((DOMAIN,a.com),(NETWORK,UDP)),REJECT"
                                   << "AND"
                                   << "((DOMAIN,a.com),(NETWORK,UDP))"
                                   << "REJECT" << kNone << kNone << false << false
                                   << "AND,((DOMAIN,a.com),(NETWORK,UDP)),REJECT";
  QTest::newRow("flags reordered") << "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve,src"
                                   << "IP-CIDR"
                                   << "10.0.0.0/8"
                                   << "DIRECT" << kNone << kNone << true << true
                                   << "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve";
  QTest::newRow("flag on a kind without flags")
      << "DOMAIN,a.com,DIRECT,no-resolve"
      << "DOMAIN"
      << "a.com"
      << "DIRECT" << kNone << kNone << false << true << "DOMAIN,a.com,DIRECT";
  QTest::newRow("content holding src")
      << "PROCESS-NAME,srcds.exe,DIRECT"
      << "PROCESS-NAME"
      << "srcds.exe"
      << "DIRECT" << kNone << kNone << false << false << "PROCESS-NAME,srcds.exe,DIRECT";
  QTest::newRow("target holding src")
      << "DOMAIN,a.com,src-proxy"
      << "DOMAIN"
      << "a.com"
      << "src-proxy" << kNone << kNone << false << false << "DOMAIN,a.com,src-proxy";
  QTest::newRow("flag inside logic content")
      << "OR,((IP-CIDR,1.1.1.1/32,no-resolve)),DIRECT"
      << "OR"
      << "((IP-CIDR,1.1.1.1/32,no-resolve))"
      << "DIRECT" << kNone << kNone << false << false << "OR,((IP-CIDR,1.1.1.1/32,no-resolve)),DIRECT";
  QTest::newRow("lower-case keyword")
      << "domain,a.com,DIRECT"
      << "DOMAIN"
      << "a.com"
      << "DIRECT" << kNone << kNone << false << false << "DOMAIN,a.com,DIRECT";
  QTest::newRow("empty items kept") << "DOMAIN,,x,DIRECT"
                                    << "DOMAIN"
                                    << ",x"
                                    << "DIRECT" << kNone << kNone << false << false << "DOMAIN,,x,DIRECT";
  QTest::newRow("one item") << "MATCH"
                            << ""
                            << ""
                            << ""
                            << ""
                            << "" << false << false << "";
  QTest::newRow("flags only") << "src,no-resolve"
                              << ""
                              << ""
                              << ""
                              << ""
                              << "" << false << false << "";
  QTest::newRow("empty text") << ""
                              << ""
                              << ""
                              << ""
                              << ""
                              << "" << false << false << "";
}
void ConfigTest::ruleTexts() {
  QFETCH(QString, text);
  QFETCH(QString, action);
  QFETCH(QString, content);
  QFETCH(QString, target);
  QFETCH(QString, provider);
  QFETCH(QString, subRule);
  QFETCH(bool, src);
  QFETCH(bool, noResolve);
  QFETCH(QString, written);
  if (action.isEmpty()) {
    QVERIFY_THROWS_EXCEPTION(RuleParseError, ParsedRule::parseString(text.toStdString()));
    return;
  }
  const ParsedRule r = ParsedRule::parseString(text.toStdString());
  QCOMPARE(q(std::string(wireText(r.ruleAction))), action);
  QCOMPARE(opt(r.content), content);
  QCOMPARE(opt(r.ruleTarget), target);
  QCOMPARE(opt(r.ruleProvider), provider);
  QCOMPARE(opt(r.subRule), subRule);
  QCOMPARE(r.src, src);
  QCOMPARE(r.noResolve, noResolve);
  QCOMPARE(q(r.value()), written);
}

void ConfigTest::ruleList() {
  const Rule a{"a", "DOMAIN,a,DIRECT"}, b{"b", "DOMAIN,b,DIRECT"}, c{"c", "MATCH,DIRECT"};
  const std::vector<Rule> list{a, b};
  QCOMPARE(updateWith(list, c), (std::vector<Rule>{c, a, b}));
  const Rule b2{"b", "DOMAIN,b2,REJECT"};
  QCOMPARE(updateWith(list, b2), (std::vector<Rule>{a, b2}));
  QCOMPARE(list, (std::vector<Rule>{a, b}));
  const Rule fresh = Rule::fromValue("MATCH,DIRECT");
  QCOMPARE(fresh.id.size(), std::size_t(36));
  QVERIFY_THROWS_EXCEPTION(ReadError, readBoth<Rule>(R"({"id":"x"})"));
}

int runConfigTests(int argc, char** argv) {
  ConfigTest t;
  return QTest::qExec(&t, argc, argv);
}
