// The engine's method handlers: configuration, proxies, traffic, delays, connections,
// providers and files.

#include "engine.h"

#include "engine_internal.h"

#include "system_info.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace tessaric {

// Succeeds only when the data is a JSON text of an object whose "home-dir" is a non-empty absolute
// path that exists or can be created. Any failure answers false rather than an error text, and
// leaves homeDir_ and initialised_ unchanged.
Reply Engine::initClash(const json& data) {
  const auto params = paramObject(data);
  if (!params || !params->contains("home-dir") || !(*params)["home-dir"].is_string()) return ok(false);
  const QString home = QString::fromStdString((*params)["home-dir"].get<std::string>());
  if (home.isEmpty() || QFileInfo(home).isRelative() || !QDir().mkpath(home)) return ok(false);
  homeDir_ = QDir::cleanPath(home);
  initialised_ = true;
  return ok(true);
}

// A relative path is joined to homeDir_, so it needs initClash to have run first; an absolute path
// is used as given. Either way the result is cleaned, for example "a/../b.yaml" under home "/h"
// becomes "/h/b.yaml". On failure the return is empty and error holds the reason, so callers test
// error rather than the path.
QString Engine::resolvePath(const json& data, QString& error) const {
  if (!data.is_string()) {
    error = QStringLiteral("the data must be a path text");
    return {};
  }
  QString path = QString::fromStdString(data.get<std::string>());
  if (path.isEmpty()) {
    error = QStringLiteral("the path is empty");
    return {};
  }
  if (QFileInfo(path).isRelative()) {
    if (homeDir_.isEmpty()) {
      error = QString::fromLatin1(kNotInitialised);
      return {};
    }
    path = QDir(homeDir_).filePath(path);
  }
  return QDir::cleanPath(path);
}

// The answer is always code 0: an empty text means the file built a model, and any other text is
// the reason it did not.
Reply Engine::validateConfig(const json& data) {
  QString error;
  const QString path = resolvePath(data, error);
  if (!error.isEmpty()) return ok(error.toStdString());
  try {
    const json config = readYamlFile(path);
    // Building into a scratch model checks the file without touching model_, so the running
    // configuration is unaffected.
    Model scratch;
    return ok(buildModel(config, homeDir_, scratch).toStdString());
  } catch (const std::exception& e) {
    return ok(std::string(e.what()));
  }
}

// Unlike validateConfig, a failure here answers the message with code -1 instead of code 0.
Reply Engine::getConfig(const json& data) {
  QString error;
  const QString path = resolvePath(data, error);
  if (!error.isEmpty()) return Reply{error.toStdString(), -1};
  try {
    const json config = readYamlFile(path);
    // The rule list travels as "rule"; the key keeps its place.
    json out = json::object();
    // Only the top-level "rules" key is renamed; nested keys and every value are copied unchanged.
    for (const auto& [key, value] : config.items()) out[key == "rules" ? std::string("rule") : key] = value;
    return ok(out);
  } catch (const std::exception& e) {
    return Reply{std::string(e.what()), -1};
  }
}

// Reads config.yaml from the home folder rather than a path from the data. The data may carry
// "test-url" and "selected-map".
Reply Engine::setupConfig(const json& data) {
  if (!initialised_) return ok(std::string(kNotInitialised));
  const auto params = paramObject(data);
  if (!params) return ok(std::string("setupConfig: the data must be a JSON text of an object"));
  QElapsedTimer took;
  took.start();
  log("info", "Start initial configuration in progress");
  json config;
  // The new model is built in a local first, so a read or build failure returns early and leaves
  // the previous model_, mode and port in place.
  Model model;
  try {
    config = readYamlFile(QDir(homeDir_).filePath(QStringLiteral("config.yaml")));
  } catch (const std::exception& e) {
    log("error", e.what());
    return ok(std::string(e.what()));
  }
  const QString err = buildModel(config, homeDir_, model);
  if (!err.isEmpty()) {
    log("error", err.toStdString());
    return ok(err.toStdString());
  }
  model_ = std::move(model);
  modelLoaded_ = true;
  mode_ = model_.mode;
  logLevel_ = model_.logLevel;
  mixedPort_ = model_.mixedPort;
  if (params->contains("test-url") && (*params)["test-url"].is_string())
    testUrl_ = (*params)["test-url"].get<std::string>();
  // Earlier selections are dropped even when the data has no selected-map, because they referred
  // to the old model.
  selected_.clear();
  if (params->contains("selected-map") && (*params)["selected-map"].is_object()) {
    for (const auto& [group, proxy] : (*params)["selected-map"].items()) {
      if (!proxy.is_string()) continue;
      const std::string name = proxy.get<std::string>();
      // GLOBAL is not a configured group, so its choice is checked against globalMembers instead
      // of a group's member list.
      if (group == "GLOBAL") {
        const auto all = globalMembers();
        if (std::find(all.begin(), all.end(), name) != all.end()) selected_[group] = name;
        continue;
      }
      const GroupEntry* g = model_.group(group);
      // A saved choice is kept only if the group still exists, allows a selection and still lists
      // that proxy; anything else is silently skipped.
      if (g && (g->type == "select" || g->type == "url-test" || g->type == "fallback") &&
          std::find(g->members.begin(), g->members.end(), name) != g->members.end())
        selected_[group] = name;
    }
  }
  // Rebinds the listener to the port taken from the new model, but only if startListener has been
  // called.
  applyListener();
  log("info", "Initial configuration complete, total time: " + std::to_string(took.elapsed()) + "ms");
  return ok(std::string());
}

