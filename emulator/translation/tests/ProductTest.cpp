// Products of item records: the goods' codes and name, amounts and taxes, as the connector gets
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Errors.h"
#include "emulator/translation/DecimalJson.h"
#include "emulator/translation/Product.h"
#include "emulator/translation/tests/Records.h"

namespace {

using namespace quedrin;
using namespace quedrintest;

// One override of the settings' tax table, with FGroup 1-based; in the cases, type "1" marks a
// group without VAT and "2" an excise group, and FPercent is the rate as text.
struct TTaxChange {
  int FGroup;
  std::string FType;
  std::string FPercent;
};

// The tax table of a new settings file with the changes.
TTaxSettings Taxes(const std::vector<TTaxChange>& AChanges = {}) {
  // Starts from the default table with type and percent written as text, then applies the changes
  // in order, so a later change to the same group wins.
  TTaxSettings Result;
  for (int Group = 1; Group <= kTaxGroupCount; ++Group)
    Result[Group - 1] = {std::to_string(kDefaultTaxTable[Group - 1].Type),
                         std::to_string(kDefaultTaxTable[Group - 1].Percent)};
  for (const TTaxChange& Change : AChanges) Result[Change.FGroup - 1] = {Change.FType, Change.FPercent};
  return Result;
}

// The eight tax fields of a long item, "000000" but for the groups given.
std::array<std::string, 8> TaxFields(const std::vector<std::pair<int, std::string>>& AUsed) {
  // Fields are indexed by group 1 to 8, and a field is a rate in hundredths of a percent: "002000"
  // yields tax_prc 20 and "000700" yields 7.
  std::array<std::string, 8> Fields = kNoTaxFields;
  for (const auto& [Group, Field] : AUsed) Fields[Group - 1] = Field;
  return Fields;
}

struct TProductCase {
  const char* FWhat;
  std::string FRecord;
  TTaxSettings FTaxes;
  std::string FProduct;
};

// By default a long item carries only group 1's field at 20, which the cases expect as letter А at
// 20.
TLongItem Long(std::string AName1, std::array<std::string, 8> ATaxFields = TaxFields({{1, "002000"}})) {
  TLongItem Item;
  Item.FName1 = std::move(AName1);
  Item.FTaxFields = std::move(ATaxFields);
  return Item;
}

// A second letter "0" stands for none, so "А0" gives only А and "00" gives no letters at all.
TShortItem Short(std::string AName1, std::string ALetters = "А0") {
  TShortItem Item;
  Item.FName1 = std::move(AName1);
  Item.FTaxLetters = std::move(ALetters);
  return Item;
}

// Takes the item by value, lets the lambda set fields on the copy and returns it, so a case starts
// from the defaults and changes only what it tests.
template <typename TItem, typename TChange>
TItem With(TItem AItem, TChange AChange) {
  AChange(AItem);
  return AItem;
}

// These are the amounts every default item serializes to: all-zero quantity digits count as one
// piece, and a cost and price of 2500 kopecks come out as 25.
const std::string kMilk = R"("amount":1,"price":25,"cost":25,"sum_discount":0)";

// In the long layout, the first nonzero tax field names the group and gives the rate, and field 8
// alone marks an untaxed item ("-Н", 0). In the short layout, the letters pick groups whose rates
// come from the settings. At most one VAT letter and one excise letter are kept, the first of
// each.
TEST(Product, ItemRecordsGiveTheirProductObjects) {
  // In the name, 13 digits before # split into a 10-digit uktzed and a 3-digit bar code. Up to 12
  // digits before # or * form the uktzed alone. Nine or twelve leading digits, with at most one
  // blank among them, become a bar code, but eight do not. A bar code from the name wins over the
  // tag code.
  const std::vector<TProductCase> Cases = {
      // --- amounts and the long layout's optional fields ---
      {"long item: cost, price, whole pieces",
       LongRecord(With(Long("Молоко свеже"),
                       [](TLongItem& I) {
                         I.FCost = 5000;
                         // Unit 1 reads the five digits as whole pieces, so this is 2 pieces, and
                         // the cost of 5000 kopecks is written as 50.
                         I.FQuantity = "00002";
                       })),
       Taxes(),
       R"({"name":"Молоко свеже","amount":2,"price":25,"cost":50,"sum_discount":0,"letters":"А","tax_prc":20})"},
      {"long item: thousandths, goods code, a negative discount and the second name part",
       LongRecord(With(Long("Молоко свеже"),
                       [](TLongItem& I) {
                         I.FCost = 3750;
                         // Unit 2 reads the digits as thousandths, so 01500 is 1.5, and a cost of
                         // 3750 becomes 37.5.
                         I.FQuantity = "01500";
                         I.FUnit = '2';
                         I.FGoodsCode = "0042";
                         // The minus sign turns the discount of 150 kopecks into sum_discount
                         // -1.5, and the second name part is joined on with a blank.
                         I.FSign = '-';
                         I.FDiscount = 150;
                         I.FName2 = "пастеризоване";
                       })),
       Taxes(),
       R"({"name":"Молоко свеже пастеризоване","code":"0042","amount":1.5,"price":25,"cost":37.5,"sum_discount":-1.5,"letters":"А","tax_prc":20})"},
      {"long item: a goods code without a discount",
       LongRecord(With(Long("Молоко свеже"), [](TLongItem& I) { I.FGoodsCode = "A7 1"; })), Taxes(),
       R"({"name":"Молоко свеже","code":"A7 1",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"short item: thousandths, goods code, discount and the second name part",
       ShortRecord(With(Short("Молоко свеже пастеризов."),
                        [](TShortItem& I) {
                          // Unit 0 also reads thousandths, here over six digits, so 000250 is
                          // 0.25, while the cost stays at the default 25.
                          I.FQuantity = "000250";
                          I.FUnit = '0';
                          I.FGoodsCode = "123456789";
                          I.FDiscount = 200;
                          I.FName2 = "в пакете";
                        })),
       Taxes(),
       R"({"name":"Молоко свеже пастеризов. в пакете","code":"123456789","amount":0.25,"price":25,"cost":25,"sum_discount":2,"letters":"А","tax_prc":20})"},

      // --- taxes of the long layout: the first tax field used ---
      {"long item: the first used field names the group",
       LongRecord(Long("Молоко свеже", TaxFields({{3, "000700"}, {5, "002000"}}))), Taxes(),
       R"({"name":"Молоко свеже",)" + kMilk + R"(,"letters":"В","tax_prc":7})"},
      {"long item whose only tax field is field 8: not taxed",
       LongRecord(Long("Молоко свеже", TaxFields({{8, "080000"}}))), Taxes(),
       R"({"name":"Молоко свеже",)" + kMilk + R"(,"letters":"-Н","tax_prc":0})"},
      {"long item of a group without VAT: no letter, the field's rate",
       LongRecord(Long("Молоко свеже", TaxFields({{1, "002000"}}))), Taxes({{1, "1", "20"}}),
       R"({"name":"Молоко свеже",)" + kMilk + R"(,"letters":"","tax_prc":20})"},
      {"long item of an excise group: the excise letter stands in for the letters",
       LongRecord(Long("Молоко свеже", TaxFields({{3, "000500"}}))), Taxes({{3, "2", "5"}}),
       R"({"name":"Молоко свеже",)" + kMilk + R"(,"excise_letter":"В","excise_prc":5,"letters":"В","tax_prc":0})"},
      {"long item without tax fields", LongRecord(Long("Молоко свеже", kNoTaxFields)), Taxes(),
       R"({"name":"Молоко свеже",)" + kMilk + R"(,"letters":"","tax_prc":0})"},

      // --- taxes of the short layout: two letters, rates from the settings ---
      {"short item of VAT group А", ShortRecord(Short("Молоко свеже пастеризов.", "А0")), Taxes(),
       R"({"name":"Молоко свеже пастеризов.",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"short item of group А without VAT", ShortRecord(Short("Молоко свеже пастеризов.", "А0")),
       Taxes({{1, "1", "20"}}), R"({"name":"Молоко свеже пастеризов.",)" + kMilk + R"(,"letters":"","tax_prc":20})"},
      {"short item with two VAT letters: the first one only", ShortRecord(Short("Молоко свеже пастеризов.", "АВ")),
       Taxes(), R"({"name":"Молоко свеже пастеризов.",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"short item with two excise letters: the first one only", ShortRecord(Short("Молоко свеже пастеризов.", "ВГ")),
       Taxes({{3, "2", "5"}, {4, "2", "3"}}),
       R"({"name":"Молоко свеже пастеризов.",)" + kMilk +
           R"(,"excise_letter":"В","excise_prc":5,"letters":"В","tax_prc":0})"},
      {"short item with a VAT letter and an excise letter", ShortRecord(Short("Молоко свеже пастеризов.", "АВ")),
       Taxes({{3, "2", "5"}}),
       R"({"name":"Молоко свеже пастеризов.",)" + kMilk +
           R"(,"letters":"А","tax_prc":20,"excise_letter":"В","excise_prc":5})"},
      {"short item with the excise letter first", ShortRecord(Short("Молоко свеже пастеризов.", "ВА")),
       Taxes({{3, "2", "5"}}),
       R"({"name":"Молоко свеже пастеризов.",)" + kMilk +
           R"(,"excise_letter":"В","excise_prc":5,"letters":"А","tax_prc":20})"},
      {"short item with the untaxed letter beside another", ShortRecord(Short("Молоко свеже пастеризов.", "АЗ")),
       Taxes(), R"({"name":"Молоко свеже пастеризов.",)" + kMilk + R"(,"letters":"-Н","tax_prc":0})"},
      {"short item whose rate setting is no number", ShortRecord(Short("Молоко свеже пастеризов.", "0А")),
       Taxes({{1, "0", "x"}}), R"({"name":"Молоко свеже пастеризов.",)" + kMilk + R"(,"letters":"А","tax_prc":0})"},
      {"short item without tax letters", ShortRecord(Short("Молоко свеже пастеризов.", "00")), Taxes(),
       R"({"name":"Молоко свеже пастеризов.",)" + kMilk + R"(,"letters":"","tax_prc":0})"},

      // --- goods codes in the name and the tag code ---
      {"a 13-digit number and # before the name: uktzed and bar code", ShortRecord(Short("4820000000123#Молоко")),
       Taxes(),
       R"({"bar_code":"123","uktzed":"4820000000","name":"Молоко",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"up to 12 digits before #: the uktzed", ShortRecord(Short("123456789012#Хлеб")), Taxes(),
       R"({"uktzed":"123456789012","name":"Хлеб",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"* marks the digits when there is no #", ShortRecord(Short("12345678*Хлеб")), Taxes(),
       R"({"uktzed":"12345678","name":"Хлеб",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"# with no digits before it: an empty uktzed", ShortRecord(Short("#Хлеб")), Taxes(),
       R"({"uktzed":"","name":"Хлеб",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"the name goes on in its second part without a blank after a code",
       ShortRecord(With(Short("2201#Квас"),
                        [](TShortItem& I) {
                          I.FGoodsCode = "000000001";
                          I.FDiscount = 0;
                          // This second part already starts with a blank, and the expected "Квас
                          // хлебный" shows that no further blank is added after a name that
                          // followed a code.
                          I.FName2 = " хлебный";
                        })),
       Taxes(),
       R"({"uktzed":"2201","name":"Квас хлебный","code":"000000001",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"# after other characters is part of the name", LongRecord(Long("Хлеб#1 белый")), Taxes(),
       R"({"name":"Хлеб#1 белый",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"the tag code is the bar code", LongRecord(With(Long("Молоко свеже"), [](TLongItem& I) { I.FTag = "ABC-17"; })),
       Taxes(), R"({"bar_code":"ABC-17","name":"Молоко свеже",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"a bar code in the name wins over the tag code",
       ShortRecord(With(Short("4820000000123#Молоко"), [](TShortItem& I) { I.FTag = "ABC-17"; })), Taxes(),
       R"({"bar_code":"123","uktzed":"4820000000","name":"Молоко",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"a name of nothing but digits: the bar code, and the name its last digit", LongRecord(Long("123456789012")),
       Taxes(), R"({"bar_code":"123456789012","name":"2",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"nine digits with one blank among them, then the name", LongRecord(Long("1234 56789 Х")), Taxes(),
       R"({"bar_code":"123456789","name":"Х",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"a leading blank before the digits", LongRecord(Long(" 123456789 Х")), Taxes(),
       R"({"bar_code":"123456789","name":"Х",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
      {"eight digits are no bar code", LongRecord(Long("12345678 Хлб")), Taxes(),
       R"({"name":"12345678 Хлб",)" + kMilk + R"(,"letters":"А","tax_prc":20})"},
  };
  // The order of keys, such as excise_letter before or after letters, is part of each expected
  // string.
  for (const TProductCase& Case : Cases)
    EXPECT_EQ(common::WriteJson(ProductJson(Case.FRecord, Case.FTaxes)), Case.FProduct) << Case.FWhat;
}

TEST(Product, MalformedNumbersAndUnknownTaxLettersRaise) {
  TLongItem BadPrice = Long("Молоко свеже");
  std::string Record = LongRecord(BadPrice);
  Record[4 + 21] = 'x';  // the price's first digit (data position 22)
  EXPECT_THROW(ProductJson(Record, Taxes()), common::EConvertError);
  // Group 2's tax field holds a letter, so reading its rate fails.
  EXPECT_THROW(ProductJson(LongRecord(Long("Молоко свеже", TaxFields({{2, "0007x0"}}))), Taxes()),
               common::EConvertError);
  EXPECT_THROW(ProductJson("FISCMilk", Taxes()), common::EConvertError) << "a record cut short";
  // An unknown tax letter raises an EOperationError, not a conversion error, and its message names
  // the letter; ADD_FAILURE flags the case if nothing is thrown.
  try {
    ProductJson(ShortRecord(Short("Молоко", "АЖ")), Taxes());
    ADD_FAILURE() << "no error for the letter Ж";
  } catch (const common::EOperationError& E) {
    EXPECT_STREQ(E.what(), "Невідомий символ податку Ж");
  }
}

// Text drops trailing zeros and a bare point: 1010 with 2 decimals is "10.1" and 2000 is "20",
// while -3 keeps its sign and leading zero as "-0.03".
TEST(DecimalNumber, WritesNoMoreDecimalsThanNeeded) {
  const struct {
    std::int64_t FValue;
    int FDecimals;
    const char* FText;
  } Cases[] = {
      {1010, 2, "10.1"}, {2000, 2, "20"},  {-3, 2, "-0.03"}, {7, 2, "0.07"}, {0, 2, "0"},
      {-150, 2, "-1.5"}, {1500, 3, "1.5"}, {1, 3, "0.001"},  {12, 0, "12"},  {123456789012, 2, "1234567890.12"}};
  for (const auto& Case : Cases)
    EXPECT_EQ(DecimalNumber(Case.FValue, Case.FDecimals).Text(), Case.FText) << Case.FValue << "/" << Case.FDecimals;
}

}  // namespace
