#pragma once

// The one renderer of proxy cards and group headers: both styles paint every card and header
// through these functions into their scroll area, so no widget exists per proxy. The same
// functions give the rectangles of the parts a press can hit.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>

#include "enum/enum.h"
#include "theme/color_scheme.h"
#include "views/proxies/card_metrics.h"

class QPainter;

namespace velmora::views::proxies {

struct ItemInteraction {
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
};

struct CardContent {
  QString name;
  QString type;  // the member's engine type
  QString desc;  // expand cards: the description line
  ProxyCardType cardType = ProxyCardType::expand;
  std::optional<std::int64_t> delay;
  bool selected = false;
  bool pinned = false;  // the computed mark (URLTest and Fallback groups)
  double spinAngle = 0;
  bool withTexts = true;  // false: the card without its name and second line (not shaped yet)
};

// The delay view of a card at rect: the bolt button, the progress ring or the delay text.
QRectF cardDelayRect(const QRectF& card, const CardContent& content, const TextHeights& h);
// A change of the delay view (button, ring, text) fading through: the view left and the raw
// transition value (0..1, 300 ms).
struct DelaySwap {
  std::optional<std::int64_t> from;
  double t = 1;
};
// Whether the name and second line of a card at rect are shaped already, their glyphs made.
bool cardTextsReady(const QRectF& rect, const CardContent& content, const TextHeights& h);
// One step towards them, drawn into an unseen picture of the window's pixel format and scale:
// loading one font they need (another script's, emoji) or shaping one text and making its
// glyphs, so that painting the card then costs next to nothing. False when they were ready.
bool prepareCardTextsStep(const QRectF& rect, const CardContent& content, const TextHeights& h,
                          QImage::Format format, qreal dpr);
// Whether that step loads a font (the costly kind, milliseconds each).
bool cardTextsNextStepLoadsFont(const QRectF& rect, const CardContent& content, const TextHeights& h);
// The whole type text of a shrink or min card when it is cut and pos (in the card's coordinates)
// lies on it; empty otherwise.
QString cardTypeTip(const QRectF& rect, const CardContent& content, const TextHeights& h, QPointF pos);
void paintCard(QPainter& p, const QRectF& rect, const CardContent& content, const ItemInteraction& state,
               const theme::ColorScheme& scheme, const TextHeights& h, const DelaySwap* swap = nullptr);

struct HeaderContent {
  QString name;
  QString type;      // the group type's name
  QString selected;  // the group's selected proxy ("" for none)
  QString icon;      // the group's icon source
  QImage iconImage;  // its picture once loaded (null: the fallback glyph)
  ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
  bool unfolded = false;
  // The fold chevron's turn: 0 folded, 1 unfolded (half a turn along the legacy curve).
  double foldTurn = 0;
};

// The pressable parts of a header (empty rectangles for parts that are not shown).
struct HeaderParts {
  QRectF locate;
  QRectF delay;
  QRectF fold;
};
HeaderParts headerParts(const QRectF& header, const HeaderContent& content);
void paintHeader(QPainter& p, const QRectF& rect, const HeaderContent& content, const ItemInteraction& state,
                 const theme::ColorScheme& scheme);

// The header's corner radius: ap(18) at the current text scale.
double headerRadius();

}  // namespace velmora::views::proxies