// Unlike setupConfig, this needs no initClash. Only keys that are present with the expected JSON
// type are changed, so an empty object just re-applies the listener.
Reply Engine::updateConfig(const json& data) {
  const auto params = paramObject(data);
  if (!params) return ok(std::string("updateConfig: the data must be a JSON text of an object"));
  if (params->contains("mixed-port") && (*params)["mixed-port"].is_number_integer())
    mixedPort_ = (*params)["mixed-port"].get<int>();
  if (params->contains("mode") && (*params)["mode"].is_string()) mode_ = (*params)["mode"].get<std::string>();
  if (params->contains("log-level") && (*params)["log-level"].is_string())
    logLevel_ = (*params)["log-level"].get<std::string>();
  applyListener();
  return ok(std::string());
}

// Does nothing until startListener sets listening_. A port outside 1..65535, such as 0, closes any
// open listener instead of binding.
void Engine::applyListener() {
  if (!listening_) return;
  if (mixedPort_ <= 0 || mixedPort_ > 65535) {
    proxy_.close();
    return;
  }
  QString error;
  if (!proxy_.listen(static_cast<quint16>(mixedPort_), error))
    log("error", "Start HTTP proxy listener error: " + error.toStdString());
  else
    log("info", "HTTP proxy listening at: 127.0.0.1:" + std::to_string(mixedPort_));
}

Reply Engine::startListener() {
  listening_ = true;
  applyListener();
  // Answers true when no port is configured (0 or below), because then nothing was meant to
  // listen. For a port above 65535, applyListener has closed the listener, so this answers false.
  return ok(mixedPort_ <= 0 || proxy_.isListening());
}

Reply Engine::stopListener() {
  listening_ = false;
  proxy_.close();
  return ok(true);
}

// The order is groups, then proxies, then DIRECT and REJECT. This one list is what GLOBAL shows
// and what a GLOBAL selection is checked against.
std::vector<std::string> Engine::globalMembers() const {
  std::vector<std::string> all;
  for (const auto& g : model_.groups) all.push_back(g.name);
  for (const auto& p : model_.proxies) all.push_back(p.name);
  all.push_back("DIRECT");
  all.push_back("REJECT");
  return all;
}

// Answers the member currently chosen for a group, or empty for an unknown name or a group with no
// members. A stored selection wins over the automatic rules below.
std::string Engine::nowOf(const std::string& name) const {
  std::vector<std::string> members;
  std::string type = "select";
  if (name == "GLOBAL") {
    members = globalMembers();
  } else if (const GroupEntry* g = model_.group(name)) {
    members = g->members;
    type = g->type;
  } else {
    return {};
  }
  if (members.empty()) return {};
  auto sel = selected_.find(name);
  if (sel != selected_.end()) return sel->second;
  // Picks the member with the lowest positive recorded delay; on a tie the first one is kept. For
  // members A=120, B=80 and C=-1 the answer is B. If nothing has a positive delay, the first
  // member is used.
  if (type == "url-test") {
    std::string best;
    int bestDelay = 0;
    for (const auto& m : members) {
      auto d = delays_.find(m);
      if (d != delays_.end() && d->second > 0 && (best.empty() || d->second < bestDelay)) {
        best = m;
        bestDelay = d->second;
      }
    }
    return best.empty() ? members.front() : best;
  }
  // A member is usable if it was never measured or its last delay was 0 or more. If every member
  // failed with -1, the answer falls through to the first member.
  if (type == "fallback") {
    for (const auto& m : members) {
      auto d = delays_.find(m);
      if (d == delays_.end() || d->second >= 0) return m;
    }
  }
  return members.front();
}

