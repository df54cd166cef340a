#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QUrl>
#include <functional>
#include <memory>

#include "base/cancel_token.h"
#include "net/http_call.h"

namespace velmora::net {

// The proxy for one URL (asked again for every redirect).
using ProxyChooser = std::function<QNetworkProxy(const QUrl&)>;

// A GET of an http or https URL over a connection of its own, read on the calling thread with a
// bounded socket buffer: while the body is not taken nothing more is read off the connection,
// bytes are counted as they arrive and the transfer ends at the size cap. So a fast or endless
// body never piles up in memory, even while the calling thread is busy (Qt's HTTP client reads
// ahead without limit on a thread of its own). HTTP/1.1 only; redirects are followed unless
// they lead from https to http or out of http and https. `headers` go with every hop; user
// information in the URL is sent as Basic credentials. Never raises.
QCoro::Task<HttpCall> fetch(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, HttpLimits limits,
                            ProxyChooser proxyFor, std::shared_ptr<CancelToken> token);

}  // namespace velmora::net
