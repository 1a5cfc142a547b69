#pragma once
// Where the items of a receipt go on the page, in printer pixels (origin at the top left of the
// printable area). The sizes come from the print font as measured on the printer.
#include <vector>

#include "emulator/printing/ReceiptLayout.h"

namespace quedrin {

// Printer pixels of the print font.
struct TFontMeasures {
  int TextHeight;  // of the text "I": the font's line height
  int WidthO;      // of the text "O"
  int BlankWidth;  // of one blank
};

// Printer pixels per QR module.
inline constexpr int kQrModulePixels = 5;

struct TReceiptGeometry {
  int LineStep;    // AIndentFont tenths of the text height, rounded half to even
  int LeftMargin;  // 1.2 widths of "O", rounded half to even
  int BlankWidth;
};

TReceiptGeometry ReceiptGeometry(const TFontMeasures& AFont, int AIndentFont);

struct TPlacedItem {
  TPrintItem Item;
  int X;
  int Y;  // the top of the line or of the QR code's quiet zone
  bool operator==(const TPlacedItem&) const = default;
};

struct TPlacedReceipt {
  std::vector<TPlacedItem> Items;
  int Bottom;  // where a next item would go
};

// The first line goes one line step below the top, every line at the left margin and one step
// below the one before. A QR code of AQrSide pixels (quiet zone included) goes at the next line's
// place, centred on APrintWidth blanks from the left edge (at the edge when wider), and moves the
// lines after it down by its side.
TPlacedReceipt PlaceReceipt(const std::vector<TPrintItem>& AItems, const TReceiptGeometry& AGeometry, int APrintWidth,
                            int AQrSide);

}  // namespace quedrin
