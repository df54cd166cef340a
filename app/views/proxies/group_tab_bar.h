#pragma once

// The tab row of the tab style: one tab per displayed group, labelled with the group's name,
// scrolling sideways when it is wider than its space; the current tab is underlined.

#include <QFontMetrics>
#include <QTabBar>
#include <vector>

class QScrollArea;

namespace velmora::views::proxies {

class GroupTabBar : public QTabBar {
  Q_OBJECT
 public:
  explicit GroupTabBar(QWidget* parent = nullptr);
  // Replaces every tab without reporting a change of the current index.
  void setNames(const QStringList& names, int current);
  QStringList names() const;

 protected:
  QSize tabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QFontMetrics m_metrics{QFont()};
  std::vector<int> m_widths;
};

}  // namespace velmora::views::proxies
