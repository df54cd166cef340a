#include "manager/main_window.h"

#include "platform/window_maximize.h"
#include "theme/theme.h"
#include "widgets/window_header.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace velmora {
namespace {

constexpr int kGrip = 6;  // thickness of the edge zones

// An invisible strip along one edge (or a corner) that resizes the window: through the
// window system where it can, else by following the pointer.
class ResizeGrip : public QWidget {
 public:
  ResizeGrip(Qt::Edges edges, QWidget* window) : QWidget(window), edges_(edges) {
    setAttribute(Qt::WA_NoSystemBackground);
    const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
    const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
    const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    setCursor(horizontal ? Qt::SizeHorCursor
              : vertical ? Qt::SizeVerCursor
              : falling  ? Qt::SizeFDiagCursor
                         : Qt::SizeBDiagCursor);
  }
  Qt::Edges edges() const { return edges_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    QWidget* w = window();
    if (QWindow* handle = w->windowHandle(); handle && handle->startSystemResize(edges_)) return;
    manual_ = true;
    pressAt_ = event->globalPosition().toPoint();
    start_ = w->geometry();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!manual_) return;
    const QPoint d = event->globalPosition().toPoint() - pressAt_;
    QRect g = start_;
    const QSize min = window()->minimumSize();
    if (edges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() - min.width() + 1));
    if (edges_ & Qt::RightEdge) g.setRight(std::max(g.right() + d.x(), g.left() + min.width() - 1));
    if (edges_ & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() - min.height() + 1));
    if (edges_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.height() - 1));
    window()->setGeometry(g);
  }
  void mouseReleaseEvent(QMouseEvent*) override { manual_ = false; }

 private:
  Qt::Edges edges_;
  bool manual_ = false;
  QPoint pressAt_;
  QRect start_;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Velmora"));
  setMinimumSize(kMinimumWindowSize);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new ui::WindowHeader(this);
  column->addWidget(header_);
  content_ = new QWidget(this);
  column->addWidget(content_, 1);
  connect(header_, &ui::WindowHeader::closeRequested, this, &MainWindow::closeRequested);
  connect(header_, &ui::WindowHeader::maximizedChanged, this, [this] { placeGrips(); });
  // The toolkit writes the system's hints anew whenever the flags change.
  connect(header_, &ui::WindowHeader::windowFlagsChanged, this,
          [this] { platform::forbidSystemMaximize(std::uintptr_t(internalWinId())); });
  const Qt::Edges edges[] = {Qt::LeftEdge,
                             Qt::RightEdge,
                             Qt::TopEdge,
                             Qt::BottomEdge,
                             Qt::TopEdge | Qt::LeftEdge,
                             Qt::TopEdge | Qt::RightEdge,
                             Qt::BottomEdge | Qt::LeftEdge,
                             Qt::BottomEdge | Qt::RightEdge};
  for (std::size_t i = 0; i < grips_.size(); ++i) grips_[i] = new ResizeGrip(edges[i], this);
  placeGrips();
}

void MainWindow::setContent(QWidget* content) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (content_) {
    column->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_) {
    content_->setParent(this);
    // The content gets what the window's minimum leaves below the title bar: a larger
    // minimum of its own would push its bottom out of a window at the minimum size.
    content_->setMinimumSize(kMinimumWindowSize.width(), kMinimumWindowSize.height() - header_->height());
    column->addWidget(content_, 1);
    content_->show();
  }
  // The grips stay above whatever the content draws.
  for (QWidget* grip : grips_) grip->raise();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  emit closeRequested();
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Only the title bar maximises: the system is told so once the native window exists.
  if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
    platform::forbidSystemMaximize(std::uintptr_t(internalWinId()));
  return handled;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeGrips();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) placeGrips();
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::colorScheme(this).surface);
}

void MainWindow::placeGrips() {
  const int w = width();
  const int h = height();
  const int c = 2 * kGrip;  // corners reach a little further along the edges
  const QRect rects[] = {QRect(0, c, kGrip, h - 2 * c),
                         QRect(w - kGrip, c, kGrip, h - 2 * c),
                         QRect(c, 0, w - 2 * c, kGrip),
                         QRect(c, h - kGrip, w - 2 * c, kGrip),
                         QRect(0, 0, c, c),
                         QRect(w - c, 0, c, c),
                         QRect(0, h - c, c, c),
                         QRect(w - c, h - c, c, c)};
  // A maximised or full-screen window has no edges to drag.
  const bool resizable = !(windowState() & Qt::WindowFullScreen) && !ui::windowMaximized(this);
  for (std::size_t i = 0; i < grips_.size(); ++i) {
    grips_[i]->setGeometry(rects[i]);
    grips_[i]->setVisible(resizable);
    grips_[i]->raise();
  }
}

}  // namespace velmora
