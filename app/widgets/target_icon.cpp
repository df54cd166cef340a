/*
 * Loads and paints an icon from a source string. setSource picks a route: an empty string shows
 * the fallback glyph, inline Base64 is decoded directly, and anything else goes through the shared
 * image cache, which fetches again unless the stored copy is fresh. Each decode runs on a worker
 * thread through a watcher. A generation counter, bumped on every source change, makes late decode
 * or fetch results for an older source drop out. paintEvent draws the image fitted and centred, or
 * the glyph while there is no image.
 */
#include "widgets/target_icon.h"

#include "widgets/image_cache.h"

#include "base/text.h"
#include "theme/icons.h"
#include "theme/theme.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent>

#include <cmath>

namespace velmora::ui {

CommonTargetIcon::CommonTargetIcon(const QString& src, double size, QWidget* parent)
    : QWidget(parent), m_size(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setSource(src);
}

QSize CommonTargetIcon::sizeHint() const {
  // Rounds up so a fractional size still fits, e.g. 20.5 gives a 21×21 hint.
  const int side = int(std::ceil(m_size));
  return QSize(side, side);
}

void CommonTargetIcon::setSource(const QString& src) {
  m_src = src;
  ++m_generation;
  m_image = QImage();
  update();
  if (src.isEmpty()) {
    m_route = Source::fallback;
    emit imageChanged();
    return;
  }
  if (std::optional<QByteArray> data = getBase64(src); data && !data->isEmpty()) {
    m_route = Source::data;
    decode(*data, false);
    return;
  }
  m_route = Source::cache;
  const bool svg = QUrl(src).path().endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  ImageCache& cache = ImageCache::instance();
  if (auto stored = cache.cached(src)) {
    decode(stored->bytes, svg);
    // A stale stored copy is shown at once and then fetched again; the download replaces it if it
    // decodes.
    if (stored->fresh) return;
  }
  const quint64 generation = m_generation;
  cache.fetch(src, this, [this, generation, svg](std::optional<QByteArray> bytes) {
    // A failed download keeps what is shown.
    if (generation == m_generation && bytes) decode(*bytes, svg);
  });
}

void CommonTargetIcon::decode(const QByteArray& bytes, bool svg) {
  const quint64 generation = m_generation;
  const QSize box = sizeHint();
  const double ratio = devicePixelRatioF();
  auto* watcher = new QFutureWatcher<QImage>(this);
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation != m_generation) return;
    const QImage image = watcher->result();
    // A failed decode leaves the current image, which is the fallback after a source change.
    if (!image.isNull()) m_image = image;
    update();
    emit imageChanged();
  });
  watcher->setFuture(
      QtConcurrent::run([bytes, svg, box, ratio] { return decodeIconImage(bytes, svg, box, ratio); }));
}

void CommonTargetIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
  if (m_image.isNull()) {
    theme::drawIcon(p, box, "image", theme::colorScheme(this).onSurfaceVariant, m_size);
    return;
  }
  const QSizeF logical = QSizeF(m_image.size()) / m_image.devicePixelRatio();
  // For example, with m_size 24, a 48×24 image at ratio 2 is 24×12 logical and is drawn 24×12 with
  // 6 px above and below.
  const QSizeF fitted = logical.scaled(box.size(), Qt::KeepAspectRatio);
  p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
}

}  // namespace velmora::ui
