/*
 * Builds the till's raw records for the tests from field values. Numbers are written as
 * zero-padded digits and names as OEM text padded with blanks, and the optional trailing fields
 * are added only when set. The command goes in front and any tag code after.
 */
#include "emulator/translation/tests/Records.h"

#include "common/CodePage.h"

namespace quedrintest {

namespace {

// resize both pads with blanks and cuts a longer text to the width, so the fields after it keep
// their positions.
std::string Padded(const std::string& AUtf8, std::size_t AWidth) {
  std::string Oem = common::Utf8ToOem(AUtf8);
  Oem.resize(AWidth, ' ');
  return Oem;
}

// An empty code adds nothing.
std::string Tag(const std::string& ACode) {
  return ACode.empty() ? std::string() : "#*" + common::Utf8ToOem(ACode) + "*#";
}

}  // namespace

// A number wider than AWidth is kept whole rather than cut.
std::string Digits(std::int64_t AValue, std::size_t AWidth) {
  std::string Text = std::to_string(AValue);
  return std::string(AWidth > Text.size() ? AWidth - Text.size() : 0, '0') + Text;
}

std::string LongRecord(const TLongItem& AItem) {
  // Name 12, cost 9 and price 9 put the price at data positions 22 to 30.
  std::string Data =
      Padded(AItem.FName1, 12) + Digits(AItem.FCost, 9) + Digits(AItem.FPrice, 9) + AItem.FQuantity + AItem.FUnit + "0";
  for (const std::string& Field : AItem.FTaxFields) Data += Field;
  if (AItem.FGoodsCode) {
    Data += *AItem.FGoodsCode + AItem.FSign;
    // The discount is written only after a goods code, behind 13 zeros, and the second name part
    // only together with the discount.
    if (AItem.FDiscount) Data += std::string(13, '0') + Digits(*AItem.FDiscount, 9) + common::Utf8ToOem(AItem.FName2);
  }
  return AItem.FCommand + Data + Tag(AItem.FTag);
}

std::string ShortRecord(const TShortItem& AItem) {
  std::string Data = Padded(AItem.FName1, 24) + Digits(AItem.FCost, 9) + Digits(AItem.FPrice, 9) + AItem.FQuantity +
                     AItem.FUnit + "0" + common::Utf8ToOem(AItem.FTaxLetters);
  if (AItem.FGoodsCode) {
    Data += *AItem.FGoodsCode + AItem.FSign;
    if (AItem.FDiscount) Data += std::string(13, '0') + Digits(*AItem.FDiscount, 9) + common::Utf8ToOem(AItem.FName2);
  }
  return AItem.FCommand + Data + Tag(AItem.FTag);
}

std::string FixedPaymentRecord(std::int64_t ASaleTotal, std::int64_t AReturnTotal, std::int64_t ACode3,
                               std::int64_t ACode2, std::int64_t ACode1, std::int64_t ACash) {
  return "COMP" + Amount(ASaleTotal) + Amount(AReturnTotal) + Amount(ACode3) + Amount(ACode2) + Amount(ACode1) +
         Amount(ACash);
}

std::string CodedPaymentRecord(std::int64_t ASaleTotal, std::int64_t AReturnTotal, const std::string& ASlots) {
  return "comp" + Amount(ASaleTotal) + Amount(AReturnTotal) + ASlots;
}

}  // namespace quedrintest
