#pragma once

// Rows of selectable and reorderable entry lists (scripts, rules, profiles, the list and map
// editors).
//
// CommonSelectedListItem: a filled card (radius 18, 16/4 margin) with a title and a round
//   checkbox; pressing the card runs onPressed, the checkbox onSelected.
// CommonInputListItem: one row of a joined group: a filled card whose top corners round by 24
//   when first and bottom corners when last, a tile (title, subtitle, trailing) and, unless last
//   or the dragged copy (decorator), a divider indented 14. The dragged copy has no outline.
// CommonSelectedInputListItem: an input row with a round checkbox; while anything in the list is
//   selected a press toggles the row's selection instead of running onPressed.

#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::ui {

class CommonCard;
class CommonCheckBox;
class Divider;
class ListTile;

class CommonSelectedListItem : public QWidget {
  Q_OBJECT
 public:
  CommonSelectedListItem(const QString& title, bool isSelected, std::function<void()> onSelected,
                         std::function<void()> onPressed, QWidget* parent = nullptr);
  CommonCard* card() const { return m_card; }
  CommonCheckBox* checkBox() const { return m_check; }
  ListTile* tile() const { return m_tile; }

 private:
  CommonCard* m_card;
  CommonCheckBox* m_check;
  ListTile* m_tile;
};

struct InputListItemProps {
  QString title;
  QString subtitle;
  bool isFirst = false;
  bool isLast = false;
  bool isDecorator = false;
  std::optional<bool> isSelected;
};

class CommonInputListItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 24;

  // The row takes ownership of trailing.
  CommonInputListItem(const InputListItemProps& props, QWidget* trailing, std::function<void()> onPressed,
                      QWidget* parent = nullptr);
  CommonCard* card() const { return m_card; }
  ListTile* tile() const { return m_tile; }
  // nullptr for the last row and the dragged copy.
  Divider* divider() const { return m_divider; }

 private:
  CommonCard* m_card;
  ListTile* m_tile;
  Divider* m_divider = nullptr;
};

class CommonSelectedInputListItem : public CommonInputListItem {
  Q_OBJECT
 public:
  CommonSelectedInputListItem(const InputListItemProps& props, bool hasSelection,
                              std::function<void()> onSelected, std::function<void()> onPressed,
                              QWidget* parent = nullptr);
  CommonCheckBox* checkBox() const { return m_check; }

 private:
  CommonCheckBox* m_check;
};

}  // namespace velmora::ui
