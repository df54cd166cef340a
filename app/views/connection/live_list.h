#pragma once

// A collected list of the store (requests, log lines) as a page shows it: a change is taken at
// most once per interval, and only while the page is visible; a page shown again catches up
// at once. Each page has its own interval timer: with one shared by tag, a hidden page that
// is kept would take every turn and a second page of the same kind would never refresh.

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "base/scheduler.h"
#include "providers/global_state.h"
#include "providers/watch.h"

namespace velmora::views {

template <Slice S>
class LiveList {
 public:
  using List = SliceType<S>;

  // `take` gets the latest list each time one is taken. Lives as long as `page`.
  LiveList(QWidget* page, std::chrono::milliseconds interval, std::function<void(const List&)> take)
      : m_page(page), m_interval(interval), m_take(std::move(take)) {
    Store& store = globalState().store();
    m_latest = store.get<S>();
    watch(page, store, slices({S}), [this] { received(); });
  }
  ~LiveList() {
    if (m_timer) m_scheduler->cancel(*m_timer);
  }
  LiveList(const LiveList&) = delete;
  LiveList& operator=(const LiveList&) = delete;

  const List& latest() const { return m_latest; }
  // The page was shown: a change that came while it was hidden is taken now.
  void pageShown() {
    if (m_waiting) take();
  }

 private:
  void received() {
    const List& list = globalState().store().get<S>();
    if (list == m_latest) return;
    m_latest = list;
    // The first change of a burst arms the timer; changes while it runs are taken with it.
    if (m_timer) return;
    m_scheduler = &Scheduler::instance();
    m_timer = m_scheduler->start(m_interval, [this] {
      m_timer.reset();
      take();
    });
  }

  void take() {
    m_waiting = !m_page->isVisible();
    if (!m_waiting) m_take(m_latest);
  }

  QWidget* m_page;
  Scheduler* m_scheduler = nullptr;  // the one that runs m_timer
  std::optional<Scheduler::TimerId> m_timer;
  std::chrono::milliseconds m_interval;
  std::function<void(const List&)> m_take;
  List m_latest;
  bool m_waiting = false;  // a change came while the page was hidden
};

}  // namespace velmora::views
