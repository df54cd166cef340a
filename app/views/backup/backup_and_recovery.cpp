/*
 * Shows the backup and recovery page: a remote section that either asks to bind a WebDAV account
 * or shows the account, its reachability, the file name and remote backup and recovery; a local
 * section; and the recovery strategy option. Store watches rebuild the whole body when the stored
 * account changes and relabel the strategy button when app settings change. Each rebuild replaces
 * the DAV client and advances checkRound_, so that a ping from an older client is dropped, and
 * moves focus to the matching control in the new body. Row taps start detached coroutines that ask
 * through dialogs, run the work through the controller's safeRun with a title, and report success
 * in a message.
 */
#include "views/backup/backup_and_recovery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "common/picker.h"
#include "common/utils.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "net/dav_client.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/backup/recovery_options_dialog.h"
#include "views/backup/webdav_form_dialog.h"
#include "widgets/buttons.h"
#include "widgets/circle_loading.h"
#include "widgets/fade_box.h"
#include "widgets/focus_order.h"
#include "widgets/icon_glyph.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/options_dialog.h"
#include "widgets/paint.h"
#include "widgets/scaffold.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

namespace {

// Shared by the dot and the loading ring, so the mark keeps its size when one replaces the other.
constexpr int kMarkSize = 12;

// The ended check: a dot, green when the server answered, red otherwise.
class ReachabilityDot : public QWidget {
 public:
  // The dot has no text, so its accessible name carries the result.
  explicit ReachabilityDot(bool reachable) : reachable_(reachable) {
    setFixedSize(kMarkSize, kMarkSize);
    setAccessibleName(reachable ? appLocalizations().reachable() : appLocalizations().unreachable());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(reachable_ ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36));
    p.drawEllipse(QRectF(rect()));
  }

 private:
  bool reachable_;
};

// May give nullptr; the coroutines below ask again after each wait instead of keeping the first
// answer.
controller::AppController* appController() {
  return globalState().appController<controller::AppController>();
}

// The localization key is the prefix followed by the strategy's enum name.
QString strategyText(RecoveryStrategy strategy) {
  const auto name = enumName(strategy);
  return appLocalizations().byName(QStringLiteral("recoveryStrategy_") +
                                   QString::fromUtf8(name.data(), qsizetype(name.size())));
}

}  // namespace

