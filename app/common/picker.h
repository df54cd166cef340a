#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The operating system's file dialogs, behind an interface so that this library stays
// free of widgets (the QFileDialog implementation is in picker_widgets.h).
class FileDialogs {
 public:
  enum class Kind { anyFile, image };
  virtual ~FileDialogs() = default;
  // The chosen path, or none when the user cancels.
  virtual QCoro::Task<std::optional<QString>> openFile(QString startDir, Kind kind) = 0;
  virtual QCoro::Task<std::optional<QString>> saveFile(QString startDir, QString suggestedName) = 0;
};

struct PickedFile {
  QString path;
  QString name;
  qint64 size = 0;
  QByteArray bytes;
};

// A failure of a picker operation; `what()` is the text to show.
struct PickerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A picked file is read whole into memory: it may be as large as a download, no larger.
inline constexpr qint64 kMaxPickedFileBytes = qint64(64) * 1024 * 1024;

// The text of the first QR code in the image (QR codes only); none when there is none.
std::optional<QString> readQrCodeText(const QImage& image);

// The one place through which the application picks files and reads QR codes.
class Picker {
 public:
  explicit Picker(std::shared_ptr<FileDialogs> dialogs = {});

  // The process-wide picker; the shell installs the dialogs at start-up.
  static Picker& instance();
  void setDialogs(std::shared_ptr<FileDialogs> dialogs) { dialogs_ = std::move(dialogs); }
  // Where the dialogs start (the downloads folder unless set).
  void setStartDir(std::function<QString()> startDir) { startDir_ = std::move(startDir); }
  // The localised text of a message key (the message catalogue unless set).
  void setMessageLookup(std::function<QString(const QString&)> lookup) { lookup_ = std::move(lookup); }

  // One file of any type with its bytes, read off the user-interface thread; none when
  // cancelled. Throws PickerError when it cannot be read or is larger than
  // kMaxPickedFileBytes.
  QCoro::Task<std::optional<PickedFile>> pickerFile();
  // Writes the bytes where the user chooses (missing folders created, content
  // replaced) and gives that path; none when cancelled (nothing written).
  QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes);
  // The web address held by the QR code of a picked image (read and decoded off the
  // user-interface thread, with the same size limit); none when cancelled. Throws PickerError
  // with the localised "pleaseUploadValidQrcode" text when it holds none.
  QCoro::Task<std::optional<QString>> pickerConfigQRCode();

 private:
  FileDialogs& dialogs();
  QString startDir() const;
  QString message(const QString& key) const;

  std::shared_ptr<FileDialogs> dialogs_;
  std::function<QString()> startDir_;
  std::function<QString(const QString&)> lookup_;
};

inline Picker& picker() {
  return Picker::instance();
}
