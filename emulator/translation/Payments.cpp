/*
 * Reads the payment slots and the check total from a COMP or comp record and turns them into the
 * connector's payment objects. Slots are added up in order: the running paid sum sets the cash
 * rounding at the cash slot, and the change, which only a cash slot gives.
 */
#include "emulator/translation/Payments.h"

#include <array>
#include <cstdlib>

#include "emulator/translation/DecimalJson.h"
#include "emulator/translation/RecordFields.h"

namespace quedrin {

namespace {

using common::TJsonValue;

constexpr std::size_t kAmountLength = 10;
constexpr std::size_t kCodeLength = 2;
constexpr std::size_t kSlotsFrom = 21;
constexpr std::size_t kMostSlots = 4;
constexpr std::string_view kUnusedAmount = "0000000000";
// The codes of COMP's four amounts, in their order.
constexpr std::array<int, 4> kFixedSlotCodes = {3, 2, 1, kCashPaymentCode};

std::vector<TPaymentSlot> FixedSlots(std::string_view AData) {
  std::vector<TPaymentSlot> Slots;
  for (std::size_t I = 0; I < kFixedSlotCodes.size(); ++I) {
    const std::string_view Amount = Field(AData, kSlotsFrom + kAmountLength * I, kAmountLength);
    // An unused fixed amount is skipped without ending the scan, unlike the coded layout.
    if (Amount != kUnusedAmount) Slots.push_back({kFixedSlotCodes[I], DigitsValue(Amount)});
  }
  return Slots;
}

std::vector<TPaymentSlot> CodedSlots(std::string_view AData) {
  std::vector<TPaymentSlot> Slots;
  for (std::size_t I = 0; I < kMostSlots; ++I) {
    const std::size_t From = kSlotsFrom + (kCodeLength + kAmountLength) * I;
    const std::string_view Code = Field(AData, From, kCodeLength);
    const std::string_view Amount = Field(AData, From + kCodeLength, kAmountLength);
    // The first empty or zero slot ends the list, so slots after a gap are never read.
    if (Code.empty() || Amount.empty() || Amount == kUnusedAmount) break;
    Slots.push_back({static_cast<int>(DigitsValue(Code)), DigitsValue(Amount)});
  }
  return Slots;
}

// What the cash rounding adds to the total, judged by APaid of ATotal: the difference's last
// kopeck digit, counted from the side of the total, rounded to 10 (1-4 down, 5-9 up).
std::int64_t CashRounding(std::int64_t APaid, std::int64_t ATotal) {
  // E.g. total 1007, paid 2000: |993| % 10 = 3, which becomes 7 from the total's side, so the
  // rounding is +3, the total 1010 and the change 990.
  std::int64_t Digit = std::llabs(APaid - ATotal) % 10;
  if (APaid > ATotal) Digit = 10 - Digit;
  return Digit >= 5 ? 10 - Digit : -Digit;
}

}  // namespace

std::vector<TPaymentSlot> PaymentSlots(std::string_view APaymentRecord) {
  const std::string_view Data = RecordData(APaymentRecord);
  // Any prefix other than "COMP", lowercase "comp" included, is read as the coded layout.
  return APaymentRecord.starts_with("COMP") ? FixedSlots(Data) : CodedSlots(Data);
}

std::int64_t CheckTotal(std::string_view APaymentRecord, bool AReturn) {
  return DigitsValue(Field(RecordData(APaymentRecord), AReturn ? kAmountLength + 1 : 1, kAmountLength));
}

TPayments BuildPayments(const std::vector<TPaymentSlot>& ASlots, std::int64_t ATotal, bool ACashRounding,
                        const TPaymentNames& ANames) {
  TPayments Result;
  std::int64_t Paid = 0;
  for (const TPaymentSlot& Slot : ASlots) {
    const bool Cash = Slot.FCode == kCashPaymentCode;
    Paid += Slot.FAmount;
    if (ACashRounding && Cash) Result.FRounding = CashRounding(Paid, ATotal);
    // Paid includes earlier non-cash slots, so they reduce what the cash must cover; the rounding
    // shifts only the cash slot's change.
    std::int64_t Change = Paid - (ATotal + (Cash ? Result.FRounding : 0));
    if (Change < 0) Change = 0;

    TJsonValue Payment = TJsonValue::Object();
    Payment.Add("code", TJsonValue::Number(Slot.FCode));
    Payment.Add("name", TJsonValue::String(ANames(Slot.FCode)));
    Payment.Add("sum_provided", MoneyNumber(Slot.FAmount));
    if (Cash && Change != 0) {
      Payment.Add("sum", MoneyNumber(Slot.FAmount - Change));
      Payment.Add("sum_remains", MoneyNumber(Change));
      // FCash keeps the part of the cash that stays with the check: the amount provided less the
      // change.
      Result.FCash = Slot.FAmount - Change;
    } else {
      Payment.Add("sum", MoneyNumber(Slot.FAmount));
      Payment.Add("sum_remains", TJsonValue::Number(0));
      if (Cash) Result.FCash = Slot.FAmount;
    }
    Result.FItems.Push(std::move(Payment));
  }
  return Result;
}

}  // namespace quedrin
