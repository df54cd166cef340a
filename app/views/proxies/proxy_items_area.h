#pragma once

// The scroll area both proxies styles show their cards in: a grid of one group's members
// (tab style) or every group's header followed by its members when unfolded (list style).
// Every item has a fixed height known in advance; only the items in view are painted,
// through the shared renderer, so 5,000 proxies cost what 50 do. The list style pins the
// header of the group under the top edge, pushed up by the next header. Cards and headers
// are exposed to accessibility as children of the area.

#include <QAbstractScrollArea>
#include <QDeadlineTimer>
#include <QHash>
#include <QVariantAnimation>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/common.h"
#include "models/group_list.h"
#include "models/ordered.h"
#include "views/proxies/item_painter.h"
#include "views/proxies/list_layout.h"

namespace velmora::ui {
class CommonTargetIcon;
}

namespace velmora::views::proxies {

class ProxyItemsArea : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class Mode { grid, list };
  struct Model {
    ShownGroups groups;  // shared with the store; grid: the one group shown
    OrderedSet<std::string> unfolded;
    ProxyCardType cardType = ProxyCardType::expand;
    int columns = 2;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
  };
  struct Target {
    enum class Kind { header, card };
    Kind kind = Kind::card;
    int group = 0;
    int member = 0;
    QRectF rect;  // within the content
  };
  enum class Part { none, body, delay, locate, headerDelay, fold };

  static constexpr double kPadding = 16;

  explicit ProxyItemsArea(Mode mode, QWidget* parent = nullptr);
  ~ProxyItemsArea() override;

  Mode mode() const { return m_mode; }
  // Rebuilds the items; the scroll position is kept (clamped) and, in the list style, the
  // pinned header is recomputed at once.
  void setModel(Model model);
  // Takes groups that show the same as the current ones (sameShown): nothing is laid out again,
  // and the older records are let go.
  void replaceGroups(ShownGroups groups);
  const Model& model() const { return m_model; }
  const std::vector<Target>& targets() const { return m_targets; }
  const ListLayout& layoutOf() const { return m_layout; }
  double itemHeight() const { return m_itemHeight; }
  double headerHeight() const { return m_headerHeight; }

  // A target's rectangle in viewport coordinates (the list's own copy, not the pinned one).
  QRectF itemRect(int target) const;
  // The header target of a displayed group; −1 when there is none.
  int headerTarget(int group) const;
  // The card target of a member of a displayed group (list style: only when unfolded).
  int cardTarget(int group, int member) const;
  // The target and part under a viewport point (the pinned header first); −1 for none.
  int targetAt(QPointF pos, Part* part = nullptr) const;

  double scrollOffset() const;
  double maxScroll() const;
  double viewportHeight() const;
  void jumpTo(double offset);
  // Scrolls in `ms` along the ease-in curve (jumps at motion scale 0).
  void animateTo(double offset, int ms = 300);

  // List style: the pinned header, recomputed at every scroll and rebuild.
  std::optional<HeaderState> headerState() const {
    return m_hasHeaderState ? std::optional<HeaderState>(m_headerState) : std::nullopt;
  }
  // The pinned header's group (the state's index, 0 when beyond the groups); −1 for none.
  int pinnedGroup() const;
  // The pinned header in viewport coordinates (empty when none is shown).
  QRectF pinnedHeaderRect() const;
  // List style: each group's header plays its entrance once, when it is first painted (the
  // pinned copy does not): 300 ms, fading in over the first 30 % and growing from 70 %. The
  // running entrance of a group, or nullptr.
  QVariantAnimation* headerEntrance(const std::string& group) const;
  // The running turn of a group's fold chevron (list style; both copies of its header), or
  // nullptr: half a turn in 200 ms when the group is folded or unfolded.
  QVariantAnimation* foldTurn(const std::string& group) const;
  static constexpr int kFoldTurnMs = 200;
  // The running change of a proxy's delay view (button, ring, text) for a test URL, or nullptr:
  // the views fade through each other in 300 ms. Kept as the delay is: per proxy and test URL
  // (absent and empty alike), so the cards of one proxy under two URLs change on their own; a
  // card that comes into view (a scroll, another tab, an unfolded group) shows its delay as it is.
  QVariantAnimation* delaySwap(const QString& proxy, const std::optional<std::string>& testUrl = {}) const;
  // The scroll of animateTo, or nullptr when none runs.
  QVariantAnimation* scrollAnimation() {
    return m_scroll.state() == QAbstractAnimation::Stopped ? nullptr : &m_scroll;
  }

  // Presses, as the user's pointer or keyboard would make them.
  void activate(int target, Part part);
  std::function<void(int group, int member)> onCardPressed;
  std::function<void(int group, int member)> onCardDelay;
  std::function<void(int group)> onFold;
  std::function<void(int group)> onLocate;
  std::function<void(int group)> onHeaderDelay;

