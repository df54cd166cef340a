#include "common/picker.h"

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "base/text.h"
#include "common/path.h"
#include "l10n/l10n.h"

std::optional<QString> readQrCodeText(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                              int(gray.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return std::nullopt;
  const std::string text = result.text();
  if (text.empty()) return std::nullopt;
  return QString::fromStdString(text);
}

Picker::Picker(std::shared_ptr<FileDialogs> dialogs) : dialogs_(std::move(dialogs)) {}

Picker& Picker::instance() {
  static Picker picker;
  return picker;
}

FileDialogs& Picker::dialogs() {
  if (!dialogs_) throw PickerError("no file dialogs are available");
  return *dialogs_;
}

QString Picker::startDir() const {
  return startDir_ ? startDir_() : appPath().downloadDirPath();
}

QString Picker::message(const QString& key) const {
  if (lookup_) return lookup_(key);
  // The typed accessor falls back to English before any locale is loaded; a lookup by
  // name would give the key itself.
  if (key == u"pleaseUploadValidQrcode") return appLocalizations().pleaseUploadValidQrcode();
  return appLocalizations().byName(key);
}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile() {
  const auto path = co_await dialogs().openFile(startDir(), FileDialogs::Kind::anyFile);
  if (!path) co_return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly))
    throw PickerError(("cannot read " + *path + ": " + file.errorString()).toStdString());
  PickedFile picked{*path, QFileInfo(*path).fileName(), 0, file.readAll()};
  if (file.error() != QFileDevice::NoError)
    throw PickerError(("cannot read " + *path + ": " + file.errorString()).toStdString());
  picked.size = picked.bytes.size();
  co_return picked;
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString fileName, QByteArray bytes) {
  const auto path = co_await dialogs().saveFile(startDir(), fileName);
  if (!path) co_return std::nullopt;
  const QString folder = QFileInfo(*path).absolutePath();
  if (!QDir().mkpath(folder)) throw PickerError(("cannot create the folder " + folder).toStdString());
  QSaveFile file(*path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw PickerError(("cannot write " + *path + ": " + file.errorString()).toStdString());
  co_return path;
}

QCoro::Task<std::optional<QString>> Picker::pickerConfigQRCode() {
  const auto path = co_await dialogs().openFile(startDir(), FileDialogs::Kind::image);
  if (!path) co_return std::nullopt;
  const auto text = readQrCodeText(QImage(*path));
  if (!text || !isUrl(*text))
    throw PickerError(message(QStringLiteral("pleaseUploadValidQrcode")).toStdString());
  co_return text;
}
