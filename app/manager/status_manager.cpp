/*
 * Lays the notice layer over its parent window and keeps the shown card in step with
 * StatusManagerState. Changes of state are folded into one queued showCurrent, which builds a card
 * for the newest shown notice and swaps it in through the fade box. relayout then sizes the card,
 * animates the notice area's height toward it, and places the loading indicator below. The widget
 * is masked to the cards plus shadow room, so clicks elsewhere reach the window. It hides itself
 * when neither part takes any space.
 */
#include "manager/status_manager.h"

#include <QEvent>
#include <QRegion>

#include "manager/loading_indicator.h"
#include "manager/notice_card.h"
#include "manager/status_manager_state.h"
#include "providers/selectors.h"
#include "widgets/fade_box.h"
#include "widgets/motion.h"

namespace velmora::manager {

StatusManager::StatusManager(StatusManagerState& state, const Store& store, QWidget* parent)
    : QWidget(parent), state_(state), store_(store) {
  setObjectName(QStringLiteral("statusManager"));
  setAttribute(Qt::WA_TranslucentBackground);
  area_ = new QWidget(this);
  area_->setObjectName(QStringLiteral("noticeArea"));
  box_ = new ui::FadeThroughBox(Qt::AlignVCenter | Qt::AlignRight, area_);
  box_->setObjectName(QStringLiteral("noticeBox"));
  loading_ = new LoadingIndicator(store_, this);
  height_.setStartValue(0);
  height_.setEndValue(0);
  // Every animation step and the animation's end re-run relayout, which reads the animation's
  // current value as the area's height.
  connect(&height_, &QVariantAnimation::valueChanged, this, [this] { relayout(); });
  connect(&height_, &QAbstractAnimation::finished, this, [this] { relayout(); });
  connect(loading_, &LoadingIndicator::geometryWanted, this, &StatusManager::relayout);
  // A notice that ends and the next that follows arrive as two changes in a row: they are
  // taken together, so the new card fades through the old one.
  connect(&state_, &StatusManagerState::shownChanged, this, &StatusManager::scheduleShow);
  // `parent` must not be null: its resize and child-added events keep this layer covering it and
  // stacked on top (see eventFilter).
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  showCurrent();
}

int StatusManager::columnTop() const {
  // No system inset on a desktop window.
  return int(sel::overlayTopOffset(store_)) + 8;
}

bool StatusManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
    setGeometry(parentWidget()->rect());
    relayout();
    raise();  // stays above content added later
  }
  return QWidget::eventFilter(watched, event);
}

NoticeCard* StatusManager::card() const {
  return qobject_cast<NoticeCard*>(box_->child());
}

void StatusManager::scheduleShow() {
  // Any further shownChanged emissions before the queued call runs are absorbed here, so a removal
  // followed by the next notice gives a single card switch.
  if (showPending_) return;
  showPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        showPending_ = false;
        showCurrent();
      },
      Qt::QueuedConnection);
}

void StatusManager::showCurrent() {
  const auto& shown = state_.shown();
  const std::string id = shown.empty() ? std::string() : shown.back().id;
  NoticeCard* current = card();
  // Nothing changes when the newest shown id equals the current card's id. With nothing shown and
  // no card, both sides are empty, so this returns as well.
  if ((current ? current->id() : std::string()) == id) return;
  NoticeCard* next = nullptr;
  if (!id.empty()) {
    next = new NoticeCard(id, QString::fromStdString(shown.back().text));
    connect(next, &NoticeCard::dismissed, this,
            [this](const std::string& gone) { state_.cancelMessage(gone); });
  }
  relayout();  // the new card is sized for the current width before the switch pictures it
  if (next) {
    // Example: a 400 px wide layer gives min(400 - 24, kMaxWidth), so the card is at most 376 px
    // wide.
    const int w = std::min(std::max(0, width() - 2 * kSideMargin), NoticeCard::kMaxWidth);
    next->resize(w, next->heightFor(w));
  }
  if (next || current) box_->setChild(next, QString::fromStdString(id));
  relayout();
}

void StatusManager::relayout() {
  int y = columnTop();
  QRegion region;
  const int avail = std::max(0, width() - 2 * kSideMargin);
  const int w = std::min(avail, NoticeCard::kMaxWidth);
  NoticeCard* shownCard = card();
  // boxHeight_ is updated only while a card exists. While the last card fades out, the box keeps
  // its old height as the area shrinks to 0.
  if (shownCard) boxHeight_ = shownCard->heightFor(w);
  const int target = shownCard ? boxHeight_ : 0;
  if (target != areaHeight_) {
    // The area's height follows the card (linear, 100 ms), from wherever it stands now.
    const int from =
        height_.state() == QAbstractAnimation::Stopped ? areaHeight_ : height_.currentValue().toInt();
    areaHeight_ = target;
    height_.stop();
    height_.setStartValue(from);
    height_.setEndValue(target);
    ui::motion::run(&height_, kHeightMs);
  }
  const int h = height_.state() == QAbstractAnimation::Stopped ? areaHeight_ : height_.currentValue().toInt();
  if (shownCard) shownCard->setFixedSize(w, boxHeight_);
  area_->setGeometry(width() - kSideMargin - w, y, w, h);
  // The box is centred in the area. While the area is shorter than the card, the offset is
  // negative and the area clips the card equally at top and bottom.
  box_->setGeometry(0, (h - boxHeight_) / 2, w, boxHeight_);
  if (h > 0) {
    area_->show();
    region += area_->geometry().adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
    y += h;
  } else {
    area_->hide();
  }
  if (loading_->isShown()) {
    const QSize hint = loading_->sizeHint();
    const int w = std::min(hint.width(), std::max(0, width() - 2 * kLoadingMargin));
    // The indicator sits 8 px below the notice area, or 8 px below columnTop when the area is
    // hidden.
    loading_->setGeometry(width() - kLoadingMargin - w, y + 8, w, LoadingIndicator::kHeight);
    loading_->show();
    region += loading_->geometry().adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
  } else {
    loading_->hide();
  }
  // An empty mask region would leave nothing to show, so the layer hides instead of covering the
  // window.
  if (region.isEmpty()) {
    hide();
    return;
  }
  setMask(region);
  show();
  raise();
}

}  // namespace velmora::manager
