#pragma once

// The process-wide cache of icon images fetched by address. Addresses come from subscriptions,
// so they are untrusted: only http and https are fetched, a download stops after a time limit
// or once it passes a size cap, and pictures are decoded off the UI thread with a bound on
// their pixel count. Files stay on disk (Qt's network disk cache) between runs; a file is
// fresh while its server-given expiry lies ahead.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora::ui {

// Decodes an icon picture (a vector drawing when svg) fitted inside box at the pixel ratio;
// a null image when the bytes are no picture, too large, or would need too many pixels.
QImage decodeIconImage(const QByteArray& bytes, bool svg, QSize box, double pixelRatio);

class ImageCache : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
  static constexpr int kTimeoutMs = 20000;
  static constexpr qint64 kMaxPixels = 4096LL * 4096LL;

  static ImageCache& instance();

  struct Cached {
    QByteArray bytes;
    bool fresh = false;
  };
  // The stored file of url, if any.
  std::optional<Cached> cached(const QString& url);
  // Downloads url into the cache; done gets the bytes, or none on failure. Requests for one
  // address share one download.
  void fetch(const QString& url, QObject* context, std::function<void(std::optional<QByteArray>)> done);

  // Where files are kept (empty: memory only); the network client (tests use their own).
  void setDirectory(const QString& directory);
  void setNetworkAccessManager(QNetworkAccessManager* manager);
  // Forgets everything stored (memory and disk).
  void clear();

  // How often the cache was consulted (cached() and fetch()), for inspection.
  int lookups() const { return m_lookups; }

 private:
  explicit ImageCache(QObject* parent = nullptr);
  QNetworkAccessManager* manager();
  void finish(const QString& url, std::optional<QByteArray> bytes);

  struct Waiter {
    QPointer<QObject> context;
    std::function<void(std::optional<QByteArray>)> done;
  };
  QPointer<QNetworkAccessManager> m_manager;
  QString m_directory;
  QHash<QString, Cached> m_memory;
  QHash<QString, std::vector<Waiter>> m_waiting;
  int m_lookups = 0;
};

}  // namespace velmora::ui
