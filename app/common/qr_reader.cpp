// The QR-code reader module (see qr_reader.h).

#include "common/qr_reader.h"

#include <ZXing/ReadBarcode.h>

#include <QtGlobal>

// Exported with C linkage under the name kReadQrSymbol holds, so the loader can resolve it by
// name; any exception from the barcode library is reported as false.
extern "C" Q_DECL_EXPORT bool velmoraReadQrCode(const unsigned char* grey, int width, int height, int stride,
                                                std::string& text) {
  try {
    const ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum, stride);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // Makes the library spend more effort on images that are hard to read.
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return false;
    text = result.text();
    // A valid result with empty text also counts as no code.
    return !text.empty();
  } catch (...) {
    return false;
  }
}
