/*
 * Runs GET requests on a thread of its own. get records the proxy state and a weak handle to the
 * promise under the mutex, then queues the fetch onto the context object living on that thread,
 * where the manager is created on first use. Each outcome reaches its caller once through the
 * promise. The destructor aborts running replies on the thread, joins it, and gives any promise
 * still alive a cancelled outcome.
 */
#include "net/download_thread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <memory>

#include "base/guarded.h"

namespace velmora::net {

namespace {

using Promise = std::shared_ptr<QPromise<HttpCall>>;

// Whichever of the fetch or the destructor comes second finds the future finished and does
// nothing.
void fulfil(const Promise& promise, HttpCall call) {
  if (promise->future().isFinished()) return;
  promise->addResult(std::move(call));
  promise->finish();
}

HttpCall abandoned() {
  HttpCall call;
  call.cancelled = true;
  call.error = QNetworkReply::OperationCanceledError;
  return call;
}

QCoro::Task<void> fetch(QNetworkAccessManager* manager, QNetworkRequest request, HttpLimits limits,
                        Promise promise) {
  QCoro::Task<HttpCall> call = perform(manager, std::move(request), "GET", QByteArray(), limits, nullptr);
  HttpCall raw = co_await std::move(call);
  fulfil(promise, std::move(raw));
}

// The decision of the thread's latest state, asked on the thread for every request.
class StateProxies final : public QNetworkProxyFactory {
 public:
  explicit StateProxies(std::function<ProxyRunState()> state) : m_state(std::move(state)) {}
  // Reads the state on each request, so the state from the latest get applies to every request
  // started after it.
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    return {VelmoraHttpOverrides::toProxy(handleFindProxy(query.url(), m_state()))};
  }

 private:
  std::function<ProxyRunState()> m_state;
};

}  // namespace

DownloadThread::DownloadThread() {
  m_thread.setObjectName(QStringLiteral("velmora-downloads"));
  m_context = new QObject;
  m_context->moveToThread(&m_thread);
  m_thread.start();
}

DownloadThread::~DownloadThread() {
  // Replies still running are aborted on their thread (their waits end as cancelled), then the
  // manager goes with its context before the thread ends.
  QMetaObject::invokeMethod(
      m_context,
      [this] {
        if (m_manager)
          for (auto* reply : m_manager->findChildren<QNetworkReply*>()) reply->abort();
        delete m_context;
      },
      Qt::BlockingQueuedConnection);
  m_thread.quit();
  m_thread.wait();
  std::lock_guard lock(m_mutex);
  for (const auto& weak : m_pending)
    if (const Promise promise = weak.lock()) fulfil(promise, abandoned());
}

ProxyRunState DownloadThread::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

QNetworkAccessManager* DownloadThread::manager() {
  if (!m_manager) {
    m_manager = new QNetworkAccessManager(m_context);
    m_manager->setProxyFactory(new StateProxies([this] { return state(); }));  // the manager owns it
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  return m_manager;
}

QFuture<HttpCall> DownloadThread::get(QNetworkRequest request, ProxyRunState state, HttpLimits limits) {
  auto promise = std::make_shared<QPromise<HttpCall>>();
  promise->start();
  QFuture<HttpCall> future = promise->future();
  {
    std::lock_guard lock(m_mutex);
    m_state = state;
    // Entries expire once nothing holds their promise, which keeps the list from growing with
    // every download.
    std::erase_if(m_pending, [](const std::weak_ptr<QPromise<HttpCall>>& p) { return p.expired(); });
    m_pending.push_back(promise);
  }
  QMetaObject::invokeMethod(m_context, [this, request, limits, promise] {
    detach(fetch(manager(), request, limits, promise), QStringLiteral("download"));
  });
  return future;
}

}  // namespace velmora::net
