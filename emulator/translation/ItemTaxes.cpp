/*
 * Turns an item's tax data into the connector's tax members. Long records name a group and its
 * rate in their first used tax field; short records name up to two groups by letter, with rates
 * from the TAX settings. Each group's type setting sends it to the VAT pair or the excise pair.
 * AddItemTaxes then fills any missing VAT pair.
 */
#include "emulator/translation/ItemTaxes.h"

#include <cstdint>

#include "common/Errors.h"
#include "common/Numbers.h"
#include "emulator/translation/DecimalJson.h"
#include "emulator/translation/RecordFields.h"

namespace quedrin {

namespace {

using common::TJsonValue;

constexpr int kUntaxedGroup = 8;
constexpr std::string_view kUntaxedLetters = "-Н";
constexpr std::string_view kUnusedTaxField = "000000";
constexpr std::string_view kNoTaxLetter = "0";

std::string_view GroupLetter(int AGroup) { return kDefaultTaxTable[AGroup - 1].Letter; }

int GroupOfLetter(const std::string& ALetter) {
  for (int Group = 1; Group <= kTaxGroupCount; ++Group)
    if (GroupLetter(Group) == ALetter) return Group;
  throw common::EOperationError("Невідомий символ податку " + ALetter);
}

// A Percent<n> setting as a whole number; 0 when it is none.
long long WholePercent(const std::string& APercent) {
  try {
    return common::TextToInt(APercent);
  } catch (const common::EConvertError&) {
    // A Percent setting that is empty or not a number counts as 0 % instead of failing the item.
    return 0;
  }
}

void AddUntaxed(TJsonValue& AProduct) {
  AProduct.Add("letters", TJsonValue::String(std::string(kUntaxedLetters)));
  AProduct.Add("tax_prc", TJsonValue::Number(0));
}

// The pairs of one tax group with its rate. Each pair goes to the connector once, which refuses a
// repeated field: of two letters of the same kind (two VAT groups, or two excise groups) the first
// one wins, while an excise group beside a VAT group still gives "excise_letter".
void AddGroupTax(TJsonValue& AProduct, int AGroup, TJsonValue ARate, const TTaxSettings& ATaxes) {
  const std::string& Type = ATaxes[AGroup - 1].FType;
  const std::string Letter(GroupLetter(AGroup));
  // Types are compared as the decimal text of the enum value, since the settings hold them as
  // written.
  if (Type == std::to_string(ttExcise)) {
    if (AProduct.Find("excise_letter")) return;
    AProduct.Add("excise_letter", TJsonValue::String(Letter));
    AProduct.Add("excise_prc", std::move(ARate));
  } else {
    if (AProduct.Find("letters")) return;
    // A group without VAT still takes the VAT pair, with an empty letter and its own rate.
    AProduct.Add("letters", TJsonValue::String(Type == std::to_string(ttNoVat) ? std::string() : Letter));
    AProduct.Add("tax_prc", std::move(ARate));
  }
}

void AddLongRecordTaxes(TJsonValue& AProduct, const TItemRecord& AItem, const TTaxSettings& ATaxes) {
  for (int Group = 1; Group <= kTaxGroupCount; ++Group) {
    const std::string& TaxField = AItem.FTaxFields[Group - 1];
    if (TaxField == kUnusedTaxField) continue;
    if (Group == kUntaxedGroup)
      AddUntaxed(AProduct);
    else
      AddGroupTax(AProduct, Group, DecimalNumber(DigitsValue(Field(TaxField, 3, 4)), 2), ATaxes);
    // Only the first used field counts; the record's later tax fields are never looked at.
    return;
  }
}

void AddShortRecordTaxes(TJsonValue& AProduct, const TItemRecord& AItem, const TTaxSettings& ATaxes) {
  const std::string_view UntaxedLetter = GroupLetter(kUntaxedGroup);
  // The untaxed letter in either position overrides the other letter entirely.
  if (AItem.FTaxLetters[0] == UntaxedLetter || AItem.FTaxLetters[1] == UntaxedLetter) {
    AddUntaxed(AProduct);
    return;
  }
  for (const std::string& Letter : AItem.FTaxLetters) {
    if (Letter == kNoTaxLetter) continue;
    const int Group = GroupOfLetter(Letter);
    // The short layout carries no rate, so the group's Percent setting gives it as a whole number,
    // e.g. "20" gives tax_prc 20.
    AddGroupTax(AProduct, Group, TJsonValue::Number(WholePercent(ATaxes[Group - 1].FPercent)), ATaxes);
  }
}

}  // namespace

TTaxSettings ReadTaxSettings(TSettings& ASettings) {
  TTaxSettings Taxes;
  for (int Group = 1; Group <= kTaxGroupCount; ++Group) {
    Taxes[Group - 1].FType = ASettings.GetTax(TaxKey(TTaxField::tfType, Group));
    Taxes[Group - 1].FPercent = ASettings.GetTax(TaxKey(TTaxField::tfPercent, Group));
  }
  return Taxes;
}

void AddItemTaxes(TJsonValue& AProduct, const TItemRecord& AItem, const TTaxSettings& ATaxes) {
  if (AItem.FLayout == TItemLayout::ilLong)
    AddLongRecordTaxes(AProduct, AItem, ATaxes);
  else
    AddShortRecordTaxes(AProduct, AItem, ATaxes);
  if (!AProduct.Find("letters")) {
    const TJsonValue* Excise = AProduct.Find("excise_letter");
    // With only an excise group, its letter doubles as "letters"; with no group at all, "letters"
    // is empty.
    AProduct.Add("letters", TJsonValue::String(Excise ? Excise->Text() : std::string()));
  }
  if (!AProduct.Find("tax_prc")) AProduct.Add("tax_prc", TJsonValue::Number(0));
}

}  // namespace quedrin
