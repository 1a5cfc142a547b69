#pragma once
// Reading UTF-8 one character at a time, for texts that may not be valid: receipts are written
// from whatever a till sends.

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

struct TUtf8Char {
  char32_t Code;  // the character, when Valid
  size_t Length;  // bytes taken: the whole character, or the invalid part to replace
  bool Valid;
};

// The character at the start of a non-empty AText. An invalid sequence takes its lead byte and as
// many following bytes as could still have been valid (overlong forms, surrogates and values
// beyond U+10FFFF are invalid), so that a cut-off character counts once.
TUtf8Char NextUtf8Char(std::string_view AText);

// The bytes as UTF-8 text: each byte of an invalid sequence becomes U+FFFD, so every text we answer,
// store or log is valid UTF-8.
std::string ToValidUtf8(std::string_view ABytes);

}  // namespace common
