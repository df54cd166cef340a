#pragma once

// The modal side sheet: a surface that slides in from the right edge over a dimmed (and
// optionally blurred) picture of the window, 300 ms in and 200 ms out.

#include <QImage>
#include <functional>
#include <optional>

#include "widgets/overlay.h"

namespace velmora::ui {

struct BlurFilter {
  double sigma = 5;  // logical pixels, both directions, mirrored edges
};
inline constexpr BlurFilter kCommonFilter{};

// The sheet surface: the builder's content at the sheet's maximum width and full height.
class SideSheet : public QWidget {
  Q_OBJECT
 public:
  SideSheet(QWidget* content, int maxWidth, QWidget* parent = nullptr);
  QWidget* child() const { return m_child; }
  int maxWidth() const { return m_maxWidth; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* m_child;
  int m_maxWidth;
};

class ModalSideSheetRoute : public Route {
  Q_OBJECT
 public:
  ModalSideSheetRoute(QWidget* content, int maxWidth, std::optional<BlurFilter> filter,
                      bool isScrollControlled = false);

  static constexpr int kForwardMs = 300;
  static constexpr int kReverseMs = 200;
  static constexpr QRgb kBarrier = 0x8A000000;

  SideSheet* sheet() const { return static_cast<SideSheet*>(content()); }
  bool blurs() const { return m_filter.has_value(); }
  const QImage& background() const { return m_background; }
  // The slide at raw value t: standard decelerate.
  static double slide(double t);

 protected:
  int forwardMs() const override { return kForwardMs; }
  int reverseMs() const override { return kReverseMs; }
  QRect contentRect() const override { return contentRectAt(1.0); }
  QRect contentRectAt(double t) const override;
  void prepare() override;
  void paintBarrier(QPainter& painter, double t) override;
  void refreshBackdrop() override;

 private:
  void grabBackground();

  std::optional<BlurFilter> m_filter;
  bool m_scrollControlled;
  QImage m_background;
};

// Pushes a side sheet of content above the window of context; done gets its result.
ModalSideSheetRoute* showModalSideSheet(QWidget* context, QWidget* content, int maxWidth,
                                        std::optional<BlurFilter> filter, RouteDone done = {},
                                        bool isScrollControlled = false);

}  // namespace velmora::ui
