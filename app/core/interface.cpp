/*
 * Implements the typed wrappers of CoreHandlerInterface on top of the abstract guardedInvoke. Each
 * wrapper builds its method's data (a JSON text from parameters, a plain string, a boolean or
 * null), awaits the reply and turns it into the method's reply form. A missing reply or null data
 * mostly becomes a default (false, "", an empty result), while data of the wrong JSON type throws
 * CoreReplyError. The "Reply" variants keep "no reply" apart from an answer. The poll wrappers and
 * setupConfig hold a weak lifetime() across their awaits, so they touch nothing of an object that
 * is gone.
 */
#include "core/interface.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include "base/guarded.h"
#include "core/service.h"
#include "models/core.h"
#include "models/record.h"

namespace velmora::core {
namespace {

// Converts exactly s.size() bytes as UTF-8, with the length given explicitly rather than found by
// scanning.
QString qs(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string ss(const QString& s) {
  return s.toStdString();
}

// Always throws. The text names the method's wire text, the JSON type that came and the expected
// one, e.g. "…: the engine replied with number where a boolean was expected".
[[noreturn]] void wrongType(ActionMethod method, const char* expected, const ojson& got) {
  throw CoreReplyError(std::string(wireText(method)) + ": the engine replied with " + got.type_name() +
                       " where " + expected + " was expected");
}

// Only a JSON boolean is accepted; a number or text is not converted but raises CoreReplyError.
bool asBool(ActionMethod method, const ojson& v) {
  if (!v.is_boolean()) wrongType(method, "a boolean", v);
  return v.get<bool>();
}

// Only a JSON string is accepted; its bytes are read in place by reference and converted once by
// qs.
QString asText(ActionMethod method, const ojson& v) {
  if (!v.is_string()) wrongType(method, "a text", v);
  return qs(v.get_ref<const std::string&>());
}

}  // namespace

// Both "no reply" and a reply with null data become nullopt, so callers of call cannot tell them
// apart; the reply's records are dropped.
QCoro::Task<std::optional<ojson>> CoreHandlerInterface::call(ActionMethod method, ojson data,
                                                             std::optional<std::chrono::milliseconds> limit) {
  auto reply = co_await guardedInvoke(method, std::move(data), limit);
  if (!reply || reply->data.is_null()) co_return std::nullopt;
  co_return std::move(reply->data);
}

// A missing reply gives false, so false means either the engine answered false or nothing came.
QCoro::Task<bool> CoreHandlerInterface::boolCall(ActionMethod method, ojson data,
                                                 std::optional<std::chrono::milliseconds> limit) {
  const auto v = co_await call(method, std::move(data), limit);
  co_return v ? asBool(method, *v) : false;
}

// No limit is passed, so guardedInvoke gets nullopt and applies whatever limit it uses by default.
QCoro::Task<QString> CoreHandlerInterface::textCall(ActionMethod method, ojson data) {
  const auto v = co_await call(method, std::move(data));
  co_return v ? asText(method, *v) : QString();
}

// Unlike textCall, an answer with null data yields "" and only a missing reply yields nullopt.
QCoro::Task<std::optional<QString>> CoreHandlerInterface::textCallReply(ActionMethod method, ojson data) {
  auto reply = co_await guardedInvoke(method, std::move(data), std::nullopt);
  if (!reply) co_return std::nullopt;
  if (reply->data.is_null()) co_return QString();
  co_return asText(method, reply->data);
}

// `answered` is set as soon as any reply arrives, even one with null data. Records already read on
// the reader thread win over the text, which then stays empty. Otherwise the data must be a
// string.
QCoro::Task<TextReply> CoreHandlerInterface::textReply(ActionMethod method, ojson data,
                                                       std::optional<std::chrono::milliseconds> limit) {
  auto reply = co_await guardedInvoke(method, std::move(data), limit);
  TextReply out;
  if (!reply) co_return out;
  out.answered = true;
  if (reply->data.is_null()) co_return out;
  if (!std::holds_alternative<std::monostate>(reply->records)) {
    out.records = std::move(reply->records);
    co_return out;
  }
  out.text = asText(method, reply->data);
  co_return out;
}

// The task is detached under a label naming the method; its result is never looked at.
void CoreHandlerInterface::fireAndForget(ActionMethod method) {
  detach(call(method), QStringLiteral("Engine call ") + QString::fromLatin1(wireText(method)));
}

QCoro::Task<bool> CoreHandlerInterface::init(const InitParams& params) {
  return boolCall(ActionMethod::initClash, toJsonText(params), startupReplyLimit());
}

QCoro::Task<bool> CoreHandlerInterface::isInit() {
  return boolCall(ActionMethod::getIsInit, nullptr, startupReplyLimit());
}

// nullopt covers both no reply and null data; a non-boolean answer throws.
QCoro::Task<std::optional<bool>> CoreHandlerInterface::isInitReply() {
  const auto v = co_await call(ActionMethod::getIsInit, nullptr, startupReplyLimit());
  if (!v) co_return std::nullopt;
  co_return asBool(ActionMethod::getIsInit, *v);
}

QCoro::Task<bool> CoreHandlerInterface::forceGc() {
  return boolCall(ActionMethod::forceGc);
}

QCoro::Task<std::optional<QString>> CoreHandlerInterface::validateConfigReply(QString path) {
  const auto v = co_await call(ActionMethod::validateConfig, ss(path));
  if (!v) co_return std::nullopt;
  co_return asText(ActionMethod::validateConfig, *v);
}

QCoro::Task<QString> CoreHandlerInterface::validateConfig(QString path) {
  auto reply = co_await validateConfigReply(std::move(path));
  if (!reply) co_return QString();
  co_return *reply;
}

QCoro::Task<QString> CoreHandlerInterface::updateConfig(const UpdateParams& params) {
  return textCall(ActionMethod::updateConfig, toJsonText(params));
}

// With the error flag, ok is false and the message is the data's own text if it is a string, else
// the data written out as JSON. On success, null data is kept as null rather than the default
// empty object.
QCoro::Task<std::optional<ConfigResult>> CoreHandlerInterface::getConfigReply(QString path) {
  // The one method whose reply is turned into a result before anything else: a null data is
  // a reply here, not a missing one.
  auto reply = co_await guardedInvoke(ActionMethod::getConfig, ss(path), std::nullopt);
  if (!reply) co_return std::nullopt;
  ConfigResult r;
  if (reply->error) {
    r.ok = false;
    r.data = nullptr;
    r.message =
        reply->data.is_string() ? qs(reply->data.get_ref<const std::string&>()) : qs(reply->data.dump());
  } else {
    r.data = std::move(reply->data);
  }
  co_return r;
}

// No reply gives a default ConfigResult, i.e. ok true with an empty object.
QCoro::Task<ConfigResult> CoreHandlerInterface::getConfig(QString path) {
  auto reply = co_await getConfigReply(std::move(path));
  if (!reply) co_return ConfigResult{};
  co_return std::move(*reply);
}

// Records read on the reader thread are taken first. Otherwise object data goes to `json`, null
// leaves both fields empty, and any other type throws.
QCoro::Task<ProxiesReply> CoreHandlerInterface::getProxiesReply() {
  auto reply = co_await guardedInvoke(ActionMethod::getProxies, nullptr, std::nullopt);
  ProxiesReply out;
  if (!reply) co_return out;
  if (auto* table = std::get_if<std::shared_ptr<const ProxiesTable>>(&reply->records)) {
    out.table = std::move(*table);
    co_return out;
  }
  if (reply->data.is_null()) co_return out;
  if (!reply->data.is_object()) wrongType(ActionMethod::getProxies, "an object", reply->data);
  out.json = std::move(reply->data);
  co_return out;
}

QCoro::Task<QString> CoreHandlerInterface::changeProxy(const ChangeProxyParams& params) {
  return textCall(ActionMethod::changeProxy, toJsonText(params));
}

// The flag itself is the request data, as a JSON boolean.
QCoro::Task<QString> CoreHandlerInterface::getTraffic(bool onlyStatisticsProxy) {
  return textCall(ActionMethod::getTraffic, onlyStatisticsProxy);
}

QCoro::Task<QString> CoreHandlerInterface::getTotalTraffic(bool onlyStatisticsProxy) {
  return textCall(ActionMethod::getTotalTraffic, onlyStatisticsProxy);
}

void CoreHandlerInterface::resetTraffic() {
  fireAndForget(ActionMethod::resetTraffic);
}

// The 5000 in the parameters is the engine's own test timeout; the wait for the reply is
// delayTestLimit().
QCoro::Task<QString> CoreHandlerInterface::asyncTestDelay(QString testUrl, QString proxyName) {
  ojson params = ojson::object();
  params["proxy-name"] = ss(proxyName);
  params["timeout"] = 5000;
  params["test-url"] = ss(testUrl);
  const auto v = co_await call(ActionMethod::asyncTestDelay, safeDump(params), delayTestLimit());
  if (v) co_return asText(ActionMethod::asyncTestDelay, *v);
  // Without a reply, a failed Delay (value -1) for this proxy and URL is encoded the same way a
  // reply would be, so callers parse both alike.
  Delay failed;
  failed.name = ss(proxyName);
  failed.url = ss(testUrl);
  failed.value = -1;
  co_return qs(toJsonText(failed));
}

QCoro::Task<TextReply> CoreHandlerInterface::getConnectionsReply() {
  return textReply(ActionMethod::getConnections);
}

// The weak lifetime is taken before the await. notePoll runs only if the object still exists, with
// answered false when nothing came within pollLimit().
QCoro::Task<TextReply> CoreHandlerInterface::getTrafficReply(bool onlyStatisticsProxy) {
  const std::weak_ptr<const void> alive = lifetime();
  auto asking = textReply(ActionMethod::getTraffic, ojson(onlyStatisticsProxy), pollLimit());
  TextReply reply = co_await std::move(asking);
  if (!alive.expired()) notePoll(reply.answered);
  co_return reply;
}

// Same pattern as getTrafficReply, for the total counters.
QCoro::Task<TextReply> CoreHandlerInterface::getTotalTrafficReply(bool onlyStatisticsProxy) {
  const std::weak_ptr<const void> alive = lifetime();
  auto asking = textReply(ActionMethod::getTotalTraffic, ojson(onlyStatisticsProxy), pollLimit());
  TextReply reply = co_await std::move(asking);
  if (!alive.expired()) notePoll(reply.answered);
  co_return reply;
}

QCoro::Task<TextReply> CoreHandlerInterface::getExternalProvidersReply() {
  return textReply(ActionMethod::getExternalProviders);
}

QCoro::Task<TextReply> CoreHandlerInterface::getExternalProviderReply(const QString& name) {
  return textReply(ActionMethod::getExternalProvider, ss(name));
}

QCoro::Task<QString> CoreHandlerInterface::getConnections() {
  return textCall(ActionMethod::getConnections);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnections() {
  return boolCall(ActionMethod::closeConnections);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnection(const QString& id) {
  return boolCall(ActionMethod::closeConnection, ss(id));
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProviders() {
  return textCall(ActionMethod::getExternalProviders);
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProvider(const QString& name) {
  return textCall(ActionMethod::getExternalProvider, ss(name));
}

// A missing reply becomes an error text, so "" can only come from an answer.
QCoro::Task<QString> CoreHandlerInterface::updateGeoData(const UpdateGeoDataParams& params) {
  const std::optional<QString> reply =
      co_await textCallReply(ActionMethod::updateGeoData, toJsonText(params));
  if (!reply) co_return QStringLiteral("The core did not answer; the file was not updated");
  co_return *reply;
}

QCoro::Task<QString> CoreHandlerInterface::updateExternalProvider(const QString& name) {
  return textCall(ActionMethod::updateExternalProvider, ss(name));
}

QCoro::Task<QString> CoreHandlerInterface::sideLoadExternalProvider(const QString& data,
                                                                    const QString& providerName) {
  // The engine receives an object with "providerName" and "data" keys, encoded as one JSON text.
  ojson params = ojson::object();
  params["providerName"] = ss(providerName);
  params["data"] = ss(data);
  return textCall(ActionMethod::sideLoadExternalProvider, safeDump(params));
}

void CoreHandlerInterface::startLog() {
  fireAndForget(ActionMethod::startLog);
}

void CoreHandlerInterface::stopLog() {
  fireAndForget(ActionMethod::stopLog);
}

QCoro::Task<bool> CoreHandlerInterface::startListener() {
  return boolCall(ActionMethod::startListener);
}

// Unlike boolCall, non-boolean or null data yields false instead of throwing; only a missing reply
// yields nullopt.
QCoro::Task<std::optional<bool>> CoreHandlerInterface::startListenerReply() {
  auto reply = co_await guardedInvoke(ActionMethod::startListener, nullptr, startupReplyLimit());
  if (!reply) co_return std::nullopt;
  co_return reply->data.is_boolean() && reply->data.get<bool>();
}

QCoro::Task<bool> CoreHandlerInterface::stopListener() {
  return boolCall(ActionMethod::stopListener);
}

QCoro::Task<QString> CoreHandlerInterface::getMemory() {
  return textCall(ActionMethod::getMemory);
}

QCoro::Task<QString> CoreHandlerInterface::setupConfig(SetupParams params, std::function<void()> early) {
  const QString notApplied = QStringLiteral("The core did not answer; the configuration was not applied");
  const std::weak_ptr<const void> alive = lifetime();
  // The selected map can be large: encode it off the UI thread.
  QFuture<std::string> encoded = QtConcurrent::run([copy = params] { return toJsonText(copy); });
  // `early` runs under runGuarded while the worker is still encoding, so it finishes before the
  // request is written.
  if (early) runGuarded(QStringLiteral("setupConfig early action"), early);
  // Resumes once the worker's future delivers the encoded text; `params` were copied into the
  // worker, so the caller's object is not shared.
  std::string text = co_await encoded;
  if (alive.expired()) co_return notApplied;  // the link went meanwhile
  const std::optional<QString> reply = co_await textCallReply(ActionMethod::setupConfig, std::move(text));
  // A setup cut off by a shutdown, a lost connection or the reply limit did not happen.
  if (!reply) co_return notApplied;
  co_return *reply;
}

QCoro::Task<QString> CoreHandlerInterface::deleteFile(const QString& path) {
  return textCall(ActionMethod::deleteFile, ss(path));
}

}  // namespace velmora::core
