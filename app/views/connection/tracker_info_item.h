#pragma once

// The row of one connection or request: the title (network://host/address:port), the subtitle
// (age, process, traffic) and a strip of chain chips, each of which adds its name as a search
// keyword; on the connections page a close button ends the strip.

#include <QFont>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <functional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "views/connection/row_list_view.h"

namespace velmora::views {

class TrackerInfosModel;

class TrackerInfoItem : public RowDelegate {
  Q_OBJECT
 public:
  // `onClose` empty: no close button.
  TrackerInfoItem(const TrackerInfosModel* model, std::function<void(const QString&)> onClickKeyword,
                  std::function<void(const std::string&)> onClose = {}, QObject* parent = nullptr);

  // The close button's part number; the chips are parts 0, 1, ...
  static constexpr int kClosePart = 1000;

  struct Layout {
    QRect title;
    QRect subtitle;
    QRect strip;
    std::vector<QRect> chips;  // one per chain shown (those that fit)
    QRect close;               // empty without a close button
  };
  Layout layout(const QRect& rect, const std::vector<std::string>& chains) const;
  int rowHeight() const;

  void beginPaint() override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  int partAt(const QModelIndex& index, const QRect& rect, QPoint pos) const override;
  void pressPart(const QModelIndex& index, int part) override;

 private:
  // A line of text in `font` elided to `width`, shaped once and kept: the rows on screen are
  // drawn again every second, mostly with the same texts.
  const QStaticText& shaped(const QString& text, const QFont& font, int width) const;
  int chipWidth(const QString& label, const QFont& font) const;

  const TrackerInfosModel* m_model;
  std::function<void(const QString&)> m_onClickKeyword;
  std::function<void(const std::string&)> m_onClose;
  DateTime m_now;  // the time the rows of a paint show their ages against
  mutable QHash<QString, QStaticText> m_shaped;
  mutable QHash<QString, int> m_chipWidths;
  mutable QFont m_chipFont;  // the font the kept chip widths were measured in
};

}  // namespace velmora::views
