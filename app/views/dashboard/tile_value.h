#pragma once

// The value line of an information tile: a 20-px spinner while the value is unknown, else the
// value in the title-medium style; a change of what is shown cross-fades.

#include <QColor>
#include <QString>

#include <optional>

#include "widgets/fade_box.h"

namespace velmora::views::dashboard {

class TileValue : public ui::FadeThroughBox {
  Q_OBJECT
 public:
  // `textName` names the text element (tests and tools find it by that name).
  explicit TileValue(QString textName, QWidget* parent = nullptr);

  // The spinner for none, else the text (in `color`, or the text style's own). Showing what is
  // shown already changes nothing; returns whether it changed.
  bool setValue(const std::optional<QString>& text, std::optional<QColor> color = std::nullopt);
  bool isLoading() const { return m_shown && !m_text; }
  // The shown text (empty while loading).
  QString text() const { return m_text.value_or(QString()); }

 private:
  QString m_textName;
  std::optional<QString> m_text;
  std::optional<QColor> m_color;
  bool m_shown = false;
};

}  // namespace velmora::views::dashboard
