#pragma once

// A collected list of the store (requests, log lines) as a page shows it: a change is taken at
// most once per interval, and only while the page is visible; a page shown again catches up
// at once.

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <utility>

#include "base/function.h"
#include "providers/global_state.h"
#include "providers/watch.h"

namespace velmora::views {

template <Slice S>
class LiveList {
 public:
  using List = SliceType<S>;

  // `take` gets the latest list each time one is taken. Lives as long as `page`.
  LiveList(QWidget* page, FunctionTag tag, std::chrono::milliseconds interval,
           std::function<void(const List&)> take)
      : m_page(page), m_tag(tag), m_interval(interval), m_take(std::move(take)) {
    Store& store = globalState().store();
    m_latest = store.get<S>();
    watch(page, store, slices({S}), [this] { received(); });
  }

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
    QPointer<QWidget> page(m_page);
    throttler().call(
        m_tag,
        [page, this] {
          if (page) take();
        },
        m_interval);
  }

  void take() {
    m_waiting = !m_page->isVisible();
    if (!m_waiting) m_take(m_latest);
  }

  QWidget* m_page;
  FunctionTag m_tag;
  std::chrono::milliseconds m_interval;
  std::function<void(const List&)> m_take;
  List m_latest;
  bool m_waiting = false;  // a change came while the page was hidden
};

}  // namespace velmora::views
