/*
 * Supplies the built-in network defaults: the ordered lookup services, each paired with the JSON
 * reader for its reply shape, the engine digest fixed at build time, and the test that outside
 * addresses must pass.
 */
#include "net/net_settings.h"

#include "engine_digest.h"

namespace velmora::net {

std::vector<IpService> defaultIpServices() {
  return {
      {QUrl(QStringLiteral("https://ipwho.is/")), &IpInfo::fromIpCountryCodeJson},
      {QUrl(QStringLiteral("https://api.myip.com/")), &IpInfo::fromIpCcJson},
      {QUrl(QStringLiteral("https://ipapi.co/json")), &IpInfo::fromIpCountryCodeJson},
      {QUrl(QStringLiteral("https://ident.me/json")), &IpInfo::fromIpCcJson},
      {QUrl(QStringLiteral("http://ip-api.com/json")), &IpInfo::fromQueryCountryCodeJson},
      {QUrl(QStringLiteral("https://api.ip.sb/geoip")), &IpInfo::fromIpCountryCodeJson},
      {QUrl(QStringLiteral("https://ipinfo.io/json")), &IpInfo::fromIpCountryJson},
  };
}

QString buildEngineDigest() {
  return QStringLiteral(VELMORA_ENGINE_DIGEST);
}

// All three tests must hold, so a file URL or an https URL without a host gives false.
bool isWebUrl(const QUrl& url) {
  const QString scheme = url.scheme();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

}  // namespace velmora::net
