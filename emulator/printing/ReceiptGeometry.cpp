#include "emulator/printing/ReceiptGeometry.h"

#include <algorithm>
#include <cmath>

namespace quedrin {

namespace {

// ATenths tenths rounded to the nearest integer, ties to even. The tenths stay an integer until here so
// that a tie is exact.
int RoundTenths(long long ATenths) { return static_cast<int>(std::nearbyint(static_cast<double>(ATenths) / 10)); }

}  // namespace

TReceiptGeometry ReceiptGeometry(const TFontMeasures& AFont, int AIndentFont) {
  return {RoundTenths(static_cast<long long>(AIndentFont) * AFont.TextHeight), RoundTenths(12LL * AFont.WidthO),
          AFont.BlankWidth};
}

TPlacedReceipt PlaceReceipt(const std::vector<TPrintItem>& AItems, const TReceiptGeometry& AGeometry, int APrintWidth,
                            int AQrSide) {
  TPlacedReceipt Placed{{}, AGeometry.LineStep};
  const int QrX = std::max(0, (AGeometry.BlankWidth * APrintWidth - AQrSide) / 2);
  for (const TPrintItem& Item : AItems) {
    const bool Qr = Item.Kind == pkQrCode;
    Placed.Items.push_back({Item, Qr ? QrX : AGeometry.LeftMargin, Placed.Bottom});
    Placed.Bottom += Qr ? AQrSide : AGeometry.LineStep;
  }
  return Placed;
}

}  // namespace quedrin
