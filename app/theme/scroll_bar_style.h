#pragma once

// Every stock scroll bar in the program takes the look of the application's own bar: a thin
// rounded thumb (6 px across, in a 10 px strip) on no track, without arrow buttons, shown by
// the same rule (ScrollBarActivity). The application's style wraps the platform style and
// changes nothing else.

#include <QPointer>
#include <QProxyStyle>
#include <cstdint>

class QScrollBar;

namespace velmora::theme {

// When a scroll bar shows its thumb, the application's own bar and the stock ones alike: while
// its position moves and for kIdleMs after (on the process-wide scheduler), while the pointer
// is over the bar and while the thumb is held. A bar that forces its thumb shows it whenever
// there is something to scroll.
class ScrollBarActivity : public QObject {
  Q_OBJECT
 public:
  static constexpr int kIdleMs = 600;

  // The bar's activity, made on first use.
  static ScrollBarActivity* of(QScrollBar* bar);
  // The bar's activity when it has one, else nullptr.
  static const ScrollBarActivity* find(const QScrollBar* bar);
  ~ScrollBarActivity() override;

  // The position moved less than kIdleMs ago.
  bool scrolling() const { return m_scrolling; }
  // Whether the thumb shows now.
  static bool thumbShown(const QScrollBar* bar, bool forced, bool hovered, bool held);

 private:
  explicit ScrollBarActivity(QScrollBar* bar);
  void moved();

  QPointer<QScrollBar> m_bar;
  bool m_scrolling = false;
  std::uint64_t m_idle = 0;
};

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
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};

// Makes the application's style a ScrollBarStyle over the current one (once).
void useScrollBarStyle();

}  // namespace velmora::theme
