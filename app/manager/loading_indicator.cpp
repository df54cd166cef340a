#include "manager/loading_indicator.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "l10n/l10n.h"
#include "providers/selectors.h"
#include "providers/store.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "widgets/circle_loading.h"
#include "widgets/motion.h"
#include "widgets/paint.h"

namespace velmora::manager {

namespace {

constexpr int kPadH = 16;
constexpr int kGap = 12;
constexpr int kStar = 32;
constexpr double kElevation = 3;
}  // namespace

LoadingIndicator::LoadingIndicator(const Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  setAttribute(Qt::WA_TranslucentBackground);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(ui::textFont(theme::TextRole::labelLarge));
  star_ = new ui::CommonCircleLoading(this);
  star_->resize(kStar, kStar);
  slide_.setStartValue(0.0);
  slide_.setEndValue(1.0);
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (retargeting_) return;  // new end points, not a step of the switch
    value_ = v.toDouble();
    progress_ = (target_ ? ui::curves::easeIn() : ui::curves::easeOut()).valueForProgress(value_);
    place();
    update();
  });
  connect(&slide_, &QVariantAnimation::finished, this, [this] {
    value_ = target_ ? 1 : 0;
    progress_ = value_;
    star_->setVisible(target_);
    emit geometryWanted();
  });
  watch(this, store_, slices({Slice::Loading, Slice::ViewSize}), [this] { refresh(); });
  label_->setText(appLocalizations().loading());
  star_->setVisible(false);
  refresh();
}

bool LoadingIndicator::wanted() const {
  return store_.app().loading && sel::isMobileView(store_);
}

QSize LoadingIndicator::sizeHint() const {
  return {kPadH + label_->sizeHint().width() + kGap + kStar + kPadH, kHeight};
}

void LoadingIndicator::refresh() {
  const bool want = wanted();
  if (want == target_) return;
  target_ = want;
  if (want) star_->setVisible(true);
  // One value runs from 0 to 1 as the card comes and back to 0 as it goes; the card's place
  // is that value through ease-in while it comes and through ease-out while it goes. A switch
  // that turns back half-way goes on from the place shown now, in the time the rest takes.
  const QEasingCurve& curve = want ? ui::curves::easeIn() : ui::curves::easeOut();
  slide_.stop();
  value_ = ui::curves::inverse(curve, progress_);
  const double end = want ? 1.0 : 0.0;
  const int ms = std::max(1, int(std::lround(std::abs(end - value_) * kSlideMs)));
  retargeting_ = true;
  slide_.setEasingCurve(QEasingCurve::Linear);
  slide_.setStartValue(value_);
  slide_.setEndValue(end);
  retargeting_ = false;
  emit geometryWanted();
  ui::motion::run(&slide_, ms);
}

void LoadingIndicator::place() {
  const int offset = int((1 - progress_) * width());
  const int x = offset + kPadH;
  label_->setGeometry(x, 0, label_->sizeHint().width(), height());
  star_->move(width() - kPadH - kStar + offset, (height() - kStar) / 2);
}

void LoadingIndicator::resizeEvent(QResizeEvent*) {
  place();
}

void LoadingIndicator::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) label_->setText(appLocalizations().loading());
  QWidget::changeEvent(event);
}

void LoadingIndicator::paintEvent(QPaintEvent*) {
  if (progress_ <= 0) return;
  const theme::ColorScheme s = theme::colorScheme(this);
  QPalette pal = label_->palette();
  if (pal.color(QPalette::WindowText) != s.onSurfaceVariant) {
    pal.setColor(QPalette::WindowText, s.onSurfaceVariant);
    label_->setPalette(pal);
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).translated((1 - progress_) * width(), 0);
  ui::paintShadow(p, card, kRadius, kElevation, s.shadow);
  QPainterPath path;
  path.addRoundedRect(card, kRadius, kRadius);
  // surfaceContainer with the surface tint laid over it at elevation 3.
  QColor tint = s.surfaceTint;
  tint.setAlphaF(0.11);
  p.fillPath(path, s.surfaceContainer);
  p.fillPath(path, tint);
}

}  // namespace velmora::manager
