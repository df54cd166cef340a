#pragma once

// The sheet that changes the order of the profiles. It works on its own copy of the list,
// made when it opens, and stores that copy only through its check button.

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
