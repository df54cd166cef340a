/*
 * Polls memory use through the app controller and shows it on a card. MemoryState is a
 * process-wide singleton holding the last value. Each tile repaints from its changed signal, so a
 * poll by one tile updates every tile. Polling runs only while a tile is visible: showEvent starts
 * a poll, each finished poll arms a one-shot scheduler timer of kIntervalMs, and hideEvent or the
 * destructor cancels it. A shared alive flag lets timer callbacks and coroutines that outlive the
 * tile return without touching it.
 */
#include "views/dashboard/memory_info.h"

#include <QPainter>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "base/num.h"
#include "base/scheduler.h"
#include "common/presentation.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "theme/theme.h"
#include "widgets/card.h"
#include "widgets/paint.h"

namespace velmora::views::dashboard {

MemoryState& MemoryState::instance() {
  static MemoryState state;
  return state;
}

void MemoryState::setValue(qint64 value) {
  // An equal value emits nothing, so tiles repaint only on a real change.
  if (value == m_value) return;
  m_value = value;
  emit changed(value);
}

// The value and, after a gap, its unit.
class MemoryText : public QWidget {
 public:
  explicit MemoryText(QWidget* parent = nullptr) : QWidget(parent) {}
  void setBytes(qint64 bytes) {
    m_show = traffic(double(bytes));
    update();
  }
  QString text() const {
    return QString::fromStdString(m_show.value) + QLatin1Char(' ') + QString::fromStdString(m_show.unit);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor color = palette().color(QPalette::WindowText);
    const QFont valueFont = ui::textFont(theme::TextRole::titleMedium);
    const QString value = QString::fromStdString(m_show.value);
    p.setFont(valueFont);
    p.setPen(color);
    // The unit is drawn 6 px past the measured width of the value in its own font, which keeps the
    // two texts of different sizes on one line.
    const double w = QFontMetricsF(valueFont).horizontalAdvance(value);
    p.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, value);
    p.setFont(ui::textFont(theme::TextRole::bodySmall));
    p.setPen(opacity80(color));
    p.drawText(QRectF(w + 6, 0, width() - w - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(m_show.unit));
  }

 private:
  TrafficShow m_show = traffic(0);
};

MemoryInfoTile::MemoryInfoTile(QWidget* parent, Scheduler* scheduler)
    : DashboardTile(DashboardWidget::memoryInfo, parent), m_scheduler(scheduler) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  const QMargins pad = ui::InfoHeader::baseInfoEdgeInsets();
  column->setContentsMargins(pad.left(), 0, pad.right(), 8);
  m_text = new MemoryText;
  m_text->setObjectName(QStringLiteral("memoryText"));
  column->addWidget(m_text, 1);
  auto* card = new ui::CommonCard(holder);
  card->setInfo(ui::Info{appLocalizations().memoryInfo(), "memory"});
  card->setAccessibleName(appLocalizations().memoryInfo());
  // The next poll shows what the collection freed.
  card->setOnPressed([] {
    if (auto* c = globalState().appController<controller::AppController>()) c->requestGc();
  });
  setCard(card);
  connect(&MemoryState::instance(), &MemoryState::changed, this, [this] { refresh(); });
  refresh();
}

MemoryInfoTile::~MemoryInfoTile() {
  *m_alive = false;
  stop();
}

Scheduler& MemoryInfoTile::scheduler() const {
  return m_scheduler ? *m_scheduler : Scheduler::instance();
}

QString MemoryInfoTile::valueText() const {
  return m_text->text();
}

void MemoryInfoTile::refresh() {
  m_text->setBytes(MemoryState::instance().value());
}

void MemoryInfoTile::showEvent(QShowEvent* event) {
  DashboardTile::showEvent(event);
  // A poll starts here only when no timer is pending and no request is outstanding, so repeated
  // show events do not stack polls.
  if (!m_timer && !m_busy) poll();
}

void MemoryInfoTile::hideEvent(QHideEvent* event) {
  DashboardTile::hideEvent(event);
  stop();
}

void MemoryInfoTile::stop() {
  if (m_timer) scheduler().cancel(m_timer);
  m_timer = 0;
}

void MemoryInfoTile::arm() {
  // A hidden tile, or one with a timer already pending, arms nothing.
  if (!isVisible() || m_timer) return;
  m_timer = scheduler().start(std::chrono::milliseconds(kIntervalMs), [this, alive = m_alive] {
    if (!*alive) return;
    // The id is cleared before polling so that the poll's later arm can set a new timer. A tile
    // hidden by then stops here until it is shown again.
    m_timer = 0;
    if (isVisible()) poll();
  });
}

void MemoryInfoTile::poll() {
  auto* controller = globalState().appController<controller::AppController>();
  ++m_polls;
  // With no controller the poll count still rises, and the tile tries again after the interval.
  if (!controller) {
    arm();
    return;
  }
  // The tile stays busy until the coroutine resumes, so showEvent cannot start a second request
  // meanwhile.
  m_busy = true;
  auto run = [](MemoryInfoTile* self, std::shared_ptr<bool> alive,
                controller::AppController* c) -> QCoro::Task<void> {
    auto asking = c->getMemory();
    const qint64 bytes = co_await std::move(asking);
    // The value is stored even when the tile is gone, because MemoryState outlives every tile.
    MemoryState::instance().setValue(bytes);
    // A tile removed meanwhile arms nothing: polling ends with it.
    if (!*alive) co_return;
    self->m_busy = false;
    self->arm();
  };
  detach(run(this, m_alive, controller), QStringLiteral("memoryInfo"));
}

}  // namespace velmora::views::dashboard
