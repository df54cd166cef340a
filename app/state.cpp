/*
 * Implements the process-wide GlobalState together with two helpers it uses. The first helper lets
 * a coroutine await a call that reports its result through a callback. The second writes scratch
 * files on a worker thread. GlobalState owns the store and its selectors. It routes notifier,
 * message and dialog requests to a presenter, and silently drops or answers nullopt when no ready
 * presenter exists. Setting the app controller installs, once, a mirror that copies every printed
 * log line into the store. The destructor removes that mirror only if it was installed.
 */
#include "state.h"

#include "common/http.h"
#include "common/print.h"
#include "l10n/l10n.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <coroutine>
#include <stdexcept>

#if __has_include("engine_digest.h")
#include "engine_digest.h"
#endif

// Concatenates the plain text of every span and drops the styling; an empty StyledText gives an
// empty QString.
QString joinedText(const StyledText& text) {
  QString out;
  for (const auto& span : text) out += span.text;
  return out;
}

namespace {

// Awaits a callback-style call: `start` receives the function to call with the result.
// A result given synchronously does not suspend at all.
template <class T>
class CallbackAwaiter {
public:
  explicit CallbackAwaiter(std::function<void(std::function<void(T)>)> start)
      : start_(std::move(start)), shared_(std::make_shared<Shared>()) {}

  // Always false, so await_suspend runs each time and decides there whether to suspend.
  bool await_ready() const noexcept { return false; }
  // The handle is stored before `start` runs because `start` may answer at once or later. If it
  // answers synchronously, `suspended` is still false, so nothing is resumed and returning false
  // continues the coroutine directly. Otherwise `suspended` is set and the later callback resumes
  // the coroutine.
  bool await_suspend(std::coroutine_handle<> handle) {
    shared_->handle = handle;
    // The callback captures the shared_ptr, so the Shared block stays alive even if the callback
    // runs after this awaiter's frame has moved on.
    start_([shared = shared_](T value) {
      if (shared->result) return;  // answered twice: the first answer counts
      shared->result = std::move(value);
      if (shared->suspended) shared->handle.resume();
    });
    if (shared_->result) return false;
    shared_->suspended = true;
    return true;
  }
  T await_resume() { return std::move(*shared_->result); }

private:
  struct Shared {
    std::optional<T> result;
    std::coroutine_handle<> handle;
    bool suspended = false;
  };
  std::function<void(std::function<void(T)>)> start_;
  std::shared_ptr<Shared> shared_;
};

// Creates the parent folders, then writes through QSaveFile so the target is replaced only on
// commit. Returns the error text, or an empty string on success. After a short write,
// cancelWriting discards the temporary file so a half-written file never replaces the old one.
QString writeScratch(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath()))
    return QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return QString();
}

QCoro::Task<void> runScratchWriter(QString path, QByteArray bytes) {
  // The write runs on the Qt thread pool. A non-empty error becomes a std::runtime_error inside
  // the coroutine, so whoever awaits the task sees it as an exception.
  const QString error = co_await QtConcurrent::run([path, bytes] { return writeScratch(path, bytes); });
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

}  // namespace

GlobalState::GlobalState(Config config, AppState app, Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      store_(std::move(config), std::move(app), scheduler),
      selectors_(std::make_unique<StateSelectors>(store_)) {}

GlobalState::~GlobalState() {
  if (appLogMirroring_) CommonPrint::instance().resetMirror();
}

GlobalState& GlobalState::instance() {
  static GlobalState* state = new GlobalState();  // lives for the whole process
  return *state;
}

// Returns the build-time VELMORA_ENGINE_DIGEST when it is defined, otherwise a string of 64 '0'
// characters.
QString GlobalState::builtInCoreDigest() {
#ifdef VELMORA_ENGINE_DIGEST
  return QStringLiteral(VELMORA_ENGINE_DIGEST);
#else
  return QString(64, QLatin1Char('0'));
#endif
}

// The controller pointer is replaced on every call, but the log mirror is registered only on the
// first call. The flag also tells the destructor to reset the mirror.
void GlobalState::setAppController(QObject* controller) {
  appController_ = controller;
  if (appLogMirroring_) return;
  appLogMirroring_ = true;
  CommonPrint::instance().setMirror(this, [this](const Log& line) { store_.appendLogSilently(line); });
}

// An unset globalUa is passed on as an empty QString, together with the package version.
QString GlobalState::ua() const {
  const auto& globalUa = config().patchClashConfig.globalUa;
  return effectiveUserAgent(globalUa ? QString::fromStdString(*globalUa) : QString(), packageInfo.version);
}

void GlobalState::showNotifier(const QString& text, std::optional<MessageAction> actionState) {
  // Empty text, a missing presenter or one that is not ready all make this a silent no-op.
  if (text.isEmpty() || !presenter_ || !presenter_->isReady()) return;
  presenter_->showNotifier(text, actionState);
}

QCoro::Task<std::optional<bool>> GlobalState::showMessage(MessageOptions options) {
  // Gives nullopt when no ready presenter exists. Missing title, confirm and cancel texts fall
  // back to the localized tip, confirm and cancel strings.
  if (!presenter_ || !presenter_->isReady()) co_return std::nullopt;
  const auto& l = appLocalizations();
  MessageRequest request{options.title.value_or(l.tip()), std::move(options.message),
                         options.confirmText.value_or(l.confirm()), options.cancelText.value_or(l.cancel()),
                         options.cancelable};
  // The QPointer lets the start function detect a destroyed GlobalState or a removed presenter and
  // answer nullopt instead of dereferencing them.
  QPointer<GlobalState> self(this);
  co_return co_await CallbackAwaiter<std::optional<bool>>(
      [self, request](std::function<void(std::optional<bool>)> done) {
        if (!self || !self->presenter_) return done(std::nullopt);
        self->presenter_->showMessage(request, std::move(done));
      });
}

QCoro::Task<std::optional<QVariant>> GlobalState::showCommonDialog(QWidget* child, DialogOptions options) {
  if (!presenter_ || !presenter_->isReady()) co_return std::nullopt;
  QPointer<GlobalState> self(this);
  co_return co_await CallbackAwaiter<std::optional<QVariant>>(
      [self, child, options](std::function<void(std::optional<QVariant>)> done) {
        if (!self || !self->presenter_) return done(std::nullopt);
        self->presenter_->showCommonDialog(child, options, std::move(done));
      });
}

// The text is encoded as UTF-8 before being written; write failures surface as exceptions from
// runScratchWriter.
QCoro::Task<void> GlobalState::genValidateFile(QString path, QString text) {
  co_await runScratchWriter(std::move(path), text.toUtf8());
}

QCoro::Task<void> GlobalState::genValidateFileFormBytes(QString path, QByteArray bytes) {
  co_await runScratchWriter(std::move(path), std::move(bytes));
}

velmora::theme::ColorScheme GlobalState::genColorScheme(Brightness brightness,
                                                        std::optional<velmora::theme::Argb> color,
                                                        bool ignoreConfig) const {
  // Forwards to the selector with this state's colorSeed as the final argument.
  return sel::genColorScheme(store_, brightness, color, ignoreConfig, colorSeed);
}
