#include "views/profiles/reorderable_profiles_sheet.h"

#include <QVBoxLayout>

#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "views/profiles/profile_texts.h"
#include "widgets/compact_buttons.h"
#include "widgets/icon_glyph.h"
#include "widgets/input_list_item.h"
#include "widgets/overlay.h"
#include "widgets/reorderable_list.h"

namespace velmora::views {

std::vector<Profile> reorderProfiles(std::vector<Profile> profiles, int oldIndex, int newIndex) {
  const int count = int(profiles.size());
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) return profiles;
  const int target = ui::reorderTarget(oldIndex, newIndex);
  Profile moved = std::move(profiles[std::size_t(oldIndex)]);
  profiles.erase(profiles.begin() + oldIndex);
  profiles.insert(profiles.begin() + target, std::move(moved));
  return profiles;
}

ReorderableProfilesSheet::ReorderableProfilesSheet(std::vector<Profile> profiles, ui::SheetType type,
                                                   QWidget* parent)
    : QWidget(parent), m_profiles(std::move(profiles)) {
  const auto& l = appLocalizations();
  m_list = new ui::ReorderableList;
  m_list->setPadding(QMargins(16, 8, 16, 16));
  m_list->setRowBuilder([this](const ui::RowContext& row) -> QWidget* {
    ui::InputListItemProps props;
    props.title = profileName(m_profiles[std::size_t(row.index)]);
    props.isFirst = row.index == 0;
    props.isLast = row.index == row.count - 1;
    props.isDecorator = row.isDecorator;
    auto* handle = new ui::IconGlyph("drag_handle");
    auto* item = new ui::CommonInputListItem(props, handle, {});
    item->setAccessibleName(props.title);
    return item;
  });
  m_list->setOnReorder([this](int oldIndex, int newIndex) { onReorder(oldIndex, newIndex); });
  m_list->setCount(int(m_profiles.size()));

  m_confirm = new ui::MinIconButton("check", l.confirm(), true);
  if (type == ui::SheetType::bottomSheet) m_confirm->setIconSize(20);
  connect(m_confirm, &QAbstractButton::clicked, this, [this] { confirm(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new ui::AdaptiveSheetScaffold(type, l.profilesSort(), m_list, {m_confirm}));
}

void ReorderableProfilesSheet::onReorder(int oldIndex, int newIndex) {
  m_profiles = reorderProfiles(std::move(m_profiles), oldIndex, newIndex);
  m_list->refresh();
}

void ReorderableProfilesSheet::confirm() {
  std::vector<Profile> profiles = m_profiles;
  ui::Route::popOf(this);
  if (auto* c = globalState().appController<controller::AppController>()) c->setProfiles(std::move(profiles));
}

}  // namespace velmora::views
