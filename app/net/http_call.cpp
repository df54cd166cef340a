#include "net/http_call.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "base/memory.h"

namespace velmora::net {

namespace {

constexpr qint64 kReadBuffer = 1024 * 1024;

struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const {
    reply->disconnect();
    reply->deleteLater();
  }
};

}  // namespace

QCoro::Task<HttpCall> perform(QNetworkAccessManager* client, QNetworkRequest request, QByteArray verb,
                              QByteArray body, HttpLimits limits, std::shared_ptr<CancelToken> token) {
  HttpCall raw;
  if (token && token->isCancelled()) {
    raw.cancelled = true;
    raw.error = QNetworkReply::OperationCanceledError;
    co_return raw;
  }
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(client->sendCustomRequest(request, verb, body));
  QNetworkReply* r = reply.get();

  QTimer overall;
  overall.setSingleShot(true);
  if (limits.overall) {
    QObject::connect(&overall, &QTimer::timeout, r, [&raw, r] {
      raw.timedOut = true;
      r->abort();
    });
    overall.start(*limits.overall);
  }
  // One timer for both the connect and the inactivity limit: first it waits for the response
  // headers, then it restarts with every received chunk.
  QTimer idle;
  idle.setSingleShot(true);
  if (limits.connect || limits.inactivity) {
    QObject::connect(&idle, &QTimer::timeout, r, [&raw, r] {
      raw.stalled = true;
      r->abort();
    });
    if (limits.connect) idle.start(*limits.connect);
  }
  // The body is taken from the reply as it arrives and counted here, so the reply holds at most
  // its read buffer. Qt's HTTP thread still reads the connection ahead without limit: large
  // downloads, whose cap must hold while bytes arrive fast, go through fetch() instead.
  if (limits.sizeCap >= 0) r->setReadBufferSize(std::clamp<qint64>(limits.sizeCap + 1, 1, kReadBuffer));
  auto progress = [&raw, &idle, &limits, r](qint64 received) {
    if (limits.sizeCap >= 0 && received > limits.sizeCap) {
      raw.tooLarge = true;
      r->abort();
      return;
    }
    if (limits.inactivity) idle.start(*limits.inactivity);
  };
  QObject::connect(r, &QNetworkReply::readyRead, r, [&raw, r, progress] {
    if (raw.tooLarge) return;
    // Drained, not read by a count: only a read that empties the reply lets the HTTP thread go
    // on, and the body then exceeds the cap by at most one buffer before it is cut.
    raw.body += r->readAll();
    progress(raw.body.size());
  });
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&raw, &limits, r, progress] {
    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
    if (limits.sizeCap >= 0 && length.isValid() && length.toLongLong() > limits.sizeCap) {
      raw.tooLarge = true;
      r->abort();
      return;
    }
    progress(0);
  });
  // A long upload is progress too: the connect limit must not cut it off before the answer.
  QObject::connect(r, &QNetworkReply::uploadProgress, r, [&idle, &limits](qint64 sent, qint64) {
    if (sent > 0 && limits.inactivity) idle.start(*limits.inactivity);
  });
  QObject::connect(r, &QNetworkReply::downloadProgress, r,
                   [progress](qint64 received, qint64) { progress(received); });
  QMetaObject::Connection onCancel;
  if (token)
    onCancel = QObject::connect(token.get(), &CancelToken::cancelled, r, [&raw, r] {
      raw.cancelled = true;
      r->abort();
    });

  if (!r->isFinished()) {
    QCoro::Task<bool> finished = qCoro(r).waitForFinished();
    co_await std::move(finished);
  }

  QObject::disconnect(onCancel);
  r->disconnect();
  overall.stop();
  idle.stop();
  raw.error = r->error();
  raw.errorText = r->errorString();
  raw.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  raw.headers = r->rawHeaderPairs();
  if (!raw.tooLarge && r->isOpen()) raw.body += r->readAll();
  if (raw.tooLarge) {
    // What arrived before the cut goes, and the C library hands it back to the system.
    raw.body = QByteArray();
    reply.reset();
    releaseFreedMemoryInBackground();
  }
  co_return raw;
}

}  // namespace velmora::net
