/*
 * Lays a floating widget over the bottom-right corner of a body that fills the whole widget, and
 * gives a button a fixed-size box with a 16 px margin on every side. place() sets both geometries
 * and runs at construction, on each resize and on each layout request.
 */
#include "widgets/float_layout.h"

#include <QEvent>
#include <QVBoxLayout>

namespace velmora::ui {

FloatWrapper::FloatWrapper(QWidget* button, QWidget* parent) : QWidget(parent), m_button(button) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(16, 16, 16, 16);
  box->addWidget(button);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

FloatLayout::FloatLayout(QWidget* child, QWidget* floatingWidget, QWidget* parent)
    : QWidget(parent), m_child(child), m_float(floatingWidget) {
  if (m_child) m_child->setParent(this);
  if (m_float) {
    m_float->setParent(this);
    m_float->raise();
  }
  place();
}

QSize FloatLayout::sizeHint() const {
  return m_child ? m_child->sizeHint() : QSize(0, 0);
}

void FloatLayout::resizeEvent(QResizeEvent*) {
  place();
}

bool FloatLayout::event(QEvent* event) {
  // A LayoutRequest arrives when a child's size hint changes, so the float is resized and moved to
  // the corner here as well as on resize.
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

void FloatLayout::place() {
  if (m_child) m_child->setGeometry(rect());
  if (m_float) {
    const QSize s = m_float->sizeHint();
    m_float->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
    // Raised again after the body's geometry is set, so the float stays above the body.
    m_float->raise();
  }
}

}  // namespace velmora::ui
