#pragma once
// Amounts, quantities and rates as the connector gets them: JSON numbers. They are counted exactly
// in hundredths (kopecks, percent x 100) or thousandths and written with no more decimals than
// they need, so 10.07 + 0.03 is "10.1" and never a binary fraction's neighbour.

#include <cstdint>

#include "common/Json.h"

namespace quedrin {

// AValue / 10^ADecimals as a JSON number: (1010, 2) "10.1", (2000, 2) "20", (-3, 2) "-0.03",
// (1500, 3) "1.5".
common::TJsonValue DecimalNumber(std::int64_t AValue, int ADecimals);

// Kopecks as hryvnias.
inline common::TJsonValue MoneyNumber(std::int64_t AKopecks) { return DecimalNumber(AKopecks, 2); }

}  // namespace quedrin
