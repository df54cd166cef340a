/*
 * Shows secondary content as a bottom sheet, a page or a side sheet, chosen by view mode.
 * BottomSheetRoute wraps the content in a rounded surface and places it through contentRectAt as
 * the route's progress t runs from 0 to 1. It dims what lies behind it and filters mouse events on
 * the surface: a left-button drag moves the sheet down, and a release past half its height pops
 * it. The builder receives the SheetType it is shown as, so AdaptiveSheetScaffold can shape its
 * app bar to match.
 */
#include "widgets/sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"
#include "widgets/paint.h"
#include "widgets/retranslate.h"
#include "widgets/scaffold.h"

namespace velmora::ui {

namespace {

// The bottom sheet's surface: rounded top corners, surfaceContainerLow.
class BottomSheetSurface : public QWidget {
 public:
  explicit BottomSheetSurface(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    // Extending the rectangle 28 px below the widget pushes the bottom corners out of view, so
    // only the top two appear rounded.
    path.addRoundedRect(r.adjusted(0, 0, 0, 28), 28, 28);
    p.fillPath(path, theme::colorScheme(this).surfaceContainerLow);
  }
};

class DragHandle : public QWidget {
 public:
  // A 16 px gap plus the 4 px bar; paintEvent draws the 32×4 pill at y 16, centred horizontally.
  DragHandle() { setFixedHeight(16 + 4); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::colorScheme(this).onSurfaceVariant);
    p.drawRoundedRect(QRectF((width() - 32) / 2.0, 16, 32, 4), 2, 2);
  }
};

}  // namespace

BottomSheetRoute::BottomSheetRoute(QWidget* content, bool isScrollControlled)
    : Route(new BottomSheetSurface(content)), m_scrollControlled(isScrollControlled) {
  // Mouse events delivered to the surface pass through eventFilter, which turns them into dragging
  // of the sheet.
  this->content()->installEventFilter(this);
}

QRect BottomSheetRoute::contentRectAt(double t) const {
  QWidget* c = content();
  const int w = std::min(width(), kMaxWidth);
  // Unless scroll-controlled, the height is capped at 9/16 of the route, e.g. a route 800 tall
  // allows 450.
  const int maxH = m_scrollControlled ? height() : int(std::floor(height() * 9.0 / 16.0));
  // Height-for-width content is measured at the sheet width w; otherwise its size-hint height is
  // used.
  int h = c ? (c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height()) : 0;
  // Scroll-controlled content that expands vertically takes the full route height.
  if (m_scrollControlled && c && c->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) h = maxH;
  h = std::max(0, std::min(h, maxH));
  const double shown = curves::legacyDecelerate().valueForProgress(std::clamp(t, 0.0, 1.0));
  // The sheet rises from the route's bottom (shown 0) to height − h (shown 1), and the drag offset
  // pushes it down. For example, height 800, h 450, t 1 gives y 350, and a 100 px drag gives 450.
  const double y = height() - h * shown + m_dragOffset;
  // Centred horizontally, at most 640 wide.
  return QRect((width() - w) / 2, int(std::lround(y)), w, h);
}

void BottomSheetRoute::paintBarrier(QPainter& p, double t) {
  QColor barrier(0, 0, 0, 138);
  // Alpha 138 is scaled by t, so at t 0.5 the barrier is about half as dark.
  barrier.setAlphaF(barrier.alphaF() * std::clamp(t, 0.0, 1.0));
  p.fillRect(rect(), barrier);
}

bool BottomSheetRoute::eventFilter(QObject* watched, QEvent* event) {
  // Events for other objects, and all events while popping, go to the base handling, so a closing
  // sheet cannot be dragged.
  if (watched != content() || isPopping()) return Route::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton) m_dragStart = me->globalPosition().y();
      // Every press on the surface is consumed, but only a left press starts a drag.
      return true;
    }
    case QEvent::MouseMove:
      if (m_dragStart >= 0) {
        // Clamped at 0, so dragging upward never lifts the sheet above its rest position.
        m_dragOffset = std::max(0.0, static_cast<QMouseEvent*>(event)->globalPosition().y() - m_dragStart);
        relayout();
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (m_dragStart >= 0) {
        const double h = content()->height();
        // The sheet closes only past half its height, e.g. content 400 tall needs a drag of more
        // than 200 px.
        const bool close = m_dragOffset > h * 0.5;
        // Cleared before popping or relayout, so later moves without a new press are not taken as
        // a drag.
        m_dragStart = -1;
        if (close) {
          pop(std::nullopt);
        } else {
          // Otherwise the sheet jumps straight back to its rest position.
          m_dragOffset = 0;
          relayout();
        }
        return true;
      }
      break;
    default:
      break;
  }
  return Route::eventFilter(watched, event);
}

