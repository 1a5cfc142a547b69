#pragma once
// The QR Code symbol printed on a receipt (ISO/IEC 18004): error correction level L, the encoding
// mode chosen by the encoder for each part of the data, a quiet zone of 4 modules on every side.
#include <string_view>
#include <vector>

namespace quedrin {

class TQrSymbol {
public:
  // Raises std::runtime_error when no symbol holds AData (empty, containing NUL, or longer than
  // the largest symbol takes). Any thread may call it.
  explicit TQrSymbol(std::string_view AData);

  // Modules per side, quiet zone included.
  int Side() const { return FSide; }
  // Row and column count from the top left corner of the quiet zone.
  bool IsDark(int ARow, int AColumn) const { return FDark[size_t(ARow) * size_t(FSide) + size_t(AColumn)]; }

private:
  int FSide = 0;
  std::vector<bool> FDark;
};

}  // namespace quedrin
