/*
 * Implements the process-wide application object. Construction connects the locale listener before
 * the selectors are made. The presenter-facing methods turn callback-style dialogs into awaitable
 * results, and static helpers write validation scratch files on a worker thread. CallbackAwaiter
 * bridges a callback to co_await through a shared record, so an answer given during start or later
 * each ends the wait once. Setting an application controller also starts mirroring log lines into
 * the store, and destruction resets that mirror.
 */
#include "providers/global_state.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <stdexcept>

#include "base/print.h"
#include "common/atomic_file.h"
#include "common/http.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"

#if __has_include("engine_digest.h")
#include "engine_digest.h"
#endif

// Concatenates the span texts and drops their styling; no spans give an empty text.
QString joinedText(const StyledText& text) {
  QString out;
  for (const auto& span : text) out += span.text;
  return out;
}

// Awaits a callback-style call: `start` receives the function to call with the result.
// A result given synchronously does not suspend at all.
template <class T>
class CallbackAwaiter {
 public:
  explicit CallbackAwaiter(std::function<void(std::function<void(T)>)> start)
      : start_(std::move(start)), shared_(std::make_shared<Shared>()) {}

  // Always false, so start_ runs inside await_suspend, where the handle is known.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) {
    // Stored before start_ runs, so an answer that arrives later can resume.
    shared_->handle = handle;
    start_([shared = shared_](T value) {
      if (shared->result) return;  // answered twice: the first answer counts
      shared->result = std::move(value);
      // Resumes only after a real suspension; an answer given synchronously inside start_ leaves
      // suspended false, so await_suspend returns false and the coroutine continues without a
      // resume.
      if (shared->suspended) shared->handle.resume();
    });
    if (shared_->result) return false;
    shared_->suspended = true;
    return true;
  }
  // A result is present here on both paths; it is moved out.
  T await_resume() { return std::move(*shared_->result); }

 private:
  // The callback holds its own reference, so storing the result does not depend on the awaiter
  // object's lifetime.
  struct Shared {
    std::optional<T> result;
    std::coroutine_handle<> handle;
    bool suspended = false;
  };
  std::function<void(std::function<void(T)>)> start_;
  std::shared_ptr<Shared> shared_;
};

