/*
 * Tests the conversions between numbers, booleans, dates and text. They cover parsing with either
 * decimal separator, money rounding, and fixed and general formats that use the user's separator,
 * against a wire format that always writes a dot. Expected texts are written with a dot and passed
 * through WithUserSeparator, so the tests hold for any locale.
 */
#include <gtest/gtest.h>

#include "common/Numbers.h"

using namespace common;

TEST(TextToFloat, AcceptsEitherDecimalSeparator) {
  EXPECT_DOUBLE_EQ(TextToFloat("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(TextToFloat("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(TextToFloat("  -2.25 "), -2.25);
  EXPECT_DOUBLE_EQ(TextToFloat("   "), 0);
  EXPECT_DOUBLE_EQ(TextToFloat(""), 0);
  // Out-of-range exponents fail both ways: 1e400 and -1e400 overflow, and 1e-400 underflows. Blank
  // text gives 0 and is not an error.
  for (const char* Bad : {"abc", "1.2.3", "1,2,3", "inf", "nan", "0x10", "1e", ".", "1e400", "-1e400", "1e-400"})
    EXPECT_THROW(TextToFloat(Bad), EConvertError) << Bad;
}

TEST(RoundMoney, AddsHalfAndTruncates) {
  struct TCase {
    double In, Out;
  };
  // Adding half a cent and truncating: 1.004 gives 100.4 + 0.5 = 100.9, which truncates to 1.00.
  // For -1.234, -123.4 + 0.5 = -122.9 truncates toward zero to -1.22. The double for 2.675 lies
  // just under 2.675, yet 2.68 is expected.
  for (const TCase& C : {TCase{2.675, 2.68}, TCase{0.005, 0.01}, TCase{-1.234, -1.22}, TCase{10.0, 10.0},
                         TCase{0.1 + 0.2, 0.3}, TCase{1.004, 1.0}})
    EXPECT_DOUBLE_EQ(RoundMoney(C.In), C.Out) << C.In;
}

// Expected texts are written with "."; the user's separator replaces it.
static std::string WithUserSeparator(std::string AText) {
  // Only the first dot is replaced; every expected text has at most one.
  if (size_t Dot = AText.find('.'); Dot != std::string::npos) AText[Dot] = UserDecimalSeparator();
  return AText;
}

TEST(FormatFixed, WritesTwoOrThreeDecimalsForAnyAmount) {
  EXPECT_EQ(FormatFixed2(51.5), WithUserSeparator("51.50"));
  EXPECT_EQ(FormatFixed2(-5), WithUserSeparator("-5.00"));
  EXPECT_EQ(FormatFixed3(0.5), WithUserSeparator("0.500"));
  // However absurd the amount, it is written whole.
  EXPECT_EQ(FormatFixed2(1e300).size(), 301u + 3u);
  EXPECT_EQ(FormatFixed2(-1.7976931348623157e308).substr(0, 4), "-179");
}

TEST(FormatWireFixed2, WritesTwoDecimalsWithADotWhateverTheUserFormat) {
  // 1234567.891 gives "1234567.89": no grouping and always a dot.
  for (const auto& [Amount, Text] : {std::pair{12.5, "12.50"}, {7.0, "7.00"}, {0.1, "0.10"}, {-3.25, "-3.25"},
                                     {1234567.891, "1234567.89"}})
    EXPECT_EQ(FormatWireFixed2(Amount), Text) << Amount;
}

TEST(FormatGeneral, WritesTheShortestTextOfFifteenDigits) {
  struct TCase {
    double Value;
    const char* Text;
  };
  // Fifteen significant digits turn 90.00000000000001 into "90" and 0.1 + 0.2 into "0.3".
  // Exponents use a capital E, with no plus sign and no leading zeros. Negative zero loses its
  // sign.
  for (const TCase& C : {TCase{90.00000000000001, "90"}, TCase{0.1 + 0.2, "0.3"}, TCase{30.03, "30.03"},
                         TCase{-0.04, "-0.04"}, TCase{-0.0, "0"}, TCase{123456789012.345, "123456789012.345"},
                         TCase{1e20, "1E20"}, TCase{1.5e-7, "1.5E-7"}, TCase{-2.5e-10, "-2.5E-10"}, TCase{1e100, "1E100"}})
    EXPECT_EQ(FormatGeneral(C.Value), WithUserSeparator(C.Text)) << C.Text;
}

TEST(TextToBool, IsTrueOnlyForOneOrTrue) {
  // Spaces are trimmed and case is ignored; any other word, such as "yes", is false.
  EXPECT_TRUE(TextToBool(" 1 "));
  EXPECT_TRUE(TextToBool("TRUE"));
  EXPECT_FALSE(TextToBool("yes"));
  EXPECT_FALSE(TextToBool("0"));
  EXPECT_FALSE(TextToBool(""));
}

TEST(DateTimeTexts, ParseAndFormatBothLayouts) {
  const TDateTime Local = ParseLocalDateTime("05.03.2024 09:07:08");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Local), "2024-03-05 09:07:08.000");
  EXPECT_EQ(ParseIsoDateTime("2024-03-05 09:07:08"), Local);
  // "mm" after an hour means minutes, so "h:mm" gives "9:07", while the second "mm" in the next
  // format is the month.
  EXPECT_EQ(FormatDateTime("h:mm", Local), "9:07");
  EXPECT_EQ(FormatDateTime("hh:mm dd.mm.yyyy", Local), "09:07 05.03.2024");
  EXPECT_TRUE(IsZeroDate(ParseLocalDateTime("")));
  // An ISO text, an impossible date, an hour of 25 and slashes are all refused by the day-first
  // parser.
  for (const char* Bad : {"2024-03-05 09:07:08", "31.02.2024 10:00:00", "05.03.2024 25:00:00", "5/3/2024"})
    EXPECT_THROW(ParseLocalDateTime(Bad), EConvertError) << Bad;
  EXPECT_THROW(ParseIsoDateTime("05.03.2024 09:07:08"), EConvertError);
}

TEST(DateTimeTexts, UnixSecondsRoundTripThroughLocalTime) {
  const int64_t Unix = 1709622428;
  EXPECT_EQ(LocalToUnix(UnixToLocal(Unix)), Unix);
}
