#pragma once

// The row of one log line: the payload in the level's colour, below it a chip with the level's
// name (pressing it filters the page by that level) and the time at the right.

#include <QHash>
#include <functional>

#include "views/connection/row_list_view.h"

namespace velmora::views {

class LogsModel;

class LogItem : public RowDelegate {
  Q_OBJECT
 public:
  LogItem(const LogsModel* model, QListView* view, std::function<void(const QString&)> onClickKeyword,
          QObject* parent = nullptr);

  static constexpr int kChipPart = 0;

  struct Layout {
    QRect payload;
    QRect chip;
    QRect time;
  };
  // The parts of the row drawn in `rect` (its height holds the wrapped payload).
  Layout layout(const QRect& rect, const QString& level) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  int partAt(const QModelIndex& index, const QRect& rect, QPoint pos) const override;
  void pressPart(const QModelIndex& index, int part) override;

 private:
  int payloadHeight(const QString& key, const QString& payload, int width) const;

  const LogsModel* m_model;
  QListView* m_view;
  std::function<void(const QString&)> m_onClickKeyword;
  // Payload heights by row key at one width (laid out once per line, not per refresh).
  mutable QHash<QString, int> m_heights;
  mutable int m_heightsWidth = -1;
};

}  // namespace velmora::views
