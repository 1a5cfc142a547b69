/*
 * Converts TVariant between its integer, double and text forms. Texts are trimmed of spaces and
 * parsed with std::from_chars, which does not depend on the locale. Doubles become integers only
 * through RoundToInteger, which holds both the half-to-even rule and the overflow check.
 */
#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace platform {

namespace {

std::string_view TrimBlanks(std::string_view AText) {
  // Only spaces count as blanks; a text of spaces only becomes empty and then fails to parse.
  const std::size_t First = AText.find_first_not_of(' ');
  if (First == std::string_view::npos) return {};
  return AText.substr(First, AText.find_last_not_of(' ') - First + 1);
}

// Rounds half to even, as automation rounds a fraction to an integer.
std::int64_t RoundToInteger(double AValue) {
  // nearbyint uses the current rounding mode, by default to nearest with ties to even: 12.5 gives
  // 12, 13.5 gives 14 and -2.5 gives -2.
  const double Rounded = std::nearbyint(AValue);
  // The bounds are -2^63 and 2^63. The upper one is excluded because 2^63 does not fit int64, and
  // NaN fails both comparisons, so it too reports overflow.
  if (!(Rounded >= -9223372036854775808.0 && Rounded < 9223372036854775808.0)) throw EDispatchError("Overflow.");
  return static_cast<std::int64_t>(Rounded);
}

double ParseDouble(std::string_view AText) {
  const std::string_view Text = TrimBlanks(AText);
  double Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size()) throw EDispatchError("Type mismatch.");
  return Value;
}

}  // namespace

std::int64_t TVariant::AsInteger() const {
  if (const auto* Integer = std::get_if<std::int64_t>(&FValue)) return *Integer;
  if (const auto* Double = std::get_if<double>(&FValue)) return RoundToInteger(*Double);
  if (const auto* Text = std::get_if<std::string>(&FValue)) {
    const std::string_view Digits = TrimBlanks(*Text);
    std::int64_t Value = 0;
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    // The integer parse comes first, so long digit strings stay exact. "12.5" stops at "." and
    // falls through to the double parse, giving 12, while a range error reports Overflow.
    if (!Digits.empty() && Error == std::errc() && End == Digits.data() + Digits.size()) return Value;
    if (Error == std::errc::result_out_of_range) throw EDispatchError("Overflow.");
    return RoundToInteger(ParseDouble(*Text));
  }
  return 0;
}

double TVariant::AsDouble() const {
  if (const auto* Integer = std::get_if<std::int64_t>(&FValue)) return double(*Integer);
  if (const auto* Double = std::get_if<double>(&FValue)) return *Double;
  if (const auto* Text = std::get_if<std::string>(&FValue)) return ParseDouble(*Text);
  return 0;
}

std::string TVariant::AsString() const {
  if (const auto* Integer = std::get_if<std::int64_t>(&FValue)) return std::to_string(*Integer);
  if (const auto* Double = std::get_if<double>(&FValue)) {
    char Buffer[32];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, *Double);
    return std::string(Buffer, Result.ptr);
  }
  if (const auto* Text = std::get_if<std::string>(&FValue)) return *Text;
  return {};
}

}  // namespace platform
