#include "manager/status_manager.h"

#include <QEvent>
#include <QRegion>

#include "manager/loading_indicator.h"
#include "manager/notice_card.h"
#include "manager/status_manager_state.h"
#include "providers/selectors.h"

namespace velmora::manager {

StatusManager::StatusManager(StatusManagerState& state, const Store& store, QWidget* parent)
    : QWidget(parent), state_(state), store_(store) {
  setObjectName(QStringLiteral("statusManager"));
  setAttribute(Qt::WA_TranslucentBackground);
  loading_ = new LoadingIndicator(store_, this);
  connect(loading_, &LoadingIndicator::geometryWanted, this, &StatusManager::relayout);
  connect(&state_, &StatusManagerState::shownChanged, this, &StatusManager::showCurrent);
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

void StatusManager::showCurrent() {
  const auto& shown = state_.shown();
  const std::string id = shown.empty() ? std::string() : shown.back().id;
  if (card_ && card_->id() == id) return;
  if (card_) card_->deleteLater();
  card_.clear();
  if (!id.empty()) {
    card_ = new NoticeCard(id, QString::fromStdString(shown.back().text), this);
    connect(card_, &NoticeCard::dismissed, this,
            [this](const std::string& gone) { state_.cancelMessage(gone); });
    card_->show();
  }
  relayout();
}

void StatusManager::relayout() {
  int y = columnTop();
  QRegion region;
  const int avail = std::max(0, width() - 2 * kSideMargin);
  if (card_) {
    const int w = std::min(avail, NoticeCard::kMaxWidth);
    const int h = card_->heightFor(w);
    card_->setGeometry(width() - kSideMargin - w, y, w, h);
    region += card_->geometry().adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
    y += h;
  }
  if (loading_->isShown()) {
    const QSize hint = loading_->sizeHint();
    const int w = std::min(hint.width(), std::max(0, width() - 2 * kLoadingMargin));
    loading_->setGeometry(width() - kLoadingMargin - w, y + 8, w, LoadingIndicator::kHeight);
    loading_->show();
    region += loading_->geometry().adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
  } else {
    loading_->hide();
  }
  if (region.isEmpty()) {
    hide();
    return;
  }
  setMask(region);
  show();
  raise();
}

}  // namespace velmora::manager
