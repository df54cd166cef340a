#pragma once

// The entry point of the QR-code reader module: decodes the one QR code in an 8-bit grey
// image (`stride` bytes per row) into `text`; false when there is none. The barcode library
// lives in the module so that the program loads it only when a QR image is picked.

#include <string>

namespace velmora::common {

using ReadQrEntry = bool (*)(const unsigned char* grey, int width, int height, int stride, std::string& text);
inline constexpr const char* kReadQrSymbol = "velmoraReadQrCode";

}  // namespace velmora::common