// The chain is built leaf first, because each step is inserted at the front. For GLOBAL choosing
// Proxy, which chooses HK, the result is [HK, Proxy, GLOBAL]. Walking stops at a name that is not
// a group, at an empty choice, or after 32 steps, which ends any loop between groups.
std::vector<std::string> Engine::chainFrom(const std::string& target) const {
  std::vector<std::string> chain;
  std::string current = target;
  for (int depth = 0; depth < 32; ++depth) {
    chain.insert(chain.begin(), current);
    if (current != "GLOBAL" && !model_.group(current)) break;
    const std::string next = nowOf(current);
    if (next.empty()) break;
    current = next;
  }
  return chain;
}

Reply Engine::getProxies() {
  json table = json::object();
  auto group = [&](const std::string& name, const std::string& kind, const std::vector<std::string>& all) {
    json g = json::object();
    g["name"] = name;
    g["type"] = kind;
    g["all"] = all;
    g["now"] = nowOf(name);
    return g;
  };
  // GLOBAL is always listed, as a Selector, ahead of the configured groups.
  table["GLOBAL"] = group("GLOBAL", "Selector", globalMembers());
  // DIRECT and REJECT are always listed; the other built-in names appear only when some group
  // lists them as a member.
  std::set<std::string> builtins = {"DIRECT", "REJECT"};
  for (const auto& g : model_.groups) {
    json obj = group(g.name, engineGroupKind(g.type), g.members);
    // Like the real engine, every configured group says whether it is hidden.
    obj["hidden"] = g.hidden.is_null() ? json(false) : g.hidden;
    if (!g.url.empty()) obj["testUrl"] = g.url;
    if (!g.icon.empty()) obj["icon"] = g.icon;
    table[g.name] = obj;
    for (const auto& m : g.members)
      if (isBuiltinProxy(m)) builtins.insert(m);
  }
  // Proxies are written after the groups, so a proxy that shares a name with a group replaces that
  // group's entry.
  for (const auto& p : model_.proxies)
    table[p.name] = json::object({{"name", p.name}, {"type", engineProxyKind(p.type)}});
  for (const auto& b : {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE"})
    if (builtins.count(b)) table[b] = json::object({{"name", b}, {"type", builtinKind(b)}});
  return ok(table);
}

Reply Engine::changeProxy(const json& data) {
  const auto params = paramObject(data);
  if (!params || !params->contains("group-name") || !params->contains("proxy-name") ||
      !(*params)["group-name"].is_string() || !(*params)["proxy-name"].is_string())
    return ok(std::string("changeProxy: the data must be a JSON text with group-name and proxy-name"));
  const std::string group = (*params)["group-name"].get<std::string>();
  const std::string proxy = (*params)["proxy-name"].get<std::string>();
  std::vector<std::string> members;
  if (group == "GLOBAL") {
    members = globalMembers();
  } else if (const GroupEntry* g = model_.group(group)) {
    // Only select, url-test and fallback groups take a manual choice. On a url-test or fallback
    // group the stored choice then overrides the automatic pick in nowOf.
    if (g->type != "select" && g->type != "url-test" && g->type != "fallback")
      return ok("group " + group + " does not allow a selection");
    members = g->members;
  } else {
    return ok("group " + group + " not found");
  }
  if (std::find(members.begin(), members.end(), proxy) == members.end())
    return ok("proxy " + proxy + " is not in group " + group);
  selected_[group] = proxy;
  log("info", "[Proxy] " + group + " selected " + proxy);
  return ok(std::string());
}

// The data true limits the figures to proxied traffic. total answers the running sums; otherwise
// the answer is the change since the previous rate query.
Reply Engine::traffic(const json& data, bool total) {
  const bool onlyProxy = data.is_boolean() && data.get<bool>();
  const TrafficCounters& c = proxy_.counters();
  std::uint64_t up = onlyProxy ? c.proxiedUp : c.up;
  std::uint64_t down = onlyProxy ? c.proxiedDown : c.down;
  if (!total) {
    // Bytes moved since the previous query; the application asks once a second.
    const std::uint64_t lastUp = onlyProxy ? lastRate_.proxiedUp : lastRate_.up;
    const std::uint64_t lastDown = onlyProxy ? lastRate_.proxiedDown : lastRate_.down;
    // The whole counter set is stored as the new baseline before the differences are taken.
    lastRate_ = c;
    // A counter below its baseline, for example after the counters restart, gives 0 rather than
    // wrapping the unsigned subtraction. For example up=5000 with a last value of 3000 gives 2000.
    up = up >= lastUp ? up - lastUp : 0;
    down = down >= lastDown ? down - lastDown : 0;
  }
  return ok(dump(json::object({{"up", up}, {"down", down}})));
}

void Engine::asyncTestDelay(const json& data, Respond respond) {
  const auto params = paramObject(data);
  if (!params || !params->contains("proxy-name") || !(*params)["proxy-name"].is_string())
    return respond(ok(std::string("asyncTestDelay: the data must be a JSON text with proxy-name")));
  const std::string name = (*params)["proxy-name"].get<std::string>();
  // The test URL falls back to the one set by setupConfig, and the timeout falls back to 5000 ms,
  // then is held to 1..30000 ms.
  const std::string url = params->value("test-url", testUrl_);
  int timeout = params->contains("timeout") && (*params)["timeout"].is_number_integer()
                    ? (*params)["timeout"].get<int>()
                    : 5000;
  timeout = std::clamp(timeout, 1, 30000);

  // Every result is stored in delays_ under the name asked for and also under the leaf it resolved
  // to, so nowOf can use it for url-test and fallback choices.
  auto finish = [this, name, url, respond](int value, const std::string& leaf) {
    delays_[name] = value;
    if (!leaf.empty()) delays_[leaf] = value;
    respond(ok(dump(json::object({{"name", name}, {"url", url}, {"value", value}}))));
  };
  const bool known = name == "GLOBAL" || model_.group(name) || model_.proxy(name) || isBuiltinProxy(name);
  // An unknown name answers -1 and records it only under that name.
  if (!known) return finish(-1, {});
  const std::vector<std::string> chain = chainFrom(name);
  // The leaf is the proxy the name finally resolves to through the group choices; a REJECT leaf
  // cannot be reached, so it answers -1 at once.
  const std::string leaf = chain.empty() ? name : chain.front();
  if (leaf == "REJECT" || leaf == "REJECT-DROP") return finish(-1, leaf);

  QString host;
  int port = 0;
  // A configured proxy is probed at its own server and port. A built-in leaf such as DIRECT is
  // probed at the test URL's host, on its explicit port or else 443 for https and 80 for anything
  // else.
  if (const ProxyEntry* p = model_.proxy(leaf)) {
    host = QString::fromStdString(p->server);
    port = p->port;
  } else {
    const QUrl u(QString::fromStdString(url));
    host = u.host();
    port = u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
  }
  // Only loopback hosts get a real connection attempt. Any other host gets 20 plus the leaf name's
  // hash modulo 480, so a value from 20 to 499 that stays the same for a given name.
  if (!isLoopbackHost(host) || port <= 0 || port > 65535) {
    // Nothing leaves this machine: a stable made-up figure per proxy.
    return finish(static_cast<int>(20 + fnv1a(leaf) % 480), leaf);
  }
  auto* socket = new QTcpSocket(this);
  // The timer is a child of the socket, so it is destroyed together with the socket once the probe
  // ends.
  auto* timer = new QTimer(socket);
  auto clock = std::make_shared<QElapsedTimer>();
  auto done = std::make_shared<bool>(false);
  // Connected, error and timeout can each fire; the shared done flag lets only the first one
  // report, and later ones are ignored.
  auto complete = [socket, done, finish, leaf](int value) {
    if (*done) return;
    *done = true;
    finish(value, leaf);
    socket->abort();
    socket->deleteLater();
  };
  connect(socket, &QTcpSocket::connected, this, [clock, complete] {
    const qint64 ns = clock->nsecsElapsed();
    // Rounds up to whole milliseconds with a floor of 1. For example 1.2 ms, which is 1200000 ns,
    // becomes 2, and 300 µs becomes 1.
    complete(static_cast<int>(std::max<qint64>(1, (ns + 999999) / 1000000)));
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [complete] { complete(-1); });
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [complete] { complete(-1); });
  timer->start(timeout);
  // The clock starts just before the connect call, so the figure covers only the TCP connect, not
  // setup work.
  clock->start();
  socket->connectToHost(loopbackAddress(host), static_cast<quint16>(port));
}

// Chooses a route by mode: global sends everything through GLOBAL, direct sends everything to
// DIRECT, and any other mode checks model_.rules in order. The first rule that matches decides. If
// no rule matches, the target stays DIRECT.
Route Engine::route(const QString& host, quint16 port) const {
  Route r;
  std::string target = "DIRECT";
  if (mode_ == "global") {
    target = "GLOBAL";
    r.rule = "Global";
  } else if (mode_ == "direct") {
    r.rule = "Direct";
  } else {
    const QHostAddress address(host);
    for (const std::string& text : model_.rules) {
      // A rule is a comma-separated text with its fields trimmed. Field 0 is the kind, field 1 the
      // payload and field 2 the target; MATCH and FINAL have no payload, so their target is field
      // 1.
      QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
      for (auto& s : parts) s = s.trimmed();
      const QString kind = parts.value(0).toUpper();
      const QString payload = parts.value(1);
      bool hit = false;
      std::string ruleName;
      std::string ruleTarget = parts.value(2).toStdString();
      if (kind == QLatin1String("MATCH") || kind == QLatin1String("FINAL")) {
        hit = true;
        ruleName = "Match";
        ruleTarget = payload.toStdString();
      } else if (kind == QLatin1String("DOMAIN")) {
        hit = host.compare(payload, Qt::CaseInsensitive) == 0;
        ruleName = "Domain";
      } else if (kind == QLatin1String("DOMAIN-SUFFIX")) {
        // The suffix must match at a label boundary. For payload example.com, the hosts
        // example.com and a.example.com match, but badexample.com does not.
        hit = host.compare(payload, Qt::CaseInsensitive) == 0 ||
              host.endsWith(QLatin1Char('.') + payload, Qt::CaseInsensitive);
        ruleName = "DomainSuffix";
      } else if (kind == QLatin1String("DOMAIN-KEYWORD")) {
        hit = host.contains(payload, Qt::CaseInsensitive);
        ruleName = "DomainKeyword";
      } else if (kind == QLatin1String("IP-CIDR") || kind == QLatin1String("IP-CIDR6")) {
        const auto subnet = QHostAddress::parseSubnet(payload);
        // A host that is a name rather than an address never matches, nor does a payload that
        // fails to parse as a subnet.
        hit = !address.isNull() && subnet.second >= 0 && address.isInSubnet(subnet);
        ruleName = kind == QLatin1String("IP-CIDR") ? "IPCIDR" : "IPCIDR6";
      } else if (kind == QLatin1String("DST-PORT")) {
        hit = payload.toUInt() == port;
        ruleName = "DstPort";
      }
      if (hit) {
        target = ruleTarget;
        r.rule = ruleName;
        r.rulePayload = ruleName == "Match" ? std::string() : payload.toStdString();
        break;
      }
    }
  }
  r.chains = chainFrom(target);
  const std::string leaf = r.chains.empty() ? target : r.chains.front();
  // Reject and proxied are judged on the leaf of the chain, not on the rule's target, so a group
  // that resolves to DIRECT counts as not proxied.
  r.reject = leaf == "REJECT" || leaf == "REJECT-DROP";
  r.proxied = leaf != "DIRECT" && !r.reject;
  return r;
}

// Totals come from the listener's counters; the list holds the live connections followed by the
// generated ones from madeUpConnections.
Reply Engine::getConnections() {
  const TrafficCounters& c = proxy_.counters();
  json out = json::object();
  out["downloadTotal"] = c.down;
  out["uploadTotal"] = c.up;
  out["connections"] = proxy_.connections();
  for (json& t : madeUpConnections()) out["connections"].push_back(std::move(t));
  out["memory"] = residentBytes();
  return ok(dump(out));
}

// The scenario's made-up connections as the n-th answer lists them: each answer closes 1 % of
// them and opens as many; one in five moves traffic between answers.
json Engine::madeUpConnections() {
  // With a count of 0 or less this answers an empty list, and the round counter does not advance.
  const int count = scenario_.madeUpConnections;
  json list = json::array();
  if (count <= 0) return list;
  // The start time is fixed at the first call and shared by every later call, so each generated
  // start stays the same between answers.
  static const QDateTime started = QDateTime::currentDateTimeUtc();
  const int round = connectionRounds_++;
  const int churn = std::max(1, count / 100);
  // The window of numbers slides by churn on each call. With count 300, churn is 3: round 0 covers
  // 0..299 and round 1 covers 3..302, so three old ids drop out and three new ones appear.
  for (int n = round * churn; n < round * churn + count; ++n) {
    const std::string number = std::to_string(n);
    json t = json::object();
    t["id"] = "made-up-" + number;
    // Only numbers divisible by 5 grow with the round. For example n=10 in round 2 uploads 2010,
    // while n=11 always uploads 11.
    t["upload"] = 1000LL * (n % 5 ? 0 : round) + n;
    t["download"] = 5000LL * (n % 5 ? 0 : round) + n;
    t["start"] = started.addSecs(-n).toString(Qt::ISODateWithMs).toStdString();
    json m = json::object();
    m["uid"] = 0;
    m["network"] = n % 3 ? "tcp" : "udp";
    m["sourceIP"] = "127.0.0.1";
    m["sourcePort"] = std::to_string(40000 + n % 20000);
    // Spreads numbers over loopback addresses; for example n=260 gives 127.0.1.10.
    m["destinationIP"] = "127.0." + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250);
    m["destinationPort"] = "443";
    m["host"] = "host" + number + ".example.org";
    m["dnsMode"] = "normal";
    m["process"] = "app" + std::to_string(n % 40);
    m["processPath"] = "";
    m["remoteDestination"] = "";
    m["sourceGeoIP"] = json::array();
    m["destinationGeoIP"] = json::array();
    m["destinationIPASN"] = "";
    m["sourceIPASN"] = "";
    m["specialRules"] = "";
    m["specialProxy"] = "";
    t["metadata"] = std::move(m);
    t["chains"] = json::array({n % 2 ? "HK" : "JP", "Proxy"});
    t["rule"] = "Match";
    t["rulePayload"] = "";
    list.push_back(std::move(t));
  }
  return list;
}

json Engine::providerJson(const ProviderEntry& p) const {
  json o = json::object();
  o["name"] = p.name;
  o["type"] = p.kind;
  o["path"] = p.path.empty() ? json() : json(p.path);
  // Proxy providers report how many proxies they loaded; rule providers report the payload count
  // stored by loadProviderBytes.
  o["count"] = p.kind == "Proxy" ? static_cast<int>(p.proxies.size()) : p.ruleCount;
  o["subscription-info"] = nullptr;
  o["isUpdating"] = false;
  o["vehicle-type"] = p.vehicle;
  // A provider never loaded has the zero time, as the engine's own clock type writes it.
  o["update-at"] = p.updatedAt.isValid() ? p.updatedAt.toString(Qt::ISODateWithMs).toStdString()
                                         : std::string("0001-01-01T00:00:00Z");
  return o;
}

Reply Engine::providersList() {
  json list = json::array();
  for (const auto& p : model_.providers) list.push_back(providerJson(p));
  return ok(dump(list));
}

Reply Engine::providerOne(const json& data) {
  if (!data.is_string()) return ok(std::string());
  // An unknown name or non-text data answers an empty text rather than an error message.
  if (ProviderEntry* p = model_.provider(data.get<std::string>())) return ok(dump(providerJson(*p)));
  return ok(std::string());
}

// Answers the cleaned full path, not the resolved one, or empty when the entry would lie outside
// home-dir. Relative paths are taken from homeDir_.
QString Engine::insideHome(const QString& path) const {
  // The real folder the entry would lie in must be home-dir or below it.
  const QString home = QFileInfo(homeDir_).canonicalFilePath();
  QString full = QDir::cleanPath(QFileInfo(path).isRelative() ? QDir(homeDir_).filePath(path) : path);
  QString folder = QFileInfo(full).absolutePath();
  // Walks up to the nearest folder that exists, so a path under folders that are not created yet
  // can still be judged. The loop ends at the root, whose parent is itself.
  while (!QFileInfo::exists(folder) && folder != QFileInfo(folder).absolutePath())
    folder = QFileInfo(folder).absolutePath();
  const QString real = QFileInfo(folder).canonicalFilePath();
  // Comparing with home plus "/" keeps a sibling such as /h2 from passing for home /h. An empty
  // canonical path, as when home-dir does not exist, refuses every path.
  if (home.isEmpty() || real.isEmpty() || !(real == home || real.startsWith(home + QLatin1Char('/'))))
    return {};
  return full;
}

// The provider's proxies are replaced only after the whole document parses without error, so a bad
// document leaves the earlier list in place. Parse exceptions become a "provider <name>:" message
// with code 0.
Reply Engine::loadProviderBytes(ProviderEntry& p, const QByteArray& bytes) {
  try {
    const json doc = yamlToJson(bytes.toStdString());
    if (p.kind == "Proxy") {
      std::vector<ProxyEntry> proxies;
      const QString err = readProviderProxies(doc, proxies);
      if (!err.isEmpty()) return ok("provider " + p.name + ": " + err.toStdString());
      p.proxies = std::move(proxies);
      // Recomputes the members that groups draw from providers, so the new proxies show in those
      // groups.
      refreshProviderMembers(model_, model_.ownProxies);
    } else {
      p.ruleCount = doc.is_object() && doc.contains("payload") && doc["payload"].is_array()
                        ? static_cast<int>(doc["payload"].size())
                        : 0;
    }
  } catch (const std::exception& e) {
    return ok("provider " + p.name + ": " + e.what());
  }
  // The update time and the "loaded" event happen only on success.
  p.updatedAt = QDateTime::currentDateTimeUtc();
  pushEvent("loaded", p.name);
  return ok(std::string());
}

void Engine::updateProvider(const json& data, Respond respond) {
  if (!data.is_string())
    return respond(ok(std::string("updateExternalProvider: the data must be a provider name")));
  const std::string name = data.get<std::string>();
  ProviderEntry* p = model_.provider(name);
  if (!p) return respond(ok("provider " + name + " not found"));
  QString path;
  // A provider with a path must resolve inside the home folder before anything is read from it or
  // written to it.
  if (!p->path.empty()) {
    path = insideHome(QString::fromStdString(p->path));
    if (path.isEmpty()) return respond(ok("provider " + name + ": its path lies outside the home folder"));
  }
  if (p->vehicle != "HTTP") {
    QByteArray bytes;
    QFile file(path);
    // For the File vehicle the file must be readable; for other non-HTTP vehicles an unreadable
    // file is not an error.
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
      bytes = file.readAll();
    else if (p->vehicle == "File")
      return respond(ok("provider " + name + ": cannot read " + p->path));
    // An Inline provider is not parsed again; only its time is refreshed and the event is sent.
    if (p->vehicle == "Inline") {
      p->updatedAt = QDateTime::currentDateTimeUtc();
      pushEvent("loaded", name);
      return respond(ok(std::string()));
    }
    return respond(loadProviderBytes(*p, bytes));
  }
  const QUrl url(QString::fromStdString(p->url));
  // Other URLs are refused with a message instead of being fetched.
  if (url.scheme() != QLatin1String("http") || !isLoopbackHost(url.host()))
    return respond(ok("provider " + name + ": " + p->url + " is not reachable from this engine"));
  // Only a plain-HTTP loopback subscription is fetched; nothing else leaves this process.
  QNetworkRequest request(url);
  request.setTransferTimeout(10000);
  QNetworkReply* reply = network_.get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, name, path, respond] {
    reply->deleteLater();
    // The provider is looked up again by name because setupConfig may have replaced model_ while
    // the download ran, which would leave p pointing into the old model.
    ProviderEntry* prov = model_.provider(name);
    if (!prov) return respond(ok("provider " + name + " not found"));
    if (reply->error() != QNetworkReply::NoError)
      return respond(ok("provider " + name + ": " + reply->errorString().toStdString()));
    const QByteArray body = reply->readAll();
    Reply result = loadProviderBytes(*prov, body);
    // The body is saved only when it loaded cleanly. QSaveFile writes to a temporary file and
    // replaces the target only on commit, so a failed write keeps the old file.
    if (result.data == "" && !path.isEmpty()) {
      QDir().mkpath(QFileInfo(path).absolutePath());
      QSaveFile out(path);
      if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
        result = ok("provider " + name + ": cannot write " + path.toStdString());
    }
    respond(result);
  });
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    // Aborting past 16 MiB ends the reply with an error, which the finished handler then reports.
    if (received > 16 * 1024 * 1024) reply->abort();
  });
}

