/*
 * Unit tests for the answer formatters: number padding, hryvnias to kopecks and the fixed-layout
 * answers, each compared with the whole expected UTF-8 text at the fixed moment kNow.
 */
#include <gtest/gtest.h>

#include "common/Errors.h"
#include "emulator/engine/Answers.h"

using namespace quedrin;
using namespace std::chrono;

namespace {

const common::TDateTime kNow{local_days(2025y / March / 7) + 14h + 5min + 9s + 250ms};

std::string Zeros(std::size_t ACount) { return std::string(ACount, '0'); }

}  // namespace

TEST(Answers, NumbersArePaddedAndNeverCut) {
  EXPECT_EQ(PadNumber(42, 10), "0000000042");
  EXPECT_EQ(PadNumber(0, 4), "0000");
  // A value wider than the width is kept whole. A negative value puts its sign before the padded
  // digits, so -5 at width 4 gives -0005, five characters.
  EXPECT_EQ(PadNumber(123456, 4), "123456");
  EXPECT_EQ(PadNumber(-5, 4), "-0005");
  EXPECT_EQ(PadNumber(INT64_MIN, 1), "-9223372036854775808");
}

TEST(Answers, AmountsBecomeWholeKopecks) {
  const struct {
    const char* Hryvnias;
    std::int64_t Kopecks;
  } kCases[] = {
      {"", 0},         {"0", 0},       {"10.07", 1007},   {"10,07", 1007}, {"1234.56", 123456}, {"7.5", 750},
      {"0.019", 1},    {"2.999", 299}, {"-3.5", -350},    {"1e2", 10000},  {" 12 ", 1200},      {"0.29", 29},
      {"1.13", 113},   {"4.35", 435},  {"99999999.99", 9999999999},
  };
  // The cases give the rules: empty is 0, a point or a comma separates kopecks, extra decimals are
  // cut and not rounded (2.999 gives 299, 0.019 gives 1), blanks and exponent form are accepted,
  // and 0.29 or 1.13 still give exact kopecks.
  for (const auto& Case : kCases) EXPECT_EQ(KopecksOf(Case.Hryvnias), Case.Kopecks) << Case.Hryvnias;
  EXPECT_THROW(KopecksOf("12 грн"), common::EConvertError);
}

TEST(Answers, StatusAnswerCarriesTheFiguresAtTheirPlaces) {
  TStatusFigures Figures;
  Figures.FCommand = "CONf";
  Figures.FFiscalNumber = 4000123456;
  Figures.FShiftStartKnown = false;
  Figures.FLastCheckNumber = 42;
  Figures.FLastCommand = "PREP";
  EXPECT_EQ(StatusAnswer(Figures, kNow), "CONf4000123456" + Zeros(10) + Zeros(36) + "20250307" "140509" "0" "0" "1" "0000" "1" +
                                             Zeros(12) + "000000000042" "PREP" "UMTM" "20050208" "00000000" "2" "ГРН");
  Figures.FShiftStartKnown = true;
  Figures.FFiscalNumber = 7;
  // The prefix counts CONf with the one-digit fiscal number (5), the 46 zeros, the 14-digit date
  // and time, 001, 0000 and the shift-start flag, now 0 because the start is known.
  EXPECT_EQ(StatusAnswer(Figures, kNow).substr(0, 5 + 46 + 14 + 3 + 4 + 1), "CONf7" + Zeros(46) + "20250307140509" "001" "0000" "0");
}

TEST(Answers, FixedLayouts) {
  const struct {
    const char* Name;
    std::string Answer;
    std::string Expected;
  } kCases[] = {
      {"date", DateAnswer(kNow), "GETD20250307140509"},
      {"registration", RegistrationAnswer(42, 2, true), "GLCN0000000042000000004200000000422" "0" "1" "0000"},
      {"registration, shift open", RegistrationAnswer(7, 0, false), "GLCN0000000007000000000700000000070" "0" "0" "0000"},
      {"totals", TotalsAnswer(123456, 750), "CFIS000000123456" + Zeros(9 * 12) + "000000000750" + Zeros(9 * 12)},
      {"modem", ModemAnswer(kNow),
       "MDMD473200000000000000000000000000000000000000000000000000000001" "3230323530333037313430353039"
       "70F10300000000000000"},
      {"tax names", TaxNamesAnswer(),
       "CNAMПДВ А              ПДВ Б              ПДВ В              ПДВ Г              ПДВ Д              "
       "ПДВ Е              ПДВ Ж              ПДВ З              "},
      {"cash", CashAnswer(10000, 2550, 87450),
       "CCAS" "00000000000" "00000010000" "00000002550" "00000000000" "00000000000" "00000087450" "00000000000"
       "00000000000"},
      {"sale", SaleAnswer(43, 2550), "COMP0000000043" "0000002550" + Zeros(70)},
  };
  for (const auto& Case : kCases) EXPECT_EQ(Case.Answer, Case.Expected) << Case.Name;
  // 4 for CFIS plus 20 fields of 12 digits, whatever the totals.
  EXPECT_EQ(TotalsAnswer(0, 0).size(), 244u);
}

TEST(Answers, TaxRatesComeFromTheSettingsOrTheBuiltInTable) {
  const std::string D = "20250307";
  EXPECT_EQ(TaxRatesAnswer({}, kNow), "CNAL" + D + "102000" + D + "200000" + D + "300700" + D + "400000" + D + "500000" + D +
                                          "600000" + D + "700000" + D + "800000");
  // Each entry is the date, the group digit and the percent times 100: 5 gives 0500, and 100 gives
  // 10000, not cut. A blank group takes the built-in rate (group 3 keeps 0700), and group 8 always
  // comes from the table.
  EXPECT_EQ(TaxRatesAnswer({"", "5", "", "100", "0", "", "7"}, kNow),
            "CNAL" + D + "102000" + D + "200500" + D + "300700" + D + "4010000" + D + "500000" + D + "600000" + D +
                "700700" + D + "800000");
  EXPECT_THROW(TaxRatesAnswer({"20.5"}, kNow), common::EConvertError);
}
