/*
 * Shows the engine link's status, the current profile, each visible group's chosen proxy and the
 * traffic as plain-text labels. refresh rebuilds all of them whenever one of the watched store
 * slices changes. As the UI presenter it shows notices below the content for three seconds.
 * Message requests stack in a vector, and the newest one fills the single in-window panel until a
 * button answers it; the entry below it then comes back. Colors come from the theme through
 * applyColors, which runs at start and on each theme change, while paintEvent fills the background
 * itself.
 */
#include "placeholder_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/num.h"
#include "providers/selectors.h"
#include "providers/store.h"
#include "providers/watch.h"
#include "theme/theme.h"

namespace velmora::app {

namespace {
// Plain text keeps names from being read as markup. Without a current theme the label keeps its
// default font.
QLabel* plainLabel(QWidget* parent, theme::TextRole role) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // names come from profiles and the engine
  label->setWordWrap(true);
  if (auto* t = theme::Theme::current()) label->setFont(t->typography().font(role));
  return label;
}

// Any status other than connected or disconnected reads as connecting.
QString statusName(CoreStatus status) {
  switch (status) {
    case CoreStatus::connected:
      return QStringLiteral("connected");
    case CoreStatus::disconnected:
      return QStringLiteral("disconnected");
    default:
      return QStringLiteral("connecting");
  }
}
}  // namespace

// All labels and the hidden message panel exist before the first applyColors and refresh, because
// both write into them without checks.
PlaceholderWindow::PlaceholderWindow(const Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  setWindowTitle(QStringLiteral("Velmora"));
  setMinimumSize(380, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(12);
  title_ = plainLabel(this, theme::TextRole::headlineSmall);
  title_->setText(QStringLiteral("Velmora"));
  status_ = plainLabel(this, theme::TextRole::titleMedium);
  profile_ = plainLabel(this, theme::TextRole::bodyLarge);
  groups_ = plainLabel(this, theme::TextRole::bodyMedium);
  traffic_ = plainLabel(this, theme::TextRole::bodyMedium);
  notice_ = plainLabel(this, theme::TextRole::bodyMedium);
  // The notice stays hidden until showNotifier is called, and the timer hides it again.
  notice_->hide();
  // notice_ is left out here and added last, so it sits under the message panel at the bottom.
  for (QLabel* l : {title_, status_, profile_, groups_, traffic_}) layout->addWidget(l);
  layout->addStretch(1);

  messagePanel_ = new QWidget(this);
  auto* panel = new QVBoxLayout(messagePanel_);
  messageTitle_ = plainLabel(messagePanel_, theme::TextRole::titleLarge);
  messageText_ = plainLabel(messagePanel_, theme::TextRole::bodyMedium);
  messageText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  messageText_->setMaximumWidth(300);
  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(messagePanel_);
  confirm_ = new QPushButton(messagePanel_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  panel->addWidget(messageTitle_);
  panel->addWidget(messageText_);
  panel->addLayout(buttons);
  // With auto-fill the panel paints its own Window color, which applyColors sets to
  // surfaceContainerHigh so the panel stands apart from the window surface.
  messagePanel_->setAutoFillBackground(true);
  messagePanel_->hide();
  // The panel and the notice come after the stretch, so they sit at the bottom of the window.
  layout->addWidget(messagePanel_);
  layout->addWidget(notice_);
  connect(cancel_, &QPushButton::clicked, this, [this] { finishMessage(false); });
  connect(confirm_, &QPushButton::clicked, this, [this] { finishMessage(true); });

  noticeTimer_ = new QTimer(this);
  noticeTimer_->setSingleShot(true);
  // Calling start again for a newer notice restarts the countdown, so each notice stays up for the
  // full three seconds.
  noticeTimer_->setInterval(3000);
  connect(noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);

  // Colors follow theme changes, and any change to the slices watched below rebuilds every text.
  // The store is held by reference, so it must outlive this window.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, [this] { applyColors(); });
  watch(this, store_,
        slices({Slice::CoreStatus, Slice::Profiles, Slice::CurrentProfileId, Slice::Groups, Slice::Traffics,
                Slice::TotalTraffic, Slice::PatchClashConfig}),
        [this] { refresh(); });
  applyColors();
  refresh();
  resize(900, 600);
}

PlaceholderWindow::~PlaceholderWindow() {
  // Questions still open when the window goes count as dismissed, newest first.
  auto open = std::exchange(messages_, {});
  // Swapping the list out first means a callback that shows or answers a message works on an empty
  // list, not on the one being walked.
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (it->done) it->done(std::nullopt);
}

QString PlaceholderWindow::statusText() const {
  return status_->text();
}
QString PlaceholderWindow::profileText() const {
  return profile_->text();
}
QString PlaceholderWindow::groupsText() const {
  return groups_->text();
}
QString PlaceholderWindow::trafficText() const {
  return traffic_->text();
}

void PlaceholderWindow::refresh() {
  status_->setText(QStringLiteral("Core: ") + statusName(store_.app().coreStatus));
  // A profile without a label shows its id. With no current profile the line reads "Profile:
  // none".
  const auto profile = sel::currentProfile(store_);
  profile_->setText(
      QStringLiteral("Profile: ") +
      (profile ? QString::fromStdString(profile->label.value_or(profile->id)) : QStringLiteral("none")));
  QStringList lines;
  // Hidden groups are skipped. The shown name is the user's selection, else the group's now, else
  // "-". For example, group Auto with no selection and now HK gives "Auto: HK".
  for (const Group& g : store_.app().groups) {
    if (g.hidden.value_or(false)) continue;
    const auto chosen = sel::getSelectedProxyName(store_, g.name);
    lines << QString::fromStdString(g.name) + QStringLiteral(": ") +
                 QString::fromStdString(chosen.value_or(g.now.value_or(std::string("-"))));
  }
  groups_->setText(lines.isEmpty() ? QStringLiteral("No groups")
                                   : QStringLiteral("Groups\n") + lines.join('\n'));
  const auto& traffics = *store_.app().traffics;
  // With no traffic sample yet, the per-second fields use a zero Traffic.
  const Traffic last = traffics.lastOrNull() ? *traffics.lastOrNull() : Traffic{};
  const Traffic total = store_.app().totalTraffic;
  traffic_->setText(QStringLiteral("Traffic  up %1/s  down %2/s   total up %3  down %4")
                        .arg(QString::fromStdString(traffic(last.up).show()),
                             QString::fromStdString(traffic(last.down).show()),
                             QString::fromStdString(traffic(total.up).show()),
                             QString::fromStdString(traffic(total.down).show())));
}

void PlaceholderWindow::applyColors() {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPalette p = palette();
  p.setColor(QPalette::Window, s.surface);
  p.setColor(QPalette::WindowText, s.onSurface);
  setPalette(p);
  QPalette panel = messagePanel_->palette();
  panel.setColor(QPalette::Window, s.surfaceContainerHigh);
  panel.setColor(QPalette::WindowText, s.onSurface);
  messagePanel_->setPalette(panel);
  QPalette n = notice_->palette();
  n.setColor(QPalette::WindowText, s.primary);
  notice_->setPalette(n);
  update();
}

void PlaceholderWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::colorScheme(this).surface);
}