// Loads content given in the data rather than from the provider's path or URL; nothing is written
// to disk.
Reply Engine::sideLoadProvider(const json& data) {
  const auto params = paramObject(data);
  if (!params || !params->contains("providerName") || !(*params)["providerName"].is_string() ||
      !params->contains("data") || !(*params)["data"].is_string())
    return ok(
        std::string("sideLoadExternalProvider: the data must be a JSON text with providerName and data"));
  const std::string name = (*params)["providerName"].get<std::string>();
  ProviderEntry* p = model_.provider(name);
  if (!p) return ok("provider " + name + " not found");
  return loadProviderBytes(*p, QByteArray::fromStdString((*params)["data"].get<std::string>()));
}

void Engine::updateGeoData(const json& data, Respond respond) {
  const auto params = paramObject(data);
  if (!params || !params->contains("geo-type") || !params->contains("geo-name"))
    return respond(ok(std::string("updateGeoData: the data must be a JSON text with geo-type and geo-name")));
  const std::string type = params->value("geo-type", std::string());
  const std::string name = params->value("geo-name", std::string());
  // Maps the geo type to its key in model_.geoxUrl; any other type is refused.
  static const std::map<std::string, std::string> keys = {
      {"GEOIP", "geoip"}, {"GEOSITE", "geosite"}, {"MMDB", "mmdb"}, {"ASN", "asn"}};
  const auto key = keys.find(type);
  if (key == keys.end()) return respond(ok("unknown geo type " + type));
  const auto address = model_.geoxUrl.find(key->second);
  const QUrl url(QString::fromStdString(address == model_.geoxUrl.end() ? std::string() : address->second));
  // Only a plain-HTTP loopback address is fetched; nothing else leaves this process.
  if (url.scheme() != QLatin1String("http") || !isLoopbackHost(url.host())) {
    log("info", "[GEO] " + name + " kept: this engine downloads only from loopback addresses");
    return respond(ok(std::string()));
  }
  const QString path = insideHome(QString::fromStdString(name));
  // The name must be a bare file name, with no slash or backslash, that lies in the home folder.
  if (path.isEmpty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return respond(ok("updateGeoData: " + name + " is not a file of the home folder"));
  QNetworkRequest request(url);
  request.setTransferTimeout(10000);
  QNetworkReply* reply = network_.get(request);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    // Past 64 MiB the download is aborted, which ends it with an error.
    if (received > 64 * 1024 * 1024) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, name, path, respond] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
      return respond(ok("can't download " + name + ": " + reply->errorString().toStdString()));
    QSaveFile file(path);
    // Saved through QSaveFile, so the old file is replaced only after the full body is written.
    if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit())
      return respond(ok("can't save " + name));
    log("info", "[GEO] " + name + " updated");
    respond(ok(std::string()));
  });
}

