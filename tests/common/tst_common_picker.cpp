// Picking files and reading QR codes: the picker over scripted dialog answers, QR
// fixtures made with the ZXing writer, and the real QFileDialog driven offscreen.
#include "common/picker.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>

#include "l10n/l10n.h"
#include "widgets/picker_widgets.h"

namespace {

// Answers the dialogs with prepared choices (none = the user cancels).
class ScriptedDialogs final : public FileDialogs {
 public:
  // Consumed front first, one per dialog call; a nullopt entry, or an empty queue, acts as a
  // cancel.
  std::deque<std::optional<QString>> answers;
  // startDirs records every call, suggestions only saves, kinds only opens.
  QStringList startDirs;
  QStringList suggestions;
  std::vector<Kind> kinds;

  QCoro::Task<std::optional<QString>> openFile(QString startDir, Kind kind) override {
    startDirs << startDir;
    kinds.push_back(kind);
    co_return next();
  }
  QCoro::Task<std::optional<QString>> saveFile(QString startDir, QString suggestedName) override {
    startDirs << startDir;
    suggestions << suggestedName;
    co_return next();
  }

 private:
  std::optional<QString> next() {
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Encodes text in the given format with a 4-module margin, 200×200 for QR and 200×80 otherwise,
// then copies the bit matrix pixel by pixel into a grayscale image with set bits black and the
// rest white.
QImage qrImage(const std::string& text, ZXing::BarcodeFormat format = ZXing::BarcodeFormat::QRCode) {
  ZXing::MultiFormatWriter writer(format);
  writer.setMargin(4);
  const ZXing::BitMatrix matrix = writer.encode(text, 200, format == ZXing::BarcodeFormat::QRCode ? 200 : 80);
  QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x)
      image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

QString saveImage(const QTemporaryDir& dir, const QString& name, const QImage& image) {
  const QString path = dir.filePath(name);
  // The result of save() is not checked; the path is returned either way.
  image.save(path, "PNG");
  return path;
}

// The result or the error text. The catch sits inside a coroutine: QCoro::waitFor
// (0.8) never returns when the awaited task throws.
template <class T>
std::pair<std::optional<T>, QString> outcome(QCoro::Task<std::optional<T>> task) {
  // A PickerError becomes an empty result plus its text; a success gives an empty error text.
  // Other exception types are not caught here.
  auto settle = [](QCoro::Task<std::optional<T>> t) -> QCoro::Task<std::pair<std::optional<T>, QString>> {
    try {
      co_return std::make_pair(co_await std::move(t), QString());
    } catch (const PickerError& e) {
      co_return std::make_pair(std::optional<T>(), QString::fromUtf8(e.what()));
    }
  };
  return QCoro::waitFor(settle(std::move(task)));
}

}  // namespace

class PickerTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, so dialogs_ and picker_ are shared by every test and each test loads its own
  // answers. The start directory is the downloads folder inside the temporary directory, which
  // pickFile checks.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    dialogs_ = std::make_shared<ScriptedDialogs>();
    picker_ = std::make_unique<Picker>(dialogs_);
    picker_->setStartDir([this] { return dir_.filePath(QStringLiteral("downloads")); });
  }

  void qrCode_data();
  void qrCode();
  void qrCancelled();
  void pickFile();
  void saveFileCreatesFoldersAndReplaces();
  void saveFileErrorsReachTheCaller();
  void widgetDialogsOffscreen();

 private:
  QTemporaryDir dir_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<Picker> picker_;
};

