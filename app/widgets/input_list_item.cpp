/*
 * Builds the rows of entry lists, each a list tile inside a filled card, with every callback
 * wrapped so that it runs through runGuarded under a label. A press on the card runs one callback,
 * and a change of the trailing round checkbox runs another. The selected input row reuses the
 * plain input row: it chooses what a card press does before construction and finds its checkbox
 * again as the tile's trailing widget.
 */
#include "widgets/input_list_item.h"

#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/list_tile.h"

#include "base/guarded.h"

#include <QVBoxLayout>

namespace velmora::ui {

namespace {

std::function<void()> guardedAction(std::function<void()> fn, const char* what) {
  // An empty callback stays empty rather than becoming a wrapper that runs nothing.
  if (!fn) return {};
  return [fn = std::move(fn), what] { runGuarded(QString::fromLatin1(what), fn); };
}

CommonCheckBox* roundCheckBox(const QString& name, bool selected, std::function<void()> onSelected) {
  auto* check = new CommonCheckBox;
  check->setValue(selected);
  check->setAccessibleName(name);
  auto action = guardedAction(std::move(onSelected), "select row");
  // Drops the box's new value, so the callback learns only that the box changed.
  QObject::connect(check, &CommonCheckBox::changed, check, [action](bool) {
    if (action) action();
  });
  return check;
}

}  // namespace

CommonSelectedListItem::CommonSelectedListItem(const QString& title, bool isSelected,
                                               std::function<void()> onSelected,
                                               std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 4, 16, 4);
  m_tile = new ListTile(title);
  m_tile->setPadding(QMargins(16, 0, 16, 0));
  m_tile->setMinVerticalPadding(12);
  m_tile->setMinHeightOverBodyMediumLine(32);
  m_check = roundCheckBox(title, isSelected, std::move(onSelected));
  m_tile->setTrailing(m_check);
  m_card = new CommonCard(m_tile);
  m_card->setType(CommonCardType::filled);
  m_card->setRadius(18);
  m_card->setSelected(isSelected);
  m_card->setOnPressed(guardedAction(std::move(onPressed), "press row"));
  m_card->setAccessibleName(title);
  outer->addWidget(m_card);
}

CommonInputListItem::CommonInputListItem(const InputListItemProps& props, QWidget* trailing,
                                         std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_tile = new ListTile(props.title);
  m_tile->setSubtitle(props.subtitle);
  m_tile->setPadding(QMargins(16, 0, 16, 0));
  m_tile->setMinVerticalPadding(14);
  m_tile->setTrailing(trailing);
  column->addWidget(m_tile);
  // The last row and the dragged copy get no divider.
  if (!props.isDecorator && !props.isLast) {
    m_divider = new Divider(14);
    column->addWidget(m_divider);
  }
  m_card = new CommonCard(content);
  m_card->setType(CommonCardType::filled);
  // Rounds corners only at a group's ends. A row that is both first and last rounds all four
  // corners by 24, a middle row rounds none, and the dragged copy is square.
  if (props.isDecorator)
    m_card->setRadius(0);
  else
    m_card->setRadii(props.isFirst ? kRadius : 0, props.isLast ? kRadius : 0);
  m_card->setSelected(props.isSelected.value_or(false));
  m_card->setOnPressed(guardedAction(std::move(onPressed), "press row"));
  // Uses the title alone when there is no subtitle, and otherwise joins the title and subtitle
  // with a space.
  m_card->setAccessibleName(props.subtitle.isEmpty() ? props.title
                                                     : props.title + QLatin1Char(' ') + props.subtitle);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_card);
}

namespace {

// The dragged copy gets no press action. Otherwise, while the list has a selection, a press runs
// onSelected, and when it has none it runs onPressed.
std::function<void()> selectedInputPress(bool decorator, bool hasSelection, std::function<void()> onSelected,
                                         std::function<void()> onPressed) {
  if (decorator) return {};
  return hasSelection ? std::move(onSelected) : std::move(onPressed);
}

}  // namespace

// onSelected is copied into both the checkbox and the press choice. m_check relies on the checkbox
// made here staying the tile's trailing widget.
CommonSelectedInputListItem::CommonSelectedInputListItem(const InputListItemProps& props, bool hasSelection,
                                                         std::function<void()> onSelected,
                                                         std::function<void()> onPressed, QWidget* parent)
    : CommonInputListItem(props, roundCheckBox(props.title, props.isSelected.value_or(false), onSelected),
                          selectedInputPress(props.isDecorator, hasSelection, onSelected, onPressed), parent),
      m_check(qobject_cast<CommonCheckBox*>(tile()->trailing())) {}

}  // namespace velmora::ui
