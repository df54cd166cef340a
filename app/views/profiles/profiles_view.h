#pragma once

// The profiles page: every profile as a card in a grid (as many columns of 280 as the content
// width holds), the current one marked; update all, the order sheet and the add button.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "models/selector_state.h"
#include "widgets/buttons.h"
#include "widgets/scaffold.h"

class QScrollArea;

namespace velmora::controller {
class AppController;
}

namespace velmora::ui {
class FloatingActionButton;
class Grid;
class IconButton;
class NullStatus;
}  // namespace velmora::ui

namespace velmora::views {

class ProfileItem;

// Updates every URL profile of the stored list at once (file profiles and profiles already
// updating are skipped); the failures are shown together in one dialog when all have ended.
// Ends quietly once the controller is gone.
QCoro::Task<void> updateProfiles(QPointer<controller::AppController> controller);

class ProfilesView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  // New cards are made a batch per scheduler turn (1 ms apart), so a list of thousands never
  // holds the event loop for long: each batch ends once it has taken kTurnBudget (at least one
  // card, at most kMaxCardsPerTurn), which leaves the rest of a frame for laying the batch out
  // and painting it, however slow the machine or the names. Cards already made change in place.
  static constexpr int kMaxCardsPerTurn = 16;
  static constexpr std::chrono::milliseconds kTurnBudget{4};
  static constexpr std::chrono::milliseconds kTurn{1};
  // Cards per band of the grid: about the square root of a list of thousands.
  static constexpr int kCardsPerBand = 64;

  explicit ProfilesView(QWidget* parent = nullptr);
  ~ProfilesView() override;

  const ProfilesSelectorState& state() const { return m_state; }
  int columns() const;
  // The cards made so far, in list order.
  QList<ProfileItem*> items() const;
  // True while cards of the list are still to be made.
  bool isBuilding() const { return m_turn.has_value(); }
  ProfileItem* item(const std::string& id) const;
  ui::NullStatus* nullStatus() const { return m_null; }
  QScrollArea* scrollArea() const { return m_scroll; }
  ui::IconButton* updateAllButton() const { return m_updateAll; }
  ui::IconButton* sortButton() const { return m_sort; }
  ui::FloatingActionButton* addButton() const { return m_add; }

  void handleUpdateProfiles();
  void handleShowAddExtendPage();
  void handleShowSortSheet();

 private:
  void refresh();
  // Makes a batch of missing cards, puts the grid in list order and arms the next turn while
  // cards are missing. `turn`: called in a turn of its own (not with a change or the page's
  // first show), which may open a font.
  void buildCards(bool turn = false);
  // Whether the batch begun at `start` may make another card after `made` ones.
  static bool batchHasRoom(std::chrono::milliseconds start, int made);
  // Opens what the name of `profile` needs before its card is made, and tells whether the card
  // may be made now: true when its name needs no font that is not open yet. Otherwise the card
  // waits, and in a turn of its own, before any other card, the next such font is opened (one
  // per turn: each takes milliseconds).
  bool openFontsFor(const Profile& profile, int made, bool turn);
  ProfileItem* makeCard(const Profile& profile);
  // Makes the next batch of missing cards at the end of the grid.
  void buildMoreCards();
  // Arms the next turn: appending at the end, or going over the whole list again.
  void scheduleMoreCards(bool atEnd);
  // Tells the cards of a list whose order did not change; `changed`, when known, holds the places
  // of the only profiles that changed since the last time. False when cards must be made or moved.
  bool updateCardsInPlace(const std::optional<std::vector<std::size_t>>& changed);
  void refreshAges();

  ProfilesSelectorState m_state;
  std::optional<Scheduler::TimerId> m_turn;
  Scheduler* m_turnScheduler = nullptr;  // the one that runs m_turn
  std::size_t m_built = 0;               // cards made so far, the list's first ones in order
  // Per card in list order, the instant (microseconds since the epoch) until which its age reads
  // the same; emptied whenever cards are made or moved.
  std::vector<std::int64_t> m_ageDue;
  bool m_hasActions = false;
  ui::NullStatus* m_null;
  QScrollArea* m_scroll;
  QWidget* m_gridHost;
  ui::Grid* m_grid;
  std::map<std::string, QPointer<ProfileItem>> m_items;
  QPointer<ui::IconButton> m_updateAll;
  QPointer<ui::IconButton> m_sort;
  ui::FloatingActionButton* m_add;
};

// The page's builder for the navigation.
QWidget* buildProfilesView();

}  // namespace velmora::views
