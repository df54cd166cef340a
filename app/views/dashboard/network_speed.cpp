/*
 * Draws the traffic speed as a line chart, with the latest rate laid over the card's header.
 * refresh runs on every change of the Traffics slice and of the theme. It copies the samples,
 * feeds speedPoints to the chart, and sets the text and the colours. The text is a child of the
 * card rather than part of its layout, so resizeEvent has to place it.
 */
#include "views/dashboard/network_speed.h"

#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "widgets/card.h"
#include "widgets/line_chart.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::dashboard {

std::vector<QPointF> speedPoints(const std::vector<Traffic>& samples) {
  // Two leading zero points give the chart a line even with no samples. No samples give
  // [(0,0),(1,0)]; two samples are added at x = 2 and x = 3.
  std::vector<QPointF> points{{0, 0}, {1, 0}};
  points.reserve(samples.size() + 2);
  for (size_t i = 0; i < samples.size(); ++i) points.emplace_back(double(i + 2), samples[i].speed());
  return points;
}

NetworkSpeedTile::NetworkSpeedTile(QWidget* parent) : DashboardTile(DashboardWidget::networkSpeed, parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  m_chart = new ui::LineChart;
  m_chart->setObjectName(QStringLiteral("networkSpeedChart"));
  m_chart->setDuration(0);
  m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column->addWidget(m_chart, 1);
  auto* card = new ui::CommonCard(body);
  card->setInfo(ui::Info{appLocalizations().networkSpeed(), "speed"});
  // Pressing does nothing, with the card's feedback.
  card->setOnPressed([] {});
  card->setAccessibleName(appLocalizations().networkSpeed());
  setCard(card);
  m_text = new ui::TooltipText({}, theme::TextRole::bodySmall, card);
  m_text->setObjectName(QStringLiteral("networkSpeedText"));
  m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Mouse events pass through the text, so a press over it still reaches the card.
  m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
  watch(this, globalState().store(), slices({Slice::Traffics}), [this] { refresh(); });
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, [this] { refresh(); });
  refresh();
}

QString NetworkSpeedTile::speedText() const {
  return m_text->text();
}

void NetworkSpeedTile::refresh() {
  const auto& list = *globalState().appState().traffics;
  std::vector<Traffic> samples;
  samples.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) samples.push_back(list[i]);
  const theme::ColorScheme s = theme::colorScheme(this);
  m_chart->setColor(s.primary);
  m_chart->setPoints(speedPoints(samples));
  // With no samples, the text of a default Traffic is shown.
  const Traffic last = samples.empty() ? Traffic{} : samples.back();
  m_text->setText(QString::fromStdString(last.speedText()));
  m_text->setColor(s.onSurfaceVariant);
}

void NetworkSpeedTile::resizeEvent(QResizeEvent* event) {
  DashboardTile::resizeEvent(event);
  placeText();
}

void NetworkSpeedTile::placeText() {
  // At the right end of the header row, over the chart.
  auto* header = card()->findChild<ui::InfoHeader*>();
  const QMargins pad = ui::InfoHeader::baseInfoEdgeInsets();
  const int top = header ? header->geometry().top() : 0;
  // If no header is found, the text sits at the top with a height of 24 px.
  const int h = header ? header->height() - pad.top() : 24;
  // The text takes the right half of the card, less the right inset. For example, a 300 px card
  // with a 16 px inset gives w = 134, placed from x = 150 to x = 284.
  const int w = std::max(0, card()->width() / 2 - pad.right());
  m_text->setGeometry(card()->width() - pad.right() - w, top + pad.top(), w, h);
  // Raising the text keeps the chart inside the card body from painting over it.
  m_text->raise();
}

}  // namespace velmora::views::dashboard
