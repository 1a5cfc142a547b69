/*
 * Parses one fixed-position item record. The tag code is cut out first, and the command prefix
 * then picks the long or short position table. Each field is sliced from the record data by those
 * positions: texts are converted from the OEM code page, digit fields become integers. The goods
 * code and discount are read only when the data runs past their thresholds.
 */
#include "emulator/translation/ItemRecord.h"

#include "common/CodePage.h"
#include "emulator/translation/RecordFields.h"

namespace quedrin {

namespace {

// Where the fields of a layout stand in the record's data (1-based positions and lengths). The
// goods code and the discount are there only in data longer than their thresholds.
struct TLayoutPositions {
  std::size_t FName1From, FName1Length;
  std::size_t FCostFrom, FPriceFrom, FAmountLength;
  std::size_t FQuantityFrom, FQuantityLength, FUnitAt;
  std::size_t FTaxesFrom;
  std::size_t FCodeAfter, FCodeFrom, FCodeLength;
  std::size_t FSignAt;
  std::size_t FDiscountAfter, FDiscountFrom;
  std::size_t FName2From, FName2Length;
};

// In the long layout the eight tax fields fill 38-85 (8 x 6), so the goods code starts at 86 once
// the data passes 85 characters. In the short layout the two tax letters take 51-52 and the code
// starts at 53.
constexpr TLayoutPositions kLong{1, 12, 13, 22, 9, 31, 5, 36, 38, 85, 86, 4, 90, 103, 104, 113, 116};
constexpr TLayoutPositions kShort{1, 24, 25, 34, 9, 43, 6, 49, 51, 52, 53, 9, 62, 61, 76, 85, 116};
constexpr std::size_t kTaxFieldLength = 6;

constexpr std::string_view kTagOpen = "#*";
constexpr std::string_view kTagClose = "*#";

// Takes the tag code out of ARecord: the text between its first "#*" and the "*#" after it.
std::string TakeTagCode(std::string& ARecord) {
  const std::size_t Open = ARecord.find(kTagOpen);
  if (Open == std::string::npos) return {};
  const std::size_t Close = ARecord.find(kTagClose, Open + kTagOpen.size());
  if (Close == std::string::npos) return {};
  std::string Code = ARecord.substr(Open + kTagOpen.size(), Close - Open - kTagOpen.size());
  // E.g. a record ending in "#*123*#" loses those seven characters and yields the code "123".
  ARecord.erase(Open, Close + kTagClose.size() - Open);
  return Code;
}

bool IsLongLayout(std::string_view ARecord) { return ARecord.starts_with("FISC") || ARecord.starts_with("BFIS"); }

}  // namespace

TItemRecord ReadItemRecord(std::string_view ARecord) {
  std::string Record(ARecord);
  TItemRecord Item;
  Item.FTagCode = common::OemToUtf8(TakeTagCode(Record));
  Item.FLayout = IsLongLayout(Record) ? TItemLayout::ilLong : TItemLayout::ilShort;
  const TLayoutPositions& At = Item.FLayout == TItemLayout::ilLong ? kLong : kShort;
  const std::string_view Data = RecordData(Record);

  Item.FName1 = common::OemToUtf8(Field(Data, At.FName1From, At.FName1Length));
  Item.FName2 = common::OemToUtf8(Field(Data, At.FName2From, At.FName2Length));
  Item.FCost = DigitsValue(Field(Data, At.FCostFrom, At.FAmountLength));
  Item.FPrice = DigitsValue(Field(Data, At.FPriceFrom, At.FAmountLength));
  Item.FQuantity = DigitsValue(Field(Data, At.FQuantityFrom, At.FQuantityLength));
  // Any character other than "1" makes the quantity count thousandths.
  Item.FWholeUnits = Field(Data, At.FUnitAt, 1) == "1";
  if (Data.size() > At.FCodeAfter) Item.FGoodsCode = common::OemToUtf8(Field(Data, At.FCodeFrom, At.FCodeLength));
  if (Data.size() > At.FDiscountAfter) {
    const std::int64_t Discount = DigitsValue(Field(Data, At.FDiscountFrom, At.FAmountLength));
    // Only "-" at the sign position turns the amount into a markup; any other character leaves it
    // a discount.
    Item.FDiscount = Field(Data, At.FSignAt, 1) == "-" ? -Discount : Discount;
  }
  if (Item.FLayout == TItemLayout::ilLong) {
    for (std::size_t K = 0; K < Item.FTaxFields.size(); ++K)
      Item.FTaxFields[K] = Field(Data, At.FTaxesFrom + kTaxFieldLength * K, kTaxFieldLength);
  } else {
    for (std::size_t K = 0; K < Item.FTaxLetters.size(); ++K)
      Item.FTaxLetters[K] = common::OemToUtf8(Field(Data, At.FTaxesFrom + K, 1));
  }
  return Item;
}

bool IsReturnItem(std::string_view ARecord) { return ARecord.starts_with("BFIS") || ARecord.starts_with("BFCD"); }

}  // namespace quedrin
