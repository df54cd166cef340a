/*
 * Derives proxy card heights from the current theme's text line heights rather than from laid-out
 * widgets, and turns those heights into a scroll offset for the selected proxy. It also maps an
 * optional delay value to what a card's delay area shows: its look, its text and its colour. The
 * store-reading overloads only gather the selection, the column count and the card type from the
 * global state, then call the pure overloads.
 */
#include "views/proxies/card_metrics.h"

#include <cmath>

#include "providers/global_state.h"
#include "providers/selectors.h"
#include "theme/theme.h"

namespace velmora::views::proxies {

TextHeights currentTextHeights() {
  // Fallback typography at scale 1.0, used when no theme is current; it is static, so it is built
  // once and the returned reference stays valid.
  static const theme::Typography base(1.0);
  const theme::Typography& t = theme::Theme::current() ? theme::Theme::current()->typography() : base;
  TextHeights h;
  h.bodyMedium = t.style(theme::TextRole::bodyMedium).lineHeight;
  h.bodySmall = t.style(theme::TextRole::bodySmall).lineHeight;
  h.labelSmall = t.style(theme::TextRole::labelSmall).lineHeight;
  h.titleMedium = t.style(theme::TextRole::titleMedium).lineHeight;
  return h;
}

double getItemHeight(ProxyCardType type, const TextHeights& h) {
  // With the default heights (20, 16, 16): base 2·20+16+16+8+4 = 84, expand 84+16+6 = 106, min
  // 84−20 = 64.
  const double base = 2 * h.bodyMedium + 16 + h.bodySmall + 8 + 4;
  switch (type) {
    case ProxyCardType::expand:
      return base + h.labelSmall + 6;
    case ProxyCardType::shrink:
      return base;
    case ProxyCardType::min:
      return base - h.bodyMedium;
  }
  // Reached only when type holds a value outside the listed cases.
  return base;
}

double getItemHeight(ProxyCardType type) {
  return getItemHeight(type, currentTextHeights());
}

double getScrollToSelectedOffset(const ProxyList& proxies, const std::optional<std::string>& selected,
                                 std::int64_t columns, double itemHeight) {
  // Stays 0 when nothing is selected or the name is not in the list, which gives the first-row
  // result of −kCardGap.
  std::size_t index = 0;
  if (selected) {
    for (std::size_t i = 0; i < proxies.size(); ++i) {
      if (proxies[i].name == *selected) {
        index = i;
        break;
      }
    }
  }
  // Columns are clamped to at least 1, so zero or negative values cannot divide by zero. Integer
  // division floors: index 7 with 3 columns gives rows 2, and a height of 84 gives 2·84 + 1·8 =
  // 176.
  const auto rows = double(index / std::size_t(std::max<std::int64_t>(1, columns)));
  return rows * itemHeight + (rows - 1) * kCardGap;
}

double getScrollToSelectedOffset(const std::string& groupName, const ProxyList& proxies) {
  const Store& store = globalState().store();
  return getScrollToSelectedOffset(proxies, sel::getSelectedProxyName(store, groupName),
                                   sel::getProxiesColumns(store),
                                   getItemHeight(store.config().proxiesStyle.cardType));
}

DelayLook delayLook(const std::optional<std::int64_t>& delay) {
  // Zero gets its own look; every other present value, negative ones included, is shown as text.
  if (!delay) return DelayLook::testButton;
  if (*delay == 0) return DelayLook::running;
  return DelayLook::text;
}

QString delayText(const std::optional<std::int64_t>& delay) {
  // The text-look check guarantees the optional holds a value before it is dereferenced below.
  if (delayLook(delay) != DelayLook::text) return {};
  if (*delay < 0) return QStringLiteral("Timeout");
  return QString::number(*delay) + QStringLiteral(" ms");
}

QColor delayColor(const std::optional<std::int64_t>& delay) {
  if (delayLook(delay) != DelayLook::text) return {};
  if (*delay < 0) return QColor::fromRgba(0xFFF44336);
  // The threshold is inclusive: 600 already takes the second colour, 599 the third.
  if (*delay >= 600) return QColor::fromRgba(0xFFC57F0A);
  return QColor::fromRgba(0xFF4CAF50);
}

}  // namespace velmora::views::proxies