namespace {

// Waits for the scratch files' writer; its error text becomes an exception.
QCoro::Task<void> awaitScratchWriter(QFuture<QString> future) {
  // An empty text means the write succeeded.
  const QString error = co_await future;
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

QCoro::Task<void> runScratchWriter(const QString& path, const QByteArray& bytes) {
  // Path and bytes are copied into the lambda, because the worker can outlive the caller's
  // references.
  return awaitScratchWriter(QtConcurrent::run([path, bytes] { return writeFileAtomically(path, bytes); }));
}

std::optional<QString> localeSettingText(const Store& store) {
  const auto& locale = store.config().appSetting.locale;
  return locale ? std::optional<QString>(QString::fromStdString(*locale)) : std::nullopt;
}

// A changed locale setting loads its messages at once, inside the change: every listener of
// the store and every view that rebuilds on it reads the new texts.
QMetaObject::Connection followLocaleSetting(Store& store) {
  // last starts at the current locale, so the first change is compared against it; the store as
  // context ends the connection with the store.
  return QObject::connect(&store, &Store::changed, &store,
                          [&store, last = localeSettingText(store)](Slice slice) mutable {
                            if (slice != Slice::AppSetting) return;
                            std::optional<QString> locale = localeSettingText(store);
                            // Other app-setting changes leave the locale as it was and are ignored
                            // here.
                            if (locale == last) return;
                            last = std::move(locale);
                            // last is updated even when the setting is not followed, so a later
                            // change compares against the newest value.
                            if (l10n::followsLocaleSetting()) l10n::applyLocaleSetting(last);
                          });
}

}  // namespace

// Members initialise in declaration order: the store first, then its locale listener, then the
// selectors.
GlobalState::GlobalState(Config config, AppState app, Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      store_(std::move(config), std::move(app), scheduler),
      languageLink_(followLocaleSetting(store_)),
      selectors_(std::make_unique<StateSelectors>(store_)) {}

GlobalState::~GlobalState() {
  if (appLogMirroring_) CommonPrint::instance().resetMirror();
}

GlobalState& GlobalState::instance() {
  // Never deleted, so the destructor does not run for this instance.
  static GlobalState* state = new GlobalState();  // lives for the whole process
  return *state;
}

QString GlobalState::builtInCoreDigest() {
#ifdef VELMORA_ENGINE_DIGEST
  return QStringLiteral(VELMORA_ENGINE_DIGEST);
#else
  return QString(64, QLatin1Char('0'));
#endif
}

void GlobalState::setAppController(QObject* controller) {
  appController_ = controller;
  // A later controller replaces the pointer without installing a second mirror.
  if (appLogMirroring_) return;
  appLogMirroring_ = true;
  CommonPrint::instance().setMirror(this, [this](const LogLine& line) {
    store_.appendLogSilently(Log{line.logLevel, line.payload, line.dateTime});
  });
}

QString GlobalState::ua() const {
  const auto& globalUa = config().patchClashConfig.globalUa;
  // An unset global agent passes an empty text and leaves the choice to effectiveUserAgent.
  return effectiveUserAgent(globalUa ? QString::fromStdString(*globalUa) : QString(), packageInfo.version);
}

void GlobalState::showNotifier(const QString& text, std::optional<MessageAction> actionState) {
  // The text is dropped silently when it cannot be shown.
  if (text.isEmpty() || !presenter_ || !presenter_->isReady()) return;
  presenter_->showNotifier(text, actionState);
}

namespace {
// The request with the catalogue's texts in place of those the options leave out.
MessageRequest resolveMessage(MessageOptions options) {
  // Catalogue texts are read when the message is built, so they are in the current language.
  const auto& l = appLocalizations();
  MessageRequest request;
  request.title = options.title.value_or(l.tip());
  request.message = std::move(options.message);
  request.confirmText = options.confirmText.value_or(l.confirm());
  request.cancelText = options.cancelText.value_or(l.cancel());
  request.cancelable = options.cancelable;
  request.dismissible = options.dismissible;
  return request;
}
}  // namespace

CallbackAwaiter<std::optional<bool>> GlobalState::messageAwaiter(MessageRequest request) {
  QPointer<GlobalState> self(this);
  return CallbackAwaiter<std::optional<bool>>([self, request](std::function<void(std::optional<bool>)> done) {
    // Without a presenter the answer is none, given synchronously, so the coroutine does not
    // suspend.
    if (!self || !self->presenter_) return done(std::nullopt);
    self->presenter_->showMessage(request, std::move(done));
  });
}

CallbackAwaiter<std::optional<QVariant>> GlobalState::dialogAwaiter(QWidget* child, DialogOptions options) {
  QPointer<GlobalState> self(this);
  return CallbackAwaiter<std::optional<QVariant>>(
      [self, child, options](std::function<void(std::optional<QVariant>)> done) {
        if (!self || !self->presenter_) return done(std::nullopt);
        self->presenter_->showCommonDialog(child, options, std::move(done));
      });
}

QCoro::Task<std::optional<bool>> GlobalState::showMessage(MessageOptions options) {
  // A presenter that is set but not ready also gives none.
  if (!presenter_ || !presenter_->isReady()) co_return std::nullopt;
  auto awaiter = messageAwaiter(resolveMessage(std::move(options)));
  // Held in a named variable so the awaiter lives until the answer arrives.
  const std::optional<bool> answer = co_await awaiter;
  co_return answer;
}

QCoro::Task<std::optional<QVariant>> GlobalState::showCommonDialog(QWidget* child, DialogOptions options) {
  if (!presenter_ || !presenter_->isReady()) co_return std::nullopt;
  auto awaiter = dialogAwaiter(child, options);
  std::optional<QVariant> answer = co_await awaiter;
  co_return answer;
}

QCoro::Task<void> GlobalState::genValidateFile(QString path, QString text) {
  // The text is written as UTF-8.
  return runScratchWriter(path, text.toUtf8());
}

QCoro::Task<void> GlobalState::genValidateFileFormBytes(QString path, QByteArray bytes) {
  return runScratchWriter(path, bytes);
}

velmora::theme::ColorScheme GlobalState::genColorScheme(Brightness brightness,
                                                        std::optional<velmora::theme::Argb> color,
                                                        bool ignoreConfig) const {
  return sel::genColorScheme(store_, brightness, color, ignoreConfig, colorSeed);
}
