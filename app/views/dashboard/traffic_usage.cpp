/*
 * Builds the traffic-usage tile: a card whose body paints a donut of upload against download
 * totals, an optional legend beside it and two value lines below. The tile watches the store's
 * total-traffic slice and the theme; on either, refresh() passes the totals to the body and
 * rebuilds the screen-reader text. The body lays out everything from its own size: two value lines
 * at the bottom, the donut in a square above them, and the legend in the width that remains.
 */
#include "views/dashboard/traffic_usage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include "base/num.h"
#include "common/presentation.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/card.h"
#include "widgets/donut_chart.h"
#include "widgets/paint.h"

namespace velmora::views::dashboard {

namespace {
double trafficTextScale() {
  auto* t = theme::Theme::current();
  // Without a current theme the text scale falls back to 1.
  return t ? t->textScale() : 1.0;
}
constexpr double kSwatch = 10;
constexpr double kLegendGap = 24;
}  // namespace

QColor uploadColor(const theme::ColorScheme& s) {
  // Both colours come from a theme helper fed with the scheme. Upload uses a darkened primary
  // container and download a darkened secondary container.
  return CommonTheme(s.dark, s.primaryContainer, s.secondaryContainer, trafficTextScale())
      .darken3PrimaryContainer();
}

QColor downloadColor(const theme::ColorScheme& s) {
  return CommonTheme(s.dark, s.primaryContainer, s.secondaryContainer, trafficTextScale())
      .darken2SecondaryContainer();
}

// The donut row and the two value lines, laid out and painted in one place.
class TrafficUsageBody : public QWidget {
 public:
  explicit TrafficUsageBody(QWidget* parent = nullptr) : QWidget(parent) {
    m_donut = new ui::DonutChart(this);
    m_donut->setObjectName(QStringLiteral("trafficDonut"));
    m_donut->setDuration(300);
  }

  ui::DonutChart* donut() const { return m_donut; }
  const Traffic& total() const { return m_total; }

  void setTotal(const Traffic& total) {
    // Compares the shown texts, not the byte counts, so a change that rounds to the same text
    // repaints nothing.
    const bool sameTexts = traffic(total.up).show() == traffic(m_total.up).show() &&
                           traffic(total.down).show() == traffic(m_total.down).show();
    m_total = total;
    const theme::ColorScheme s = theme::colorScheme(this);
    // The ring gets new data on every call, with colours recomputed, so a theme change reaches it
    // too.
    m_donut->setData(
        {ui::DonutChartData(total.up, uploadColor(s)), ui::DonutChartData(total.down, downloadColor(s))});
    // The totals change every second while anything moves: only the value lines are drawn
    // again, and only when their texts change (the ring redraws itself when it changes).
    if (!sameTexts) update(QRectF(0, valuesTop(), width(), height() - valuesTop()).toAlignedRect());
  }

  bool legendShown() const {
    const QFontMetricsF fm(ui::textFont(theme::TextRole::labelMedium));
    const double widest = std::max(fm.horizontalAdvance(appLocalizations().upload()),
                                   fm.horizontalAdvance(appLocalizations().download()));
    // The legend is shown only when its rect fits the wider of the two labels plus a 24-px gap.
    return legendRect().width() >= widest + kLegendGap;
  }

