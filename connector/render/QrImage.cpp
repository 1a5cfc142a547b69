#include "connector/render/QrImage.h"

#include <qrencode.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/Encoding.h"
#include "connector/render/PngImage.h"

namespace rivonex::render {

namespace {

constexpr int kQuietZoneModules = 4;
constexpr uint8_t kDark = 0x00;
constexpr uint8_t kLight = 0xFF;

struct TQrCodeDeleter {
  void operator()(QRcode* ACode) const { QRcode_free(ACode); }
};
using TQrCode = std::unique_ptr<QRcode, TQrCodeDeleter>;

TQrCode EncodeSymbol(std::string_view AText) {
  if (AText.empty()) throw std::runtime_error("QR code: the text is empty");
  if (AText.find('\0') != std::string_view::npos)
    throw std::runtime_error("QR code: the text contains a NUL character");
  errno = 0;
  // The 8-bit mode is only the hint for text that fits no narrower mode: the encoder still picks
  // numeric and alphanumeric runs on its own.
  TQrCode Code(QRcode_encodeString(std::string(AText).c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
  if (!Code) {
    if (errno == ERANGE)
      throw std::runtime_error("QR code: the text of " + std::to_string(AText.size()) +
                               " bytes does not fit the largest symbol");
    throw std::runtime_error(std::string("QR code: the text cannot be encoded: ") + std::strerror(errno));
  }
  return Code;
}

// Bit 0 of each module byte is its colour (dark when set).
TPixmap SymbolPixmap(const QRcode& ACode) {
  TPixmap Pixmap;
  Pixmap.Width = Pixmap.Height = ACode.width + 2 * kQuietZoneModules;
  Pixmap.Samples.assign(size_t(Pixmap.Width) * size_t(Pixmap.Height), kLight);
  for (int Row = 0; Row < ACode.width; ++Row)
    for (int Column = 0; Column < ACode.width; ++Column)
      if (ACode.data[Row * ACode.width + Column] & 1)
        Pixmap.Samples[size_t(Row + kQuietZoneModules) * size_t(Pixmap.Width) + size_t(Column + kQuietZoneModules)] =
            kDark;
  return Pixmap;
}

}  // namespace

std::string QrPngBase64(std::string_view AText) {
  return common::Base64Text(EncodeGreyPng(SymbolPixmap(*EncodeSymbol(AText))));
}

}  // namespace rivonex::render
