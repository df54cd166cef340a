/*
 * Shows what the application wants to tell the user. Short notices go to the status state. Message
 * dialogs are built from a title, a body of styled text spans, and cancel and confirm buttons that
 * close the route with false and true. The dialog's result reaches `done` as an optional bool, and
 * any non-bool result becomes none. Without a context widget, nothing is shown and `done` gets
 * none at once.
 */
#include "manager/screen_presenter.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include "l10n/spoken.h"
#include "manager/status_manager_state.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/dialog.h"
#include "widgets/overlay.h"
#include "widgets/paint.h"

namespace velmora::manager {

namespace {
constexpr int kBodyWidth = 300;
constexpr int kBodyMaxHeight = 200;

// Read-only text whose size is the size it was given (the dialog asks for the hint).
class MessageBody : public QTextEdit {
 public:
  // Returning the current size makes the setFixedSize call in messageBody decide how much room the
  // dialog gives the body.
  QSize sizeHint() const override { return size(); }
  QSize minimumSizeHint() const override { return size(); }
  bool hasHeightForWidth() const override { return false; }
};

// The default is labelLarge in onSurface. Links use primary with an underline, and bodyMedium also
// switches to onSurfaceVariant.
QTextCharFormat spanFormat(TextSpan::Style style, const theme::ColorScheme& s) {
  QTextCharFormat f;
  theme::TextRole role = theme::TextRole::labelLarge;
  QColor color = s.onSurface;
  switch (style) {
    case TextSpan::Style::link:
      color = s.primary;
      f.setFontUnderline(true);
      break;
    case TextSpan::Style::headlineSmall:
      role = theme::TextRole::headlineSmall;
      break;
    case TextSpan::Style::bodyMedium:
      role = theme::TextRole::bodyMedium;
      color = s.onSurfaceVariant;
      break;
    case TextSpan::Style::titleMedium:
      role = theme::TextRole::titleMedium;
      break;
    case TextSpan::Style::body:
      break;
  }
  // FontPropertiesSpecifiedOnly merges only the properties the role's font sets, keeping the
  // others from the document.
  f.setFont(ui::textFont(role), QTextCharFormat::FontPropertiesSpecifiedOnly);
  f.setForeground(color);
  return f;
}
}  // namespace

ScreenPresenter::ScreenPresenter(StatusManagerState& status, QWidget* context)
    : status_(status), context_(context) {}

void ScreenPresenter::showNotifier(const QString& text, const std::optional<MessageAction>& action) {
  status_.message(text, action);
}

QWidget* ScreenPresenter::messageBody(const StyledText& message) {
  auto* view = new MessageBody;
  view->setObjectName(QStringLiteral("messageBody"));
  view->setReadOnly(true);
  view->setAcceptRichText(false);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view->setFrameShape(QFrame::NoFrame);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->viewport()->setAutoFillBackground(false);
  view->setStyleSheet(QStringLiteral("background: transparent;"));
  const theme::ColorScheme s = theme::colorScheme(nullptr);
  QTextCursor cursor(view->document());
  // Text goes in as text: names and addresses from outside are never read as markup.
  QString spoken;
  for (const TextSpan& span : message) {
    cursor.insertText(span.text, spanFormat(span.style, s));
    // The accessible name is the spoken form of every span joined in order.
    spoken += l10n::spokenForm(span.text);
  }
  view->setAccessibleName(spoken);
  // The text width is fixed before measuring, so the height reflects wrapping at 300.
  view->document()->setTextWidth(kBodyWidth);
  // A document 150 high gives 154; one 300 high is capped at 200, and the rest is reached by
  // vertical scrolling.
  const int height = std::min(kBodyMaxHeight, int(view->document()->size().height()) + 4);
  view->setFixedSize(kBodyWidth, height);
  return view;
}

void ScreenPresenter::showMessage(const MessageRequest& request,
                                  std::function<void(std::optional<bool>)> done) {
  // Returns before any button is created, so nothing is left unowned.
  if (!context_) {
    if (done) done(std::nullopt);
    return;
  }
  QList<QWidget*> actions;
  if (request.cancelable) {
    auto* cancel = new ui::TextButton(request.cancelText);
    cancel->setAccessibleName(request.cancelText);
    // Using the button as the connection's context ends the connection when the button is
    // destroyed.
    QObject::connect(cancel, &QAbstractButton::clicked, cancel,
                     [cancel] { ui::Route::popOf(cancel, false); });
    actions << cancel;
  }
  auto* confirm = new ui::TextButton(request.confirmText);
  confirm->setAccessibleName(request.confirmText);
  QObject::connect(confirm, &QAbstractButton::clicked, confirm,
                   [confirm] { ui::Route::popOf(confirm, true); });
  actions << confirm;
  auto* dialog = new ui::CommonDialog(request.title, messageBody(request.message), actions);
  dialog->setObjectName(QStringLiteral("messageDialog"));
  ui::DialogOptions options;
  options.dismissible = request.dismissible;
  ui::showCommonDialog(context_, dialog, options, [done = std::move(done)](ui::RouteResult result) {
    if (!done) return;
    // A route closed without a value, or with a non-bool one, reports none.
    if (!result || !result->canConvert<bool>())
      done(std::nullopt);
    else
      done(result->toBool());
  });
}

void ScreenPresenter::showCommonDialog(QWidget* child, const DialogOptions& options,
                                       std::function<void(std::optional<QVariant>)> done) {
  if (!context_) {
    // Nothing has taken the child, so it is deleted here before `done` hears none.
    delete child;
    if (done) done(std::nullopt);
    return;
  }
  // The options are copied field by field into the widget layer's own options type.
  ui::showCommonDialog(context_, child, ui::DialogOptions{options.dismissible, options.filter},
                       [done = std::move(done)](ui::RouteResult result) {
                         if (done) done(std::move(result));
                       });
}

}  // namespace velmora::manager
