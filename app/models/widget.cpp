/*
 * Makes a notice with a fresh version-4 UUID id and a 3000 ms duration.
 */
#include "models/widget.h"

#include "base/ids.h"

CommonMessage CommonMessage::create(std::string text, std::optional<MessageAction> action) {
  return CommonMessage{Utils::uuidV4(), std::move(text), std::chrono::milliseconds(3000), std::move(action)};
}
