/*
 * Edits one profile's name and, for a URL profile, its URL, auto-update switch and interval, and
 * lets the user replace the profile's content by uploading a file or editing it in an EditorPage.
 * New content waits in m_fileData until confirm. confirm checks the fields, then either stores the
 * edited fields, downloading again when the URL changed, or writes the file and the record
 * together. Stores go through withEditedFields onto the profile as the store holds it at that
 * moment. Leaving with new content asks first.
 */
#include "views/profiles/edit_profile_view.h"
#include "views/editor/editor_page.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/guarded.h"
#include "base/scheduler.h"
#include "common/picker.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "views/profiles/profile_texts.h"
#include "widgets/chip.h"
#include "widgets/float_layout.h"
#include "widgets/floating_action_button.h"
#include "widgets/list_item.h"
#include "widgets/navigator.h"
#include "widgets/overlay.h"
#include "widgets/pop_scope.h"
#include "widgets/scroll.h"
#include "widgets/text_field.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

using controller::AppController;
using controller::SafeRunOptions;
using namespace std::chrono_literals;

namespace {

constexpr auto kUrlChangeDelay = 300ms;

AppController* editController() {
  return globalState().appController<AppController>();
}

ui::GrowingTextField* field(const QString& label, const QString& text, ui::TextValidator validator) {
  auto* f = new ui::GrowingTextField;
  f->setLabel(label);
  f->setText(text);
  f->setValidator(std::move(validator));
  // Checked only when confirm calls validate.
  f->setAutovalidateMode(ui::AutovalidateMode::disabled);
  f->setAccessibleName(label);
  return f;
}

// The fields this page edits, taken from `edited` into `live`; every other field stays as
// `live` has it.
Profile withEditedFields(Profile live, const Profile& edited) {
  live.label = edited.label;
  live.url = edited.url;
  live.autoUpdate = edited.autoUpdate;
  live.autoUpdateDuration = edited.autoUpdateDuration;
  return live;
}

}  // namespace

