#pragma once
// The accumulation rules of the local reports: how stored sales and archived Z reports add up to
// per-payment-form and per-tax totals. A payment form is keyed by its code, name and method
// texts joined; a tax by its letters and its rate with two decimals. Money that is added up is
// rounded after every addition (RoundMoney), so totals carry whole kopecks.
//
// Contracts: plain functions over the caller's maps; any thread. They raise EConvertError when a
// number does not convert (a payment code that is no integer, an amount that is no number).

#include <string>
#include <string_view>

#include "common/ConstU.h"
#include "common/Json.h"
#include "common/ParamList.h"

namespace rivonex::engine {

using common::TJsonValue;
using common::TListItem;
using common::TParamList;
using common::TPaymentTotals;
using common::TTaxTotals;

// What the reports show for one kind of sale (sales or returns).
struct TSalesTotals {
  TPaymentTotals Payments;
  TTaxTotals Taxes;
  int Count = 0;
  double Sum = 0;
  double RoundUp = 0;
  double RoundDown = 0;
  double Markup = 0;
  double Discount = 0;
};

// Adds the payments of a stored sale (at most 11, up to the first without a name).
void AddSalePayments(TPaymentTotals& APayments, const TParamList& AParams);
// Adds the taxes of a stored sale's products (at most 501, up to the first without a name): a
// table of the sale alone, merged into ATaxes. Positive product discounts go to AMarkup, the
// magnitudes of negative ones to ADiscount.
void AddSaleTaxes(TTaxTotals& ATaxes, const TParamList& AParams, double& AMarkup, double& ADiscount);

// Adds the pay_form elements of an archived report's totals object.
void AddReportPayForms(TPaymentTotals& APayments, const TJsonValue& AObject);
// Adds the tax elements of an archived report's totals object. Its TurnExc holds the report's
// turnover and TurnTax that turnover less excise.
void AddReportTaxes(TTaxTotals& ATaxes, const TJsonValue& AObject);
// Adds the totals object AMember ("real" or "ret") of an archived report, when it has one.
void AddArchivedTotals(std::string_view AMember, const TJsonValue& AReport, TSalesTotals& ATotals);

// Amount += AValue, rounded to kopecks.
void AddMoney(double& AAmount, double AValue);
// A number member of a JSON object as a double; 0 when absent, null or blank.
double MemberFloat(const TJsonValue& AObject, std::string_view AName);

}  // namespace rivonex::engine