BackupAndRecovery::BackupAndRecovery(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("backupAndRecovery"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scaffold_ = new ui::CommonScaffold;
  scaffold_->setTitle(appLocalizations().backupAndRecovery());
  column->addWidget(scaffold_);
  Store& store = globalState().store();
  // Rebuilds only when the stored account differs from the one drawn, so a write that leaves it
  // equal keeps the page and its running check.
  watch(this, store, slices({Slice::AppDAVSetting}), [this] {
    if (globalState().config().dav != shownDav_) rebuild();
  });
  // A strategy change only relabels the button; the body stays.
  watch(this, store, slices({Slice::AppSetting}), [this] { refreshStrategy(); });
  rebuild();
}

BackupAndRecovery::~BackupAndRecovery() = default;

QWidget* BackupAndRecovery::accountRow(const DAV& dav) {
  const auto& l = appLocalizations();
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("davAccountRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 8, 24, 12);  // 4 more below: the space before the file row
  line->setSpacing(16);
  line->addWidget(new ui::IconGlyph("account_circle"));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* user = new ui::TooltipText(QString::fromStdString(dav.user), theme::TextRole::bodyLarge);
  user->setObjectName(QStringLiteral("davUser"));
  user->setMaxLines(1);
  texts->addWidget(user);
  auto* status = new QHBoxLayout;
  status->setSpacing(0);
  auto* connectivity = new QLabel(l.connectivity());
  connectivity->setTextFormat(Qt::PlainText);
  connectivity->setFont(ui::textFont(theme::TextRole::bodyMedium));
  // The label's colour is taken from the scheme this page paints with at the moment the row is
  // built.
  const QColor variant = theme::colorScheme(this).onSurfaceVariant;
  QPalette pal = connectivity->palette();
  pal.setColor(QPalette::WindowText, variant);
  connectivity->setPalette(pal);
  status->addWidget(connectivity);
  // Starts as a loading ring tagged checking; the reachability coroutine replaces the child with a
  // dot through mark_, which therefore points at the row of the latest build.
  auto* mark = new ui::FadeThroughBox(Qt::AlignCenter);
  mark->setObjectName(QStringLiteral("davReachability"));
  mark->setFixedSize(kMarkSize, kMarkSize);
  auto* ring = new ui::CommonCircleLoading;
  ring->setFixedSize(kMarkSize, kMarkSize);
  mark->setChild(ring, QStringLiteral("checking"));
  mark_ = mark;
  status->addWidget(mark);
  status->addStretch(1);
  texts->addLayout(status);
  line->addLayout(texts, 1);
  auto* edit = new ui::TextButton(l.edit(), ui::TextButton::Kind::tonal);
  edit->setObjectName(QStringLiteral("davEdit"));
  connect(edit, &QAbstractButton::clicked, this, [this] { showAddWebDAV(globalState().config().dav); });
  line->addWidget(edit);
  return row;
}

void BackupAndRecovery::rebuild() {
  const auto& l = appLocalizations();
  // Remembered for the watch's comparison.
  shownDav_ = globalState().config().dav;
  reachable_.reset();
  // Deleted later rather than at once: QPointer copies held by running backups or recoveries turn
  // null once it goes, and those then fail with the account-changed error.
  if (client_) client_->deleteLater();
  client_ = nullptr;
  // Any check still waiting on an older client sees a different round and drops its result.
  ++checkRound_;

  QList<QWidget*> remote;
  if (!shownDav_) {
    auto* bind = new ui::ListItem(l.noInfo());
    bind->setObjectName(QStringLiteral("davBindRow"));
    bind->setSubtitle(l.pleaseBindWebDAV());
    bind->setLeading(new ui::IconGlyph("account_circle"));
    auto* button = new ui::TextButton(l.bind(), ui::TextButton::Kind::tonal);
    button->setObjectName(QStringLiteral("davBind"));
    connect(button, &QAbstractButton::clicked, this, [this] { showAddWebDAV(std::nullopt); });
    bind->setTrailing(button);
    remote << bind;
  } else {
    const DAV dav = *shownDav_;
    remote << accountRow(dav);
    ui::InputDelegate input;
    input.title = l.file();
    input.value = QString::fromStdString(dav.fileName);
    input.resetValue = QStringLiteral("backup.zip");
    // A nullopt from the input is ignored by handleChange.
    input.onChanged = [this](std::optional<QString> text) { handleChange(std::move(text)); };
    auto* file = new ui::ListItem(l.file(), input);
    file->setObjectName(QStringLiteral("davFileRow"));
    file->setSubtitle(QString::fromStdString(dav.fileName));
    remote << file;
    auto* backup = new ui::ListItem(l.backup());
    backup->setObjectName(QStringLiteral("remoteBackupRow"));
    backup->setSubtitle(l.remoteBackupDesc());
    backup->setOnTap([this] { detach(backupOnWebDAV(), QStringLiteral("remote backup")); });
    remote << backup;
    auto* recovery = new ui::ListItem(l.recovery());
    recovery->setObjectName(QStringLiteral("remoteRecoveryRow"));
    recovery->setSubtitle(l.remoteRecoveryDesc());
    recovery->setOnTap([this] { detach(handleRecoveryOnWebDAV(), QStringLiteral("remote recovery")); });
    remote << recovery;

    // Every drawing with an account checks it anew; an older check that ends late is ignored.
    client_ = new net::DAVClient(dav, this);
    const int round = checkRound_;
    // A lambda without captures that takes its values as parameters: parameters are copied into
    // the coroutine frame, while captures would live in the temporary lambda that is gone before
    // the ping answers.
    auto check = [](QPointer<BackupAndRecovery> self, QPointer<net::DAVClient> client,
                    int round) -> QCoro::Task<void> {
      auto pinging = client->pingResult();
      const bool ok = co_await std::move(pinging);
      // Stops if the page was destroyed or a rebuild has begun a newer round; round 3 finishing
      // after a rebuild set checkRound_ to 4 changes nothing.
      if (!self || round != self->checkRound_) co_return;
      self->reachable_ = ok;
      // mark_ is checked before use; when it is set, the dot replaces the ring under the tag ok or
      // fail.
      if (self->mark_)
        self->mark_->setChild(new ReachabilityDot(ok), ok ? QStringLiteral("ok") : QStringLiteral("fail"));
      emit self->reachabilityChecked(ok);
    };
    detach(check(this, client_, round), QStringLiteral("reachability"));
  }

  auto* localBackup = new ui::ListItem(l.backup());
  localBackup->setObjectName(QStringLiteral("localBackupRow"));
  localBackup->setSubtitle(l.localBackupDesc());
  localBackup->setOnTap([this] { detach(backupOnLocal(), QStringLiteral("local backup")); });
  auto* localRecovery = new ui::ListItem(l.recovery());
  localRecovery->setObjectName(QStringLiteral("localRecoveryRow"));
  localRecovery->setSubtitle(l.localRecoveryDesc());
  localRecovery->setOnTap([this] { detach(handleRecoveryOnLocal(), QStringLiteral("local recovery")); });

  auto* strategy = new ui::ListItem(l.recoveryStrategy());
  strategy->setObjectName(QStringLiteral("recoveryStrategyRow"));
  // Left without text here; refreshStrategy at the end of rebuild labels it.
  strategyButton_ = new ui::TextButton(QString(), ui::TextButton::Kind::filled);
  strategyButton_->setObjectName(QStringLiteral("recoveryStrategyButton"));
  connect(strategyButton_, &QAbstractButton::clicked, this, [this] { handleUpdateRecoveryStrategy(); });
  strategy->setTrailing(strategyButton_);
  strategy->setOnTap([this] { handleUpdateRecoveryStrategy(); });

  QList<QWidget*> widgets;
  widgets << ui::generateSection(remote, l.remote(), true);
  widgets << ui::generateSection({localBackup, localRecovery}, l.local());
  widgets << ui::generateSection({strategy}, l.options());
  // The old body is kept in hand so the focus can be mapped into the new body before the old one
  // goes.
  QWidget* before = scaffold_->body();  // deleted later, after the focus has moved on
  QWidget* focused = QApplication::focusWidget();
  scaffold_->setBody(ui::generateListView(widgets));
  // The focus, and the account dialog's opener, go to the control of the same name made now;
  // from Bind or Edit, to the account's button as it is now (Edit after a save, Bind after a
  // delete).
  QWidget* body = scaffold_->body();
  // Maps a widget of the old body to the same-named one in the new body. Bind and Edit map to
  // whichever exists now, so saving from Bind lands on davEdit. An unnamed widget, or one outside
  // the old body, gives nullptr.
  const auto counterpart = [this, before, body](QWidget* old) -> QWidget* {
    if (!before->isAncestorOf(old)) return nullptr;
    QString name = old->objectName();
    if (name == QLatin1String("davBind") || name == QLatin1String("davEdit"))
      name = shownDav_ ? QStringLiteral("davEdit") : QStringLiteral("davBind");
    return name.isEmpty() ? nullptr : body->findChild<QWidget*>(name);
  };
  // There is no old body on the first build, and counterpart reads before.
  if (before) ui::carryFocus(body, focused, counterpart);
  refreshStrategy();
}

void BackupAndRecovery::refreshStrategy() {
  // Nothing to label until rebuild has made the button.
  if (!strategyButton_) return;
  const QString text = strategyText(globalState().config().appSetting.recoveryStrategy);
  // An unchanged label skips the geometry update below.
  if (strategyButton_->text() == text) return;
  strategyButton_->setText(text);
  strategyButton_->setAccessibleName(appLocalizations().recoveryStrategy() + QStringLiteral(": ") + text);
  // A new label changes the button's size hint, so the layout is asked again.
  strategyButton_->updateGeometry();
}

void BackupAndRecovery::showAddWebDAV(std::optional<DAV> dav) {
  // The callback stores the new account, or nullopt to remove it; the account watch then rebuilds
  // the page.
  auto* dialog = new WebDAVFormDialog(std::move(dav), [](std::optional<DAV> next) {
    globalState().store().set<Slice::AppDAVSetting>(std::move(next));
  });
  // Its result is not used: the form stores the account itself.
  detach(globalState().showCommonDialog(dialog), QStringLiteral("webdav form"));
}

void BackupAndRecovery::handleChange(std::optional<QString> fileName) {
  if (!fileName) return;
  // With no account stored, the update returns the value unchanged.
  globalState().store().update<Slice::AppDAVSetting>([&](std::optional<DAV> dav) {
    if (dav) dav->fileName = fileName->toStdString();
    return dav;
  });
}

void BackupAndRecovery::handleUpdateRecoveryStrategy() {
  const auto& l = appLocalizations();
  // The choices travel as ints in QVariants; the label function turns each back into a strategy.
  const QVariantList options{int(RecoveryStrategy::compatible), int(RecoveryStrategy::override)};
  const int current = int(globalState().config().appSetting.recoveryStrategy);
  auto* dialog =
      new ui::OptionsDialog(l.recoveryStrategy(), options, QVariant(current),
                            [](const QVariant& v) { return strategyText(RecoveryStrategy(v.toInt())); });
  detach(
      [](QWidget* d) -> QCoro::Task<void> {
        auto showing = globalState().showCommonDialog(d);
        const std::optional<QVariant> chosen = co_await std::move(showing);
        // No answer, or one that is not an int, means the dialog was left without a choice.
        if (!chosen || !chosen->canConvert<int>()) co_return;
        const int value = chosen->toInt();
        // Only the two offered strategies are stored.
        if (value != int(RecoveryStrategy::compatible) && value != int(RecoveryStrategy::override)) co_return;
        globalState().store().update<Slice::AppSetting>([value](AppSettingProps s) {
          s.recoveryStrategy = RecoveryStrategy(value);
          return s;
        });
      }(dialog),
      QStringLiteral("recovery strategy"));
}

QCoro::Task<std::optional<RecoveryOption>> BackupAndRecovery::askRecoveryOption() {
  QPointer<BackupAndRecovery> self(this);
  auto showing = globalState().showCommonDialog(new RecoveryOptionsDialog);
  const std::optional<QVariant> result = co_await std::move(showing);
  // The choice is dropped if the page was destroyed or hidden while the dialog was open.
  if (!self || !self->isVisible()) co_return std::nullopt;
  co_return RecoveryOptionsDialog::optionOf(result);
}

QCoro::Task<void> BackupAndRecovery::backupOnLocal() {
  auto* c = appController();
  if (!c) co_return;
  const QString title = appLocalizations().backup();
  controller::SafeRunOptions options{title, true, true};
  auto running = c->safeRun<bool>(
      [c]() -> QCoro::Task<bool> {
        auto building = c->backupData();
        QByteArray bytes = co_await std::move(building);
        auto* now = appController();  // the program may have ended meanwhile
        if (!now) co_return false;
        auto saving = now->picker().saveFile(Utils::getBackupFileName(), std::move(bytes));
        const std::optional<QString> path = co_await std::move(saving);
        co_return path.has_value();
      },
      options);
  // Empty when safeRun did not complete, false when the save dialog gave no path; neither shows
  // the success message.
  const std::optional<bool> saved = co_await std::move(running);
  if (!saved || !*saved) co_return;
  auto telling =
      globalState().showMessage(messageOptions(title, plainText(appLocalizations().backupSuccess())));
  co_await std::move(telling);
}

QCoro::Task<void> BackupAndRecovery::handleRecoveryOnLocal() {
  QPointer<BackupAndRecovery> self(this);
  auto asking = askRecoveryOption();
  const std::optional<RecoveryOption> option = co_await std::move(asking);
  if (!option || !self) co_return;
  auto* c = appController();
  if (!c) co_return;
  auto picking = c->picker().pickerFile();
  std::optional<PickedFile> picked;
  try {
    // The picker may throw; its message is shown in a notifier and nothing is recovered.
    picked = co_await std::move(picking);
  } catch (const std::exception& e) {
    globalState().showNotifier(QString::fromUtf8(e.what()));
    co_return;
  }
  // No pick, or an empty file, ends without a message.
  if (!picked || picked->bytes.isEmpty()) co_return;
  c = appController();  // the program may have ended while the file was picked
  if (!c) co_return;
  const QString title = appLocalizations().recovery();
  controller::SafeRunOptions options{title, true, true};
  auto running = c->safeRunVoid(
      [c, bytes = picked->bytes, option = *option]() { return c->recoveryData(bytes, option); }, options);
  const bool ok = co_await std::move(running);
  if (!ok) co_return;
  auto telling =
      globalState().showMessage(messageOptions(title, plainText(appLocalizations().recoverySuccess())));
  co_await std::move(telling);
}

QCoro::Task<void> BackupAndRecovery::backupOnWebDAV() {
  auto* c = appController();
  if (!c) co_return;
  // The client is taken at tap time; if a rebuild replaces it and it is deleted before the upload,
  // the pointer turns null.
  QPointer<net::DAVClient> client = client_;
  const QString title = appLocalizations().backup();
  controller::SafeRunOptions options{title, true, true};
  auto running = c->safeRunVoid(
      [c, client]() -> QCoro::Task<void> {
        auto building = c->backupData();
        QByteArray bytes = co_await std::move(building);
        // Checked after the build, since the account can change while the data is being built; the
        // error goes through safeRunVoid like any other failure.
        if (!client) throw net::DavError(appLocalizations().davAccountChanged().toStdString());
        auto sending = client->backup(std::move(bytes));
        co_await std::move(sending);
      },
      options);
  const bool ok = co_await std::move(running);
  if (!ok) co_return;
  auto telling =
      globalState().showMessage(messageOptions(title, plainText(appLocalizations().backupSuccess())));
  co_await std::move(telling);
}

QCoro::Task<void> BackupAndRecovery::handleRecoveryOnWebDAV() {
  QPointer<BackupAndRecovery> self(this);
  // Taken before the option dialog, so an account change while it is open leads to the
  // account-changed error instead of a download from the new account.
  QPointer<net::DAVClient> client = client_;
  auto asking = askRecoveryOption();
  const std::optional<RecoveryOption> option = co_await std::move(asking);
  if (!option || !self) co_return;
  auto* c = appController();
  if (!c) co_return;
  const QString title = appLocalizations().recovery();
  controller::SafeRunOptions options{title, true, true};
  auto running = c->safeRunVoid(
      [client, option = *option]() -> QCoro::Task<void> {
        if (!client) throw net::DavError(appLocalizations().davAccountChanged().toStdString());
        auto fetching = client->recovery();
        QByteArray bytes = co_await std::move(fetching);
        auto* now = appController();  // the program may have ended during the download
        if (!now) co_return;
        auto restoring = now->recoveryData(std::move(bytes), option);
        co_await std::move(restoring);
      },
      options);
  const bool ok = co_await std::move(running);
  if (!ok) co_return;
  auto telling =
      globalState().showMessage(messageOptions(title, plainText(appLocalizations().recoverySuccess())));
  co_await std::move(telling);
}

}  // namespace velmora::views
