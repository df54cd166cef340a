/*
 * Recognises the program's own links and reads the subscription address out of an install-config
 * link; isAppLink screens the text strictly, while installUrlOf parses leniently.
 */
#include "common/app_link.h"

#include <QUrl>
#include <QUrlQuery>

bool isAppLink(const QString& text) {
  if (text.isEmpty() || text.size() > kMaxLinkMessage) return false;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("clash") || scheme == QLatin1String("clashmeta");
}

std::optional<QString> installUrlOf(const QString& link) {
  const QUrl url(link);
  // Only the host is checked here, not the scheme.
  if (url.host() != QLatin1String("install-config")) return std::nullopt;
  const QUrlQuery query(url);
  if (!query.hasQueryItem(QStringLiteral("url"))) return std::nullopt;
  return query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
}
