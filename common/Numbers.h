#pragma once
// Reading numbers, booleans and date-times from parameter texts, and the money rounding.

#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "common/Errors.h"

namespace common {

bool TextToBool(std::string_view AText);
// Accepts "." or "," as the decimal separator; blanks read as 0; raises EConvertError otherwise,
// also for a number beyond the range of double.
double TextToFloat(std::string_view AText);
// Decimal integer; raises EConvertError for anything else.
long long TextToInt(std::string_view AText);
double RoundMoney(double AValue);
// Two amounts that differ by at most 0.000001, as amounts from different sources are compared.
bool SameAmount(double A, double B);
// "dd.MM.yyyy hh:mm:ss"; empty gives the zero date; malformed raises EConvertError.
TDateTime ParseLocalDateTime(std::string_view AText);
// "yyyy-MM-dd hh:nn:ss"; empty gives the zero date; malformed raises EConvertError.
TDateTime ParseIsoDateTime(std::string_view AText);

// The decimal separator of the user's number format (LC_NUMERIC of the environment).
char UserDecimalSeparator();
// AValue with two (three) decimals and the user's decimal separator, as shown to people.
std::string FormatFixed2(double AValue);
std::string FormatFixed3(double AValue);
// AValue with two decimals and "." whatever the user's format, as wire formats write amounts.
std::string FormatWireFixed2(double AValue);
// AValue in general format, as computed numbers are quoted to people: the shortest text with at
// most 15 significant digits ("90" for 90.00000000000001), the user's decimal separator, and an
// exponent only for very large or small values ("1E20", "1.5E-7").
std::string FormatGeneral(double AValue);
// The same with a given decimal separator ('.' for JSON numbers).
std::string FormatGeneral(double AValue, char ADecimalSeparator);
// Blanks removed from both ends.
std::string_view Trim(std::string_view AText);

}  // namespace common
