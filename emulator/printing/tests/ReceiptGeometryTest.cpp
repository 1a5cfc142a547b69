/*
 * Checks ReceiptGeometry's rounding of the line step and the margin against hand-worked halves. It
 * also checks PlaceReceipt's placing of lines and of a centred QR code for several print widths
 * and code sizes, and the bottom of an empty receipt.
 */
#include <gtest/gtest.h>

#include <vector>

#include "emulator/printing/ReceiptGeometry.h"

namespace {

using quedrin::PlaceReceipt;
using quedrin::pkLine;
using quedrin::pkQrCode;
using quedrin::ReceiptGeometry;
using quedrin::TFontMeasures;
using quedrin::TPlacedItem;
using quedrin::TPrintItem;
using quedrin::TReceiptGeometry;

TEST(ReceiptGeometry, LineStepAndMarginRoundHalfToEven) {
  struct TCase {
    TFontMeasures Font;
    int IndentFont;
    int LineStep;
    int LeftMargin;
  };
  for (const TCase& Case : {
           // The line step is TextHeight × IndentFont / 10 and the margin is 1.2 × WidthO, with
           // exact halves going to the even neighbour: 13.5 goes up to 14 but 22.5 goes down to
           // 22.
           TCase{{15, 10, 9}, 9, 14, 12},  // 13.5 -> 14
           TCase{{25, 8, 7}, 9, 22, 10},   // 22.5 -> 22; 9.6 -> 10
           TCase{{35, 7, 7}, 9, 32, 8},    // 31.5 -> 32; 8.4 -> 8
           TCase{{45, 9, 9}, 9, 40, 11},   // 40.5 -> 40; 10.8 -> 11
           TCase{{13, 5, 5}, 10, 13, 6},
           TCase{{14, 6, 6}, 12, 17, 7},   // 16.8 -> 17; 7.2 -> 7
           TCase{{14, 6, 6}, 8, 11, 7},    // 11.2 -> 11
       }) {
    const TReceiptGeometry Geometry = ReceiptGeometry(Case.Font, Case.IndentFont);
    EXPECT_EQ(Geometry.LineStep, Case.LineStep) << Case.Font.TextHeight << " x " << Case.IndentFont;
    EXPECT_EQ(Geometry.LeftMargin, Case.LeftMargin) << Case.Font.WidthO;
    EXPECT_EQ(Geometry.BlankWidth, Case.Font.BlankWidth);
  }
}

TEST(ReceiptGeometry, LinesFollowEachOtherAndTheQrCodeIsCentredOnThePrintWidth) {
  // Line step 14, left margin 12, blank width 10.
  const TReceiptGeometry Geometry{14, 12, 10};
  const std::vector<TPrintItem> Items = {{pkLine, "А"}, {pkQrCode, ""}, {pkLine, "ФН ПРРО 1"}, {pkLine, ""}};
  struct TCase {
    int PrintWidth;
    int QrSide;
    int QrX;
  };
  // The code's X is (PrintWidth × BlankWidth − QrSide) / 2, truncated and never below 0. For 40
  // blanks, 400 − 205 = 195, and half of that, 97.5, gives 97.
  for (const TCase& Case : {TCase{25, 145, 52},  // (250 - 145) / 2 = 52.5, truncated
                            TCase{25, 150, 50},
                            TCase{25, 250, 0},
                            TCase{25, 300, 0},  // wider than the print width: at the edge
                            TCase{40, 205, 97}}) {
    const auto Placed = PlaceReceipt(Items, Geometry, Case.PrintWidth, Case.QrSide);
    // The first line is one step down at 14. The code takes the second line's place at 28, and
    // every later line moves down by the code's side.
    const std::vector<TPlacedItem> Expected = {{Items[0], 12, 14},
                                               {Items[1], Case.QrX, 28},
                                               {Items[2], 12, 28 + Case.QrSide},
                                               {Items[3], 12, 42 + Case.QrSide}};
    EXPECT_EQ(Placed.Items, Expected) << Case.PrintWidth << " " << Case.QrSide;
    // Bottom is one step below the last line: 42 + side + 14.
    EXPECT_EQ(Placed.Bottom, 56 + Case.QrSide);
  }
}

TEST(ReceiptGeometry, AnEmptyReceiptEndsOneStepBelowTheTop) {
  // With no items, Bottom is where the first line would go.
  const auto Placed = PlaceReceipt({}, TReceiptGeometry{14, 12, 10}, 25, 0);
  EXPECT_TRUE(Placed.Items.empty());
  EXPECT_EQ(Placed.Bottom, 14);
}

}  // namespace
