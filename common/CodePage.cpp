/*
 * Converts between UTF-8 and the two one-byte code pages through a table per page, built from
 * iconv on first use. Each of the 256 bytes is converted once to its UTF-8 text, and the reverse
 * map from code point to byte is filled in the same pass. After that, conversion is only table
 * lookups. The function-local statics make each table's first construction thread-safe.
 */
#include "common/CodePage.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "common/Utf8.h"

namespace common {

namespace {

// A deleter for unique_ptr, so the iconv handle is closed on every exit from the table's
// constructor.
struct TIconvClose {
  void operator()(iconv_t AHandle) const { iconv_close(AHandle); }
};
using TIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, TIconvClose>;

// The UTF-8 text of every byte of a one-byte code page, asked of iconv once. A byte the page
// leaves without a character reads as "?" and no character writes to it.
struct TByteTable {
  std::array<std::string, 256> Utf8;
  std::unordered_map<char32_t, char> Bytes;

  explicit TByteTable(const char* ACodePage) {
    const iconv_t Raw = iconv_open("UTF-8", ACodePage);
    // iconv_open signals failure with (iconv_t)-1, not null, and the exception leaves the table
    // unbuilt.
    if (Raw == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv has no ") + ACodePage);
    const TIconv Converter(Raw);
    for (unsigned Byte = 0; Byte < Utf8.size(); ++Byte) {
      char In = static_cast<char>(Byte);
      char Out[8] = {};
      char* InPtr = &In;
      char* OutPtr = Out;
      size_t InLeft = 1;
      size_t OutLeft = sizeof(Out);
      // Resets the converter's shift state before each byte, so one byte's conversion cannot
      // affect the next.
      iconv(Converter.get(), nullptr, nullptr, nullptr, nullptr);
      // A byte iconv rejects reads as "?" and is left out of Bytes, so no character ever encodes
      // to it.
      if (iconv(Converter.get(), &InPtr, &InLeft, &OutPtr, &OutLeft) == static_cast<size_t>(-1)) {
        Utf8[Byte] = "?";
        continue;
      }
      Utf8[Byte].assign(Out, OutPtr);
      // emplace keeps the first byte found for a code point, should two bytes decode to the same
      // character.
      Bytes.emplace(NextUtf8Char(Utf8[Byte]).Code, static_cast<char>(Byte));
    }
  }

  std::string ToUtf8(std::string_view AText) const {
    std::string Result;
    Result.reserve(AText.size());
    // One lookup per byte; an ASCII byte adds one UTF-8 byte, a Cyrillic byte adds two, so the
    // reserve is only a lower bound.
    for (char Byte : AText) Result += Utf8[static_cast<unsigned char>(Byte)];
    return Result;
  }

  std::string FromUtf8(std::string_view AText) const {
    std::string Result;
    Result.reserve(AText.size());
    while (!AText.empty()) {
      const TUtf8Char Char = NextUtf8Char(AText);
      // An invalid sequence and a code point the page lacks both become '?', and Length still
      // moves past the sequence.
      const auto Found = Char.Valid ? Bytes.find(Char.Code) : Bytes.end();
      Result += Found != Bytes.end() ? Found->second : '?';
      AText.remove_prefix(Char.Length);
    }
    return Result;
  }
};

const TByteTable& OemTable() {
  // Built on first call; iconv is never called again for this page.
  static const TByteTable Table("CP866");
  return Table;
}

const TByteTable& AnsiTable() {
  static const TByteTable Table("CP1251");
  return Table;
}

}  // namespace

std::string OemToUtf8(std::string_view AText) { return OemTable().ToUtf8(AText); }

std::string Utf8ToOem(std::string_view AText) { return OemTable().FromUtf8(AText); }

std::string AnsiToUtf8(std::string_view AText) { return AnsiTable().ToUtf8(AText); }

std::string Utf8ToAnsi(std::string_view AText) { return AnsiTable().FromUtf8(AText); }

}  // namespace common
