#pragma once
// The texts of the printer's answers to the till (UTF-8 here; the frame writer sends them in code
// page 866). Numbers are decimal digits left-padded with "0" to their field's width; amounts are
// whole kopecks.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace quedrin {

// AValue's digits left-padded with "0" to AWidth digits; a longer number keeps every digit and a
// negative one is led by "-".
std::string PadNumber(std::int64_t AValue, std::size_t AWidth);
// Hryvnias written as a number ("1234.5", "1234,50"; blank for none, read as 0) in whole kopecks,
// the rest cut off. Raises common::EConvertError for any other text.
std::int64_t KopecksOf(std::string_view AHryvnias);

// CONF / CONf.
struct TStatusFigures {
  std::string_view FCommand;  // the name as received
  std::int64_t FFiscalNumber = 0;
  bool FShiftStartKnown = false;
  std::int64_t FLastCheckNumber = 0;
  std::string_view FLastCommand;  // the last command that succeeded
};
std::string StatusAnswer(const TStatusFigures& AFigures, common::TDateTime ANow);

// GETD: the date and time.
std::string DateAnswer(common::TDateTime ANow);
// GLCN.
std::string RegistrationAnswer(std::int64_t ALastCheckNumber, int AArticleMode, bool AShiftClosed);
// CFIS: the shift's sales and returns totals.
std::string TotalsAnswer(std::int64_t ASalesKopecks, std::int64_t AReturnsKopecks);
// MDMD with data beginning "27".
std::string ModemAnswer(common::TDateTime ANow);
// CNAL without data. APercents: the percent settings of tax groups 1-7 as written; an empty one
// stands for the group's built-in rate. Raises common::EConvertError for a percent that is not an
// integer.
std::string TaxRatesAnswer(const std::array<std::string, 7>& APercents, common::TDateTime ANow);
// CNAL with data.
std::string TaxNamesAnswer();
// CCAS: service input and output totals and the cash in the box.
std::string CashAnswer(std::int64_t AServiceInput, std::int64_t AServiceOutput, std::int64_t ACashInBox);
// COMP / comp after the sale was registered.
std::string SaleAnswer(std::int64_t ACheckNumber, std::int64_t ATotalKopecks);

}  // namespace quedrin
