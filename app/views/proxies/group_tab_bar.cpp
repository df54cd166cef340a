#include "views/proxies/group_tab_bar.h"

#include <QFontMetrics>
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
  while (count() > 0) removeTab(count() - 1);
  for (const QString& name : names) addTab(name);
  if (current >= 0 && current < count()) setCurrentIndex(current);
  resize(sizeHint());
  update();
}

QStringList GroupTabBar::names() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << tabText(i);
  return out;
}

QSize GroupTabBar::tabSizeHint(int index) const {
  const QFontMetrics fm(ui::textFont(theme::TextRole::titleSmall));
  return QSize(fm.horizontalAdvance(tabText(index)) + 32, 48);
}

void GroupTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  const QFont font = ui::textFont(theme::TextRole::titleSmall);
  p.setFont(font);
  for (int i = 0; i < count(); ++i) {
    const QRect r = tabRect(i);
    const bool current = i == currentIndex();
    p.setPen(current ? s.primary : s.onSurfaceVariant);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    if (current) {
      const int w = QFontMetrics(font).horizontalAdvance(tabText(i));
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawRoundedRect(QRectF(r.center().x() - w / 2.0, r.bottom() - 2, w, 3), 1.5, 1.5);
    }
    if (current && hasFocus()) ui::paintFocusRing(p, QRectF(r).adjusted(2, 6, -2, -6), 8, s.secondary);
  }
}

}  // namespace velmora::views::proxies
