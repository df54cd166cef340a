#pragma once

// Every stock scroll bar in the program takes the look of the application's own bar: a thin
// rounded thumb (6 px across, in a 10 px strip) on no track, without arrow buttons. The
// application's style wraps the platform style and changes nothing else.

#include <QProxyStyle>

namespace velmora::theme {

class ScrollBarStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit ScrollBarStyle(QStyle* base = nullptr);

  static constexpr int kThickness = 6;
  static constexpr int kExtent = kThickness + 4;
  static constexpr int kMinThumb = 18;

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};

// Makes the application's style a ScrollBarStyle over the current one (once).
void useScrollBarStyle();

}  // namespace velmora::theme
