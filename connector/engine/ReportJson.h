#pragma once
// The JSON forms of the local reports' totals: payment-form and tax elements and the totals
// objects, with their members in the order the till software reads them. Never raise.

#include "common/ConstU.h"
#include "common/Json.h"
#include "connector/engine/ReportTotals.h"

namespace rivonex::engine {

using common::TTax;

// A double as a JSON number with at most 15 significant digits, enough for any amount and short
// of the binary noise of sums (0.1 + 0.2 is written 0.3). Not-a-number and infinities are null.
TJsonValue FloatJson(double AValue);
// RoundMoney of the amount as a JSON number.
TJsonValue MoneyJson(double AValue);

// Elements of the reports' "pay_form" array; null when there is none.
TJsonValue PayFormsJson(const common::TPaymentTotals& APayments);
// Elements of the reports' "tax" array; null when there is none.
TJsonValue ReportTaxesJson(const common::TTaxTotals& ATaxes);
// The "tax" array of one check in a checks list; an empty array when there is none.
TJsonValue CheckTaxesJson(const common::TTaxTotals& ATaxes);

// The X and Z reports' object of one kind of sale ("real" or "ret").
TJsonValue SalesTotalsJson(const TSalesTotals& ATotals);
// The same without the currency members, for the periodic report from the archive.
TJsonValue ArchivedTotalsJson(const TSalesTotals& ATotals);

}  // namespace rivonex::engine
