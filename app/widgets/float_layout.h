#pragma once

// A body with a floating button over its bottom-right corner (FloatLayout), and the 16 px
// margin around such a button (FloatWrapper).

#include <QPointer>
#include <QWidget>

namespace velmora::ui {

class FloatWrapper : public QWidget {
  Q_OBJECT
 public:
  explicit FloatWrapper(QWidget* button, QWidget* parent = nullptr);
  QWidget* button() const { return m_button; }

 private:
  QWidget* m_button;
};

class FloatLayout : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of both.
  FloatLayout(QWidget* child, QWidget* floatingWidget, QWidget* parent = nullptr);
  QWidget* child() const { return m_child; }
  QWidget* floatingWidget() const { return m_float; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();

  QPointer<QWidget> m_child;
  QPointer<QWidget> m_float;
};

}  // namespace velmora::ui
