// Text that the editor page imports: a URL's body or a picked file, decoded as UTF-8. Bytes
// that are not UTF-8 are refused instead of being replaced, so nothing is silently mangled.

#include <QStringDecoder>
#include <QUrl>
#include <stdexcept>

#include "common/picker.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "net/request.h"

namespace velmora::controller {

namespace {

QString decodeUtf8(const QByteArray& bytes, const QString& source) {
  QStringDecoder decoder(QStringConverter::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::runtime_error(appLocalizations().textNotUtf8(source).toStdString());
  return text;
}

}  // namespace

QCoro::Task<QString> AppController::importTextFromUrl(QString url) {
  const profiles::ProfileServices services = profileServices();
  auto fetching = services.fetch(QUrl(url), nullptr);
  const net::HttpResponse response = co_await std::move(fetching);
  co_return decodeUtf8(response.body, url);
}

QCoro::Task<std::optional<QString>> AppController::importTextFromFile() {
  auto picking = picker().pickerFile();
  const std::optional<PickedFile> file = co_await std::move(picking);
  if (!file) co_return std::nullopt;
  co_return decodeUtf8(file->bytes, file->name);
}

}  // namespace velmora::controller
