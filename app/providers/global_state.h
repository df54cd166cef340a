#pragma once

// The one process-wide application object: it owns the store (and with it the
// persisted Config and the volatile AppState), the derived values that drive
// work, the package information, the colour sources, the run state of the update
// loop, the current application controller, and the ways to tell the user things.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/selector_state.h"
#include "providers/selectors.h"
#include "providers/store.h"
#include "providers/ui_presenter.h"

struct PackageInfo {
  QString appName = QStringLiteral("Velmora");
  QString packageName = QStringLiteral("velmora");
  QString version;
  QString buildNumber;
};

// A message dialog; unset texts take the localised "tip", "confirm" and "cancel".
struct MessageOptions {
  StyledText message;
  std::optional<QString> title;
  std::optional<QString> confirmText;
  std::optional<QString> cancelText;
  bool cancelable = true;
  bool dismissible = true;  // false: only its buttons answer (no tap outside, no back request)
};

// A titled message with the default buttons.
inline MessageOptions messageOptions(QString title, StyledText message) {
  MessageOptions o;
  o.title = std::move(title);
  o.message = std::move(message);
  return o;
}

template <class T>
class CallbackAwaiter;

class GlobalState final : public QObject {
  Q_OBJECT

 public:
  // `scheduler` nullptr: the process-wide scheduler.
  explicit GlobalState(Config config = {}, AppState app = {}, Scheduler* scheduler = nullptr,
                       QObject* parent = nullptr);
  ~GlobalState() override;

  // The process-wide instance, created at first use.
  static GlobalState& instance();

  Store& store() { return store_; }
  const Store& store() const { return store_; }
  const Config& config() const { return store_.config(); }
  const AppState& appState() const { return store_.app(); }
  StateSelectors& selectors() { return *selectors_; }

  // The engine digest this build was made with (64 lower-case hex digits).
  static QString builtInCoreDigest();

  bool isPre = true;
  std::optional<QString> expectedCoreDigest;
  PackageInfo packageInfo;
  sel::ColorSeedSource colorSeed;  // accent colour and optional platform palette
  std::optional<QDateTime> startTime;
  std::vector<std::function<QCoro::Task<void>()>> updateTasks;
  std::optional<std::uint64_t> updateTimer;  // a Scheduler timer id
  bool pendingCoreRestart = false;
  bool isService = false;
  std::optional<SetupState> lastSetupState;

  // Assigning a controller also mirrors the application log into the in-app log
  // list from then on (appended in place, shown with the list's next change).
  void setAppController(QObject* controller);
  QObject* appController() const { return appController_; }
  template <class T>
  T* appController() const {
    return qobject_cast<T*>(appController_.data());
  }
  bool appLogMirroring() const { return appLogMirroring_; }

  // The user's global user agent when set, else "Velmora/v<version> clash-verge Platform/<the running
  // system>".
  QString ua() const;

  // Not owned; nullptr while there is no user interface.
  void setPresenter(UiPresenter* presenter) { presenter_ = presenter; }
  UiPresenter* presenter() const { return presenter_; }

  // Nothing for an empty text or without a user interface.
  void showNotifier(const QString& text, std::optional<MessageAction> actionState = std::nullopt);
  // true (confirm), false (cancel), none (dismissed, or no user interface).
  QCoro::Task<std::optional<bool>> showMessage(MessageOptions options);
  QCoro::Task<std::optional<QVariant>> showCommonDialog(QWidget* child, DialogOptions options = {});

  // Scratch files for validation: created with missing folders, content replaced, in a
  // worker. A failure is raised as std::runtime_error carrying the error text.
  static QCoro::Task<void> genValidateFile(QString path, QString text);
  static QCoro::Task<void> genValidateFileFormBytes(QString path, QByteArray bytes);

  velmora::theme::ColorScheme genColorScheme(Brightness brightness,
                                             std::optional<velmora::theme::Argb> color = std::nullopt,
                                             bool ignoreConfig = false) const;

 private:
  CallbackAwaiter<std::optional<bool>> messageAwaiter(MessageRequest request);
  CallbackAwaiter<std::optional<QVariant>> dialogAwaiter(QWidget* child, DialogOptions options);

  Store store_;
  // Connected before any selector or view: the messages of a new language are installed
  // before anything rebuilds on that change.
  QMetaObject::Connection languageLink_;
  std::unique_ptr<StateSelectors> selectors_;
  QPointer<QObject> appController_;
  bool appLogMirroring_ = false;
  UiPresenter* presenter_ = nullptr;
};

inline GlobalState& globalState() {
  return GlobalState::instance();
}
