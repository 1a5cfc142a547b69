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

struct TIconvClose {
  void operator()(iconv_t AHandle) const { iconv_close(AHandle); }
};
using TIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, TIconvClose>;

// The UTF-8 text of every CP866 byte, asked of iconv once.
struct TOemTable {
  std::array<std::string, 256> Utf8;
  std::unordered_map<char32_t, char> Oem;

  TOemTable() {
    const iconv_t Raw = iconv_open("UTF-8", "CP866");
    if (Raw == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP866");
    const TIconv Converter(Raw);
    for (unsigned Byte = 0; Byte < Utf8.size(); ++Byte) {
      char In = static_cast<char>(Byte);
      char Out[8] = {};
      char* InPtr = &In;
      char* OutPtr = Out;
      size_t InLeft = 1;
      size_t OutLeft = sizeof(Out);
      iconv(Converter.get(), nullptr, nullptr, nullptr, nullptr);
      if (iconv(Converter.get(), &InPtr, &InLeft, &OutPtr, &OutLeft) == static_cast<size_t>(-1))
        throw std::runtime_error("iconv cannot convert CP866 byte " + std::to_string(Byte));
      Utf8[Byte].assign(Out, OutPtr);
      Oem.emplace(NextUtf8Char(Utf8[Byte]).Code, static_cast<char>(Byte));
    }
  }
};

const TOemTable& OemTable() {
  static const TOemTable Table;
  return Table;
}

}  // namespace

std::string OemToUtf8(std::string_view AText) {
  const TOemTable& Table = OemTable();
  std::string Result;
  Result.reserve(AText.size());
  for (char Byte : AText) Result += Table.Utf8[static_cast<unsigned char>(Byte)];
  return Result;
}

std::string Utf8ToOem(std::string_view AText) {
  const TOemTable& Table = OemTable();
  std::string Result;
  Result.reserve(AText.size());
  while (!AText.empty()) {
    const TUtf8Char Char = NextUtf8Char(AText);
    const auto Found = Char.Valid ? Table.Oem.find(Char.Code) : Table.Oem.end();
    Result += Found != Table.Oem.end() ? Found->second : '?';
    AText.remove_prefix(Char.Length);
  }
  return Result;
}

}  // namespace common
