#pragma once

// The DNS page: the DNS options under the title "DNS", with a Reset action that, once confirmed,
// puts the whole DNS record (fallback filter included) back to its defaults. The override switch
// keeps its state.

#include <QWidget>

#include "widgets/scaffold.h"

namespace velmora::ui {
class MinIconButton;
}

namespace velmora::views {

class DnsView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit DnsView(QWidget* parent = nullptr);
  ui::MinIconButton* resetButton() const { return m_reset; }
  void handleReset();

 private:
  ui::MinIconButton* m_reset;
};

}  // namespace velmora::views
