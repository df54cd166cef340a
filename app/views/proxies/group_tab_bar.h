#pragma once

// The tab row of the tab style: one tab per displayed group, labelled with the group's name,
// wider than its space when there are many groups (its scroll area moves it); the current tab
// is underlined. Painted; a tab's name is measured only when the tab comes into view (shaping
// 500 names with emoji and other scripts takes a tenth of a second), the others keep an
// estimate of their width and show no label until then; the tabs are accessible children
// (page tabs) of the row. A change of the current tab slides the underline from the old tab to
// the new one and cross-fades their label colours in 300 ms (ease).

#include <QDeadlineTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>
#include <vector>

namespace velmora::views::proxies {

class GroupTabBar : public QWidget {
  Q_OBJECT
 public:
  explicit GroupTabBar(QWidget* parent = nullptr);
  // Replaces every tab without reporting a change of the current index. Widths of names
  // measured before are kept; the others are estimates until measureSpan reaches them.
  void setNames(const QStringList& names, int current);
  // Measures the tabs that lie in [left, right) of the row and were not measured yet. Gives how
  // far that moved the first tab of the span that was measured before (tabs to its left grew or
  // shrank): scrolling the row by as much keeps in place what was in view. Stops once `until`
  // has passed, after `atLeast` tabs; spanDone() then tells false.
  int measureSpan(int left, int right, QDeadlineTimer until = QDeadlineTimer(QDeadlineTimer::Forever),
                  int atLeast = 0);
  bool spanDone() const { return m_spanDone; }
  // Measures one tab (the current one, to show it whole).
  void measureTab(int index);
  bool isMeasured(int index) const { return index >= 0 && index < count() && m_measured[std::size_t(index)]; }
  const QStringList& names() const { return m_names; }
  int count() const { return int(m_names.size()); }
  int currentIndex() const { return m_current; }
  // Reports the change (currentChanged) when the index differs; the underline slides there.
  void setCurrentIndex(int index);
  // The underline as drawn now (empty without a current tab).
  QRectF indicatorRect() const;
  // The running switch of the underline and label colours, or nullptr.
  QVariantAnimation* switchAnimation() {
    return m_switch.state() == QAbstractAnimation::Stopped ? nullptr : &m_switch;
  }
  static constexpr int kSwitchMs = 300;
  QRect tabRect(int index) const;
  int tabAt(QPoint pos) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, kHeight); }

  static constexpr int kHeight = 48;
  static constexpr int kPadding = 16;  // on each side of a label

 signals:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void layoutTabs();
  // Back to estimates when the text size changed.
  void syncFont();
  // The tab's width from its name, noted as measured.
  int measure(int index, const QFontMetricsF& fm);
  int estimate(const QString& name) const;

  QStringList m_names;
  std::vector<int> m_widths;
  std::vector<bool> m_measured;
  std::vector<int> m_lefts;     // per tab, and the total width at the end
  QFont m_font;                 // the font the measured widths belong to
  QHash<QString, int> m_known;  // measured widths of the current names
  int m_current = -1;
  int m_previous = -1;  // the tab left by the running switch
  QRectF m_switchFrom;  // the underline when the switch began
  QVariantAnimation m_switch;
  int m_pressed = -1;
  bool m_keyboardFocus = false;
  bool m_spanDone = true;
};

}  // namespace velmora::views::proxies
