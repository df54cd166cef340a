#include "widgets/activate_box.h"

#include <QVBoxLayout>

namespace velmora::ui {

ActivateBox::ActivateBox(QWidget* child, bool active, QWidget* parent) : QWidget(parent), m_child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  setActive(active);
}

void ActivateBox::setActive(bool active) {
  m_active = active;
  // The attribute covers the box and everything in it; the look stays as it is.
  setAttribute(Qt::WA_TransparentForMouseEvents, !active);
}

}  // namespace velmora::ui
