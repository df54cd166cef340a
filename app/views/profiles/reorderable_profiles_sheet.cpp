/*
 * Lets the user reorder a copy of the profiles and stores that order. Each drop moves one entry of
 * m_profiles through reorderProfiles and refreshes the list, whose row builder reads m_profiles by
 * index. On confirm, the ids in their new order are applied with orderProfilesByIds to the store's
 * list as it then is. That list is not the sheet's copy, so records edited meanwhile keep their
 * new contents.
 */
#include "views/profiles/reorderable_profiles_sheet.h"

#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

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
  // newIndex may equal count, a drop after the last row. Any out-of-range index returns the list
  // unchanged.
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) return profiles;
  // The insert position comes from ui::reorderTarget. It is applied after the erase, against the
  // shortened list.
  const int target = ui::reorderTarget(oldIndex, newIndex);
  // The profile is moved out before the erase, which would otherwise destroy it.
  Profile moved = std::move(profiles[std::size_t(oldIndex)]);
  profiles.erase(profiles.begin() + oldIndex);
  profiles.insert(profiles.begin() + target, std::move(moved));
  return profiles;
}

std::vector<Profile> orderProfilesByIds(std::vector<Profile> current, const std::vector<std::string>& ids) {
  std::unordered_map<std::string, std::size_t> rank;
  // emplace keeps the first place of an id given twice.
  for (std::size_t i = 0; i < ids.size(); ++i) rank.emplace(ids[i], i);
  std::stable_sort(current.begin(), current.end(), [&rank](const Profile& a, const Profile& b) {
    const auto ra = rank.find(a.id);
    const auto rb = rank.find(b.id);
    // An unnamed profile ranks rank.size(), after every named one, and stable_sort keeps such
    // profiles in their old order. With current [A,B,C] and ids [C,A], the ranks are C 0, A 1, B
    // 2, giving [C,A,B].
    const std::size_t na = ra == rank.end() ? rank.size() : ra->second;
    const std::size_t nb = rb == rank.end() ? rank.size() : rb->second;
    return na < nb;
  });
  return current;
}

ReorderableProfilesSheet::ReorderableProfilesSheet(std::vector<Profile> profiles, ui::SheetType type,
                                                   QWidget* parent)
    : QWidget(parent), m_profiles(std::move(profiles)) {
  const auto& l = appLocalizations();
  m_list = new ui::ReorderableList;
  m_list->setPadding(QMargins(16, 8, 16, 16));
  // The row builder indexes m_profiles directly, so the count set below must match its size.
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
  // Rows are rebuilt so each one reads the name at its new index.
  m_list->refresh();
}

void ReorderableProfilesSheet::confirm() {
  std::vector<std::string> ids;
  for (const Profile& p : m_profiles) ids.push_back(p.id);
  ui::Route::popOf(this);
  // With no controller, the sheet still closes and nothing is stored.
  if (auto* c = globalState().appController<controller::AppController>())
    c->setProfiles(orderProfilesByIds(c->store().config().profiles, ids));
}

}  // namespace velmora::views