EditProfileView::EditProfileView(Profile profile, QWidget* parent)
    : QWidget(parent), m_profile(std::move(profile)), m_autoUpdate(m_profile.autoUpdate) {
  const auto& l = appLocalizations();
  // Only a profile with a URL gets the URL, auto-update and interval fields; confirm reads them
  // only in the same case.
  const bool isUrl = !m_profile.url.empty();
  // No file info hides the whole content row.
  m_fileInfo = AppController::profileFileInfo(m_profile);

  auto* form = new QWidget;
  auto* rows = new QVBoxLayout(form);
  rows->setContentsMargins(16, 16, 16, 72);
  rows->setSpacing(24);
  m_name =
      field(l.name(), QString::fromStdString(m_profile.label.value_or(std::string())), &profileNameError);
  rows->addWidget(m_name);
  if (isUrl) {
    m_url = field(l.url(), QString::fromStdString(m_profile.url), &profileUrlError);
    m_url->setLines(1, 5);
    rows->addWidget(m_url);
    m_autoUpdateRow = new ui::ListItem(
        l.autoUpdate(), ui::SwitchDelegate{m_autoUpdate, [this](bool on) { setAutoUpdate(on); }});
    m_autoUpdateRow->setPadding(QMargins(4, 0, 4, 0));
    rows->addWidget(m_autoUpdateRow);
    m_interval =
        field(l.autoUpdateInterval(), intervalText(m_profile.autoUpdateDuration), &autoUpdateIntervalError);
    // The interval field is shown only while auto-update is on.
    m_interval->setVisible(m_autoUpdate);
    rows->addWidget(m_interval);
  }

  m_contentRow = new QWidget;
  auto* content = new QVBoxLayout(m_contentRow);
  content->setContentsMargins(4, 0, 4, 0);
  content->setSpacing(4);
  auto* title = new ui::TooltipText(l.profile(), theme::TextRole::bodyLarge);
  content->addWidget(title);
  m_contentDesc = new ui::TooltipText({}, theme::TextRole::bodyMedium);
  content->addWidget(m_contentDesc);
  auto* chips = new QHBoxLayout;
  chips->setContentsMargins(0, 8, 0, 0);
  chips->setSpacing(12);
  m_editChip = new ui::CommonChip(
      l.edit(), [this] { editProfileFile(); }, ChipType::action, "edit");
  m_editChip->setAccessibleName(l.edit());
  m_uploadChip = new ui::CommonChip(
      l.upload(), [this] { uploadProfileFile(); }, ChipType::action, "upload");
  m_uploadChip->setAccessibleName(l.upload());
  chips->addWidget(m_editChip);
  chips->addWidget(m_uploadChip);
  chips->addStretch(1);
  content->addLayout(chips);
  rows->addWidget(m_contentRow);
  rows->addStretch(1);
  refreshContentRow();

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(form);
  scroll->viewport()->setAutoFillBackground(false);
  form->setAutoFillBackground(false);
  ui::CommonScrollBar::attach(scroll);

  m_save = new ui::FloatingActionButton("save", l.save(), l.save());
  connect(m_save, &QAbstractButton::clicked, this, [this] { handleConfirm(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new ui::FloatLayout(scroll, new ui::FloatWrapper(m_save)));

  // Name, URL and interval alone never hold the page back; new content does.
  new ui::CommonPopScope(this, [this](std::function<void(bool)> answer) { handleBack(std::move(answer)); });
}

void EditProfileView::setAutoUpdate(bool value) {
  if (m_autoUpdate == value) return;
  m_autoUpdate = value;
  if (m_interval) m_interval->setVisible(value);
}

void EditProfileView::refreshContentRow() {
  m_contentRow->setVisible(m_fileInfo.has_value());
  if (!m_fileInfo) return;
  const QString age = ageText(lastUpdateTimeDesc(m_fileInfo->lastModified));
  m_contentDesc->setText(QString::fromStdString(m_fileInfo->desc(age.toStdString())));
}

void EditProfileView::takeContent(QByteArray bytes) {
  // The row then shows the new bytes' size and the current local time, though nothing is stored
  // until confirm.
  if (m_fileInfo) {
    m_fileInfo = FileInfo{bytes.size(), Clock::nowLocal()};
    refreshContentRow();
  }
  m_fileData = std::move(bytes);
}

// ---- upload ----

void EditProfileView::uploadProfileFile() {
  detach(upload(), QStringLiteral("uploadProfileFile"));
}

QCoro::Task<void> EditProfileView::upload() {
  AppController* c = editController();
  if (!c) co_return;
  QPointer<EditProfileView> self = this;
  auto picking = c->safeRun<std::optional<PickedFile>>([c] { return c->picker().pickerFile(); });
  const std::optional<std::optional<PickedFile>> picked = co_await std::move(picking);
  // The outer optional is empty when the run failed, the inner one when no file was picked; an
  // empty file is ignored too.
  if (!self || !picked || !*picked || (*picked)->bytes.isEmpty()) co_return;
  takeContent((*picked)->bytes);
}

// ---- the content editor ----

void EditProfileView::editProfileFile() {
  detach(edit(), QStringLiteral("editProfileFile"));
}

QCoro::Task<void> EditProfileView::edit() {
  AppController* c = editController();
  if (!c) co_return;
  QPointer<EditProfileView> self = this;
  // The text is read once and cached, so later openings start from the last accepted edit. A
  // failed read opens an empty editor.
  if (!m_rawText) {
    auto reading = c->readProfileFile(m_profile);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!self) co_return;
    // Checked again because another edit() may have filled the cache during the read.
    if (!m_rawText) m_rawText = bytes ? QString::fromUtf8(*bytes) : QString();
  }
  const QString name = profileName(m_profile);
  // Valid text closes the editor with it; the engine's objection is shown and the editor stays.
  auto save = [c](QWidget* context, QString, QString content) {
    // The check can outlast the editor page.
    QPointer<QWidget> editor = context;
    detach(
        [](AppController* c, QPointer<QWidget> editor, QString content) -> QCoro::Task<void> {
          SafeRunOptions options;
          options.title = appLocalizations().tip();
          options.silence = false;
          auto validating =
              c->safeRun<QString>([c, content] { return c->validateProfileText(content); }, options);
          const std::optional<QString> verdict = co_await std::move(validating);
          // With no verdict the run failed; with no editor the page has closed; either way nothing
          // more happens.
          if (!verdict || !editor) co_return;
          if (!verdict->isEmpty()) {
            auto showing =
                globalState().showMessage(messageOptions(appLocalizations().tip(), plainText(*verdict)));
            co_await std::move(showing);
            co_return;
          }
          // The content becomes the route result that the push callback below receives.
          ui::Route::popOf(editor, QVariant(content));
        }(c, editor, std::move(content)),
        QStringLiteral("handleSaveEdit"));
  };
  EditorPageOptions options;
  options.title = name;
  options.content = *m_rawText;
  options.languages = {Language::yaml};
  options.onSave = save;
  options.onPop = [self, name, save](QWidget* context, QString title, QString content) -> QCoro::Task<bool> {
    // Unchanged text, or a page that has gone, lets the editor close without asking.
    if (!self || content == self->m_rawText.value_or(QString())) co_return true;
    auto asking =
        globalState().showMessage(messageOptions(name, plainText(appLocalizations().hasCacheChange())));
    const std::optional<bool> answer = co_await std::move(asking);
    // Any answer but yes closes the editor and drops the edit.
    if (answer != true) co_return true;
    save(context, std::move(title), std::move(content));
    // On yes the editor stays; the save pops it if the text is valid.
    co_return false;
  };
  ui::Navigator::push(this, new EditorPage(std::move(options)), [self](ui::RouteResult result) {
    // A close without a text result leaves the cache and m_fileData unchanged.
    if (!self || !result || !result->canConvert<QString>()) return;
    const QString text = result->toString();
    self->m_rawText = text;
    self->takeContent(text.toUtf8());
  });
}

// ---- confirm and back ----

void EditProfileView::handleConfirm() {
  // Blocks a second confirm while a file save is running.
  if (m_confirming) return;
  detach(confirm(), QStringLiteral("handleConfirm"));
}

QCoro::Task<void> EditProfileView::confirm() {
  AppController* c = editController();
  if (!c) co_return;
  const bool isUrl = !m_profile.url.empty();
  bool valid = m_name->validate();
  if (isUrl) {
    // validate() comes first so every field is checked and shows its error, even after an earlier
    // failure.
    valid = m_url->validate() && valid;
    if (m_autoUpdate) valid = m_interval->validate() && valid;
  }
  if (!valid) co_return;

  Profile edited = m_profile;
  edited.label = m_name->text().toStdString();
  if (isUrl) {
    edited.url = m_url->text().toStdString();
    edited.autoUpdate = m_autoUpdate;
    // A text left in the hidden field that is no number keeps the current interval.
    if (const auto duration = parseInterval(m_interval->text())) edited.autoUpdateDuration = *duration;
  }
  // A file profile keeps an empty URL, so urlChanged stays false for it.
  const bool urlChanged = edited.url != m_profile.url;

  if (!m_fileData) {
    if (urlChanged) {
      // The download stores the edited fields when it succeeds; a failure is a notice and
      // leaves the stored profile as it was.
      // The controller is looked up again after each wait: the program may be ending.
      detach(c->safeRunVoid([edited]() -> QCoro::Task<void> {
        co_await Scheduler::instance().sleep(kUrlChangeDelay);
        AppController* now = editController();
        if (!now) co_return;
        auto updating = now->updateProfile(edited);
        co_await std::move(updating);
        now = editController();
        if (!now) co_return;
        // A profile deleted during the download is not brought back.
        if (std::optional<Profile> live = sel::profile(now->store(), edited.id))
          now->setProfile(withEditedFields(*live, edited));
      }),
             QStringLiteral("updateProfile"));
    } else if (std::optional<Profile> live = sel::profile(c->store(), edited.id)) {
      // Into the record as it is now: a download that ended while the page was open stays.
      c->setProfileAndAutoApply(withEditedFields(*live, edited));
    }
    // The page closes at once; any download runs on without it.
    closePage();
    co_return;
  }

  m_confirming = true;
  QPointer<EditProfileView> self = this;
  const auto& l = appLocalizations();
  // A yes to this question turns auto-update off for the saved profile; any other answer keeps it.
  if (!edited.url.empty() && edited.autoUpdate) {
    auto asking = globalState().showMessage(messageOptions(l.tip(), plainText(l.profileHasUpdate())));
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self) co_return;
    if (answer == true) edited.autoUpdate = false;
  }
  // Content the engine refuses is shown in a dialog and the page stays open. The file and
  // the record are stored together, also when the page closes while the file is written.
  SafeRunOptions options;
  options.title = l.tip();
  options.silence = false;
  // Copied so the run owns its bytes even if the page goes.
  const QByteArray bytes = *m_fileData;
  auto saving = c->safeRun<bool>(
      [c, edited, bytes]() -> QCoro::Task<bool> {
        auto writing = c->saveProfileFile(edited, bytes);
        const Profile saved = co_await std::move(writing);
        AppController* now = editController();  // the program may have ended meanwhile
        if (!now) co_return false;
        // A profile deleted meanwhile is not brought back.
        if (std::optional<Profile> live = sel::profile(now->store(), saved.id)) {
          Profile next = withEditedFields(*live, saved);
          // withEditedFields copies only four fields, so the new update date is carried over by
          // hand.
          next.lastUpdateDate = saved.lastUpdateDate;
          now->setProfileAndAutoApply(std::move(next));
        }
        co_return true;
      },
      options);
  // No value means the run failed and the page stays for another try; any value, even false,
  // closes the page.
  const std::optional<bool> saved = co_await std::move(saving);
  if (!self) co_return;
  m_confirming = false;
  if (!saved) co_return;
  closePage();
}

void EditProfileView::handleBack(std::function<void(bool)> answer) {
  // Without new content leaving is allowed at once.
  if (!m_fileData) {
    answer(true);
    return;
  }
  detach(back(std::move(answer)), QStringLiteral("handleBack"));
}

QCoro::Task<void> EditProfileView::back(std::function<void(bool)> answer) {
  QPointer<EditProfileView> self = this;
  const auto& l = appLocalizations();
  auto asking = globalState().showMessage(messageOptions(l.tip(), plainText(l.fileIsUpdate())));
  const std::optional<bool> confirmed = co_await std::move(asking);
  if (!self) co_return;
  if (confirmed == true) {
    // The page stays and confirm runs, which closes it if the save succeeds.
    answer(false);
    handleConfirm();
    co_return;
  }
  // Any other answer leaves and drops the new content.
  answer(true);
}

void EditProfileView::closePage() {
  ui::Route::popOf(this);
}

}  // namespace velmora::views