void PlaceholderWindow::changeEvent(QEvent* event) {
  // paintEvent takes its fill from the color scheme rather than from Qt's own background, so
  // palette changes must trigger a repaint here.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
  QWidget::changeEvent(event);
}

void PlaceholderWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; the handler alone decides what happens next.
  if (closeHandler_) {
    event->ignore();
    closeHandler_();
    return;
  }
  QWidget::closeEvent(event);
}

void PlaceholderWindow::showNotifier(const QString& text, const std::optional<MessageAction>&) {
  notice_->setText(text);
  notice_->show();
  noticeTimer_->start();
}

void PlaceholderWindow::showMessage(const MessageRequest& request,
                                    std::function<void(std::optional<bool>)> done) {
  // The new request goes on top and is shown at once, covering any older one until it is answered.
  messages_.push_back({request, std::move(done)});
  showTopMessage();
}

void PlaceholderWindow::showTopMessage() {
  if (messages_.empty()) {
    messagePanel_->hide();
    return;
  }
  const MessageRequest& request = messages_.back().request;
  messageTitle_->setText(request.title);
  messageText_->setText(joinedText(request.message));
  cancel_->setText(request.cancelText);
  // A request that cannot be cancelled hides the cancel button, which leaves confirm as the only
  // answer.
  cancel_->setVisible(request.cancelable);
  confirm_->setText(request.confirmText);
  messagePanel_->show();
}

void PlaceholderWindow::finishMessage(std::optional<bool> answer) {
  // A click with nothing open does nothing.
  if (messages_.empty()) return;
  // The callback is taken out and its entry popped before it runs. By then the panel already shows
  // the next question, and a callback that opens another question puts it correctly on top.
  auto done = std::move(messages_.back().done);
  messages_.pop_back();
  showTopMessage();
  if (done) done(answer);
}

// Any child widget is deleted later, and the caller is answered at once with no result.
void PlaceholderWindow::showCommonDialog(QWidget* child, const DialogOptions&,
                                         std::function<void(std::optional<QVariant>)> done) {
  // No screen shows its own dialogs yet.
  if (child) child->deleteLater();
  done(std::nullopt);
}

}  // namespace velmora::app
