#include "widgets/window_header.h"

#include "widgets/paint.h"

#include "common/presentation.h"
#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/retranslate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace velmora::ui {
namespace {

// A round 40-px icon button of the bar. The outlined form of an icon is the glyph's
// outline, since the icon font has one style only.
class HeaderButton : public QAbstractButton {
 public:
  HeaderButton(const QString& name, std::string icon, QWidget* parent)
      : QAbstractButton(parent), icon_(std::move(icon)) {
    setAccessibleName(name);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(40, 40);
  }
  void setIcon(std::string icon, double size, bool outlined) {
    icon_ = std::move(icon);
    size_ = size;
    outlined_ = outlined;
    update();
  }
  const std::string& icon() const { return icon_; }
  bool outlined() const { return outlined_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const theme::ColorScheme s = theme::colorScheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = s.onSurfaceVariant;
    const QColor layer = stateLayer(Qt::transparent, fg, underMouse(), isDown());
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (layer.alpha() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(layer);
      p.drawEllipse(r);
    }
    if (hasFocus() && keyboardFocus_) {
      p.setPen(QPen(s.secondary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
    }
    if (!outlined_) {
      theme::drawIcon(p, QRectF(rect()), icon_, fg, size_);
      return;
    }
    QPainterPath glyph;
    glyph.addText(0, 0, theme::iconFont(size_), theme::iconText(icon_));
    const QRectF box(0, 0, size_, size_);
    const QFontMetricsF metrics(theme::iconFont(size_));
    // Place the glyph like drawIcon does: its em box centred in the button.
    glyph.translate(QRectF(rect()).center() - box.center() + QPointF(0, metrics.ascent()));
    p.setPen(QPen(fg, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glyph);
  }
  // The ring shows where the keyboard is, not where a window activation put the focus.
  void focusInEvent(QFocusEvent* e) override {
    keyboardFocus_ = isKeyboardFocus(e->reason());
    QAbstractButton::focusInEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(e);
  }
  void enterEvent(QEnterEvent* e) override {
    update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }

 private:
  std::string icon_;
  double size_ = 24;
  bool outlined_ = false;
  bool keyboardFocus_ = false;
};

HeaderButton* asHeaderButton(QAbstractButton* b) {
  return static_cast<HeaderButton*>(b);
}

// Set on a window while the bar keeps it maximised: the geometry to come back to.
constexpr const char* kNormalGeometry = "velmoraNormalGeometry";

}  // namespace

bool windowMaximized(const QWidget* window) {
  return window->isMaximized() || window->property(kNormalGeometry).toRect().isValid();
}

QRect windowNormalGeometry(const QWidget* window) {
  const QRect kept = window->property(kNormalGeometry).toRect();
  if (kept.isValid()) return kept;
  if (window->isMaximized() && window->normalGeometry().isValid()) return window->normalGeometry();
  return window->geometry();
}

void setWindowMaximized(QWidget* window, bool maximized) {
  if (maximized == windowMaximized(window)) return;
  if (maximized) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    // Marked before the geometry changes, so whoever watches the resize sees it maximised.
    window->setProperty(kNormalGeometry, window->geometry());
    window->setGeometry(screen->availableGeometry());
    return;
  }
  const QRect normal = windowNormalGeometry(window);
  window->setProperty(kNormalGeometry, QVariant());
  if (window->isMaximized()) window->showNormal();
  window->setGeometry(normal);
}

WindowHeader::WindowHeader(QWidget* parent) : QWidget(parent) {
  setFixedHeight(int(kHeaderHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch(1);
  pin_ = new HeaderButton({}, "push_pin", this);
  minimize_ = new HeaderButton({}, "remove", this);
  maximize_ = new HeaderButton({}, "crop_square", this);
  close_ = new HeaderButton({}, "close", this);
  for (QAbstractButton* b : {pin_, minimize_, maximize_, close_}) row->addWidget(b, 0, Qt::AlignVCenter);
  connect(pin_, &QAbstractButton::clicked, this, &WindowHeader::togglePin);
  connect(minimize_, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
  connect(maximize_, &QAbstractButton::clicked, this, &WindowHeader::toggleMaximized);
  connect(close_, &QAbstractButton::clicked, this, &WindowHeader::closeRequested);
  bindTexts(this, [this] {
    const auto& l = appLocalizations();
    setAccessibleName(l.titleBar());
    pin_->setAccessibleName(l.pin());
    minimize_->setAccessibleName(l.minimize());
    close_->setAccessibleName(l.close());
    refreshIcons();
  });
}

QString WindowHeader::pinIcon() const {
  const auto* b = asHeaderButton(pin_);
  return QString::fromStdString(b->icon()) + (b->outlined() ? QStringLiteral("_outlined") : QString());
}

QString WindowHeader::maximizeIcon() const {
  return QString::fromStdString(asHeaderButton(maximize_)->icon());
}

void WindowHeader::readState() {
  QWidget* w = window();
  pinned_ = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (const QWindow* handle = w->windowHandle()) pinned_ = handle->flags().testFlag(Qt::WindowStaysOnTopHint);
  maximized_ = windowMaximized(w);
  refreshIcons();
}

void WindowHeader::refreshIcons() {
  asHeaderButton(pin_)->setIcon("push_pin", 24, !pinned_);
  if (maximized_) {
    asHeaderButton(maximize_)->setIcon("filter_none", 20, false);
    maximize_->setAccessibleName(appLocalizations().restoreWindow());
  } else {
    asHeaderButton(maximize_)->setIcon("crop_square", 24, false);
    maximize_->setAccessibleName(appLocalizations().maximize());
  }
  pin_->setAccessibleDescription(pinned_ ? appLocalizations().pinned() : appLocalizations().notPinned());
}

void WindowHeader::togglePin() {
  QWidget* w = window();
  readState();
  Qt::WindowFlags flags = w->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, !pinned_);
  if (QWindow* handle = w->windowHandle()) {
    // Changed on the native window directly: setWindowFlags() would hide a visible window.
    w->overrideWindowFlags(flags);
    handle->setFlags(flags);
  } else {
    w->setWindowFlags(flags);
  }
  readState();
  emit windowFlagsChanged();
}

void WindowHeader::toggleMaximized() {
  QWidget* w = window();
  setWindowMaximized(w, !windowMaximized(w));
  readState();
  emit maximizedChanged(maximized_);
}

void WindowHeader::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.fillRect(rect(), alpha(s.secondary, 38));
}

void WindowHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  manualMove_ = false;
  pressAt_ = event->globalPosition().toPoint();
  windowStart_ = window()->pos();
  event->accept();
}

void WindowHeader::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPoint delta = event->globalPosition().toPoint() - pressAt_;
  if (manualMove_) {
    window()->move(windowStart_ + delta);
    return;
  }
  // The move starts only once the pointer travels, so a double click stays a double click.
  if (delta.manhattanLength() < QApplication::startDragDistance()) return;
  QWidget* w = window();
  const QPoint pointer = event->globalPosition().toPoint();
  if (windowMaximized(w)) {
    // As desktops do: the window comes back to its normal size under the pointer, which keeps
    // its share of the bar's width and its height in the bar, and the drag moves it on.
    const QRect full = w->geometry();
    const QSize normal = windowNormalGeometry(w).size();
    const double share = double(pressAt_.x() - full.left()) / std::max(1, full.width());
    const QPoint topLeft(pointer.x() - int(share * normal.width()),
                         pointer.y() - (pressAt_.y() - full.top()));
    setWindowMaximized(w, false);
    w->setGeometry(QRect(topLeft, normal));
    readState();
    emit maximizedChanged(maximized_);
    pressAt_ = pointer;
    windowStart_ = topLeft;
    // The bar follows the pointer itself: a move handed to the window manager now would start
    // from where the window was before the geometry above reached it.
    manualMove_ = true;
    return;
  }
  QWindow* handle = w->windowHandle();
  if (handle && handle->startSystemMove()) {
    pressed_ = false;
    return;
  }
  // Where the system cannot move windows, the bar follows the pointer itself.
  manualMove_ = true;
  w->move(windowStart_ + (pointer - pressAt_));
}

void WindowHeader::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  manualMove_ = false;
  QWidget::mouseReleaseEvent(event);
}

void WindowHeader::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  pressed_ = false;
  toggleMaximized();
}

void WindowHeader::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stateRead_) return;
  stateRead_ = true;
  window()->installEventFilter(this);
  readState();
}

bool WindowHeader::eventFilter(QObject* watched, QEvent* event) {
  // The maximise icon follows the window however its state changed (the window manager's
  // own keys included), not only through the bar.
  if (watched == window() && event->type() == QEvent::WindowStateChange) {
    maximized_ = windowMaximized(window());
    refreshIcons();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace velmora::ui
