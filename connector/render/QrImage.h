#pragma once
// The QR picture of a receipt: a QR Code symbol as a PNG image.

#include <string>
#include <string_view>

namespace rivonex::render {

// The Base64 (one line) of a PNG of the QR Code symbol of AText: error correction level L, the
// encoding mode chosen by the encoder for each part of the text, a quiet zone of 4 modules on every
// side, one pixel per module (black dark modules, white light ones), so the image is
// (modules + 8) pixels square. Raises std::runtime_error when no symbol can hold the text (empty,
// containing NUL, or longer than the largest symbol takes) or the PNG cannot be written. Any thread
// may call it.
std::string QrPngBase64(std::string_view AText);

}  // namespace rivonex::render
