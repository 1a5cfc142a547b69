/*
 * Implements the text helpers by walking bytes. A continuation byte (10xxxxxx) never opens a
 * character, so counting characters and finding their offsets skip such bytes, and upper-casing
 * rewrites two-byte sequences in place. A parts iterator holds a view of the text not yet split
 * and cuts one part from it on each step.
 */
#include "common/Text.h"

namespace common {

namespace {

bool IsContinuationByte(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

// The upper-case partner of a lower-case Cyrillic letter, or 0.
char32_t UpperCyrillic(char32_t ACode) {
  // For example, "а" U+0430 minus 0x20 is "А" U+0410; the second range maps U+0450..U+045F down to
  // U+0400..U+040F.
  if (ACode >= U'а' && ACode <= U'я') return ACode - 0x20;
  if (ACode >= U'ѐ' && ACode <= U'џ') return ACode - 0x50;
  if (ACode == U'ґ') return U'Ґ';
  return 0;
}

}  // namespace

std::string UpperText(std::string_view AText) {
  std::string Result(AText);
  for (size_t I = 0; I < Result.size(); ++I) {
    const unsigned char Lead = Result[I];
    if (Lead >= 'a' && Lead <= 'z') {
      Result[I] = static_cast<char>(Lead - 0x20);
    } else if ((Lead & 0xE0) == 0xC0 && I + 1 < Result.size() && IsContinuationByte(Result[I + 1])) {
      // Every Cyrillic letter and its partner are two-byte sequences, so the text keeps its length.
      const char32_t Code = (char32_t(Lead & 0x1F) << 6) | (static_cast<unsigned char>(Result[I + 1]) & 0x3F);
      // For example, "я" is D1 8F: 0x11 << 6 | 0x0F gives 0x44F, its partner 0x42F, written back
      // as D0 AF.
      if (const char32_t Upper = UpperCyrillic(Code)) {
        Result[I] = static_cast<char>(0xC0 | (Upper >> 6));
        Result[I + 1] = static_cast<char>(0x80 | (Upper & 0x3F));
      }
      // Skips the continuation byte whether or not the letter changed.
      ++I;
    }
  }
  return Result;
}

size_t Utf8Length(std::string_view AText) {
  size_t Length = 0;
  // Only lead and single bytes are counted, so a cut-off sequence still counts once.
  for (char C : AText) Length += !IsContinuationByte(C);
  return Length;
}

std::string Utf8Copy(std::string_view AText, size_t AFirst, size_t ACount) {
  // Byte offset of the character with index AIndex (counting from 0), or the text's end.
  const auto OffsetOf = [AText](size_t AIndex) {
    size_t Characters = 0;
    for (size_t Offset = 0; Offset < AText.size(); ++Offset) {
      if (IsContinuationByte(AText[Offset])) continue;
      if (Characters++ == AIndex) return Offset;
    }
    return AText.size();
  };
  // AFirst counts from 1, so 0 yields an empty text.
  if (AFirst == 0 || ACount == 0) return {};
  const size_t Begin = OffsetOf(AFirst - 1);
  // For example, "ab" with AFirst 2 and ACount 5 gives Begin 1 and end 2, so the result is "b".
  return std::string(AText.substr(Begin, OffsetOf(AFirst - 1 + ACount) - Begin));
}

void TTextParts::TIterator::Advance() {
  while (!FRest.empty()) {
    const size_t Separator = FRest.find(FSeparator);
    FPart = FRest.substr(0, Separator);
    // Without a separator the whole rest is taken, so the next call finds it empty and ends.
    FRest.remove_prefix(Separator == std::string_view::npos ? FRest.size() : Separator + 1);
    if (!FPart.empty() || FEmpty == TEmptyParts::epKeep) return;
  }
  FAtEnd = true;
}

}  // namespace common
