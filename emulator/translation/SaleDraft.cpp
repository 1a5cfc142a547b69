/*
 * Turns a receipt's records into the draft of a check: the first record decides between sale and
 * return, the last (payment) record gives the total and the payment slots, and each record before
 * it becomes one product.
 */
#include "emulator/translation/SaleDraft.h"

#include "emulator/translation/ItemRecord.h"
#include "emulator/translation/Product.h"

namespace quedrin {

TSaleDraft DraftSale(const std::vector<std::string>& ARecords, bool ACashRounding, const TTaxSettings& ATaxes,
                     const TPaymentNames& ANames) {
  TSaleDraft Draft;
  const std::string& Payment = ARecords.back();
  Draft.FReturn = IsReturnItem(ARecords.front());
  Draft.FTotal = CheckTotal(Payment, Draft.FReturn);
  for (std::size_t I = 0; I + 1 < ARecords.size(); ++I) Draft.FProducts.Push(ProductJson(ARecords[I], ATaxes));
  Draft.FPayments = BuildPayments(PaymentSlots(Payment), Draft.FTotal, ACashRounding, ANames);
  return Draft;
}

}  // namespace quedrin
