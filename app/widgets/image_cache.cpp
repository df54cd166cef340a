/*
 * Keeps icon files in a memory map in front of Qt's network disk cache, downloads missing ones and
 * decodes their bytes into images. cached() answers from memory, then from disk; fetch() queues
 * each caller under its address and starts one request per address, and that request's end stores
 * the bytes and answers every queued caller through finish(). manager() creates the network client
 * lazily, and setDirectory() gives the client a fresh disk cache, so a directory set before the
 * client exists applies once it is made.
 */
#include "widgets/image_cache.h"

#include "base/guarded.h"
#include "base/scheduler.h"
#include "common/http.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace velmora::ui {

QImage decodeIconImage(const QByteArray& bytes, bool svg, QSize box, double pixelRatio) {
  // The target is the box in device pixels, rounded up: a 24×24 box at ratio 1.5 gives 36×36.
  if (bytes.isEmpty() || bytes.size() > ImageCache::kMaxBytes || box.isEmpty()) return {};
  const QSize pixels(int(std::ceil(box.width() * pixelRatio)), int(std::ceil(box.height() * pixelRatio)));
  if (svg) {
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) return {};
    QSizeF natural = renderer.viewBoxF().size();
    // The drawing's size falls back from its view box to its default size to the target itself, so
    // there is always something to scale.
    if (natural.isEmpty()) natural = renderer.defaultSize();
    if (natural.isEmpty()) natural = QSizeF(pixels);
    // Fits the drawing and centres it: a 100×50 drawing in a 36×36 target becomes 36×18, drawn 9
    // px down.
    const QSizeF fitted = natural.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(
        &p, QRectF(QPointF((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2),
                   fitted));
    p.end();
    image.setDevicePixelRatio(pixelRatio);
    return image;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // The size is read from the header before decoding, so a picture with too many pixels is refused
  // without being allocated; the reader then scales while it decodes.
  if (!size.isValid() || qint64(size.width()) * size.height() > ImageCache::kMaxPixels) return {};
  reader.setScaledSize(size.scaled(pixels, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return {};
  image.setDevicePixelRatio(pixelRatio);
  return image;
}

ImageCache::ImageCache(QObject* parent) : QObject(parent) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (!base.isEmpty()) m_directory = base + QStringLiteral("/icons");
}

ImageCache& ImageCache::instance() {
  static ImageCache* cache = new ImageCache;
  return *cache;
}

void ImageCache::setDirectory(const QString& directory) {
  m_directory = directory;
  // Removes the old disk cache first, so an empty directory leaves the client with none.
  if (m_manager) m_manager->setCache(nullptr);
  if (m_manager && !directory.isEmpty()) {
    auto* disk = new QNetworkDiskCache(m_manager);
    disk->setCacheDirectory(directory);
    m_manager->setCache(disk);
  }
}

void ImageCache::setNetworkAccessManager(QNetworkAccessManager* manager) {
  m_manager = manager;
  setDirectory(m_directory);
}

QNetworkAccessManager* ImageCache::manager() {
  if (!m_manager) setNetworkAccessManager(VelmoraHttpOverrides::createHttpClient(this));
  return m_manager;
}

void ImageCache::clear() {
  m_memory.clear();
  if (m_manager && m_manager->cache()) m_manager->cache()->clear();
}

std::optional<ImageCache::Cached> ImageCache::cached(const QString& url) {
  ++m_lookups;
  // Memory answers before any disk access, and an entry keeps the freshness it had when it was
  // stored.
  if (auto it = m_memory.constFind(url); it != m_memory.constEnd()) return *it;
  QAbstractNetworkCache* disk = manager()->cache();
  if (!disk) return std::nullopt;
  std::unique_ptr<QIODevice> data(disk->data(QUrl(url)));
  if (!data) return std::nullopt;
  // Reads one byte past the cap, which tells an oversized file from one exactly at the cap.
  const QByteArray bytes = data->read(kMaxBytes + 1);
  if (bytes.size() > kMaxBytes) return std::nullopt;
  const QDateTime expires = disk->metaData(QUrl(url)).expirationDate();
  // A file is fresh only while a valid expiry lies ahead; a file with no expiry counts as stale.
  Cached c{bytes, expires.isValid() && expires > QDateTime::currentDateTimeUtc()};
  m_memory.insert(url, c);
  return c;
}

void ImageCache::fetch(const QString& url, QObject* context,
                       std::function<void(std::optional<QByteArray>)> done) {
  ++m_lookups;
  const QUrl address(url);
  const QString scheme = address.scheme().toLower();
  // An invalid or non-http address is answered at once, without being queued.
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    if (done) done(std::nullopt);
    return;
  }
  auto& waiters = m_waiting[url];
  waiters.push_back(Waiter{context, std::move(done)});
  // A caller for an address that is already downloading only joins the queue; only the first
  // caller starts a request.
  if (waiters.size() > 1) return;

  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = manager()->get(request);
  // The time limit runs on the application's scheduler.
  const Scheduler::TimerId timer = Scheduler::instance().start(std::chrono::milliseconds(kTimeoutMs),
                                                               [reply = QPointer<QNetworkReply>(reply)] {
                                                                 if (reply && reply->isRunning())
                                                                   reply->abort();
                                                               });
  // Aborts as soon as the announced length or the bytes received pass the cap; the aborted reply
  // finishes with an error, so the callers get none.
  const auto tooLarge = [reply](qint64 received) {
    if (received > kMaxBytes && reply->isRunning()) reply->abort();
  };
  connect(reply, &QNetworkReply::downloadProgress, this,
          [tooLarge](qint64 received, qint64) { tooLarge(received); });
  connect(reply, &QNetworkReply::metaDataChanged, this,
          [reply, tooLarge] { tooLarge(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
  // Runs after success, error, abort and timeout alike. It cancels the timer, keeps only a
  // non-empty body within the cap, stores it in memory as fresh and answers the waiters.
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, timer] {
    Scheduler::instance().cancel(timer);
    reply->deleteLater();
    std::optional<QByteArray> bytes;
    if (reply->error() == QNetworkReply::NoError) {
      QByteArray body = reply->read(kMaxBytes + 1);
      if (body.size() <= kMaxBytes && !body.isEmpty()) bytes = std::move(body);
    }
    if (bytes) m_memory.insert(url, Cached{*bytes, true});
    finish(url, std::move(bytes));
  });
}

void ImageCache::finish(const QString& url, std::optional<QByteArray> bytes) {
  // Takes the queue out before any callback runs, so a callback that fetches the same address
  // starts a new download. Waiters whose context object is gone are skipped.
  const std::vector<Waiter> waiters = m_waiting.take(url);
  for (const Waiter& w : waiters)
    if (w.context && w.done) runGuarded(QStringLiteral("icon download"), [&] { w.done(bytes); });
}

}  // namespace velmora::ui
