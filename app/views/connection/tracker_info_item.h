#pragma once

// The row of one connection or request: the title (network://host/address:port), the subtitle
// (age, process, traffic) and a strip of chain chips, each of which adds its name as a search
// keyword; on the connections page a close button ends the strip.

#include <QFont>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "models/common.h"
#include "theme/color_scheme.h"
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
    QRect chipView;            // the part of the strip the chips show in
    std::vector<QRect> chips;  // one per chain, moved by the strip's scroll (some out of view)
    int chipsWidth = 0;        // all the chips side by side
    QRect close;               // empty without a close button
  };
  // The row of `info` drawn in rect, its strip scrolled as the user left it.
  Layout layout(const QRect& rect, const TrackerInfo& info) const;
  // How far an entry's strip is scrolled (0 at its start).
  int stripOffset(const std::string& id) const {
    const auto it = m_stripOffsets.find(id);
    return it == m_stripOffsets.end() ? 0 : it->second;
  }
  bool scrollsSideways(const QModelIndex& index, const QRect& rect, QPoint pos) const override;
  void scrollSideways(const QModelIndex& index, const QRect& rect, int dx) override;
  int rowHeight() const;

  void beginPaint(const QWidget* view) override;
  void endPaint() override { m_frame.reset(); }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  int partAt(const QModelIndex& index, const QRect& rect, QPoint pos) const override;
  void pressPart(const QModelIndex& index, int part) override;
  // The chips shown (named by their chain) and the close button.
  QList<NamedPart> namedParts(const QModelIndex& index, const QRect& rect) const override;

 private:
  // The fonts of a row and the heights of their lines.
  struct Fonts {
    QFont title;
    QFont subtitle;
    QFont chip;
    int titleLine = 0;
    int subtitleLine = 0;
    int chipLine = 0;
    static Fonts current();
  };
  // What every row of one paint shares.
  struct Frame {
    DateTime now;  // the time the rows show their ages against
    theme::ColorScheme scheme;
    Fonts fonts;
    static Frame take(const QWidget* view);
  };
  enum class Line { title, subtitle, chip };
  // The lines of one kind kept, shaped in `font`, by text and width.
  struct Shaped {
    QFont font;
    QHash<std::pair<QString, int>, QStaticText> lines;
  };

  Layout layout(const QRect& rect, const TrackerInfo& info, const Fonts& fonts) const;
  // The kept line of `text` at `width` in `font`, made by `make` when there is none.
  template <class Make>
  const QStaticText& kept(Line line, const QFont& font, const QString& text, int width, Make make) const;
  // A line of text in `font` elided to `width`, shaped once and kept: the rows on screen are
  // drawn again every second, mostly with the same texts.
  const QStaticText& shaped(Line line, const QString& text, const QFont& font, int width) const;
  // A chip's label for a chip `width` wide, kept the same way.
  const QStaticText& chipLabel(const QString& label, const QFont& font, int width) const;
  int chipWidth(const QString& label, const QFont& font) const;

  const TrackerInfosModel* m_model;
  std::function<void(const QString&)> m_onClickKeyword;
  std::function<void(const std::string&)> m_onClose;
  std::optional<Frame> m_frame;  // while the list paints its rows
  mutable Shaped m_shaped[3];    // by Line
  mutable QHash<QString, int> m_chipWidths;
  mutable QFont m_chipFont;  // the font the kept chip widths were measured in
  // The strips scrolled away from their start, by entry: kept while rows come and go.
  std::unordered_map<std::string, int> m_stripOffsets;
};

}  // namespace velmora::views
