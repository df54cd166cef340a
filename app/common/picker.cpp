#include "common/picker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "base/modules.h"
#include "base/print.h"
#include "base/text.h"
#include "common/path.h"
#include "common/qr_reader.h"
#include "l10n/l10n.h"

std::optional<QString> readQrCodeText(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  static const auto read = reinterpret_cast<velmora::common::ReadQrEntry>(
      moduleFunction(QStringLiteral("velmora_qr_reader"), velmora::common::kReadQrSymbol));
  if (!read) {
    CommonPrint::instance().log(QStringLiteral("the QR-code reader cannot be opened"), LogLevel::warning);
    return std::nullopt;
  }
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  std::string text;
  if (!read(grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()), text))
    return std::nullopt;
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
  auto picking = pickerFile(-1);
  co_return co_await std::move(picking);
}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile(qint64 maxSize) {
  const auto path = co_await dialogs().openFile(startDir(), FileDialogs::Kind::anyFile);
  if (!path) co_return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly))
    throw PickerError(("cannot read " + *path + ": " + file.errorString()).toStdString());
  if (maxSize >= 0 && file.size() > maxSize)
    throw PickerError(QStringLiteral("%1 is larger than %2 bytes").arg(*path).arg(maxSize).toStdString());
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