 protected:
  // The donut is placed only on resize, since its square depends only on the body's size.
  void resizeEvent(QResizeEvent*) override { m_donut->setGeometry(donutRect().toAlignedRect()); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ColorScheme s = theme::colorScheme(this);
    const QColor up = uploadColor(s), down = downloadColor(s);
    const QColor text = palette().color(QPalette::WindowText);
    // The legend, upload first.
    if (legendShown()) {
      const QRectF lr = legendRect();
      const QFont f = ui::textFont(theme::TextRole::labelMedium);
      const QFontMetricsF fm(f);
      const double line = fm.height() + 6;
      // Each legend line is the font height plus 6. Starting one line above the centre puts the
      // two lines evenly around it.
      double y = lr.center().y() - line;
      p.setFont(f);
      for (const auto& [color, label] :
           {std::pair{up, appLocalizations().upload()}, std::pair{down, appLocalizations().download()}}) {
        const QRectF sw(lr.left(), y + (line - kSwatch) / 2, kSwatch, kSwatch);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(sw, 2, 2);
        p.setPen(text);
        // The label takes the legend width left after the swatch and an 8-px gap, elided to fit.
        const QRectF tr(sw.right() + 8, y, lr.right() - sw.right() - 8, line);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(label, Qt::ElideRight, tr.width()));
        y += line;
      }
    }
    // The two value lines.
    const QFont valueFont = ui::textFont(theme::TextRole::bodyMedium);
    const QFont unitFont = ui::textFont(theme::TextRole::bodySmall);
    double y = valuesTop();
    const double line = lineHeight();
    for (const auto& [color, icon, bytes] :
         {std::tuple{up, "arrow_upward", m_total.up}, std::tuple{down, "arrow_downward", m_total.down}}) {
      const TrafficShow show = traffic(bytes);
      const QRectF iconRect(0, y, 18, line);
      theme::drawIcon(p, iconRect, icon, color, 16);
      p.setPen(text);
      p.setFont(valueFont);
      // The number sits right of the 18-px icon column, in half the width. The unit is
      // right-aligned across the whole width on the same line.
      p.drawText(QRectF(iconRect.right() + 6, y, width() / 2.0, line), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromStdString(show.value));
      p.setFont(unitFont);
      p.setPen(opacity80(text));
      p.drawText(QRectF(0, y, width(), line), Qt::AlignRight | Qt::AlignVCenter,
                 QString::fromStdString(show.unit));
      y += line;
    }
  }

 private:
  // Each value line is the body-medium font height plus 4.
  double lineHeight() const { return QFontMetricsF(ui::textFont(theme::TextRole::bodyMedium)).height() + 4; }
  // The two value lines fill the bottom; everything above them is for the donut and the legend.
  double valuesTop() const { return height() - 2 * lineHeight(); }
  QRectF donutRect() const {
    // The square's side is the room above the values less 8, capped at half the width and never
    // negative. Height 140 with 20-px lines gives valuesTop 100, so at width 300 the side is 92.
    const double side = std::max(0.0, std::min(valuesTop() - 8, width() / 2.0));
    return {0, 0, side, side};
  }
  QRectF legendRect() const {
    const QRectF d = donutRect();
    // Starts 12 px right of the donut, and its width is clamped at 0 when the donut takes all of
    // it.
    return {d.right() + 12, 0, std::max(0.0, width() - d.right() - 12), d.height()};
  }

  ui::DonutChart* m_donut;
  Traffic m_total;
};

TrafficUsageTile::TrafficUsageTile(QWidget* parent) : DashboardTile(DashboardWidget::trafficUsage, parent) {
  m_body = new TrafficUsageBody;
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  const QMargins pad = ui::InfoHeader::baseInfoEdgeInsets();
  column->setContentsMargins(pad.left(), 12, pad.right(), 12);
  column->addWidget(m_body, 1);
  auto* card = new ui::CommonCard(holder);
  card->setInfo(ui::Info{appLocalizations().trafficUsage(), "data_saver_off"});
  card->setOnPressed([] {});
  card->setAccessibleName(appLocalizations().trafficUsage());
  setCard(card);
  watch(this, globalState().store(), slices({Slice::TotalTraffic}), [this] { refresh(); });
  if (auto* t = theme::Theme::current())
    connect(t, &theme::Theme::changed, this, [this] {
      // refresh() recomputes the ring's colours. The explicit update repaints the legend and
      // values, which setTotal skips when the texts are unchanged.
      refresh();
      m_body->update();
    });
  refresh();
}

ui::DonutChart* TrafficUsageTile::donut() const {
  return m_body->donut();
}

bool TrafficUsageTile::legendShown() const {
  return m_body->legendShown();
}

QStringList TrafficUsageTile::valueTexts() const {
  const Traffic& t = m_body->total();
  return {QString::fromStdString(traffic(t.up).show()), QString::fromStdString(traffic(t.down).show())};
}

void TrafficUsageTile::refresh() {
  m_body->setTotal(globalState().appState().totalTraffic);
  // The painted figures, for a screen reader: "Upload 1.2 MB, Download 3.4 MB".
  const QStringList values = valueTexts();
  const auto& l = appLocalizations();
  const QString figures = l.upload() + QLatin1Char(' ') + values[0] + QStringLiteral(", ") + l.download() +
                          QLatin1Char(' ') + values[1];
  // The description is set only when card() returns a card.
  if (ui::CommonCard* c = card()) c->setAccessibleDescription(figures);
  m_body->setAccessibleName(figures);
}

}  // namespace velmora::views::dashboard
