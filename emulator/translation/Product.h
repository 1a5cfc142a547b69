#pragma once
// One item of a sale or return as the connector's "products" hold it.

#include <string_view>

#include "common/Json.h"
#include "emulator/translation/ItemTaxes.h"

namespace quedrin {

// The product object of an item record (beginning with its command): the goods' codes and name,
// "code", "amount", "price", "cost", "sum_discount" and the tax pairs, in this order. Raises as
// ReadItemRecord and AddItemTaxes do.
common::TJsonValue ProductJson(std::string_view AItemRecord, const TTaxSettings& ATaxes);

}  // namespace quedrin
