/*
 * Reads parameter texts into booleans, doubles, integers and date-times, and writes doubles back
 * as text. The date parsers chain small scanners that share one position index and advance it only
 * on success. A parse passes only when the whole text is used up, and MakeDateTime then checks the
 * calendar fields. Formatting goes through std::to_chars and swaps in a decimal separator, by
 * default the one read once from the environment's locale.
 */
#include "common/Numbers.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace common {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Plain decimal notation: optional sign, digits with an optional fraction, optional exponent.
bool IsPlainNumber(std::string_view S) {
  size_t I = 0;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) ++I;
  size_t Digits = 0;
  while (I < S.size() && IsDigit(S[I])) ++I, ++Digits;
  if (I < S.size() && S[I] == '.') {
    ++I;
    while (I < S.size() && IsDigit(S[I])) ++I, ++Digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." or "-" alone
  // fail.
  if (Digits == 0) return false;
  if (I < S.size() && (S[I] == 'e' || S[I] == 'E')) {
    ++I;
    if (I < S.size() && (S[I] == '+' || S[I] == '-')) ++I;
    size_t ExpDigits = 0;
    while (I < S.size() && IsDigit(S[I])) ++I, ++ExpDigits;
    // An exponent needs a digit: "1e" and "1e+" fail.
    if (ExpDigits == 0) return false;
  }
  // Anything left over fails, as in "1.5x" or "1 5".
  return I == S.size();
}

// Reads up to AMaxDigits digits at APos (at least one).
bool ReadNumber(std::string_view S, size_t& APos, size_t AMaxDigits, int& AValue) {
  const size_t Start = APos;
  AValue = 0;
  while (APos < S.size() && APos - Start < AMaxDigits && IsDigit(S[APos])) AValue = AValue * 10 + (S[APos++] - '0');
  return APos > Start;
}

bool Expect(std::string_view S, size_t& APos, char C) {
  if (APos >= S.size() || S[APos] != C) return false;
  ++APos;
  return true;
}

TDateTime MakeDateTime(int Y, int Mo, int D, int H, int Mi, int Se, std::string_view AText) {
  using namespace std::chrono;
  const year_month_day Ymd{year(Y), month(unsigned(Mo)), day(unsigned(D))};
  // ReadNumber takes only digits, so no field is negative. The hour is checked here because two
  // digits allow up to 99, and ok() rejects dates such as 31.02 or month 13.
  if (!Ymd.ok() || H > 23 || Mi > 59 || Se > 59)
    throw EConvertError("'" + std::string(AText) + "' is not a valid date and time");
  return TDateTime(local_days(Ymd).time_since_epoch() + hours(H) + minutes(Mi) + seconds(Se));
}

// Time part " hh:mm[:ss]" after a date; absent means midnight.
bool ReadTime(std::string_view S, size_t& APos, int& H, int& Mi, int& Se) {
  H = Mi = Se = 0;
  if (APos == S.size()) return true;
  if (!Expect(S, APos, ' ') || !ReadNumber(S, APos, 2, H) || !Expect(S, APos, ':') || !ReadNumber(S, APos, 2, Mi))
    return false;
  // Seconds are optional: "10:30" passes, while "10:30:" fails because ReadNumber needs at least
  // one digit.
  if (APos < S.size() && (!Expect(S, APos, ':') || !ReadNumber(S, APos, 2, Se))) return false;
  return APos == S.size();
}

}  // namespace

std::string_view Trim(std::string_view AText) {
  while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
  return AText;
}

bool TextToBool(std::string_view AText) {
  const std::string_view T = Trim(AText);
  // OR-ing with 32 lowers ASCII capitals, so "TRUE" and "True" pass; only "1" and "true" are true,
  // while "yes", "0" and blanks are false.
  return T == "1" || (T.size() == 4 && (T[0] | 32) == 't' && (T[1] | 32) == 'r' && (T[2] | 32) == 'u' && (T[3] | 32) == 'e');
}

double TextToFloat(std::string_view AText) {
  std::string Text(AText);
  // Only the first '.' and then the first ',' become '.': "1,5" reads 1.5, but "1.234,5" turns
  // into "1.234.5" and is refused.
  for (char Separator : {'.', ','})
    if (size_t Pos = Text.find(Separator); Pos != std::string::npos) Text[Pos] = '.';
  std::string_view Number = Trim(Text);
  if (Number.empty()) return 0;
  const auto NotAFloat = [&] { return EConvertError("'" + std::string(AText) + "' is not a valid floating point value"); };
  if (!IsPlainNumber(Number)) throw NotAFloat();
  // std::from_chars does not accept a leading '+', so the sign is dropped after IsPlainNumber has
  // checked the shape.
  if (Number.front() == '+') Number.remove_prefix(1);
  double Value = 0;
  // Beyond the range of double (1e400) from_chars leaves Value at 0: refused, never read as 0.
  if (std::from_chars(Number.data(), Number.data() + Number.size(), Value).ec != std::errc()) throw NotAFloat();
  return Value;
}

