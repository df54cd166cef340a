/*
 * Builds the two selectable setting cards by giving CommonCard a padded horizontal row as content.
 * Each constructor then sets the selection, the press callback, an accessible name from its text
 * and a "selected" description. Its size policy lets the card shrink below its size hint but never
 * grow wider, at a fixed height.
 */
#include "widgets/setting_card.h"

#include "l10n/l10n.h"

#include "widgets/icon_glyph.h"
#include "widgets/tooltip_text.h"

#include <QHBoxLayout>

namespace velmora::ui {

namespace {

QWidget* infoContent(const Info& info) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(0);
  // An empty icon name adds neither the glyph nor the 8 px gap, so the label starts right at the
  // 12 px padding.
  if (!info.icon.empty()) {
    row->addWidget(new IconGlyph(info.icon, CommonCard::kIconSize));
    row->addSpacing(8);
  }
  auto* label = new TooltipText(info.label, theme::TextRole::bodyMedium);
  // Stretch 1 gives the label all spare width of the row.
  row->addWidget(label, 1);
  return box;
}

QWidget* textContent(const QString& text) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 12, 12, 12);
  row->addWidget(new TooltipText(text, theme::TextRole::bodyMedium), 1);
  return box;
}

}  // namespace

SettingInfoCard::SettingInfoCard(const Info& info, bool isSelected, std::function<void()> onPressed,
                                 QWidget* parent)
    : CommonCard(infoContent(info), parent) {
  setSelected(isSelected);
  setOnPressed(std::move(onPressed));
  setAccessibleName(info.label);
  // Unselected cards get an empty description, not a negative one.
  setAccessibleDescription(isSelected ? appLocalizations().selected() : QString());
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

SettingTextCard::SettingTextCard(const QString& text, bool isSelected, std::function<void()> onPressed,
                                 QWidget* parent)
    : CommonCard(textContent(text), parent) {
  setSelected(isSelected);
  setOnPressed(std::move(onPressed));
  setAccessibleName(text);
  setAccessibleDescription(isSelected ? appLocalizations().selected() : QString());
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

}  // namespace velmora::ui
