/*
 * Builds the answer texts the emulated printer sends back to the till, one function per command.
 * Each answer is the command name followed by fixed-width fields. Numbers are zero-padded by
 * PadNumber, dates and times are taken from the given clock value, and the rest is constant filler
 * zeros. KopecksOf turns hryvnia texts into the whole kopecks those fields carry.
 */
#include "emulator/engine/Answers.h"

#include <cmath>
#include <cstdio>

#include "common/Numbers.h"

namespace quedrin {

namespace {

std::string DateText(common::TDateTime ANow) { return common::FormatDateTime("yyyymmdd", ANow); }
std::string TimeText(common::TDateTime ANow) { return common::FormatDateTime("hhnnss", ANow); }

std::string Zeros(std::size_t ACount) { return std::string(ACount, '0'); }

// Fields of AWidth digits: AValues at their 0-based positions, zeros everywhere else.
template <std::size_t ACount>
std::string Fields(std::size_t AWidth, const std::array<std::int64_t, ACount>& AValues) {
  std::string Text;
  // Each value takes AWidth digits; for example, 20 values at width 12 give 240 characters.
  for (std::int64_t Value : AValues) Text += PadNumber(Value, AWidth);
  return Text;
}

// The rate (percent × 100) a tax group has when its percent setting is empty.
constexpr std::array<std::int64_t, 7> kBuiltInRates = {2000, 0, 700, 0, 0, 0, 0};

}  // namespace

std::string PadNumber(std::int64_t AValue, std::size_t AWidth) {
  // The magnitude is taken through uint64 so the most negative int64 still has one. The sign stays
  // outside the width: -42 at width 5 gives "-00042".
  const std::string Digits = std::to_string(AValue < 0 ? -static_cast<std::uint64_t>(AValue) : AValue);
  return (AValue < 0 ? "-" : "") + Zeros(AWidth > Digits.size() ? AWidth - Digits.size() : 0) + Digits;
}

std::int64_t KopecksOf(std::string_view AHryvnias) {
  const double Value = common::TextToFloat(AHryvnias);
  // A two-decimal amount may come out of the binary fraction just below its kopeck (10.07 * 100 is
  // 1006.99...), so the cut allows for that.
  const double Kopecks = std::trunc(std::fabs(Value) * 100 + 1e-6);
  // The sign is put back after the magnitude is truncated, so -1.239 gives -123.
  return static_cast<std::int64_t>(Value < 0 ? -Kopecks : Kopecks);
}

std::string StatusAnswer(const TStatusFigures& AFigures, common::TDateTime ANow) {
  return std::string(AFigures.FCommand) + std::to_string(AFigures.FFiscalNumber) + Zeros(10) + Zeros(36) +
         DateText(ANow) + TimeText(ANow) + "001" + "0000" + (AFigures.FShiftStartKnown ? "0" : "1") + Zeros(12) +
         PadNumber(AFigures.FLastCheckNumber, 12) + std::string(AFigures.FLastCommand) + "UMTM" + "20050208" +
         Zeros(8) + "2" + "ГРН";
}

std::string DateAnswer(common::TDateTime ANow) { return "GETD" + DateText(ANow) + TimeText(ANow); }

std::string RegistrationAnswer(std::int64_t ALastCheckNumber, int AArticleMode, bool AShiftClosed) {
  const std::string Number = PadNumber(ALastCheckNumber, 10);
  // The same number fills three 10-digit fields. For example, 7 with article mode 1 and the shift
  // closed gives "GLCN", then "0000000007" three times, then "1", "0", "1", "0000".
  return "GLCN" + Number + Number + Number + std::to_string(AArticleMode) + "0" + (AShiftClosed ? "1" : "0") + "0000";
}

std::string TotalsAnswer(std::int64_t ASalesKopecks, std::int64_t AReturnsKopecks) {
  std::array<std::int64_t, 20> Totals{};
  Totals[0] = ASalesKopecks;
  Totals[10] = AReturnsKopecks;
  return "CFIS" + Fields(12, Totals);
}

std::string ModemAnswer(common::TDateTime ANow) {
  std::string Stamp;
  // Each character of the 14-character date and time becomes two uppercase hex digits of its byte,
  // giving 28 characters; a '2' becomes "32".
  for (char Digit : DateText(ANow) + TimeText(ANow)) {
    char Hex[3];
    std::snprintf(Hex, sizeof Hex, "%02X", static_cast<unsigned char>(Digit));
    Stamp += Hex;
  }
  return "MDMD473200000000000000000000000000000000000000000000000000000001" + Stamp + "70F10300000000000000";
}

std::string TaxRatesAnswer(const std::array<std::string, 7>& APercents, common::TDateTime ANow) {
  const std::string Date = DateText(ANow);
  std::string Text = "CNAL";
  for (std::size_t Group = 0; Group < APercents.size(); ++Group) {
    // A written percent counts whole percent, so "20" becomes 2000, padded to "2000"; an empty
    // third group gives its built-in 700 as "0700".
    const std::int64_t Rate =
        APercents[Group].empty() ? kBuiltInRates[Group] : common::TextToInt(APercents[Group]) * 100;
    Text += Date + std::to_string(Group + 1) + "0" + PadNumber(Rate, 4);
  }
  // After the seven groups comes one more entry in the same layout, group "8" with a zero rate.
  return Text + Date + "80" + "0000";
}

std::string TaxNamesAnswer() {
  std::string Text = "CNAM";
  for (std::string_view Letter : {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"})
    Text += "ПДВ " + std::string(Letter) + std::string(14, ' ');
  return Text;
}

std::string CashAnswer(std::int64_t AServiceInput, std::int64_t AServiceOutput, std::int64_t ACashInBox) {
  return "CCAS" + Fields(11, std::array<std::int64_t, 8>{0, AServiceInput, AServiceOutput, 0, 0, ACashInBox, 0, 0});
}

std::string SaleAnswer(std::int64_t ACheckNumber, std::int64_t ATotalKopecks) {
  return "COMP" + PadNumber(ACheckNumber, 10) + PadNumber(ATotalKopecks, 10) + Zeros(70);
}

}  // namespace quedrin
