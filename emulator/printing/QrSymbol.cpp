#include "emulator/printing/QrSymbol.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace quedrin {

namespace {

constexpr int kQuietZoneModules = 4;

struct TQrCodeDeleter {
  void operator()(QRcode* ACode) const { QRcode_free(ACode); }
};

}  // namespace

TQrSymbol::TQrSymbol(std::string_view AData) {
  if (AData.empty()) throw std::runtime_error("QR-код: немає даних");
  if (AData.find('\0') != std::string_view::npos) throw std::runtime_error("QR-код: дані містять символ NUL");
  errno = 0;
  // The 8-bit mode is only the hint for data that fits no narrower mode: the encoder still picks
  // numeric and alphanumeric runs on its own.
  const std::unique_ptr<QRcode, TQrCodeDeleter> Code(
      QRcode_encodeString(std::string(AData).c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
  if (!Code) {
    if (errno == ERANGE)
      throw std::runtime_error("QR-код: " + std::to_string(AData.size()) + " байт даних не вміщує жоден символ");
    throw std::runtime_error(std::string("QR-код: дані не кодуються: ") + std::strerror(errno));
  }
  FSide = Code->width + 2 * kQuietZoneModules;
  FDark.assign(size_t(FSide) * size_t(FSide), false);
  // Bit 0 of each module byte is its colour (dark when set).
  for (int Row = 0; Row < Code->width; ++Row)
    for (int Column = 0; Column < Code->width; ++Column)
      FDark[size_t(Row + kQuietZoneModules) * size_t(FSide) + size_t(Column + kQuietZoneModules)] =
          Code->data[Row * Code->width + Column] & 1;
}

}  // namespace quedrin
