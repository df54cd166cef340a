#pragma once

// The rule dialog's target: an outlined text field (200 wide) that takes any text, with a menu
// button at its end offering the fixed targets ("DIRECT", "REJECT", "MATCH"). Picking one
// replaces the text.

#include <QStringList>
#include <QWidget>

namespace velmora::ui {
class CommonPopupBox;
class GrowingTextField;
}  // namespace velmora::ui

namespace velmora::overwrite {

class RuleTargetField : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 200;
  static constexpr int kMenuMaxHeight = 250;

  explicit RuleTargetField(const QString& label, QWidget* parent = nullptr);

  // The menu's entries, in order.
  static QStringList entries();

  QString text() const;
  void setText(const QString& text);
  ui::GrowingTextField* field() const { return m_field; }
  ui::CommonPopupBox* menu() const { return m_menu; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ui::GrowingTextField* m_field;
  ui::CommonPopupBox* m_menu;
};

}  // namespace velmora::overwrite