Route* showSheet(QWidget* context, const SheetBuilder& builder, RouteDone done, SheetProps props) {
  // In the mobile view, the content is built as a bottom sheet and pushed on the overlay host of
  // context.
  if (viewModeFor(context) == ViewMode::mobile) {
    auto* route = new BottomSheetRoute(builder(context, SheetType::bottomSheet), props.isScrollControlled);
    OverlayHost::of(context)->push(route, std::move(done));
    return route;
  }
  // Otherwise the content is built as a side sheet 360 wide over the common blur filter, and the
  // scroll-controlled flag is passed on.
  return showModalSideSheet(context, builder(context, SheetType::sideSheet), kSideSheetWidth, kCommonFilter,
                            std::move(done), props.isScrollControlled);
}

Route* showExtend(QWidget* context, const SheetBuilder& builder, RouteDone done, ExtendProps props) {
  if (viewModeFor(context) == ViewMode::mobile || props.forcePage)
    return Navigator::push(context, builder(context, SheetType::page), std::move(done));
  // Without maxWidth the width is 360; a given value is rounded, e.g. 420.6 becomes 421.
  const int maxWidth = int(std::lround(props.maxWidth.value_or(kSideSheetWidth)));
  // With blur off, no filter is passed, so no blurred backdrop is drawn.
  return showModalSideSheet(context, builder(context, SheetType::sideSheet), maxWidth,
                            props.blur ? std::optional<BlurFilter>(kCommonFilter) : std::nullopt,
                            std::move(done));
}

AdaptiveSheetScaffold::AdaptiveSheetScaffold(SheetType type, const QString& title, QWidget* body,
                                             const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent), m_type(type) {
  const bool bottom = type == SheetType::bottomSheet;
  const bool side = type == SheetType::sideSheet;
  m_appBar = new AppBar;
  m_appBar->setTitle(title);
  // A bottom sheet's bar is transparent so the sheet surface shows through, and its title is
  // centred only when it has no actions.
  m_appBar->setBackground(bottom ? QColor(Qt::transparent) : theme::colorScheme(this).surface);
  m_appBar->setCenterTitle(bottom && actions.isEmpty());
  // Leading is implied for pages and for side sheets with actions; it is none for bottom sheets
  // and for side sheets without actions, which get the close button instead.
  const bool implied = !bottom && !(side && actions.isEmpty());
  m_appBar->setLeading(implied ? AppBar::Leading::implied : AppBar::Leading::none);
  QList<QWidget*> list;
  if (side && actions.isEmpty()) {
    auto* close = new IconButton("close");
    bindTexts(close, [close] { close->setAccessibleName(appLocalizations().close()); });
    // The close button pops the route that holds this scaffold, and it comes before any actions.
    connect(close, &QAbstractButton::clicked, this, [this] { Route::popOf(this); });
    m_close = close;
    list.append(close);
  }
  list.append(actions);
  m_appBar->setActions(list);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A bottom sheet stacks handle, bar and body, with the body taking the spare height; other types
  // use a CommonScaffold on the surface colour.
  if (bottom) {
    m_handle = new DragHandle;
    layout->addWidget(m_handle);
    m_appBar->setSideMargins(8);
    layout->addWidget(m_appBar);
    if (body) layout->addWidget(body, 1);
  } else {
    m_scaffold = new CommonScaffold(this);
    m_scaffold->setAppBar(m_appBar);
    m_scaffold->setBody(body);
    m_scaffold->setBackgroundColor(theme::colorScheme(this).surface);
    layout->addWidget(m_scaffold);
  }
}

}  // namespace velmora::ui
