#include "widgets/picker_widgets.h"

#include <qcoro/qcorosignal.h>

#include <QDir>
#include <QFileDialog>

namespace {
QCoro::Task<std::optional<QString>> run(QFileDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  std::optional<QString> chosen;
  if (guard && result == QFileDialog::Accepted && !guard->selectedFiles().isEmpty())
    chosen = guard->selectedFiles().first();
  if (guard) guard->deleteLater();
  co_return chosen;
}
}  // namespace

QCoro::Task<std::optional<QString>> WidgetFileDialogs::openFile(QString startDir, Kind kind) {
  auto* dialog = new QFileDialog(parent_, QString(), startDir);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (kind == Kind::image)
    dialog->setNameFilters(
        {QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"), QStringLiteral("* (*)")});
  co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> WidgetFileDialogs::saveFile(QString startDir, QString suggestedName) {
  auto* dialog = new QFileDialog(parent_, QString(), startDir);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(QDir(startDir).filePath(suggestedName));
  co_return co_await run(dialog);
}
