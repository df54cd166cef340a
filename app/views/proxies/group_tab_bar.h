#pragma once

// The tab row of the tab style: one tab per displayed group, labelled with the group's name,
// wider than its space when there are many groups (its scroll area moves it); the current tab
// is underlined. Painted, with every tab's width measured once, so 500 groups cost what 5 do;
// the tabs are accessible children (page tabs) of the row.

#include <QFontMetricsF>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace velmora::views::proxies {

class GroupTabBar : public QWidget {
  Q_OBJECT
 public:
  explicit GroupTabBar(QWidget* parent = nullptr);
  // Replaces every tab without reporting a change of the current index.
  void setNames(const QStringList& names, int current);
  const QStringList& names() const { return m_names; }
  int count() const { return int(m_names.size()); }
  int currentIndex() const { return m_current; }
  // Reports the change (currentChanged) when the index differs.
  void setCurrentIndex(int index);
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
  QStringList m_names;
  std::vector<int> m_lefts;  // per tab, and the total width at the end
  int m_current = -1;
  int m_pressed = -1;
  bool m_keyboardFocus = false;
};

}  // namespace velmora::views::proxies
