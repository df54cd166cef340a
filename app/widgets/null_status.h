#pragma once

// The empty state of lists: an illustration over a short label (title-medium, bold, lighter),
// centred horizontally and a quarter of the way from the centre towards the top.
//
// The seven illustrations are drawings of our own on rounded-star backdrops. They name four
// placeholder colours that are replaced, case-sensitively, with the current scheme's:
// "#E8DEF8" secondary container, "#6750A4" primary, "#FDF7FF" surface, "#C4C7C5" outline
// variant (each as "#rrggbb" in lower case). A drawing that cannot be loaded shows the error
// icon; its backdrop stays.

#include "widgets/star_shape.h"

#include "theme/color_scheme.h"

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>

class QSvgRenderer;

namespace velmora::ui {

enum class Illustration { proxy, data, profile, script, rule, connection, log };
inline constexpr Illustration kAllIllustrations[] = {
    Illustration::proxy, Illustration::data,       Illustration::profile, Illustration::script,
    Illustration::rule,  Illustration::connection, Illustration::log};

struct IllustrationSpec {
  const char* name;              // "proxy"
  QString asset;                 // resource path of the drawing
  StarShape star;                // the backdrop
  bool primaryBackdrop = false;  // primary container instead of secondary container
};
IllustrationSpec illustrationSpec(Illustration illustration);

// "#rrggbb" in lower case; alpha dropped.
QString colorToHex(const QColor& color);
// The drawing's text with the four placeholders replaced by the scheme's colours.
QByteArray recolorSvg(const QByteArray& svg, const theme::ColorScheme& scheme);
// The text of a drawing asset (kept in memory once loaded); none when it cannot be read.
std::optional<QByteArray> loadAsset(const QString& path);

class ThemeAwareSvg : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeAwareSvg(const QString& assetName, QWidget* parent = nullptr);
  ~ThemeAwareSvg() override;
  bool failed() const { return !m_text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QByteArray> m_text;
  std::unique_ptr<QSvgRenderer> m_renderer;
  QByteArray m_rendered;  // the recoloured text the renderer holds
};

class IllustrationView : public QWidget {
  Q_OBJECT
 public:
  explicit IllustrationView(Illustration illustration, QWidget* parent = nullptr);
  Illustration illustration() const { return m_illustration; }
  ThemeAwareSvg* drawing() const { return m_svg; }
  QColor backdropColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Illustration m_illustration;
  ThemeAwareSvg* m_svg;
};

class TooltipText;

class NullStatus : public QWidget {
  Q_OBJECT
 public:
  NullStatus(const QString& label, Illustration illustration, QWidget* parent = nullptr);
  IllustrationView* illustration() const { return m_illustration; }
  QString label() const;
  void setLabel(const QString& label);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  IllustrationView* m_illustration;
  QWidget* m_column;
  TooltipText* m_text;
};

}  // namespace velmora::ui
