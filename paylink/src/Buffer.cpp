/*
 * Writes fixed-width numbers and raw bytes into a caller-owned vector, and reads a byte span
 * forward with bounds checks. ParseNumber is shared by the reader and by frame parsing. Both the
 * writer and the reader throw their own exception types instead of leaving partial results.
 */
#include "paylink/src/Buffer.h"

#include "paylink/src/Exceptions.h"

namespace paylink {

std::optional<std::uint32_t> ParseNumber(std::span<const std::uint8_t> ADigits, unsigned ABase) {
  // At most 8 digits are accepted, so the value always fits in 32 bits: 8 hex digits reach
  // 0xFFFFFFFF and 8 decimal digits reach 99,999,999.
  if (ADigits.empty() || ADigits.size() > 8) return std::nullopt;
  std::uint32_t Value = 0;
  for (std::uint8_t Digit : ADigits) {
    unsigned DigitValue = 0;
    if (Digit >= '0' && Digit <= '9')
      DigitValue = Digit - '0';
    else if (ABase == 16 && Digit >= 'A' && Digit <= 'F')
      DigitValue = Digit - 'A' + 10;
    else if (ABase == 16 && Digit >= 'a' && Digit <= 'f')
      DigitValue = Digit - 'a' + 10;
    else
      return std::nullopt;
    // Example: "1F" in base 16 gives 0*16+1 = 1, then 1*16+15 = 31.
    Value = Value * ABase + DigitValue;
  }
  return Value;
}

void x_buf_putter::PutDigits(std::uint32_t AValue, std::size_t AWidth, unsigned ABase) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const std::size_t Start = FTarget.size();
  FTarget.resize(Start + AWidth);
  // Fills digits from the rightmost position leftwards, dividing by the base at each step.
  // Whatever is left over did not fit: 0x12345 written in width 4 leaves 1.
  for (std::size_t I = AWidth; I-- > 0; AValue /= ABase) FTarget[Start + I] = static_cast<std::uint8_t>(Digits[AValue % ABase]);
  if (AValue != 0) {
    // Shrinking back to Start leaves the target exactly as it was before the failed write.
    FTarget.resize(Start);
    throw x_putter_exception("Number does not fit its field", "x_buf_putter::put");
  }
}

void x_buf_putter::PutHex(std::uint32_t AValue, std::size_t AWidth) { PutDigits(AValue, AWidth, 16); }

void x_buf_putter::PutDecimal(std::uint32_t AValue, std::size_t AWidth) { PutDigits(AValue, AWidth, 10); }

void x_buf_putter::PutBytes(std::span<const std::uint8_t> ABytes) {
  FTarget.insert(FTarget.end(), ABytes.begin(), ABytes.end());
}

void x_buf_putter::PutPadded(std::string_view AText, std::size_t AWidth) {
  PutText(AText);
  // Text longer than AWidth is written whole, not cut, so the field then takes more than AWidth
  // bytes.
  if (AText.size() < AWidth) FTarget.insert(FTarget.end(), AWidth - AText.size(), ' ');
}

std::span<const std::uint8_t> x_buf_getter::GetBytes(std::size_t ACount) {
  // Written as a subtraction from the remaining count, which cannot underflow since FPosition
  // never passes the end, so a huge ACount cannot wrap the test.
  if (ACount > FSource.size() - FPosition) throw x_getter_exception("Unexpected end of data", "x_buf_getter::get");
  const auto Bytes = FSource.subspan(FPosition, ACount);
  FPosition += ACount;
  return Bytes;
}

std::uint32_t x_buf_getter::GetHex(std::size_t AWidth) {
  const auto Value = ParseNumber(GetBytes(AWidth), 16);
  if (!Value) throw x_getter_exception("Bad hexadecimal number", "x_buf_getter::get");
  return *Value;
}

}  // namespace paylink
