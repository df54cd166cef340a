#pragma once

// The application's popup menu: an anchor (CommonPopupBox) opens a card of entries beside it,
// kept 16 px inside the right and bottom edges of the window and following the anchor when
// the window is resized. Entries with sub-entries replace the list in place with a slide.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "models/widget.h"
#include "widgets/overlay.h"

namespace velmora::ui {

class AnimatedCrossSlide;
enum class CrossSlideState;
class IconButton;

// Top-left corner of a popup of size `popup` in an area for the anchor point (the anchor's
// top-left plus the caller's offset). The popup's right edge sits 48 px right of the point and
// its top 8 px above it, moved so it stays 16 px inside the right and bottom edges and never
// past the left or top edge; a popup larger than the area is pinned to the left/top edge.
QPointF placePopup(const QPointF& anchor, const QSizeF& popup, const QSizeF& area);

class PopupRoute : public Route {
  Q_OBJECT
 public:
  PopupRoute(QWidget* popup, QPointF anchor);

  static constexpr int kDurationMs = 250;
  void setAnchor(QPointF anchor);
  QPointF anchor() const { return m_anchor; }

 protected:
  int forwardMs() const override { return kDurationMs; }
  QRect contentRect() const override;
  bool usesSnapshot() const override { return true; }
  void paintTransition(QPainter& painter, const QPixmap& content, double t) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointF m_anchor;
};

// One entry of a popup menu.
class PopupMenuItem : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PopupMenuItem(const PopupMenuItemData& data, QWidget* parent = nullptr);

  const PopupMenuItemData& data() const { return m_data; }
  bool hasSubItems() const { return !m_data.subItems.empty(); }
  void setDivider(bool on) {
    m_divider = on;
    update();
  }
  bool hasDivider() const { return m_divider; }
  QColor foreground() const;
  QColor background() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  PopupMenuItemData m_data;
  bool m_divider = false;
  bool m_hovered = false;
};

// A list of entries with its own sub-menu (the sub-menu's list nests in turn).
class PopupMenuItems : public QWidget {
  Q_OBJECT
 public:
  explicit PopupMenuItems(std::vector<PopupMenuItemData> items, QWidget* parent = nullptr);

  QList<PopupMenuItem*> items() const { return m_items; }
  bool showsSubMenu() const { return m_showSub; }
  QString subMenuTitle() const { return m_subTitle; }
  // The sub-menu's list while one has been opened (kept while it slides out).
  PopupMenuItems* subMenu() const { return m_subList; }
  IconButton* subMenuBack() const { return m_back; }
  AnimatedCrossSlide* slide() const { return m_slide; }

  void openSubMenu(const PopupMenuItemData& entry);
  void closeSubMenu();

 signals:
  void itemActivated();

 private:
  void press(PopupMenuItem* item);
  void buildSubMenu();
  void slideKeepingFocus(CrossSlideState state, std::function<QWidget*()> next);

  QList<PopupMenuItem*> m_items;
  QWidget* m_list;
  QWidget* m_sub;
  PopupMenuItems* m_subList = nullptr;
  IconButton* m_back = nullptr;
  AnimatedCrossSlide* m_slide;
  std::vector<PopupMenuItemData> m_subItems;
  QString m_subTitle;
  bool m_showSub = false;
};

// The card of a popup menu: surfaceContainer, elevation 12, radius 14.
class CommonPopupMenu : public QWidget {
  Q_OBJECT
 public:
  explicit CommonPopupMenu(std::vector<PopupMenuItemData> items, QWidget* parent = nullptr);
  PopupMenuItems* list() const { return m_list; }

  static constexpr int kRadius = 14;
  static constexpr int kElevation = 12;
  static constexpr int kShadowMargin = 12;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  PopupMenuItems* m_list;
};

// The anchor of a popup: the target built by targetBuilder gets the open operation.
class CommonPopupBox : public QWidget {
  Q_OBJECT
 public:
  using Open = std::function<void(QPointF offset)>;
  CommonPopupBox(std::function<QWidget*(Open open)> targetBuilder, std::function<QWidget*()> popup,
                 QWidget* parent = nullptr);

  void open(QPointF offset = {});
  bool isOpen() const { return m_route != nullptr; }
  PopupRoute* route() const { return m_route; }
  QWidget* target() const { return m_target; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointF measure() const;
  void remeasureLater();

  QWidget* m_target;
  std::function<QWidget*()> m_popup;
  QPointer<PopupRoute> m_route;
  QPointF m_offset;
  bool m_remeasurePending = false;
};

}  // namespace velmora::ui