// Per the rows, only web addresses in a QR code are accepted; other text, another scheme, a Code
// 128 bar code, a blank image, a non-image and a folder all expect the error.
void PickerTest::qrCode_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("expected");  // "" : the localised error
  const QString url = QStringLiteral("https://sub.example.test/profile?token=abc");
  QTest::newRow("secure web address") << saveImage(dir_, "url.png", qrImage(url.toStdString())) << url;
  QTest::newRow("plain web address") << saveImage(dir_, "http.png", qrImage("http://a.test/x"))
                                     << "http://a.test/x";
  QTest::newRow("plain text") << saveImage(dir_, "text.png", qrImage("just some words")) << "";
  QTest::newRow("other scheme") << saveImage(dir_, "mailto.png", qrImage("mailto:a@b.test")) << "";
  QTest::newRow("a bar code, not a QR code")
      << saveImage(dir_, "code128.png", qrImage("https://a.test", ZXing::BarcodeFormat::Code128)) << "";
  QImage blank(120, 120, QImage::Format_RGB32);
  blank.fill(Qt::white);
  QTest::newRow("no code at all") << saveImage(dir_, "blank.png", blank) << "";
  // A file with an image's name whose bytes are plain text.
  QFile text(dir_.filePath("not-an-image.png"));
  QVERIFY(text.open(QIODevice::WriteOnly));
  text.write("hello");
  text.close();
  QTest::newRow("not an image") << text.fileName() << "";
  // A file that cannot be read at all (here a folder with an image's name) holds no code either.
  QVERIFY(QDir(dir_.path()).mkpath("folder.png"));
  QTest::newRow("cannot be read") << dir_.filePath("folder.png") << "";
}

void PickerTest::qrCode() {
  QFETCH(QString, file);
  QFETCH(QString, expected);
  // One answer, since the picker opens exactly one dialog.
  dialogs_->answers = {file};
  const auto [text, error] = outcome(picker_->pickerConfigQRCode());
  // The picker asks the dialog for the image kind.
  QCOMPARE(dialogs_->kinds.back(), FileDialogs::Kind::image);
  if (!expected.isEmpty()) {
    QCOMPARE(error, QString());
    QCOMPARE(text, std::optional<QString>(expected));
    return;
  }
  QVERIFY(!text);
  // The localised text, never the key (no locale is loaded here: English).
  QCOMPARE(error, appLocalizations().pleaseUploadValidQrcode());
  QCOMPARE(error, QStringLiteral("Please upload a valid QR code"));
}

void PickerTest::qrCancelled() {
  dialogs_->answers = {std::nullopt};
  const auto [text, error] = outcome(picker_->pickerConfigQRCode());
  QVERIFY(!text);
  QCOMPARE(error, QString());  // cancelling is not a failure
}

void PickerTest::pickFile() {
  QFile f(dir_.filePath("profile.yaml"));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("proxies: []\n");
  f.close();
  // The file first, then a cancel for the second pickerFile call below.
  dialogs_->answers = {f.fileName(), std::nullopt};
  auto picked = QCoro::waitFor(picker_->pickerFile());
  QVERIFY(picked);
  QCOMPARE(picked->name, QStringLiteral("profile.yaml"));
  // "proxies: []\n" is 7 + 1 (':') + 1 (space) + 2 ('[]') + 1 (newline) = 12 bytes.
  QCOMPARE(picked->size, qint64(12));
  QCOMPARE(picked->bytes, QByteArray("proxies: []\n"));
  QCOMPARE(dialogs_->startDirs.last(), dir_.filePath(QStringLiteral("downloads")));
  QVERIFY(!QCoro::waitFor(picker_->pickerFile()));
  // One that cannot be read is refused with the catalogue's text and the reason.
  QVERIFY(QDir(dir_.path()).mkpath("folder.yaml"));
  dialogs_->answers = {dir_.filePath("folder.yaml")};
  const auto [file, error] = outcome(picker_->pickerFile());
  QVERIFY(!file);
  // The message built with an empty reason is a prefix of the real one, and the real one being
  // longer shows that a reason was appended.
  QVERIFY2(error.startsWith(appLocalizations().fileNotRead(dir_.filePath("folder.yaml"), {})),
           qPrintable(error));
  QVERIFY2(error.size() > appLocalizations().fileNotRead(dir_.filePath("folder.yaml"), {}).size(),
           qPrintable(error));
}

