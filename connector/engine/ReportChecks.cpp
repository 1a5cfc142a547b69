/*
 * Turns the operations recorded in E_SALE into the JSON check elements of the reports. Each row's
 * stored parameter list gives the check's type and amounts. Its base64 recorded answer gives the
 * service's order number, date and local number. RecordedCheckJson combines both. A sale's taxes
 * come from AddSaleTaxes of ReportTotals and are formatted by CheckTaxesJson.
 */
#include "connector/engine/ReportChecks.h"

#include <optional>

#include "common/CloudAnswer.h"
#include "common/ConstU.h"
#include "common/Encoding.h"
#include "common/Numbers.h"
#include "connector/engine/ReportJson.h"
#include "connector/engine/ReportTotals.h"
#include "connector/store/StoredCheck.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::engine {

using namespace common;
using store::TDbRow;
namespace TDBConnect = store::TDBConnect;

namespace {

// The checks list shows at most five payments, while the sales totals read up to eleven.
constexpr int kListedPayments = 5;

// The answer given for a recorded operation; a text that is no JSON reads as an empty answer.
class TRecordedAnswer {
public:
  explicit TRecordedAnswer(const std::string& ABase64) : FAnswer(ParseJson(Base64Decode(ABase64))) {}

  std::string Field(std::string_view AName) const {
    const TJsonValue* Value = FAnswer ? FAnswer->Find(AName) : nullptr;
    // A member that is missing, or that IsJsonValueSet rejects, reads as empty text.
    return IsJsonValueSet(Value) ? Value->ValueText() : std::string();
  }

private:
  std::optional<TJsonValue> FAnswer;
};

TJsonValue AmountJson(const std::string& AText) { return MoneyJson(TextToFloat(AText)); }

TJsonValue CheckPaymentsJson(const TParamList& AParams) {
  TJsonValue Payments = TJsonValue::Array();
  for (int I = 0; I < kListedPayments; ++I) {
    TListItem Item(AParams, "payments", I);
    const std::string Name = Item.Field("name");
    // The list ends at the first payment whose name is blank, so no entry after a gap is shown.
    if (Trim(Name).empty()) break;
    TJsonValue Payment = TJsonValue::Object();
    Payment.Add("code", TJsonValue::Number(TextToInt(Item.Field("code"))));
    Payment.Add("name", TJsonValue::String(Name));
    Payment.Add("payment_method", TJsonValue::String(Item.Field("payment_method")));
    Payment.Add("sum_remains", AmountJson(Item.Field("sum_remains")));
    Payment.Add("sum_provided", AmountJson(Item.Field("sum_provided")));
    Payment.Add("sum", AmountJson(Item.Field("sum")));
    Payments.Push(std::move(Payment));
  }
  return Payments;
}

TJsonValue SaleTaxesJson(const TParamList& AParams) {
  TTaxTotals Taxes;
  double Markup = 0, Discount = 0;  // a single check's list shows neither
  // A fresh TTaxTotals holds only this check's taxes, merged by letter and percentage.
  AddSaleTaxes(Taxes, AParams, Markup, Discount);
  return CheckTaxesJson(Taxes);
}

TJsonValue RecordedCheckJson(const TDbRow& ARow, bool AWithPayments) {
  const TParamList Params = TDBConnect::StoredParams(ARow.Text("DATA"));
  const TRecordedAnswer Answer(ARow.Text("ANSWER"));
  // A recorded answer without a date does not read: the report must not show a check undated.
  const TDateTime Date = ParseIsoDateTime(Answer.Field("ORDERDATE") + " " + Answer.Field("ORDERTIME"));
  TJsonValue Check = TJsonValue::Object();
  Check.Add("type", TJsonValue::String(Params.Value("action_type")));
  Check.Add("order_num", TJsonValue::String(Answer.Field("ORDERNUM")));
  Check.Add("datetime", TJsonValue::String(DateTimeText(Date)));
  Check.Add("local_number", TJsonValue::String(Answer.Field("local_number")));
  // A sale gets total_sum, its taxes and, when asked, its payments. Service deposits and cash
  // withdrawals get sum. Any other type carries only the common members.
  switch (ARow.Int("Type")) {
    case toSale:
      Check.Add("sum", AmountJson(Params.Value("total_sum")));
      Check.Add("tax", SaleTaxesJson(Params));
      if (AWithPayments) Check.Add("payments", CheckPaymentsJson(Params));
      break;
    case toServiceInOut:
    case toCashWithdrawal: Check.Add("sum", AmountJson(Params.Value("sum"))); break;
    default: break;
  }
  return Check;
}

}  // namespace

TJsonValue ShiftChecksJson(const std::string& AFPNum) {
  TJsonValue Checks = TJsonValue::Array();
  // Only the shift's list includes payments; the last fiscal check leaves them out.
  for (const TDbRow& Row : TDBConnect::GetSaleChecks(AFPNum, false)) Checks.Push(RecordedCheckJson(Row, true));
  return Checks;
}

TJsonValue LastFiscalCheckJson(const std::string& AFPNum) {
  const store::TDbRows Rows = TDBConnect::LastSaleCheck(AFPNum);
  // Only the first row returned is used.
  return Rows.empty() ? TJsonValue::Object() : RecordedCheckJson(Rows.front(), false);
}

}  // namespace rivonex::engine
