#include "views/profiles/profile_item.h"
#include "views/editor/editor_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <limits>
#include <stdexcept>

#include "base/clock.h"
#include "base/guarded.h"
#include "common/picker.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "net/request.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "theme/theme.h"
#include "views/profiles/edit_profile_view.h"
#include "views/profiles/profile_texts.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/circle_loading.h"
#include "widgets/control_conventions.h"
#include "widgets/fade_box.h"
#include "widgets/font_loads.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"
#include "widgets/page_links.h"
#include "widgets/paint.h"
#include "widgets/popup.h"
#include "widgets/sheet.h"
#include "widgets/subscription_info_view.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

using controller::AppController;
using controller::SafeRunOptions;

namespace {

constexpr int kBox = 40;

AppController* itemController() {
  return globalState().appController<AppController>();
}

PopupMenuItemData entry(const QString& label, std::string icon, std::function<void()> action) {
  PopupMenuItemData d;
  d.label = label.toStdString();
  d.icon = std::move(icon);
  d.onPressed = std::move(action);
  return d;
}

}  // namespace

std::vector<PopupMenuItemData> profileMenuItems(const Profile& profile, const ProfileMenuActions& actions) {
  const auto& l = appLocalizations();
  const bool isUrl = !profile.url.empty();
  std::vector<PopupMenuItemData> items;
  items.push_back(entry(l.edit(), "edit", actions.edit));
  items.push_back(entry(l.preview(), "visibility", actions.preview));
  if (isUrl) items.push_back(entry(l.sync(), "sync", actions.sync));
  PopupMenuItemData more = entry(l.more(), "emergency", {});
  more.subItems.push_back(entry(l.override(), "extension", actions.override_));
  if (isUrl) more.subItems.push_back(entry(l.copyLink(), "content_copy", actions.copyLink));
  more.subItems.push_back(entry(l.exportFile(), "file_copy", actions.exportFile));
  items.push_back(std::move(more));
  PopupMenuItemData del = entry(l.delete_(), "delete", actions.delete_);
  del.danger = true;
  items.push_back(std::move(del));
  return items;
}

std::vector<PopupMenuItemData> syncingMenuItems(std::function<void()> stopSync) {
  std::vector<PopupMenuItemData> items;
  items.push_back(entry(appLocalizations().stopSync(), "sync_disabled", std::move(stopSync)));
  return items;
}

ProfileItem::ProfileItem(Profile profile, std::optional<std::string> groupValue,
                         std::function<void(const std::string&)> onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
  // Thousands of cards: a screen reader passes over those out of sight, frame and all.
  ui::markAsListEntry(this);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(16, 12, 8, 12);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  m_title = new ui::TooltipText({}, theme::TextRole::titleMedium);
  m_title->setMaxLines(1);
  texts->addWidget(m_title);
  texts->addSpacing(8);
  m_usage = new ui::SubscriptionInfoView;
  texts->addWidget(m_usage);
  m_age = new ui::TooltipText({}, theme::TextRole::labelMedium);
  m_age->setMaxLines(1);
  texts->addWidget(m_age);
  row->addLayout(texts, 1);
  // One menu button for the card's life: while the profile downloads it shows the spinner
  // instead of its icon, and its menu stops the download. Icon and spinner paint their own
  // fade, so the change pictures nothing (a picture of a widget makes Qt go over the whole
  // window, which holds thousands of cards).
  m_menu = new ui::CommonPopupBox(
      [this](ui::CommonPopupBox::Open open) -> QWidget* {
        m_menuButton = new ui::IconButton("more_vert");
        QObject::connect(m_menuButton, &QAbstractButton::clicked, m_menuButton, [open] { open({}); });
        return m_menuButton;
      },
      [this]() -> QWidget* {
        if (m_profile.isUpdating)
          return new ui::CommonPopupMenu(syncingMenuItems([this] { handleStopSync(); }));
        ProfileMenuActions a;
        a.edit = [this] { handleShowEditExtendPage(); };
        a.preview = [this] { handlePreview(); };
        a.sync = [this] { updateProfile(); };
        a.override_ = [this] { handlePushGenProfilePage(); };
        a.copyLink = [this] { handleCopyLink(); };
        a.exportFile = [this] { handleExportFile(); };
        a.delete_ = [this] { handleDeleteProfile(); };
        return new ui::CommonPopupMenu(profileMenuItems(m_profile, a));
      });
  m_menu->setFixedSize(kBox, kBox);
  row->addWidget(m_menu, 0, Qt::AlignVCenter);
  m_swap.setStartValue(0.0);
  m_swap.setEndValue(1.0);
  connect(&m_swap, &QVariantAnimation::valueChanged, this, [this] { applySwap(); });
  connect(&m_swap, &QAbstractAnimation::finished, this, [this] { applySwap(); });

  m_card = new ui::CommonCard(content, this);
  m_card->setOnPressed([this] {
    if (m_onChanged) m_onChanged(m_profile.id);
  });
  // The card fills the item, which has no layout of its own: a layout tells the grid after every
  // pass over the card that its size may have changed, and the grid then measures every card
  // again. The item tells it only when a size of the card did change (see event()).
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(m_card->hasHeightForWidth());
  setSizePolicy(policy);
  m_profile = std::move(profile);
  m_groupValue = std::move(groupValue);
  refresh();
}