  // What the items show now, read from the store (also for accessibility).
  CardContent cardContent(int group, int member) const;
  HeaderContent headerContent(int group) const;
  QString accessibleName(int target) const;
  QString accessibleDescription(int target) const;
  bool isTargetSelected(int target) const;
  // A card whose delay test is under way (its ring is no button).
  bool isTargetTesting(int target) const;

  int focusedTarget() const { return m_focus; }
  void setFocusedTarget(int target);

  // A card's name and second line are made ready (the fonts they need loaded one at a time,
  // each text shaped, its glyphs made) in steps, for a slice of time per turn of the event loop
  // (one step at least): a name in another script or with emoji loads fonts and decodes
  // pictures, milliseconds each. Other paints, such as the first one of a page just built, take
  // their own slice and no step beyond it. An area that comes into view keeps its items back
  // until the cards in view have their texts, for `hold` at most, so that the page's first frame
  // with cards shows their names; after that, cards not reached show without them until a later
  // turn, which comes by itself.
  struct TextSlices {
    std::chrono::milliseconds perTurn{4};
    std::chrono::milliseconds otherPaint{0};
    std::chrono::milliseconds hold{250};
  };
  static TextSlices& textSlices();
  // Whether a card target's texts are ready to be shown.
  bool cardTextsReady(int target) const;

 signals:
  void scrolled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void relayout();
  void updateScrollRange();
  void recomputeHeaderState();
  // The entrance of a group's header, started the first time it is painted.
  const QVariantAnimation* enterHeader(int group);
  void paintTarget(QPainter& p, int target, const QRectF& rect, const theme::ColorScheme& scheme,
                   const TextHeights& h, bool& running) const;
  ItemInteraction interaction(int target) const;
  void moveFocus(int key);
  void ensureVisible(int target);
  void notifyFocus();

  // One loader per distinct group icon (not per group): pictures decode off the UI thread.
  QImage groupIcon(const QString& src) const;
  mutable QHash<QString, ui::CommonTargetIcon*> m_icons;

  Mode m_mode;
  Model m_model;
  ListLayout m_layout;
  std::vector<Target> m_targets;
  std::vector<int> m_headerTargets;
  std::vector<int> m_firstCardTargets;  // per group: the target of member 0 (−1 when folded)
  double m_itemHeight = 0;
  double m_headerHeight = 0;
  double m_contentHeight = 0;
  HeaderState m_headerState;
  bool m_hasHeaderState = false;
  int m_hover = -1;
  int m_pressed = -1;
  Part m_pressedPart = Part::none;
  int m_focus = -1;
  bool m_keyboardFocus = false;
  std::optional<double> m_wanted;
  QVariantAnimation m_scroll;
  QVariantAnimation m_spin;
  // Groups whose header has entered, with the entrances still running.
  std::unordered_map<std::string, std::unique_ptr<QVariantAnimation>> m_entered;
  // Per group folded or unfolded while shown: its chevron's turn (0 folded, 1 unfolded).
  std::unordered_map<std::string, std::unique_ptr<QVariantAnimation>> m_foldTurns;
  void turnFolds(const Model& before);
  // Per proxy and test URL painted in the last paint: the delay view shown and, while it
  // changes, the view left.
  struct DelayShown {
    std::optional<std::int64_t> delay;
    std::optional<std::int64_t> from;
    std::unique_ptr<QVariantAnimation> swap;
    std::uint64_t paint = 0;  // the paint that showed it last
  };
  using DelayKey = std::pair<QString, QString>;  // proxy name, test URL
  mutable QHash<DelayKey, std::shared_ptr<DelayShown>> m_delayShown;
  std::uint64_t m_paints = 0;
  DelaySwap delaySwapFor(const CardContent& c, const std::optional<std::string>& testUrl) const;
  // The paint's slice for card texts, what it took, and whether cards were left without them.
  struct TextSlice {
    QDeadlineTimer until;
    int taken = 0;
    int atLeast = 0;
    bool missing = false;
  };
  mutable TextSlice m_textSlice;
  // The pixel format and scale of the last paint: glyphs are made for them.
  struct {
    QImage::Format format = QImage::Format_RGB32;
    qreal dpr = 1;
  } m_glyphs;
  bool m_textTurnAsked = false;
  bool m_textTurnDue = false;
  // Since the area came into view: its items wait for the texts of the cards in view until then.
  std::optional<QDeadlineTimer> m_holdUntil;
  bool m_turnAfterFrame = false;  // the next held turn is asked by a frame
  void askTextTurn();
  // Whether every card in view has its texts, making them within the current slice.
  bool cardTextsInView() const;
  // The targets in view, from the first whose bottom reaches the top edge.
  std::vector<Target>::const_iterator firstInView() const;
  // Whether the card's texts are shown in this paint: ready, or made now within the slice.
  bool textsInSlice(const CardContent& c, const QRectF& rect, const TextHeights& h) const;
};

}  // namespace velmora::views::proxies