long long TextToInt(std::string_view AText) {
  std::string_view Number = Trim(AText);
  if (!Number.empty() && Number.front() == '+') Number.remove_prefix(1);
  long long Value = 0;
  auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
  // Refused when empty, when from_chars reports that the value overflows long long, or when it
  // stops early, as at "12a" or "1.5".
  if (Number.empty() || Error != std::errc() || End != Number.data() + Number.size())
    throw EConvertError("'" + std::string(AText) + "' is not a valid integer value");
  return Value;
}

// Adds half a cent plus 0.000001, then truncates: 2.345 gives 234.49999999999997 cents, the nudge
// lifts the sum to 235.000001, and the result is 2.35.
double RoundMoney(double AValue) { return std::trunc(AValue * 100 + 0.5 + 0.000001) / 100; }

bool SameAmount(double A, double B) { return std::fabs(A - B) <= 0.000001; }

TDateTime ParseLocalDateTime(std::string_view AText) {
  if (AText.empty()) return TDateTime{};
  size_t Pos = 0;
  int D, Mo, Y, H, Mi, Se;
  // Day and month take one or two digits and the year one to four, so "5.3.2024 9:05" is accepted.
  if (!ReadNumber(AText, Pos, 2, D) || !Expect(AText, Pos, '.') || !ReadNumber(AText, Pos, 2, Mo) ||
      !Expect(AText, Pos, '.') || !ReadNumber(AText, Pos, 4, Y) || !ReadTime(AText, Pos, H, Mi, Se))
    throw EConvertError("'" + std::string(AText) + "' is not a valid date and time");
  return MakeDateTime(Y, Mo, D, H, Mi, Se, AText);
}

TDateTime ParseIsoDateTime(std::string_view AText) {
  if (AText.empty()) return TDateTime{};
  size_t Pos = 0;
  int D, Mo, Y, H, Mi, Se;
  if (!ReadNumber(AText, Pos, 4, Y) || !Expect(AText, Pos, '-') || !ReadNumber(AText, Pos, 2, Mo) ||
      !Expect(AText, Pos, '-') || !ReadNumber(AText, Pos, 2, D) || !ReadTime(AText, Pos, H, Mi, Se))
    throw EConvertError("'" + std::string(AText) + "' is not a valid date and time");
  return MakeDateTime(Y, Mo, D, H, Mi, Se, AText);
}

char UserDecimalSeparator() {
  // Computed on the first call only, so later changes to the environment's locale are not seen.
  static const char Separator = [] {
    char Result = '.';
    // The empty locale name takes LC_NUMERIC from the environment; if newlocale fails, the
    // separator stays '.'.
    if (locale_t Locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
      const char* Radix = nl_langinfo_l(RADIXCHAR, Locale);
      // A radix longer than one byte is ignored and '.' is kept.
      if (Radix && Radix[0] && !Radix[1]) Result = Radix[0];
      freelocale(Locale);
    }
    return Result;
  }();
  return Separator;
}

namespace {

std::string FormatFixed(double AValue, int ADecimals, char ASeparator) {
  char Buffer[400];  // room for the largest double in fixed notation
  auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, AValue, std::chars_format::fixed, ADecimals);
  std::string Text(Buffer, Error == std::errc() ? End : Buffer);
  if (size_t Dot = Text.find('.'); Dot != std::string::npos) Text[Dot] = ASeparator;
  return Text;
}

}  // namespace

std::string FormatFixed2(double AValue) { return FormatFixed(AValue, 2, UserDecimalSeparator()); }
std::string FormatFixed3(double AValue) { return FormatFixed(AValue, 3, UserDecimalSeparator()); }
std::string FormatWireFixed2(double AValue) { return FormatFixed(AValue, 2, '.'); }

std::string FormatGeneral(double AValue) { return FormatGeneral(AValue, UserDecimalSeparator()); }

std::string FormatGeneral(double AValue, char ADecimalSeparator) {
  char Buffer[64];
  // Adding 0.0 turns -0 into 0.
  auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, AValue + 0.0, std::chars_format::general, 15);
  std::string Text(Buffer, Error == std::errc() ? End : Buffer);
  if (size_t Dot = Text.find('.'); Dot != std::string::npos) Text[Dot] = ADecimalSeparator;
  // "1e-07" -> "1E-7", "1e+20" -> "1E20".
  if (size_t Exponent = Text.find('e'); Exponent != std::string::npos) {
    // to_chars writes the exponent with a sign and at least two digits, so Exponent + 2 skips the
    // 'e' and the sign.
    std::string Digits = Text.substr(Exponent + 2);
    // Leading zeros go but the last digit stays: "07" gives "7", and "20" is kept as it is.
    Digits.erase(0, std::min(Digits.find_first_not_of('0'), Digits.size() - 1));
    // A '+' sign is dropped and a '-' is kept.
    Text = Text.substr(0, Exponent) + "E" + (Text[Exponent + 1] == '-' ? "-" : "") + Digits;
  }
  return Text;
}

}  // namespace common