ProfileItem::Sizes ProfileItem::cardSizes(int width) const {
  return {m_card->sizeHint(), m_card->minimumSizeHint(), m_card->hasHeightForWidth(), width,
          width >= 0 ? m_card->heightForWidth(width) : -1};
}

QSize ProfileItem::sizeHint() const {
  if (!m_told) m_told = cardSizes(-1);
  return m_card->sizeHint();
}

QSize ProfileItem::minimumSizeHint() const {
  if (!m_told) m_told = cardSizes(-1);
  return m_card->minimumSizeHint();
}

int ProfileItem::heightForWidth(int width) const {
  m_told = cardSizes(width);
  return m_told->height;
}

void ProfileItem::resizeEvent(QResizeEvent* event) {
  m_card->setGeometry(rect());
  QWidget::resizeEvent(event);
}

bool ProfileItem::event(QEvent* event) {
  // The card was laid out again: the grid hears of it only when a size it was told changed
  // (until it asks again, there is nothing more to tell).
  if (event->type() == QEvent::LayoutRequest && m_told && cardSizes(m_told->width) != *m_told) {
    m_told.reset();
    if (m_card->hasHeightForWidth() != sizePolicy().hasHeightForWidth()) {
      QSizePolicy policy = sizePolicy();
      policy.setHeightForWidth(m_card->hasHeightForWidth());
      setSizePolicy(policy);
    }
    updateGeometry();
  }
  return QWidget::event(event);
}

void ProfileItem::setProfile(const Profile& profile, const std::optional<std::string>& groupValue) {
  // Every card hears of every change of the list: most are not about it, and cost no copy.
  if (profile == m_profile && groupValue == m_groupValue) return;
  m_profile = profile;
  m_groupValue = groupValue;
  refresh();
}

QString ProfileItem::ageLabelText() const {
  return m_age->text();
}

void ProfileItem::measureTexts() const {
  m_title->sizeHint();
  m_age->sizeHint();
  m_usage->sizeHint();
}

bool ProfileItem::needsFont(const Profile& profile) {
  return ui::textNeedsFont(profileName(profile), theme::TextRole::titleMedium);
}

bool ProfileItem::loadNextFont(const Profile& profile, qreal dpr) {
  return ui::loadNextTextFont(profileName(profile), theme::TextRole::titleMedium,
                              QImage::Format_ARGB32_Premultiplied, dpr);
}