void PickerTest::saveFileCreatesFoldersAndReplaces() {
  const QString target = dir_.filePath(QStringLiteral("deep/er/Velmora_2024-05-01.log"));
  // Two saves to the same path, then a cancel for the third.
  dialogs_->answers = {target, target, std::nullopt};
  // The first save has to create deep/er itself.
  QCOMPARE(QCoro::waitFor(picker_->saveFile(QStringLiteral("Velmora_2024-05-01.log"), "first version, long")),
           std::optional<QString>(target));
  QCOMPARE(dialogs_->suggestions.last(), QStringLiteral("Velmora_2024-05-01.log"));
  QCOMPARE(QCoro::waitFor(picker_->saveFile(QStringLiteral("x.log"), "second")),
           std::optional<QString>(target));
  QFile f(target);
  QVERIFY(f.open(QIODevice::ReadOnly));
  // The first content is longer than "second", so a write that did not truncate would leave its
  // tail behind; an exact match shows the file was replaced.
  QCOMPARE(f.readAll(), QByteArray("second"));
  // Cancelled: nothing written.
  QVERIFY(!QCoro::waitFor(picker_->saveFile(QStringLiteral("y.log"), "third")));
  QVERIFY(!QFile::exists(dir_.filePath("deep/er/y.log")));
}

void PickerTest::saveFileErrorsReachTheCaller() {
  // blocker is a regular file, so blocker/inside cannot be created and saveFile throws, which
  // outcome turns into the "cannot…" text.
  QFile blocker(dir_.filePath("blocker"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  dialogs_->answers = {dir_.filePath("blocker/inside/out.zip")};
  const auto [path, error] = outcome(picker_->saveFile(QStringLiteral("out.zip"), "zip"));
  QVERIFY(!path);
  QVERIFY(error.startsWith(QStringLiteral("cannot")));
}

void PickerTest::widgetDialogsOffscreen() {
  // Shows real QFileDialogs; QTEST_MAIN provides the QApplication they need.
  WidgetFileDialogs dialogs;
  QFile f(dir_.filePath("chosen.txt"));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();

  // Answers the next dialog that shows up, like a user would.
  auto answer = [this](const QString& file, bool accept) {
    // waitFor blocks until the dialog is answered, so the answer has to be armed before each call.
    // The timer polls every 20 ms for a visible QFileDialog among the top-level widgets.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, poll, [poll, file, accept] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
          poll->stop();
          // deleteLater, because the timer is still inside its own timeout slot.
          poll->deleteLater();
          if (accept) {
            // Typed like a user would: the dialog applies its own pending selection
            // once its directory listing arrives, which could undo selectFile().
            if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
              edit->setText(file);
            else
              d->selectFile(file);
            static_cast<QDialog*>(d)->accept();  // the dialog's own accept: checks and emits
          } else {
            d->reject();
          }
          return;
        }
      }
    });
    poll->start();
  };

  answer(f.fileName(), true);
  const auto chosen = QCoro::waitFor(dialogs.openFile(dir_.path(), FileDialogs::Kind::anyFile));
  QCOMPARE(chosen, std::optional<QString>(f.fileName()));

  // A rejected save dialog gives nullopt.
  answer(QString(), false);
  QVERIFY(!QCoro::waitFor(dialogs.saveFile(dir_.path(), QStringLiteral("backup.zip"))));

  // The typed name differs from the suggestion, and the returned path must be the typed one.
  answer(dir_.filePath("new-name.zip"), true);
  const auto saved = QCoro::waitFor(dialogs.saveFile(dir_.path(), QStringLiteral("backup.zip")));
  QCOMPARE(saved, std::optional<QString>(dir_.filePath("new-name.zip")));
}

QTEST_MAIN(PickerTest)
#include "tst_common_picker.moc"
