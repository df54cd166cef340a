#pragma once

// The container transform: a closed element (a settings row) that opens a full page growing
// out of its rectangle to the whole navigator area in 300 ms, and shrinks back into it when the
// page closes. While the page is open the element keeps its place but is not drawn. The growth
// is drawn from pictures of the element and the page; input waits while it runs.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "widgets/overlay.h"

namespace velmora::ui {

class OpenContainer;

class OpenContainerRoute : public Route {
  Q_OBJECT
 public:
  OpenContainerRoute(QWidget* page, OpenContainer* source);

  static constexpr int kDurationMs = 300;
  bool isOpaque() const override { return true; }
  bool barrierDismissible() const override { return false; }

  // The rectangle drawn at raw value t (going forward, or backward while closing).
  QRectF rectAt(double t, bool reverse) const;
  // Page opacity at raw value t: 0 for 20 %, fades over 20 %, 1 for 60 % (flipped on close).
  static double openOpacity(double t, bool reverse);
  QRectF beginRect() const { return m_begin; }
  // Closed while still opening: the way back retraces the opening (same curve and opacity
  // steps run backwards) instead of the closing sequence.
  bool wasInterrupted() const { return m_interrupted; }
  // Whether the frame at the current value is drawn with the closing sequence.
  bool closingSequence() const { return isPopping() && !m_interrupted; }

 protected:
  int forwardMs() const override { return kDurationMs; }
  QRect contentRect() const override { return rect(); }
  bool usesSnapshot() const override { return true; }
  void prepare() override;
  void paintTransition(QPainter& painter, const QPixmap& content, double t) override;

 private:
  void measure();

  QPointer<OpenContainer> m_source;
  QRectF m_begin;
  QPixmap m_closed;
  bool m_interrupted = false;
};

class OpenContainer : public QWidget {
  Q_OBJECT
 public:
  using Close = std::function<void(RouteResult returnValue)>;
  using ClosedBuilder = std::function<QWidget*(std::function<void()> open)>;
  using OpenBuilder = std::function<QWidget*(Close close)>;

  OpenContainer(ClosedBuilder closedBuilder, OpenBuilder openBuilder,
                std::function<void(RouteResult)> onClosed = {}, QWidget* parent = nullptr);

  void openContainer();
  bool isOpen() const { return m_route != nullptr; }
  QWidget* closedElement() const { return m_closed; }
  OpenContainerRoute* route() const { return m_route; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class OpenContainerRoute;
  QWidget* m_closed;
  OpenBuilder m_openBuilder;
  std::function<void(RouteResult)> m_onClosed;
  QPointer<OpenContainerRoute> m_route;
};

}  // namespace velmora::ui