void ProfileItem::refresh() {
  const bool isUrl = !m_profile.url.empty();
  const QString name = profileName(m_profile);
  m_title->setText(name);
  const bool current = m_groupValue.has_value() && *m_groupValue == m_profile.id;
  m_card->setSelected(current);
  m_card->setAccessibleName(name);
  // Read with the name: which profile is in use.
  m_card->setAccessibleDescription(current ? appLocalizations().currentProfile() : QString());
  m_usage->setInfo(isUrl ? m_profile.subscriptionInfo : std::nullopt);
  m_updatedAt.reset();
  if (m_profile.lastUpdateDate) m_updatedAt = m_profile.lastUpdateDate->toEpochMicros();
  m_ageShown.reset();
  refreshAge(Clock::nowLocal().toEpochMicros());
  applyAgeColor();
  m_menuButton->setAccessibleName(appLocalizations().more());
  if (m_spinner) m_spinner->setAccessibleName(appLocalizations().sync());
  if (m_profile.isUpdating != m_spinnerShown) {
    m_spinnerShown = m_profile.isUpdating;
    // A menu opened before the change offers what no longer applies.
    if (m_menu->isOpen()) m_menu->route()->pop();
    // A card made in either state shows it as it is; a change fades the icon out and the
    // spinner in (or back), from the start, as a fade-through of two children does.
    m_swap.stop();
    if (m_built) ui::motion::run(&m_swap, ui::AnimatedSwitcher::kDurationMs);
  }
  m_built = true;
  applySwap();
}

std::int64_t ProfileItem::refreshAge(std::int64_t nowMicros) {
  const TimeAgo age = m_updatedAt ? timeAgo(nowMicros - *m_updatedAt) : TimeAgo{};
  if (age != m_ageShown) {
    m_ageShown = age;
    m_age->setText(m_updatedAt ? ageText(age) : QString());
  }
  m_ageUntil = m_updatedAt ? *m_updatedAt + timeAgoLastsUntil(nowMicros - *m_updatedAt)
                           : std::numeric_limits<std::int64_t>::max();
  return m_ageUntil;
}

void ProfileItem::applySwap() {
  const bool running = m_swap.state() != QAbstractAnimation::Stopped;
  const double v = running ? m_swap.currentValue().toDouble() : 1.0;
  const auto in = ui::FadeThroughBox::fadeThrough(v, false);
  const auto out = ui::FadeThroughBox::fadeThrough(v, true);
  const auto& icon = m_spinnerShown ? out : in;
  const auto& spinner = m_spinnerShown ? in : out;
  m_menuButton->setIconLook(icon.opacity, icon.scale);
  const bool shown = m_spinnerShown || running;
  // Made when first needed: most cards never sync while the page is open.
  if (shown && !m_spinner) {
    m_spinner = new ui::CommonCircleLoading(m_menuButton);
    m_spinner->setAccessibleName(appLocalizations().sync());
    m_spinner->setGeometry(8, 8, 24, 24);
    // Each frame of the spinner has Qt look at every sibling stacked above the card for one
    // that covers it. Cards never overlap, so a card whose spinner turns in sight goes on top,
    // and with all of them syncing the cards in view stand above the rest (whose spinners, out
    // of sight, ask for none). The grid keeps each card's place for screen readers.
    connect(m_spinner, &ui::CommonCircleLoading::turningInSight, this, [this] { raise(); });
  }
  if (!m_spinner) return;
  m_spinner->setLook(spinner.opacity, spinner.scale);
  m_spinner->setVisible(shown);
}

void ProfileItem::applyAgeColor() {
  // Lighter for a subscription, whose usage line sits above the age.
  const QColor text = m_card->colors().content;
  m_age->setColor(m_profile.url.empty() ? ui::alpha(text, 204) : ui::alpha(text, 153));
}

