#pragma once
// An item record of the receipt read into its fields: FISC and BFIS (sale and return item) in the
// long layout, FICD and BFCD in the short one. A tag code the engine appended ("#*" + code + "*#")
// is taken out before the positions are counted. Texts are converted from code page 866 to UTF-8.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quedrin {

enum class TItemLayout { ilLong, ilShort };

struct TItemRecord {
  TItemLayout FLayout = TItemLayout::ilLong;
  std::string FTagCode;
  std::string FName1;
  std::string FName2;
  std::int64_t FCost = 0;   // kopecks
  std::int64_t FPrice = 0;  // kopecks
  // As written; 0 stands for one piece.
  std::int64_t FQuantity = 0;
  // The quantity counts whole pieces, else thousandths.
  bool FWholeUnits = true;
  std::optional<std::string> FGoodsCode;
  std::int64_t FDiscount = 0;  // kopecks, negative for a markup
  // Long layout: the eight tax fields of 6 characters, "000000" for a group not used.
  std::array<std::string, 8> FTaxFields;
  // Short layout: the two tax letters, "0" for none.
  std::array<std::string, 2> FTaxLetters;
};

// The record's fields (ARecord begins with its command). Raises common::EConvertError when a digit
// field holds anything but digits.
TItemRecord ReadItemRecord(std::string_view ARecord);

// A return item: the record begins with "BFIS" or "BFCD".
bool IsReturnItem(std::string_view ARecord);

}  // namespace quedrin
