#pragma once
// The checks of the current shift as the reports list them: the shift's checks list and the
// last fiscal check, read from the operations the store recorded (E_SALE).
//
// Contracts: any thread. Both raise when a statement fails or a recorded operation does not read
// (a payment code that is no integer, an amount that is no number, an answer without a date).

#include <string>

#include "common/Json.h"

namespace rivonex::engine {

// Every operation of the register's shift but its opening, in recording order. A sale or return
// carries its taxes and first five payments.
common::TJsonValue ShiftChecksJson(const std::string& AFPNum);
// The register's latest sale or return with its taxes; an empty object when there is none.
common::TJsonValue LastFiscalCheckJson(const std::string& AFPNum);

}  // namespace rivonex::engine
