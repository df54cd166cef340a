#pragma once

// The icon of a proxy group or profile, from data or an address: an empty source shows the
// fallback glyph; a text with Base64 after "base64," shows the decoded picture; anything else is
// an address fetched through the image cache (only http and https), shown as a vector drawing
// when it ends in ".svg". Whatever cannot be fetched or decoded keeps the fallback glyph.
// Decoding runs off the UI thread.

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace velmora::ui {

class CommonTargetIcon : public QWidget {
  Q_OBJECT
 public:
  enum class Source { fallback, data, cache };

  CommonTargetIcon(const QString& src, double size, QWidget* parent = nullptr);

  void setSource(const QString& src);
  QString source() const { return m_src; }
  // Which route the source took.
  Source route() const { return m_route; }
  // The picture shown now (null while the fallback glyph is shown).
  const QImage& image() const { return m_image; }
  bool showsFallback() const { return m_image.isNull(); }

  QSize sizeHint() const override;

 signals:
  // The picture changed (decoded, downloaded) or settled on the fallback.
  void imageChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void decode(const QByteArray& bytes, bool svg);

  QString m_src;
  double m_size;
  Source m_route = Source::fallback;
  QImage m_image;
  quint64 m_generation = 0;
};

}  // namespace velmora::ui
