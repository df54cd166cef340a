#pragma once

#include <QFuture>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

#include "common/http.h"
#include "net/http_call.h"

class QNetworkAccessManager;

namespace velmora::net {

// Downloads run on a thread of their own, which drains each body and counts it as it arrives.
// On the user-interface thread a busy moment let Qt's HTTP thread go on reading a fast endless
// body into memory, far past the size cap, before the count caught up.
class DownloadThread {
 public:
  DownloadThread();
  // Pending downloads end as aborted; the thread is joined.
  ~DownloadThread();
  DownloadThread(const DownloadThread&) = delete;
  DownloadThread& operator=(const DownloadThread&) = delete;

  // Sends a GET and gives its outcome; `state` decides the proxy (the latest one counts for
  // every request the thread starts from now on).
  QFuture<HttpCall> get(QNetworkRequest request, ProxyRunState state, HttpLimits limits);

 private:
  ProxyRunState state() const;
  QNetworkAccessManager* manager();  // on the thread only

  QThread m_thread;
  QObject* m_context = nullptr;                // lives on m_thread
  QNetworkAccessManager* m_manager = nullptr;  // made on m_thread, child of m_context
  mutable std::mutex m_mutex;
  ProxyRunState m_state;
  std::vector<std::weak_ptr<QPromise<HttpCall>>> m_pending;  // outcomes not yet given
};

}  // namespace velmora::net
