#pragma once
// Local validation of a sale or return check before it leaves the connector, so that the cloud
// service never sees a check whose money does not add up: payments and products against the
// total, the rounding of cash, the tax and excise letters and a few formats. It reads the
// request parameter list (bracket paths such as "payments[0][sum]"; numbers with "." or ",").
//
// Contract: a function of its arguments only; raises nothing but std::bad_alloc (a text that is no
// number is refused like any broken rule); any thread may call it. The first broken rule is the answer, at
// tmWarning, except a missing parameter or a text that is no number, at tmError.

#include <cstdint>
#include <string>
#include <vector>

#include "common/ParamList.h"
#include "common/Refusal.h"

namespace rivonex::engine {

struct TCheckPayment {
  int32_t Code = 0;  // 0 is cash
  double Sum = 0;
  double SumProvided = 0;
  double SumRemains = 0;
};

struct TCheckProduct {
  double Amount = 0;
  double Price = 0;
  double Cost = 0;
  double SumDiscount = 0;  // negative: discount, positive: markup
  std::string Letters;     // upper case
  double TaxPrc = 0;
  std::string ExciseLetter;  // upper case
  double ExcisePrc = 0;
};

// A check that passed, as read: numbers as values, letters in upper case, the rounding step
// resolved.
struct TValidCheck {
  double TotalSum = 0;
  double RoundSum = 0;
  std::string RoundRule;  // "10" when the request leaves it empty
  std::vector<TCheckPayment> Payments;
  std::vector<TCheckProduct> Products;
};

// ASkipRound is the SKIP_ROUND setting: when set, a cash sum need not be a multiple of the
// rounding step.
common::TRefusable<TValidCheck> ValidateCheck(const common::TParamList& AParams, bool ASkipRound);

}  // namespace rivonex::engine
