/*
 * Converts text between Windows-1251 and CP866 by mapping each byte through a 256-entry table for
 * each direction. Each table is built through iconv on the first call of its function and held in
 * a function-local static. The iconv handle is closed as soon as BuildTable returns.
 */
#include "paylink/src/CodePage.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace paylink {
namespace {

using TByteTable = std::array<char, 256>;

struct TIconvClose {
  void operator()(iconv_t AHandle) const { iconv_close(AHandle); }
};
using TIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, TIconvClose>;

// Maps every byte of the source code page through iconv once.
TByteTable BuildTable(const char* AFrom, const char* ATo) {
  const iconv_t Raw = iconv_open(ATo, AFrom);
  // If this throws while a static table is being initialised, that initialisation counts as not
  // done, and the next call tries again.
  if (Raw == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("No conversion from ") + AFrom);
  const TIconv Converter(Raw);
  TByteTable Table{};
  for (unsigned Byte = 0; Byte < Table.size(); ++Byte) {
    char In = static_cast<char>(Byte);
    char Out[8] = {};
    char* InPtr = &In;
    char* OutPtr = Out;
    std::size_t InLeft = 1;
    std::size_t OutLeft = sizeof(Out);
    // Resets the converter's shift state so that each byte is converted on its own.
    iconv(Converter.get(), nullptr, nullptr, nullptr, nullptr);
    const bool Converted = iconv(Converter.get(), &InPtr, &InLeft, &OutPtr, &OutLeft) != static_cast<std::size_t>(-1);
    // Only an output of exactly one byte is kept; a failed or multi-byte conversion gives '?'.
    Table[Byte] = Converted && OutPtr - Out == 1 ? Out[0] : '?';
  }
  return Table;
}

std::string Translate(std::string_view AText, const TByteTable& ATable) {
  std::string Result(AText.size(), '\0');
  // The cast to unsigned char makes bytes above 0x7F index entries 128–255 instead of a negative
  // position.
  for (std::size_t I = 0; I < AText.size(); ++I) Result[I] = ATable[static_cast<unsigned char>(AText[I])];
  return Result;
}

}  // namespace

std::string AnsiToOem(std::string_view AText) {
  static const TByteTable Table = BuildTable("WINDOWS-1251", "CP866");
  return Translate(AText, Table);
}

std::string OemToAnsi(std::string_view AText) {
  static const TByteTable Table = BuildTable("CP866", "WINDOWS-1251");
  return Translate(AText, Table);
}

}  // namespace paylink
