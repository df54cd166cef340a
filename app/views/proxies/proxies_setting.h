#pragma once

// The proxies display settings: style, sort, layout, card size and, in the list style, the
// group icon style. Each section is a row of cards, one per value; a tap writes that field.

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "models/config.h"

class QVBoxLayout;

namespace velmora::ui {
class CommonCard;
}

namespace velmora::views::proxies {

class ProxiesSetting : public QWidget {
  Q_OBJECT
 public:
  explicit ProxiesSetting(QWidget* parent = nullptr);
  // The section titles shown now, in order.
  QStringList sectionTitles() const;

 private:
  void build();
  void refresh();
  QVBoxLayout* m_column;
  // Each card with the test of whether it shows the style's value.
  using Cards = std::vector<std::pair<ui::CommonCard*, std::function<bool(const ProxiesStyle&)>>>;
  Cards m_cards;
  std::vector<QWidget*> m_listOnly;     // the icon style's section
  std::optional<ProxiesStyle> m_shown;  // the record as last shown
};

}  // namespace velmora::views::proxies
