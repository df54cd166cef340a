#pragma once

// One settings row: a list tile whose tap comes from a delegate (open a page, choose an option,
// edit a text, flip a switch, pick a radio value) or, without one, runs onTap.
//
//   auto* row = new ListItem("Allow LAN", SwitchDelegate{config.allowLan, [](bool on) { ... }});
//   row->setLeading(new IconGlyph("lan"));
//
// Option and input rows show their dialog and always call onChanged when it closes, with no value
// when it was dismissed. An open row shows its page as a full page; in the mobile view mode the
// row grows into it. A switch row flips its switch at once and reports the new value.

#include "widgets/overlay.h"
#include "widgets/text_field.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>
#include <variant>

namespace velmora::ui {

class CommonRadio;
class CommonSwitch;
class ListTile;
class OpenContainer;

struct OpenDelegate {
  std::function<QWidget*()> content;  // builds the page
  std::optional<double> maxWidth;
  bool blur = true;
  std::function<void(RouteResult)> onChanged;  // the page's result; none: not told
};

struct OptionsDelegate {
  QString title;
  QVariantList options;
  std::optional<QVariant> value;
  std::function<QString(const QVariant&)> textBuilder;
  std::function<void(std::optional<QVariant>)> onChanged;
};

struct InputDelegate {
  QString title;
  QString value;
  std::optional<QString> suffixText;
  std::optional<QString> resetValue;
  TextValidator validator;
  std::function<void(std::optional<QString>)> onChanged;
};

struct SwitchDelegate {
  bool value = false;
  std::function<void(bool)> onChanged;
};

// The chosen value of a set of radio rows. A press on a row's radio mark reports its value, or
// no value when that mark was the chosen one (the mark can be cleared).
class ListItem;

class RadioGroup : public QObject {
  Q_OBJECT
 public:
  explicit RadioGroup(std::optional<QVariant> value = std::nullopt, QObject* parent = nullptr);
  const std::optional<QVariant>& value() const { return m_value; }
  void setValue(std::optional<QVariant> value);
  void report(std::optional<QVariant> value) { emit reported(value); }

  // The rows of the choice, in the order they joined. The group is one tab stop: only its
  // chosen row (else its first shown row) takes Tab; arrow keys move between the rows and,
  // where `arrowsChoose` (a choice that applies at once, not one that closes a dialog),
  // choose the row they reach.
  void addRow(ListItem* row);
  QList<ListItem*> rows() const;
  ListItem* tabRow() const;
  void setArrowsChoose(bool choose) { m_arrowsChoose = choose; }
  bool arrowsChoose() const { return m_arrowsChoose; }

 signals:
  void valueChanged();
  // A radio mark was pressed (the group's owner decides what becomes of it).
  void reported(std::optional<QVariant> value);

 private:
  void updateTabStops();

  std::optional<QVariant> m_value;
  QList<QPointer<ListItem>> m_rows;
  bool m_arrowsChoose = true;
};

struct RadioDelegate {
  QVariant value;
  QPointer<RadioGroup> group;
  std::function<void()> onTap;  // a tap on the row (not on the mark); none: nothing
};

using Delegate =
    std::variant<std::monostate, OpenDelegate, OptionsDelegate, InputDelegate, SwitchDelegate, RadioDelegate>;

class ListItem : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ListItem(const QString& title, Delegate delegate = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // The row takes ownership. A radio row keeps its mark as the leading element.
  void setLeading(QWidget* leading);
  // A switch row keeps its switch as the trailing element.
  void setTrailing(QWidget* trailing);
  void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
  // A new delegate (with a new current value, for example); the row is rebuilt.
  void setDelegate(Delegate delegate);
  const Delegate& delegate() const { return m_delegate; }
  void setPadding(QMargins padding);
  void setDense(bool dense);
  void setHorizontalTitleGap(int gap);
  void setTileTitleAlignment(Qt::Alignment alignment);
  // Rounded corners for the pressed and hovered look (rows inside rounded groups).
  void setShape(double top, double bottom);
  // The hover and press shading (on by default); the keyboard focus ring is drawn either way.
  void setInkEffects(bool on);
  bool inkEffects() const { return m_ink; }

  ListTile* tile() const { return m_tile; }
  CommonSwitch* switchControl() const { return m_switch; }
  CommonRadio* radio() const { return m_radio; }
  // A switch row is a check box and a radio row a radio button to assistive tools, with the
  // row's value as checked state (none for other rows).
  QAccessible::Role accessibleRole() const;
  std::optional<bool> accessibleChecked() const;

  // What a tap on the row does.
  void activate();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuild();
  void openPage();
  void showOptions();
  void showInput();

  ListTile* m_tile;
  OpenContainer* m_container = nullptr;
  QPointer<QWidget> m_leading;
  QPointer<QWidget> m_trailing;
  CommonSwitch* m_switch = nullptr;
  CommonRadio* m_radio = nullptr;
  QMetaObject::Connection m_radioSync;
  Delegate m_delegate;
  std::function<void()> m_onTap;
  std::optional<QMargins> m_padding;
  double m_top = 0;
  double m_bottom = 0;
  bool m_hovered = false;
  bool m_ink = true;
};

}  // namespace velmora::ui
