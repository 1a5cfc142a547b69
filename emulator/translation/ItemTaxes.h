#pragma once
// The taxes of an item as the connector gets them: "letters" and "tax_prc" of its VAT group (or of a
// group without VAT), "excise_letter" and "excise_prc" of its excise group, by the TAX section's
// tax types. Tax groups 1-8 have the letters А, Б, В, Г, Д, Е, С, З; group 8 (З) is not taxed.

#include <array>
#include <string>

#include "common/Json.h"
#include "emulator/settings/TSettings.h"
#include "emulator/translation/ItemRecord.h"

namespace quedrin {

// Type<n> and Percent<n> of the TAX section for the groups 1-8, as written.
struct TTaxGroupSetting {
  std::string FType;
  std::string FPercent;
};
using TTaxSettings = std::array<TTaxGroupSetting, kTaxGroupCount>;

TTaxSettings ReadTaxSettings(TSettings& ASettings);

// Adds the item's tax pairs to AProduct; "letters" and "tax_prc" are always there (the excise
// letter, or empty, and 0 when the item has no VAT group). The long layout's first used tax field
// names the group and its rate; the short layout's two letters name groups whose rates come from
// the settings. Raises common::EOperationError "Невідомий символ податку " + letter for a letter
// of no group, and common::EConvertError for a tax field that is not digits.
void AddItemTaxes(common::TJsonValue& AProduct, const TItemRecord& AItem, const TTaxSettings& ATaxes);

}  // namespace quedrin
