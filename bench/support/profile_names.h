#pragma once

// Profile names as users and subscription services give them: a flag or another emoji, words in
// their own script (Chinese, Japanese, Korean, Cyrillic), a tag, and a number to tell them apart.

#include <iterator>
#include <string>

namespace benchsupport {

inline std::string profileName(int n) {
  static const char* const names[] = {
      "🇯🇵 東京 Premium", "Подписка 🇷🇺",     "✈️ 机场 VIP", "🇭🇰 香港 IPLC",      "Мой VPN · Москва",
      "🇰🇷 서울 Fast",    "🚀 星链 Starlink", "🇺🇸 Work · 工作",    "Домашний 🏠 роутер", "🇩🇪 Frankfurt ✨"};
  constexpr int kNames = int(std::size(names));
  return std::string(names[n % kNames]) + " " + std::to_string(n / kNames + 1);
}

}  // namespace benchsupport
