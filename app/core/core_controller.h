#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/interface.h"
#include "core/service.h"
#include "enum/enum.h"
#include "models/app_state.h"
#include "models/common.h"
#include "models/core.h"
#include "models/proxy_order.h"

namespace velmora::core {

// An engine operation that failed with a message for the user (getConfig's parse error, a
// validation file that could not be written).
class CoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The single object through which the application uses the engine.
class CoreController : public QObject {
  Q_OBJECT
 public:
  using DelayMap = ::DelayMap;        // test URL -> proxy -> delay
  using SelectedMap = ::SelectedMap;  // group -> chosen proxy

  // The process-wide controller; creating it creates the link and binds its socket.
  static CoreController& instance();

  // `service` is not owned. Tests pass their own.
  explicit CoreController(CoreService* service, QObject* parent = nullptr);

  CoreService& service() { return *m_service; }

  // The folder holding "data/<geo file>" (the application's assets); a test seam.
  void setAssetRoot(const QString& folder) { m_assetRoot = folder; }
  // Called when the geo files cannot be put in place (the engine cannot run without them).
  void setFatalHandler(std::function<void(const QString&)> handler) { m_fatal = std::move(handler); }

  static const std::vector<QString>& geoFileNames();

  QCoro::Task<QString> preload();
  QCoro::Task<bool> init(int osMajorVersion);
  QCoro::Task<bool> isInit();
  // The first question to a started engine: the empty text once it has answered within the
  // connection wait, else why it has not (it went away, stayed silent or answered nonsense).
  QCoro::Task<QString> handshake();
  bool isCompleted() const { return m_service->isCompleted(); }
  QCoro::Task<void> shutdown();
  QCoro::Task<void> destroy();

  QCoro::Task<QString> setupConfig(SetupParams params, std::function<void()> early = {});
  QCoro::Task<QString> updateConfig(UpdateParams params);
  // The profile's parsed configuration, member lists packed (interface.h); raises CoreError
  // with the engine's message, or when the engine gave no answer (an empty configuration must
  // never pass for the profile).
  QCoro::Task<ojson> getConfig(QString profileId);
  // Empty when valid, else the engine's message. No answer from the engine is not "valid".
  QCoro::Task<QString> validateConfig(QString text);
  QCoro::Task<QString> validateConfigFormBytes(QByteArray bytes);
  QCoro::Task<std::vector<Group>> getProxiesGroups(QString testUrl, DelayMap delayMap,
                                                   SelectedMap selectedMap, ProxiesSortType sortType);
  QCoro::Task<QString> changeProxy(ChangeProxyParams params);
  QCoro::Task<Delay> getDelay(QString testUrl, QString proxyName);
  QCoro::Task<Traffic> getTraffic(bool onlyStatisticsProxy);
  QCoro::Task<Traffic> getTotalTraffic(bool onlyStatisticsProxy);
  void resetTraffic();
  QCoro::Task<std::vector<TrackerInfo>> getConnections();
  void closeConnections();
  void closeConnection(QString id);
  QCoro::Task<std::vector<ExternalProvider>> getExternalProviders();
  QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
  QCoro::Task<QString> updateExternalProvider(QString name);
  QCoro::Task<QString> sideLoadExternalProvider(QString data, QString providerName);
  QCoro::Task<QString> updateGeoData(UpdateGeoDataParams params);
  QCoro::Task<qint64> getMemory();
  QCoro::Task<void> requestGc();
  // Whether the engine opened its listener; nullopt when it did not answer within the start-up
  // reply limit.
  QCoro::Task<std::optional<bool>> startListener();
  QCoro::Task<bool> stopListener();
  void startLog();
  void stopLog();
  // Refuses paths outside the data folder: deletion is recursive and the engine may run with
  // the helper service's rights.
  QCoro::Task<QString> deleteFile(QString path);

  // Pure step of getProxiesGroups (runs in a worker): the groups named under GLOBAL, members
  // resolved, read as Group and ordered.
  static std::vector<Group> buildGroups(const ojson& proxies, const QString& testUrl,
                                        const DelayMap& delayMap, const SelectedMap& selectedMap,
                                        ProxiesSortType sortType);
  // The same from the table the reader thread made, in time linear in the table: members are
  // found through one index by name.
  static std::vector<Group> buildGroups(const ProxiesTable& table, const QString& testUrl,
                                        const DelayMap& delayMap, const SelectedMap& selectedMap,
                                        ProxiesSortType sortType);

 private:
  // Puts the missing geo files in place, off the UI thread; false (after the fatal handler)
  // when it cannot.
  QCoro::Task<bool> initGeo();
  QCoro::Task<QString> askHandshake();

  CoreService* m_service;
  // The handshake's answer to getIsInit, kept for the next isInit() on the same connection.
  struct HandshakeInit {
    std::uint64_t connection = 0;
    bool initialised = false;
  };
  std::optional<HandshakeInit> m_handshakeInit;
  QString m_assetRoot;
  std::function<void(const QString&)> m_fatal;
};

}  // namespace velmora::core
