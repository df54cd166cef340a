#pragma once

// Following of the requests and logs lists, whose newest entry is the top row: while following
// is on, every change of the shown rows scrolls to the top (200 ms, ease-out); a scroll by hand
// calls `onUserScroll`. While following is off, the rows on screen stay where they are when
// newer rows arrive above them.

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "widgets/scroll.h"

class QListView;

namespace velmora::views {

class ListFollower : public QObject {
  Q_OBJECT
 public:
  struct Keys {
    std::function<std::string(int)> keyAt;            // the key of a row
    std::function<int(const std::string&)> rowOfKey;  // the row of a key, or -1
  };
  ListFollower(QListView* list, Keys keys, std::function<void()> onUserScroll, QObject* parent = nullptr);

  // Runs `apply` (which changes the rows) keeping the rows on screen in place unless following.
  void update(const std::function<void()>& apply, bool following);
  // Following switched: on jumps to the newest row at once.
  void setFollowing(bool following);

  ui::ScrollToEndBox* box() { return &m_box; }

 private:
  QPointer<QListView> m_list;
  Keys m_keys;
  ui::ScrollToEndBox m_box;
  int m_revision = 0;
  bool m_following = true;
};

}  // namespace velmora::views
