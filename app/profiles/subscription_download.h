#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace velmora::profiles {

// A failed download: refused URL, network error, stall, oversized body or a status outside
// 200-299. The text is what the user sees.
class DownloadError : public std::runtime_error {
 public:
  explicit DownloadError(const QString& message, int status = 0)
      : std::runtime_error(message.toStdString()), m_status(status) {}
  int status() const { return m_status; }

 private:
  int m_status;
};

struct DownloadResponse {
  int status = 0;
  QList<QPair<QByteArray, QByteArray>> headers;  // as received, repeated names included
  QByteArray body;
  // The first header of that name (case-insensitive), or none.
  std::optional<QByteArray> header(QByteArrayView name) const;
};

struct DownloadOptions {
  QString userAgent;
  std::chrono::milliseconds connectLimit{30000};     // until the response headers arrive
  std::chrono::milliseconds inactivityLimit{60000};  // no bytes for this long
  qint64 sizeCap = qint64(64) * 1024 * 1024;         // bytes of body
};

// GET of an http or https URL through a client with the application's proxy decision.
// Redirects are followed only when they do not lower the security. Raises DownloadError.
QCoro::Task<DownloadResponse> downloadSubscription(QUrl url, DownloadOptions options);

}  // namespace velmora::profiles
