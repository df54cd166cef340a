#include "common/picker.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "base/file_replace.h"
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

namespace {

struct FileRead {
  QByteArray bytes;
  QString error;          // why it could not be read; empty: read
  bool tooLarge = false;  // past the limit (the text is made on the caller's thread)
};

// On a worker thread: the whole file, or why not. A file that grows while it is read is cut
// at one byte past the limit and refused all the same.
FileRead readCapped(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
  if (file.size() > kMaxPickedFileBytes) return {{}, {}, true};
  FileRead read{file.read(kMaxPickedFileBytes + 1), {}};
  if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
  if (read.bytes.size() > kMaxPickedFileBytes) return {{}, {}, true};
  return read;
}

struct QrRead {
  std::optional<QString> text;
  QString error;  // the file could not be read
  bool tooLarge = false;
};

QrRead readQrFile(const QString& path) {
  const FileRead read = readCapped(path);
  if (!read.error.isEmpty() || read.tooLarge) return {std::nullopt, read.error, read.tooLarge};
  return {readQrCodeText(QImage::fromData(read.bytes)), {}};
}

// The limit is stated in the text as 64 MiB.
static_assert(kMaxPickedFileBytes == qint64(64) * 1024 * 1024);

PickerError tooLargeError(const QString& path) {
  return PickerError(appLocalizations().fileTooLarge(QFileInfo(path).fileName()).toStdString());
}

}  // namespace

Picker::Picker(std::shared_ptr<FileDialogs> dialogs) : dialogs_(std::move(dialogs)) {}

Picker& Picker::instance() {
  static Picker picker;
  return picker;
}

FileDialogs& Picker::dialogs() {
  if (!dialogs_) throw PickerError(appLocalizations().noFileDialogs().toStdString());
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
  const QString chosen = *path;
  QFuture<FileRead> reading = QtConcurrent::run(&readCapped, chosen);
  FileRead read = co_await std::move(reading);
  if (read.tooLarge) throw tooLargeError(chosen);
  if (!read.error.isEmpty())
    throw PickerError(appLocalizations().fileNotRead(chosen, read.error).toStdString());
  PickedFile picked;
  picked.path = chosen;
  picked.name = QFileInfo(chosen).fileName();
  picked.size = read.bytes.size();
  picked.bytes = std::move(read.bytes);
  co_return picked;
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString fileName, QByteArray bytes) {
  const auto path = co_await dialogs().saveFile(startDir(), fileName);
  if (!path) co_return std::nullopt;
  const QString folder = QFileInfo(*path).absolutePath();
  if (!QDir().mkpath(folder))
    throw PickerError(appLocalizations().exportFolderNotCreated(folder).toStdString());
  FileReplacement file(*path);
  file.write(bytes);
  if (!file.commit().isEmpty())
    throw PickerError(appLocalizations().fileNotWritten(*path, file.reason()).toStdString());
  co_return path;
}

QCoro::Task<std::optional<QString>> Picker::pickerConfigQRCode() {
  const auto path = co_await dialogs().openFile(startDir(), FileDialogs::Kind::image);
  if (!path) co_return std::nullopt;
  QFuture<QrRead> reading = QtConcurrent::run(&readQrFile, *path);
  const QrRead read = co_await std::move(reading);
  if (read.tooLarge) throw tooLargeError(*path);
  // An image that cannot be read holds no code the user could use.
  if (!read.error.isEmpty() || !read.text || !isUrl(*read.text))
    throw PickerError(message(QStringLiteral("pleaseUploadValidQrcode")).toStdString());
  co_return read.text;
}
