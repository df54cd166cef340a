#pragma once

// Routes of a window: full pages and modal content (dialogs, sheets, popups) stacked above the
// window's content. A route owns its content widget, animates in when pushed and out when
// popped, and hands its result to a completion callback once it has gone. Nothing here runs
// a nested event loop: results always arrive through the callback.

#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::ui {

class OverlayHost;

using RouteResult = std::optional<QVariant>;
using RouteDone = std::function<void(RouteResult)>;

class Route : public QWidget {
  Q_OBJECT
 public:
  explicit Route(QWidget* content, QWidget* parent = nullptr);
  ~Route() override;

  QWidget* content() const { return m_content; }
  // 0 (gone) .. 1 (fully shown), the raw controller value.
  double value() const { return m_value; }
  QVariantAnimation* animation() { return &m_animation; }
  bool isPopping() const { return m_popping; }
  bool isFinished() const { return m_finished; }
  OverlayHost* host() const;

  // Pages hide what lies below them once they are fully shown.
  virtual bool isOpaque() const { return false; }
  // A tap outside the content closes the route without a result.
  virtual bool barrierDismissible() const { return true; }
  // A back request (Escape, the back button) may close the route.
  virtual bool closesOnBack() const { return true; }

  // A back request: the route's pop guards decide; without any, the route closes.
  void maybePop();
  // Closes with the result (runs the reverse animation; the callback follows it).
  void pop(RouteResult result = std::nullopt);

  // Also tell `done` the result once the route has gone (after the callback given at push).
  void whenDone(RouteDone done);

  // The route that holds widget, or nullptr.
  static Route* of(const QWidget* widget);
  // Closes the route that holds widget; false when widget is in no route.
  static bool popOf(const QWidget* widget, RouteResult result = std::nullopt);

 signals:
  void valueChanged(double value);
  void popStarted();
  void finished();

 protected:
  friend class OverlayHost;

  virtual int forwardMs() const = 0;
  virtual int reverseMs() const { return forwardMs(); }
  // Where the live content lies when fully shown (route coordinates).
  virtual QRect contentRect() const = 0;
  // Where the live content lies at value t; only for routes that move it live.
  virtual QRect contentRectAt(double t) const {
    Q_UNUSED(t);
    return contentRect();
  }
  // Routes that scale or fade their content paint a picture of it while animating.
  virtual bool usesSnapshot() const { return false; }
  virtual void paintBarrier(QPainter& painter, double t) {
    Q_UNUSED(painter);
    Q_UNUSED(t);
  }
  // Draws the transition frame over the barrier (snapshot routes only).
  virtual void paintTransition(QPainter& painter, const QPixmap& content, double t);
  // Called once before the first frame, with the route already sized.
  virtual void prepare() {}
  virtual void didComplete() {}
  // Routes that show a picture of what lies below take it again here: after a resize or a
  // change of theme, once the window below has been laid out and recoloured.
  virtual void refreshBackdrop() {}

  void relayout();
  QPixmap contentSnapshot() const { return m_snapshot; }
  void refreshSnapshot();
  // The content gives way to its picture (taken again when `refresh`), which the animation moves.
  void showSnapshot(bool refresh);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class Cover;
  void start();
  void onValue(double v);
  void onAnimationFinished();
  bool animating() const;
  void refreshBackdropSoon();

  QPointer<QWidget> m_content;
  Cover* m_cover = nullptr;
  QVariantAnimation m_animation;
  double m_value = 0;
  bool m_popping = false;
  bool m_finished = false;
  bool m_started = false;
  bool m_backdropPending = false;
  std::uint64_t m_backdropSettle = 0;  // the scheduler's timer for the second picture
  RouteResult m_result;
  RouteDone m_done;
  // The control that had focus when the route opened: it gets focus back when the route goes.
  QPointer<QWidget> m_opener;
  std::vector<RouteDone> m_observers;
  QPixmap m_snapshot;
};

// The stack of routes above a window's content (one per window). It covers its parent and is
// hidden while empty, so it takes no input then. A page scope's host holds the pages that one
// page of a frame opened, above that page only.
class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  explicit OverlayHost(QWidget* parent);

  // The host of the window that widget belongs to (created on first use when there is none);
  // page scopes are passed over.
  static OverlayHost* of(QWidget* widget);
  // The route a back request goes to in window: the top of the window's stack, else the top
  // of a shown page scope; nullptr when nothing is open.
  static Route* frontRoute(QWidget* window);

  void setPageScope(bool on) { m_pageScope = on; }
  bool isPageScope() const { return m_pageScope; }

  void push(Route* route, RouteDone done = {});
  const std::vector<QPointer<Route>>& routes() const { return m_routes; }
  // The top route that is not on its way out, or nullptr.
  Route* top() const;
  bool isEmpty() const { return top() == nullptr; }

  // The widget beneath the routes as it looks now without `above` and the routes over it.
  QPixmap grabBelow(const Route* above);
  // Routes give the focus back to `replacement(opener)` when they go, where it is a control
  // (one made anew in the opener's place).
  void replaceOpeners(const std::function<QWidget*(QWidget*)>& replacement);

 signals:
  void stackChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class Route;
  void routeFinished(Route* route, RouteResult result, RouteDone done);
  void updateVisibility();

  std::vector<QPointer<Route>> m_routes;
  bool m_pageScope = false;
};

}  // namespace velmora::ui
