/*
 * Writes a scaled integer as decimal JSON number text using only digit-string work, with no
 * floating point.
 */
#include "emulator/translation/DecimalJson.h"

#include <string>

namespace quedrin {

common::TJsonValue DecimalNumber(std::int64_t AValue, int ADecimals) {
  std::string Digits = std::to_string(AValue < 0 ? -AValue : AValue);
  // Pads so that at least one digit stays whole: (-3, 2) gives "003", split into "0" and "03",
  // then "-0.03".
  if (Digits.size() <= static_cast<std::size_t>(ADecimals)) Digits.insert(0, ADecimals + 1 - Digits.size(), '0');
  std::string Whole = Digits.substr(0, Digits.size() - ADecimals);
  std::string Fraction = Digits.substr(Digits.size() - ADecimals);
  while (!Fraction.empty() && Fraction.back() == '0') Fraction.pop_back();
  return common::TJsonValue::Number((AValue < 0 ? "-" : "") + Whole + (Fraction.empty() ? "" : "." + Fraction));
}

}  // namespace quedrin
