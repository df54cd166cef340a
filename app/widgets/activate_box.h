#pragma once

// Switches pointer input to a child on or off: while inactive, presses pass the child by and
// reach whatever lies beneath it, as if it were not there.

#include <QWidget>

namespace velmora::ui {

class ActivateBox : public QWidget {
  Q_OBJECT
 public:
  explicit ActivateBox(QWidget* child = nullptr, bool active = true, QWidget* parent = nullptr);
  QWidget* child() const { return m_child; }
  bool active() const { return m_active; }
  void setActive(bool active);

 private:
  QWidget* m_child;
  bool m_active = true;
};

}  // namespace velmora::ui
