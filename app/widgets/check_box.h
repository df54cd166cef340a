#pragma once

// The selection marks of lists: CommonCheckBox, a checkbox drawn as a circle (24 × 24), and
// CommonRadio, a radio mark that a second press clears (radio rows of option lists report
// "nothing" then).

#include <QCheckBox>
#include <QRadioButton>

#include <optional>

namespace velmora::ui {

class CommonCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit CommonCheckBox(QWidget* parent = nullptr);

  // Ticked, not ticked or unset (partly checked) without emitting anything.
  void setValue(std::optional<bool> value);
  std::optional<bool> value() const;

  static constexpr int kSize = 24;
  QSize sizeHint() const override { return QSize(kSize, kSize); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // A press changed the value (to the new one).
  void changed(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool m_hovered = false;
};

class CommonRadio : public QRadioButton {
  Q_OBJECT
 public:
  explicit CommonRadio(QWidget* parent = nullptr);

  static constexpr int kSize = 24;
  QSize sizeHint() const override { return QSize(kSize, kSize); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool m_hovered = false;
};

}  // namespace velmora::ui
