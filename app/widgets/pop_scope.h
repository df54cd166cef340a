#pragma once

// Back handling. A back request (Escape, the mouse's back button, a back button of a page)
// goes to the top route of the window, or to the root page when no route is open. Pop guards
// (CommonPopScope) inside it decide whether it may close; without a guard it closes. A request
// that reaches the root runs the root handler (the application's back-or-exit action), except
// one from Escape or the mouse's back button: those close what lies on top and never end or
// hide the window (that is the close button's and the close hot key's part).
//
// SystemBackBlock tells the application that back and close requests must be ignored while
// it exists. The blocks are counted, so one going away never releases another one.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace velmora::ui {

class PopGuard {
 public:
  virtual ~PopGuard() = default;
  // Asked on a back request; answers (now or later) whether the page may close.
  virtual void requestPop(std::function<void(bool)> answer) = 0;
};

// Refuses every automatic pop of the page it lives in; on an attempt it asks `onPop` and
// closes the page when the answer is true and the owner still exists.
class CommonPopScope : public QObject, public PopGuard {
  Q_OBJECT
 public:
  using Handler = std::function<void(std::function<void(bool)> answer)>;
  CommonPopScope(QWidget* owner, Handler onPop);

  QWidget* owner() const { return qobject_cast<QWidget*>(parent()); }
  void setActive(bool active) { m_active = active; }
  // Active, and the owner is part of what is shown.
  bool isActive() const;

  void requestPop(std::function<void(bool)> answer) override;
  // Asks the handler and closes the enclosing page on a true answer; on the root page a true
  // answer runs the root handler when `reachRoot`.
  void handleBackRequest(bool reachRoot = true);

 private:
  Handler m_onPop;
  bool m_active = true;
};

// The guard of a page with a selection: back while `hasSelection()` only runs `clear` and keeps
// the page; back without a selection closes it.
CommonPopScope* clearSelectionOnBack(QWidget* owner, std::function<bool()> hasSelection,
                                     std::function<void()> clear);

// While any block exists the application's back-or-exit action is ignored. Creation and
// disposal take effect after the current event (like after the frame), in order.
class SystemBackBlock : public QObject {
  Q_OBJECT
 public:
  explicit SystemBackBlock(QObject* parent = nullptr);
  ~SystemBackBlock() override;

  // Blocks in force now.
  static int count();
  static bool isBlocked() { return count() > 0; }
  // Told true when the first block takes effect and false when the last one has gone
  // (the application core's backBlock / unBackBlock).
  static void setListener(std::function<void(bool)> listener);
};

namespace back {
// The root's back action (the home page's back, the application's back-or-exit action).
void setRootHandler(std::function<void()> handler);
// A back request for the window of widget: the top route, else the root page's guards,
// else (when `reachRoot`) the root handler. True when something took the request.
bool request(QWidget* widget, bool reachRoot = true);
// The window's close path: ignored while a SystemBackBlock exists, else the root handler.
void requestClose(QWidget* widget);
// Escape and the mouse's back button in window send back requests that stop short of the root.
void install(QWidget* window);
// Pop guards shown inside root (its own routes excluded), outermost first.
QList<CommonPopScope*> activeGuards(QWidget* root);
}  // namespace back

}  // namespace velmora::ui