void ProfileItem::changeEvent(QEvent* event) {
  // A new theme arrives as a palette change: the age's colour follows it.
  if (event->type() == QEvent::PaletteChange) applyAgeColor();
  // The age, the menu and the names in the new language.
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

// ---- the menu's actions ----

void ProfileItem::handleShowEditExtendPage() {
  const Profile profile = m_profile;
  ui::showExtend(this, [profile](QWidget*, ui::SheetType type) -> QWidget* {
    const auto& l = appLocalizations();
    return new ui::AdaptiveSheetScaffold(type, l.edit() + l.profile(), new EditProfileView(profile));
  });
}

void ProfileItem::handlePreview() {
  detach(preview(), QStringLiteral("preview"));
}

QCoro::Task<void> ProfileItem::preview() {
  AppController* c = itemController();
  if (!c) co_return;
  QPointer<ProfileItem> self = this;
  const Profile profile = m_profile;
  auto building = c->previewProfile(profile.id);
  const QString text = co_await std::move(building);
  if (!self) co_return;
  EditorPageOptions options;
  options.title = profileName(profile);
  options.content = text;
  options.languages = {Language::yaml};
  ui::Navigator::push(this, new EditorPage(std::move(options)));
}

void ProfileItem::updateProfile() {
  detach(sync(), QStringLiteral("updateProfile"));
}

QCoro::Task<void> ProfileItem::sync() {
  AppController* c = itemController();
  if (!c) co_return;
  const Profile profile = m_profile;
  SafeRunOptions options;
  options.title = appLocalizations().tip();
  options.silence = false;
  auto running = c->safeRunVoid(
      [c, profile]() -> QCoro::Task<void> {
        c->setProfileUpdating(profile.id, true);
        bool stopped = false;
        try {
          auto downloading = c->updateProfile(profile);
          co_await std::move(downloading);
        } catch (const net::NetError& error) {
          // Stopped from the card's menu: nothing to tell.
          if (!error.cancelled()) {
            if (AppController* now = itemController()) now->setProfileUpdating(profile.id, false);
            throw;
          }
          stopped = true;
        } catch (...) {
          // Only the spinner goes: choices made while it downloaded stay, and a profile
          // deleted meanwhile stays deleted. The controller is looked up again: the program
          // may be ending.
          if (AppController* now = itemController()) now->setProfileUpdating(profile.id, false);
          throw;
        }
        if (!stopped) co_return;
        if (AppController* now = itemController()) now->setProfileUpdating(profile.id, false);
      },
      options);
  co_await std::move(running);
}

void ProfileItem::handleStopSync() {
  // The download ends as cancelled: the sync that ran it takes the spinner away, quietly.
  if (AppController* c = itemController()) c->cancelProfileUpdate(m_profile.id);
}

void ProfileItem::handlePushGenProfilePage() {
  QWidget* page = ui::buildPageLink(ui::PageLink::overwrite,
                                    {{QStringLiteral("profileId"), QString::fromStdString(m_profile.id)}});
  if (page) ui::Navigator::push(this, page);
}

void ProfileItem::handleCopyLink() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(m_profile.url));
  globalState().showNotifier(appLocalizations().copySuccess());
}

void ProfileItem::handleExportFile() {
  detach(exportFile(), QStringLiteral("exportFile"));
}

QCoro::Task<void> ProfileItem::exportFile() {
  AppController* c = itemController();
  if (!c) co_return;
  QPointer<ProfileItem> self = this;
  const Profile profile = m_profile;
  SafeRunOptions options;
  options.title = appLocalizations().tip();
  options.needLoading = true;
  auto running = c->safeRun<bool>(
      [c, profile]() -> QCoro::Task<bool> {
        auto reading = c->readProfileFile(profile);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        // A missing file is not made up: exporting nothing would look like a success.
        if (!bytes) throw std::runtime_error(appLocalizations().profileFileMissing().toStdString());
        AppController* now = itemController();  // the program may have ended meanwhile
        if (!now) co_return false;
        auto saving = now->picker().saveFile(exportFileName(profile), *bytes);
        const std::optional<QString> path = co_await std::move(saving);
        co_return path.has_value();
      },
      options);
  const std::optional<bool> exported = co_await std::move(running);
  if (self && exported == true) globalState().showNotifier(appLocalizations().exportSuccess());
}

void ProfileItem::handleDeleteProfile() {
  detach(deleteProfile(), QStringLiteral("deleteProfile"));
}

QCoro::Task<void> ProfileItem::deleteProfile() {
  if (!itemController()) co_return;
  const auto& l = appLocalizations();
  const std::string id = m_profile.id;
  auto asking = globalState().showMessage(messageOptions(l.tip(), plainText(l.deleteTip(l.profile()))));
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true) co_return;
  // Looked up again: the program may have ended while the question was open.
  AppController* c = itemController();
  if (!c) co_return;
  auto deleting = c->deleteProfile(id);
  co_await std::move(deleting);
}

}  // namespace velmora::views
