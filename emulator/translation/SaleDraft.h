#pragma once
// What a sale or return check tells the connector, drawn from the receipt's records.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Json.h"
#include "emulator/translation/ItemTaxes.h"
#include "emulator/translation/Payments.h"

namespace quedrin {

struct TSaleDraft {
  // The first item is a return item.
  bool FReturn = false;
  // The payment record's total of the sale or the return, kopecks.
  std::int64_t FTotal = 0;
  common::TJsonValue FProducts = common::TJsonValue::Array();
  TPayments FPayments;
};

// ARecords: the item records, then the payment record (at least one item). Raises as ProductJson
// and PaymentSlots do.
TSaleDraft DraftSale(const std::vector<std::string>& ARecords, bool ACashRounding, const TTaxSettings& ATaxes,
                     const TPaymentNames& ANames);

}  // namespace quedrin
