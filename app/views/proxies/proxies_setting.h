#pragma once

// The proxies display settings: style, sort, layout, card size and, in the list style, the
// group icon style. Each section is a row of cards, one per value; a tap writes that field.

#include <QWidget>
#include <optional>

#include "models/config.h"

class QVBoxLayout;

namespace velmora::views::proxies {

class ProxiesSetting : public QWidget {
  Q_OBJECT
 public:
  explicit ProxiesSetting(QWidget* parent = nullptr);
  // The section titles shown now, in order.
  QStringList sectionTitles() const;

 private:
  void rebuild();
  QVBoxLayout* m_column;
  std::optional<ProxiesStyle> m_shown;  // the record as last shown
};

}  // namespace velmora::views::proxies
