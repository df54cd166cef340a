#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/protocol.h"

struct InitParams;
struct SetupParams;
struct UpdateParams;
struct ChangeProxyParams;
struct UpdateGeoDataParams;

namespace velmora::core {

struct EngineReply;

// A reply whose data has another JSON type than the method's reply form. Raised to the caller.
class CoreReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed configuration from getConfig: success with the object, or the engine's message.
struct ConfigResult {
  bool ok = true;
  ojson data = ojson::object();
  QString message;
};

// The proxy table from getProxies: read into entries on the reader thread, or (from an engine
// link that does not read ahead) as JSON. Both empty when no reply came.
struct ProxiesReply {
  std::shared_ptr<const ProxiesTable> table;
  ojson json = ojson::object();
};

// A reply whose data is a JSON text: its records when the reader thread read them, else the
// text as it came ("" for no reply).
struct TextReply {
  ReplyRecords records;
  QString text;
  bool answered = false;  // false: no reply came (no connection, time-out, shutdown)
};

// The typed face of the engine protocol: one wrapper per method the application sends. Each
// turns a missing reply (no connection, time-out, shutdown, null data) into its default.
class CoreHandlerInterface {
 public:
  virtual ~CoreHandlerInterface() = default;

  // Waits for a connection first; nullopt stands for "no reply".
  virtual QCoro::Task<std::optional<EngineReply>> guardedInvoke(
      ActionMethod method, ojson data, std::optional<std::chrono::milliseconds> limit) = 0;
  virtual std::chrono::milliseconds delayTestLimit() const = 0;
  // How long a call waits for a connection.
  virtual std::chrono::milliseconds connectionWait() const = 0;
  // The reply limit of the first calls after a start, so an engine that connects and then says
  // nothing is found out quickly.
  virtual std::chrono::milliseconds startupReplyLimit() const = 0;
  // The reply limit of the refresh polls (traffic): an engine that stops answering is noticed
  // within a few polls instead of after the general reply limit.
  virtual std::chrono::milliseconds pollLimit() const = 0;
  // Told after every poll whether the engine answered it in time.
  virtual void notePoll(bool answered) { (void)answered; }

  QCoro::Task<bool> init(const InitParams& params);
  QCoro::Task<bool> isInit();
  // As isInit, nullopt when no reply came within the connection wait.
  QCoro::Task<std::optional<bool>> isInitReply();
  QCoro::Task<bool> forceGc();
  QCoro::Task<QString> validateConfig(QString path);
  // As validateConfig, but tells a missing reply (nullopt) apart from the verdict.
  QCoro::Task<std::optional<QString>> validateConfigReply(QString path);
  QCoro::Task<QString> updateConfig(const UpdateParams& params);
  // The configuration as the engine parsed it; a large one holds its groups' member lists
  // packed (models/packed_names.h).
  QCoro::Task<ConfigResult> getConfig(QString path);
  // As getConfig, nullopt when no reply came.
  QCoro::Task<std::optional<ConfigResult>> getConfigReply(QString path);
  QCoro::Task<ProxiesReply> getProxiesReply();
  QCoro::Task<QString> changeProxy(const ChangeProxyParams& params);
  QCoro::Task<QString> getTraffic(bool onlyStatisticsProxy);
  QCoro::Task<QString> getTotalTraffic(bool onlyStatisticsProxy);
  QCoro::Task<TextReply> getTrafficReply(bool onlyStatisticsProxy);
  QCoro::Task<TextReply> getTotalTrafficReply(bool onlyStatisticsProxy);
  void resetTraffic();  // not awaited
  QCoro::Task<QString> asyncTestDelay(QString testUrl, QString proxyName);
  QCoro::Task<QString> getConnections();
  QCoro::Task<TextReply> getConnectionsReply();
  QCoro::Task<bool> closeConnections();
  QCoro::Task<bool> closeConnection(const QString& id);
  QCoro::Task<QString> getExternalProviders();
  QCoro::Task<QString> getExternalProvider(const QString& name);
  QCoro::Task<TextReply> getExternalProvidersReply();
  QCoro::Task<TextReply> getExternalProviderReply(const QString& name);
  // The engine's error text; "" only when it answered that it is done.
  QCoro::Task<QString> updateGeoData(const UpdateGeoDataParams& params);
  QCoro::Task<QString> updateExternalProvider(const QString& name);
  QCoro::Task<QString> sideLoadExternalProvider(const QString& data, const QString& providerName);
  void startLog();  // not awaited
  void stopLog();   // not awaited
  QCoro::Task<bool> startListener();
  // As startListener, within the start-up reply limit (a start must not wait on an engine that
  // hangs); nullopt when no reply came.
  QCoro::Task<std::optional<bool>> startListenerReply();
  QCoro::Task<bool> stopListener();
  QCoro::Task<QString> getMemory();
  // The parameters are encoded in a worker; `early` runs right after the call has started,
  // before the request is written, without waiting for the reply. "" only when the engine
  // answered that it took the configuration; no answer is an error text.
  QCoro::Task<QString> setupConfig(SetupParams params, std::function<void()> early = {});
  QCoro::Task<QString> deleteFile(const QString& path);

 protected:
  // Expires when this object goes. A call resumes on a later event-loop turn (a connection
  // wait's limit, a worker's result) and its owner may be gone by then: it holds one of these
  // across each wait and touches nothing of the object once it has expired.
  std::weak_ptr<const void> lifetime() const { return m_lifetime; }

 private:
  std::shared_ptr<const char> m_lifetime = std::make_shared<const char>();
  QCoro::Task<std::optional<ojson>> call(ActionMethod method, ojson data = nullptr,
                                         std::optional<std::chrono::milliseconds> limit = std::nullopt);
  QCoro::Task<bool> boolCall(ActionMethod method, ojson data = nullptr,
                             std::optional<std::chrono::milliseconds> limit = std::nullopt);
  QCoro::Task<QString> textCall(ActionMethod method, ojson data = nullptr);
  // As textCall, nullopt when no reply came.
  QCoro::Task<std::optional<QString>> textCallReply(ActionMethod method, ojson data = nullptr);
  QCoro::Task<TextReply> textReply(ActionMethod method, ojson data = nullptr,
                                   std::optional<std::chrono::milliseconds> limit = std::nullopt);
  void fireAndForget(ActionMethod method);
};

}  // namespace velmora::core
