#pragma once

// The sheet that changes the order of the profiles. It orders its own copy of the list, made
// when it opens, and only its check button stores that order: applied by id to the list as it
// is then, so records changed while the sheet was open (a finished download, a rename) stay.

#include <QWidget>
#include <vector>

#include "models/profile.h"
#include "widgets/sheet.h"

namespace velmora::ui {
class MinIconButton;
class ReorderableList;
}  // namespace velmora::ui

namespace velmora::views {

// A drop from oldIndex into slot newIndex (the slot counted before the move).
std::vector<Profile> reorderProfiles(std::vector<Profile> profiles, int oldIndex, int newIndex);

// `current` in the order of `ids`; a profile the ids do not name (added meanwhile) keeps its
// place after them, an id no longer in `current` (deleted meanwhile) is passed over.
std::vector<Profile> orderProfilesByIds(std::vector<Profile> current, const std::vector<std::string>& ids);

class ReorderableProfilesSheet : public QWidget {
  Q_OBJECT
 public:
  ReorderableProfilesSheet(std::vector<Profile> profiles, ui::SheetType type, QWidget* parent = nullptr);

  const std::vector<Profile>& profiles() const { return m_profiles; }
  ui::ReorderableList* list() const { return m_list; }
  ui::MinIconButton* confirmButton() const { return m_confirm; }

  void onReorder(int oldIndex, int newIndex);
  // Closes the sheet, then stores the order.
  void confirm();

 private:
  std::vector<Profile> m_profiles;
  ui::ReorderableList* m_list;
  ui::MinIconButton* m_confirm;
};

}  // namespace velmora::views
