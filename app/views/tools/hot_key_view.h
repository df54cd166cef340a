#pragma once

// The five actions that can have a system-wide key combination, each with its binding; a tap
// opens the recorder for that action.

#include <QList>

#include "models/config.h"
#include "widgets/scaffold.h"

namespace velmora::ui {
class ListItem;
}

namespace velmora::views {

class HotKeyView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit HotKeyView(QWidget* parent = nullptr);

  // start, view, mode, proxy, tun.
  const QList<ui::ListItem*>& rows() const { return m_rows; }

 private:
  QList<ui::ListItem*> m_rows;
};

}  // namespace velmora::views
