/*
 * Builds one product object for the connector from an item record. Identity and name come first,
 * then the optional goods code, the amount and the money fields, and last the taxes.
 */
#include "emulator/translation/Product.h"

#include "emulator/translation/DecimalJson.h"
#include "emulator/translation/GoodsIdentity.h"
#include "emulator/translation/ItemRecord.h"

namespace quedrin {

namespace {

using common::TJsonValue;

constexpr int kThousandthsDecimals = 3;

TJsonValue Amount(const TItemRecord& AItem) {
  // A written quantity of 0 goes out as one piece. Otherwise 1500 gives "1.5" in thousandths and
  // "1500" in whole units.
  if (AItem.FQuantity == 0) return TJsonValue::Number(1);
  return DecimalNumber(AItem.FQuantity, AItem.FWholeUnits ? 0 : kThousandthsDecimals);
}

}  // namespace

TJsonValue ProductJson(std::string_view AItemRecord, const TTaxSettings& ATaxes) {
  const TItemRecord Item = ReadItemRecord(AItemRecord);
  TJsonValue Product = TJsonValue::Object();
  AddGoodsIdentity(Product, Item);
  if (Item.FGoodsCode) Product.Add("code", TJsonValue::String(*Item.FGoodsCode));
  Product.Add("amount", Amount(Item));
  Product.Add("price", MoneyNumber(Item.FPrice));
  Product.Add("cost", MoneyNumber(Item.FCost));
  Product.Add("sum_discount", MoneyNumber(Item.FDiscount));
  AddItemTaxes(Product, Item, ATaxes);
  return Product;
}

}  // namespace quedrin
