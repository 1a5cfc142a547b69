#pragma once
// The payments of a sale or return from its payment record, with the cash rounding: the
// connector's "payments", the amount the total is rounded by and the cash that changes hands.
//
// Payment records: "COMP" + the sale's total (10 digits, kopecks) + the return's total (10) + the
// amounts of the payment codes 3, 2, 1 and 0 (cash), 10 digits each, "0000000000" for a form not
// used; "comp" + the two totals + up to four slots of a 2-digit payment code and a 10-digit amount,
// ending at the first slot that is missing or pays nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"

namespace quedrin {

inline constexpr int kCashPaymentCode = 0;

struct TPaymentSlot {
  int FCode = 0;
  std::int64_t FAmount = 0;  // kopecks
};

// The slots the record pays with, in order. Raises common::EConvertError for a code or an amount
// that is not digits.
std::vector<TPaymentSlot> PaymentSlots(std::string_view APaymentRecord);

// The check's total in kopecks: data 11-20 of a return, 1-10 of a sale. Raises as PaymentSlots.
std::int64_t CheckTotal(std::string_view APaymentRecord, bool AReturn);

// A payment form's name by its code.
using TPaymentNames = std::function<std::string(int ACode)>;

struct TPayments {
  common::TJsonValue FItems = common::TJsonValue::Array();
  // Added to the check's total by the cash rounding, kopecks (from -4 to 5).
  std::int64_t FRounding = 0;
  // The cash the customer actually hands over (a sale) or gets (a return), kopecks.
  std::int64_t FCash = 0;
};

// The payment objects ("code", "name", "sum_provided", "sum", "sum_remains") of the slots for a
// check of ATotal kopecks. With ACashRounding, a cash payment rounds the total to 10 kopecks (1-4
// down, 5-9 up) as told by what the customer has paid up to it; change is given in cash only.
TPayments BuildPayments(const std::vector<TPaymentSlot>& ASlots, std::int64_t ATotal, bool ACashRounding,
                        const TPaymentNames& ANames);

}  // namespace quedrin
