#pragma once

// Helpers of the building-block tests: the top route of a window, its content, and a tap on
// the dimmed area around it.

#include <QTest>

#include "widget_test_support.h"
#include "widgets/overlay.h"

namespace testing {

inline velmora::ui::Route* topRoute(QWidget* window) {
  return velmora::ui::OverlayHost::of(window)->top();
}

template <class T>
T* topContent(QWidget* window) {
  velmora::ui::Route* r = topRoute(window);
  return r ? qobject_cast<T*>(r->content()) : nullptr;
}

// A tap in the route's top-left corner, outside any centred dialog.
inline void tapBarrier(QWidget* window) {
  velmora::ui::Route* r = topRoute(window);
  if (r) QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(3, 3));
  settle();
}

}  // namespace testing
