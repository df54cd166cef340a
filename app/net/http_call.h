#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "base/cancel_token.h"

class QNetworkAccessManager;

namespace velmora::net {

// The limits of one request: overall, until the response headers, between two chunks, body size,
// and the slowest transfer let run.
struct HttpLimits {
  std::optional<std::chrono::milliseconds> overall;
  std::optional<std::chrono::milliseconds> connect;
  std::optional<std::chrono::milliseconds> inactivity;
  qint64 sizeCap = -1;
  // A transfer that receives fewer than `slowBytes` in a window of `slowWindow` (counted from the
  // response headers, on the Scheduler's time) ends: a byte now and then resets the inactivity
  // limit for ever. Only fetch() keeps it.
  std::optional<std::chrono::milliseconds> slowWindow;
  qint64 slowBytes = 0;
};

// What one request came to: the answer, or why there is none.
struct HttpCall {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorText;
  int status = 0;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool timedOut = false;      // the overall limit
  bool stalled = false;       // the connect or inactivity limit
  bool tooLarge = false;      // the size cap
  bool tooSlow = false;       // the slowest transfer let run
  bool cancelled = false;     // the token
  bool redirectLoop = false;  // with TooManyRedirectsError: a redirect led back to an earlier address
  bool failed() const {
    return error != QNetworkReply::NoError || timedOut || stalled || tooLarge || tooSlow || cancelled;
  }
  // An HTTP answer arrived (whatever its status) and no limit cut it short.
  bool answered() const {
    return status != 0 && !timedOut && !stalled && !tooLarge && !tooSlow && !cancelled;
  }
};

// Sends one request on `client` and waits for its end within `limits`; never raises.
QCoro::Task<HttpCall> perform(QNetworkAccessManager* client, QNetworkRequest request, QByteArray verb,
                              QByteArray body, HttpLimits limits, std::shared_ptr<CancelToken> token);

}  // namespace velmora::net