// The entry named must lie in home-dir or below it, and home-dir itself is never removed. A name
// that does not exist answers success.
Reply Engine::deleteFile(const json& data) {
  if (!initialised_) return ok(std::string(kNotInitialised));
  QString error;
  const QString path = resolvePath(data, error);
  if (!error.isEmpty()) return ok(error.toStdString());
  const QString home = QFileInfo(homeDir_).canonicalFilePath();
  const QFileInfo target(path);
  // Judge the real folder the entry lies in, so links and ".." cannot lead outside.
  const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
  // When the folder of the entry cannot be resolved, the answer is success if nothing is there,
  // and a refusal if something is.
  if (home.isEmpty() || parent.isEmpty()) {
    return target.exists() || target.isSymLink()
               ? ok("refused to delete " + path.toStdString() + ": outside the home folder")
               : ok(std::string());
  }
  const bool inside = parent == home || parent.startsWith(home + QLatin1Char('/'));
  // Refuses any entry that resolves to the home folder itself.
  if (!inside || QDir::cleanPath(parent + QLatin1Char('/') + target.fileName()) == home)
    return ok("refused to delete " + path.toStdString() + ": outside the home folder");
  // Links are checked first, so a link to a folder is removed as a link and its target is left
  // alone.
  if (target.isSymLink() || target.isFile()) {
    if (!QFile::remove(path)) return ok("cannot delete " + path.toStdString());
  } else if (target.isDir()) {
    if (!QDir(path).removeRecursively()) return ok("cannot delete " + path.toStdString());
  }
  return ok(std::string());
}

}  // namespace tessaric
