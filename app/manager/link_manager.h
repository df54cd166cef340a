#pragma once

// The deep links the program is opened with: from its own command line and from later
// starts that handed theirs over. Links wait until the application core listens (a cold
// start by a link is handled once start-up is done); each one is logged, and a profile
// installation link ("install-config" with a "url" parameter) reaches the listener with
// the decoded address.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {

class LinkManager : public QObject {
  Q_OBJECT
 public:
  explicit LinkManager(QObject* parent = nullptr);

  static LinkManager& instance();

  // A link arrived; handled now when listening, else when listening starts.
  void deliver(const QString& link);

  // Logs "initAppLinksListen", drops an earlier listener, then hands every waiting and
  // future link to `onInstall`.
  void initAppLinksListen(std::function<void(const QString& url)> onInstall);
  // Stops listening; later links wait again.
  void destroy();

  bool isListening() const { return static_cast<bool>(onInstall_); }
  qsizetype waiting() const { return waiting_.size(); }

  // The profile address of an installation link; none for any other link.
  static std::optional<QString> installUrlOf(const QString& link);

 private:
  void handle(const QString& link);

  std::function<void(const QString&)> onInstall_;
  QStringList waiting_;
};

}  // namespace velmora
