#include "widgets/picker_widgets.h"

#include <qcoro/qcorosignal.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QWindow>

#include "l10n/l10n.h"
#include "widgets/focus_order.h"

namespace {
// The window the dialog closed over takes the keyboard back, on the control that opened the
// dialog. The window system's activation of that window can arrive while the dialog's name
// completion popup is still open; the toolkit then drops it (during a popup it takes
// activations for the popup's own), and the window, focused for the window manager, takes no
// key and no click. So once no popup is open, the window is made active where the system has
// it so. Lives until then, or as long as the window.
class FocusReturn : public QObject {
 public:
  FocusReturn(QWidget* window, QWidget* opener) : QObject(window), window_(window), opener_(opener) {
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [this] { tryNow(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
      QTimer::singleShot(0, this, [this] { tryNow(); });
    return false;
  }

 private:
  void tryNow() {
    if (QApplication::activePopupWidget()) return;
    if (window_->isVisible()) {
      QWindow* handle = window_->windowHandle();
      if (handle && QGuiApplication::focusWindow() == handle && QApplication::activeWindow() != window_)
        QApplication::setActiveWindow(window_);
      if (opener_ && opener_->window() == window_ && opener_->isVisible() && opener_->isEnabled())
        opener_->setFocus(Qt::OtherFocusReason);
    }
    deleteLater();
  }

  QWidget* window_;
  QPointer<QWidget> opener_;
};

QCoro::Task<std::optional<QString>> run(QFileDialog* dialog, QWidget* owner) {
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  QPointer<QFileDialog> guard(dialog);
  const QPointer<QWidget> window = owner ? owner->window() : nullptr;
  const QPointer<QWidget> opener = velmora::ui::openingControl(window);
  dialog->open();
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  std::optional<QString> chosen;
  if (guard && result == QFileDialog::Accepted && !guard->selectedFiles().isEmpty())
    chosen = guard->selectedFiles().first();
  if (guard) guard->deleteLater();
  if (window) {
    // Asked of the window system too, for one that left the focus elsewhere.
    window->activateWindow();
    new FocusReturn(window, opener);
  }
  co_return chosen;
}
}  // namespace

WidgetFileDialogs::WidgetFileDialogs(QWidget* parent) : parent_(parent) {
  velmora::ui::trackOpeningControls();
}

QCoro::Task<std::optional<QString>> WidgetFileDialogs::openFile(QString startDir, Kind kind) {
  auto* dialog = new QFileDialog(parent_, QString(), startDir);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (kind == Kind::image)
    dialog->setNameFilters(
        {appLocalizations().images() + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"),
         QStringLiteral("* (*)")});
  co_return co_await run(dialog, parent_);
}

QCoro::Task<std::optional<QString>> WidgetFileDialogs::saveFile(QString startDir, QString suggestedName) {
  auto* dialog = new QFileDialog(parent_, QString(), startDir);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(QDir(startDir).filePath(suggestedName));
  co_return co_await run(dialog, parent_);
}
