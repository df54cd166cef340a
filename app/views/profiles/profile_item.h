#pragma once

// One profile's card on the profiles page: the name, the subscription usage and the age of its
// content, and its menu button, which shows a spinner while the profile updates.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/presentation.h"
#include "models/profile.h"
#include "models/widget.h"
#include "widgets/popup.h"

namespace velmora::ui {
class CommonCard;
class CommonCircleLoading;
class CommonPopupBox;
class IconButton;
class SubscriptionInfoView;
class TooltipText;
}  // namespace velmora::ui

namespace velmora::views {

// What each menu entry runs.
struct ProfileMenuActions {
  std::function<void()> edit, preview, sync, override_, copyLink, exportFile, delete_;
};

// The card's menu: Edit, Preview, Sync (URL profiles), More ▸ {Override, Copy link (URL
// profiles), Export file}, Delete (dangerous).
std::vector<PopupMenuItemData> profileMenuItems(const Profile& profile, const ProfileMenuActions& actions);
// The card's menu while the profile downloads: Stop sync.
std::vector<PopupMenuItemData> syncingMenuItems(std::function<void()> stopSync);

class ProfileItem : public QWidget {
  Q_OBJECT
 public:
  ProfileItem(Profile profile, std::optional<std::string> groupValue,
              std::function<void(const std::string&)> onChanged, QWidget* parent = nullptr);

  // New values from the store; the card changes in place.
  void setProfile(const Profile& profile, const std::optional<std::string>& groupValue);
  const Profile& profile() const { return m_profile; }

  ui::CommonCard* card() const { return m_card; }
  // The menu's anchor: the menu button, which shows the spinner while the profile updates; its
  // menu then stops the download.
  ui::CommonPopupBox* menuBox() const { return m_menu; }
  bool showsSpinner() const { return m_profile.isUpdating; }
  // Made at the first sync.
  ui::CommonCircleLoading* spinner() const { return m_spinner; }
  // Menu icon and spinner trade places through this (0 → 1), as a fade-through would.
  QVariantAnimation* swap() { return &m_swap; }
  QString ageLabelText() const;
  // Brings the age of the content up to `nowMicros` (microseconds since the epoch) and gives
  // the instant until which it reads the same (the largest value without an age).
  std::int64_t refreshAge(std::int64_t nowMicros);
  // That instant as of the last time the age was set.
  std::int64_t ageLastsUntil() const { return m_ageUntil; }
  // Measures the card's texts now (loading the fonts they need), as showing the card would, so
  // that the cost falls where the card is made.
  void measureTexts() const;
  // The fonts a card's name needs that no text has opened yet, opened one per call (milliseconds
  // each), so that a list can give each a turn of its own before the card is made. False when
  // the name needs none.
  static bool needsFont(const Profile& profile);
  static bool loadNextFont(const Profile& profile, qreal dpr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

  // The menu's actions.
  void handleShowEditExtendPage();
  void handlePreview();
  void updateProfile();
  void handleStopSync();
  void handlePushGenProfilePage();
  void handleCopyLink();
  void handleExportFile();
  void handleDeleteProfile();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void applySwap();
  void applyAgeColor();
  QCoro::Task<void> preview();
  QCoro::Task<void> sync();
  QCoro::Task<void> exportFile();
  QCoro::Task<void> deleteProfile();

  Profile m_profile;
  std::optional<std::string> m_groupValue;
  std::function<void(const std::string&)> m_onChanged;
  ui::CommonCard* m_card;
  ui::TooltipText* m_title;
  ui::SubscriptionInfoView* m_usage;
  ui::TooltipText* m_age;
  std::optional<std::int64_t> m_updatedAt;  // the instant of lastUpdateDate
  std::optional<TimeAgo> m_ageShown;        // what m_age reads; none: to be set
  std::int64_t m_ageUntil = 0;
  QPointer<ui::CommonPopupBox> m_menu;
  ui::IconButton* m_menuButton = nullptr;
  ui::CommonCircleLoading* m_spinner = nullptr;
  QVariantAnimation m_swap;
  bool m_spinnerShown = false;
  bool m_built = false;
  // The card's sizes, with its height at `width` when that is not -1.
  struct Sizes {
    QSize hint;
    QSize minimum;
    bool hasHeightForWidth = false;
    int width = -1;
    int height = -1;
    bool operator==(const Sizes&) const = default;
  };
  Sizes cardSizes(int width) const;
  // The sizes last told to the grid.
  mutable std::optional<Sizes> m_told;
};

}  // namespace velmora::views
