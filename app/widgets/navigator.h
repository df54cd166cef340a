#pragma once

// The page stack of a window. The root page is the window's content; pages pushed on it are
// routes of the window's OverlayHost, so a page opened from a sheet lies above that sheet.
// Pages enter with a horizontal shared-axis transition (300 ms) in the mobile view mode and
// with a 200 ms fade otherwise; the mode is read when the page is pushed.
//
// A navigator can also hold one page of a larger frame (a page scope): outside the mobile view
// mode, the pages that this page (or a page opened in it) opens stay inside its area. Sheets,
// dialogs and popups go to the window's own stack, and so does a page opened from one of them.

#include <QWidget>
#include <functional>

#include "enum/enum.h"
#include "widgets/overlay.h"

namespace velmora::ui {

// The view mode of the window that widget belongs to (by its width unless a source is set).
ViewMode viewModeFor(const QWidget* widget);
void setViewModeSource(std::function<ViewMode(const QWidget*)> source);

class PageRoute : public Route {
  Q_OBJECT
 public:
  enum class Transition { sharedAxis, fade };
  PageRoute(QWidget* page, Transition transition);

  Transition transition() const { return m_transition; }
  bool isOpaque() const override { return true; }
  bool barrierDismissible() const override { return false; }

  static constexpr int kSharedAxisMs = 300;
  static constexpr int kFadeMs = 200;

 protected:
  int forwardMs() const override { return m_transition == Transition::sharedAxis ? kSharedAxisMs : kFadeMs; }
  QRect contentRect() const override { return rect(); }
  bool usesSnapshot() const override { return true; }
  void prepare() override;
  void paintTransition(QPainter& painter, const QPixmap& content, double t) override;

 private:
  Transition m_transition;
  QPixmap m_below;
  bool m_belowForPop = false;
};

class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);

  void setRoot(QWidget* page);
  QWidget* root() const { return m_root; }
  OverlayHost* overlay() const { return m_host; }

  void setPageScope(bool on);
  bool isPageScope() const { return m_pageScope; }

  // The window's navigator that widget belongs to (page scopes skipped), or nullptr.
  static Navigator* of(const QWidget* widget);
  // The page scope that widget lies in (not through a route of the window's stack), or nullptr.
  static Navigator* pageScopeOf(const QWidget* widget);

  // Opens page above everything open in the window of context (outside the mobile view mode:
  // in the page scope of context, when there is one) and reports the value it was closed with
  // (none without one). Mobile view: shared axis; otherwise a fade.
  static PageRoute* push(QWidget* context, QWidget* page, RouteDone done = {});
  // Whether a back request would close something (a route is open).
  bool canPop() const;
  // Closes the top route with result.
  void pop(RouteResult result = std::nullopt);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<QWidget> m_root;
  OverlayHost* m_host;
  bool m_pageScope = false;
};

}  // namespace velmora::ui
