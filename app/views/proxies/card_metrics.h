#pragma once

// The sizes both proxies styles lay cards out with, computed from line heights instead of
// measuring cards, and the look of a delay value.

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enum/enum.h"
#include "models/common.h"

namespace velmora::views::proxies {

// Line heights of the text styles at the current text scale.
struct TextHeights {
  double bodyMedium = 20;
  double bodySmall = 16;
  double labelSmall = 16;
  double titleMedium = 24;
};
TextHeights currentTextHeights();

// B = 2·H(bm) + 16 + H(bs) + 8 + 4; expand B + H(ls) + 6, shrink B, min B − H(bm).
double getItemHeight(ProxyCardType type, const TextHeights& h);
double getItemHeight(ProxyCardType type);

// rows = floor(index of the selected member / columns), offset rows·height + (rows − 1)·8;
// −8 with the selected proxy in the first row or none selected.
double getScrollToSelectedOffset(const ProxyList& proxies, const std::optional<std::string>& selected,
                                 std::int64_t columns, double itemHeight);
// The same with the columns, card size and selection of the store.
double getScrollToSelectedOffset(const std::string& groupName, const ProxyList& proxies);

// What the delay view of a card shows.
enum class DelayLook { testButton, running, text };
DelayLook delayLook(const std::optional<std::int64_t>& delay);
// "Timeout" for a negative value, else "<n> ms"; empty without a text look.
QString delayText(const std::optional<std::int64_t>& delay);
// Red below 0, 0xFFC57F0A from 600, green from 1 to 599; invalid otherwise.
QColor delayColor(const std::optional<std::int64_t>& delay);

inline constexpr double kCardGap = 8;

}  // namespace velmora::views::proxies
