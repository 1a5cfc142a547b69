#include "common/Utf8.h"

#include <cstdint>
#include <utility>

namespace common {

namespace {

// The length of the sequence a lead byte opens; 0 when the byte cannot open one.
size_t SequenceLength(uint8_t ALead) {
  if (ALead < 0x80) return 1;
  if (ALead >= 0xC2 && ALead <= 0xDF) return 2;
  if (ALead >= 0xE0 && ALead <= 0xEF) return 3;
  if (ALead >= 0xF0 && ALead <= 0xF4) return 4;
  return 0;
}

// The range of the byte after a lead byte: narrower than 80..BF where the sequence would be an
// overlong form, a surrogate or beyond U+10FFFF.
std::pair<uint8_t, uint8_t> SecondByteRange(uint8_t ALead) {
  switch (ALead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
  }
}

}  // namespace

TUtf8Char NextUtf8Char(std::string_view AText) {
  const uint8_t Lead = uint8_t(AText[0]);
  const size_t Length = SequenceLength(Lead);
  if (Length == 0) return {0, 1, false};
  char32_t Code = Length == 1 ? Lead : Lead & (0x7F >> Length);
  size_t Taken = 1;
  for (; Taken < Length && Taken < AText.size(); ++Taken) {
    const auto [Low, High] = Taken == 1 ? SecondByteRange(Lead) : std::pair<uint8_t, uint8_t>{0x80, 0xBF};
    const uint8_t Next = uint8_t(AText[Taken]);
    if (Next < Low || Next > High) break;
    Code = (Code << 6) | (Next & 0x3F);
  }
  return Taken == Length ? TUtf8Char{Code, Length, true} : TUtf8Char{0, Taken, false};
}

std::string ToValidUtf8(std::string_view ABytes) {
  std::string Out;
  Out.reserve(ABytes.size());
  while (!ABytes.empty()) {
    const TUtf8Char Char = NextUtf8Char(ABytes);
    // Every byte of an invalid sequence is one replacement character.
    const size_t Taken = Char.Valid ? Char.Length : 1;
    if (Char.Valid)
      Out.append(ABytes.substr(0, Taken));
    else
      Out += "\xEF\xBF\xBD";
    ABytes.remove_prefix(Taken);
  }
  return Out;
}

}  // namespace common
