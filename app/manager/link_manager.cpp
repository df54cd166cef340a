/*
 * Holds incoming links until a listener is set, then logs each one and hands the install address
 * of installation links to that listener. deliver() queues links while there is no listener.
 * initAppLinksListen() sets one and drains the queue in arrival order.
 */
#include "manager/link_manager.h"

#include "common/app_link.h"

#include "base/guarded.h"
#include "base/print.h"

#include <QUrl>
#include <QUrlQuery>

namespace velmora {

LinkManager::LinkManager(QObject* parent) : QObject(parent) {}

LinkManager& LinkManager::instance() {
  // Allocated and never deleted, so the reference stays valid until the process ends.
  static LinkManager* manager = new LinkManager();  // lives as long as the process
  return *manager;
}

std::optional<QString> LinkManager::installUrlOf(const QString& link) {
  return ::installUrlOf(link);
}

void LinkManager::deliver(const QString& link) {
  if (!isListening()) {
    waiting_ << link;
    return;
  }
  handle(link);
}

void LinkManager::initAppLinksListen(std::function<void(const QString&)> onInstall) {
  commonPrint().log(QStringLiteral("initAppLinksListen"));
  destroy();
  onInstall_ = std::move(onInstall);
  // The queue is taken out first, so waiting_ is already empty while the handlers run.
  const QStringList waiting = std::exchange(waiting_, {});
  for (const QString& link : waiting) handle(link);
}

void LinkManager::destroy() {
  onInstall_ = nullptr;
}

void LinkManager::handle(const QString& link) {
  // The link carries a subscription address, often with a token in it: only its kind is logged.
  commonPrint().log(
      QStringLiteral("onAppLink: ") +
      QUrl(link).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
  const std::optional<QString> url = installUrlOf(link);
  if (!url || !onInstall_) return;
  // The copy keeps the callback alive even if it replaces the listener during the call.
  auto callback = onInstall_;
  runGuarded(QStringLiteral("onAppLink"), [&] { callback(*url); });
}

}  // namespace velmora
