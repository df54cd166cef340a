#include "views/proxies/group_tab_bar.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "theme/theme.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views::proxies {

GroupTabBar::GroupTabBar(QWidget* parent) : QTabBar(parent) {
  setObjectName(QStringLiteral("groupTabs"));
  setAccessibleName(QStringLiteral("Proxy groups"));
  setDrawBase(false);
  setExpanding(false);
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
  setDocumentMode(true);
  setFocusPolicy(Qt::TabFocus);
  setFont(ui::textFont(theme::TextRole::titleSmall));
}

void GroupTabBar::setNames(const QStringList& names, int current) {
  const QSignalBlocker block(this);
  // Hidden, the bar lays its tabs out once at the end instead of after every tab.
  const bool shown = isVisible();
  if (shown) hide();
  m_metrics = QFontMetrics(ui::textFont(theme::TextRole::titleSmall));
  // Widths measured once per tab: the bar asks for every tab's size on each layout.
  m_widths.clear();
  for (const QString& name : names) m_widths.push_back(m_metrics.horizontalAdvance(name));
  while (count() > 0) removeTab(count() - 1);
  for (const QString& name : names) addTab(name);
  if (current >= 0 && current < count()) setCurrentIndex(current);
  if (shown) show();
  resize(sizeHint());
  update();
}

QStringList GroupTabBar::names() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << tabText(i);
  return out;
}

QSize GroupTabBar::tabSizeHint(int index) const {
  const int w = index >= 0 && index < int(m_widths.size()) ? m_widths[std::size_t(index)]
                                                           : m_metrics.horizontalAdvance(tabText(index));
  return QSize(w + 32, 48);
}

void GroupTabBar::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  const QFont font = ui::textFont(theme::TextRole::titleSmall);
  p.setFont(font);
  for (int i = 0; i < count(); ++i) {
    const QRect r = tabRect(i);
    if (!r.intersects(event->rect())) continue;
    const bool current = i == currentIndex();
    p.setPen(current ? s.primary : s.onSurfaceVariant);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    if (current) {
      const int w = r.width() - 32;
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawRoundedRect(QRectF(r.center().x() - w / 2.0, r.bottom() - 2, w, 3), 1.5, 1.5);
    }
    if (current && hasFocus()) ui::paintFocusRing(p, QRectF(r).adjusted(2, 6, -2, -6), 8, s.secondary);
  }
}

}  // namespace velmora::views::proxies
