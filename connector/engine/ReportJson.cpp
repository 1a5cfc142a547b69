/*
 * Writes the local reports' totals as JSON values. FloatJson is the single number writer: it uses
 * at most 15 significant digits, and MoneyJson rounds through RoundMoney before calling it.
 * Payment forms and taxes become arrays with one element per map entry, in the map's iteration
 * order. TotalsJson builds the totals object for both the shift and the archived form; the two
 * forms differ only in the two currency members.
 */
#include "connector/engine/ReportJson.h"

#include <charconv>
#include <cmath>

#include "common/Numbers.h"

namespace rivonex::engine {

using namespace common;

namespace {

// Fifteen significant digits are the most a double always keeps, so two sums that differ only in
// binary noise print alike.
constexpr int kSignificantDigits = 15;

TJsonValue PayFormJson(const TPayment& APayment) {
  // Cash has no method; other forms without one are electronic.
  const std::string Method = APayment.Code == 0        ? std::string()
                             : APayment.Method.empty() ? "електронний платіжний засіб"
                                                       : APayment.Method;
  TJsonValue Element = TJsonValue::Object();
  Element.Add("pay_form_code", TJsonValue::Number(APayment.Code));
  Element.Add("pay_form_name", TJsonValue::String(APayment.Name));
  Element.Add("pay_form_payment_method", TJsonValue::String(Method));
  Element.Add("sum", MoneyJson(APayment.Sum));
  return Element;
}

// Null when the tax carries no excise; else the excise's own letter or, without one, the tax's.
TJsonValue ExciseLetterJson(const TTax& ATax) {
  // The excise letter is null whenever the excise sum rounds to zero or less, even when a letter
  // is present.
  if (RoundMoney(ATax.SumExc) <= 0) return TJsonValue();
  // With no excise letter of its own, a tax with letter "А" writes "А".
  return TJsonValue::String(ATax.LetterExc.empty() ? ATax.LetterTax : ATax.LetterExc);
}

TJsonValue ReportTaxJson(const TTax& ATax) {
  TJsonValue Element = TJsonValue::Object();
  Element.Add("name", TJsonValue::String(ATax.NameTax));
  Element.Add("letter", TJsonValue::String(ATax.LetterTax));
  Element.Add("excise_letter", ExciseLetterJson(ATax));
  Element.Add("prc", FloatJson(ATax.PrcTax));
  Element.Add("excise_turnover", FloatJson(ATax.TurnExc));
  Element.Add("turnover", FloatJson(ATax.TurnTax));
  Element.Add("sum", MoneyJson(ATax.SumTax));
  Element.Add("excise_prc", FloatJson(ATax.PrcExc));
  Element.Add("excise_sum", MoneyJson(ATax.SumExc));
  return Element;
}

// Holds the same values as ReportTaxJson but has no name member, and the excise members come
// earlier.
TJsonValue CheckTaxJson(const TTax& ATax) {
  TJsonValue Element = TJsonValue::Object();
  Element.Add("letter", TJsonValue::String(ATax.LetterTax));
  Element.Add("excise_letter", ExciseLetterJson(ATax));
  Element.Add("excise_prc", FloatJson(ATax.PrcExc));
  Element.Add("excise_sum", MoneyJson(ATax.SumExc));
  Element.Add("prc", FloatJson(ATax.PrcTax));
  Element.Add("excise_turnover", FloatJson(ATax.TurnExc));
  Element.Add("turnover", FloatJson(ATax.TurnTax));
  Element.Add("sum", MoneyJson(ATax.SumTax));
  return Element;
}

template <class TMap, class TForm>
TJsonValue ElementsJson(const TMap& AMap, TForm AForm) {
  TJsonValue Elements = TJsonValue::Array();
  // Only the map's entries are used; their keys appear nowhere in the output.
  for (const auto& [Key, Entry] : AMap) Elements.Push(AForm(Entry));
  return Elements;
}

enum class TTotalsForm { tfShift, tfArchived };

TJsonValue TotalsJson(const TSalesTotals& ATotals, TTotalsForm AForm) {
  const bool Shift = AForm == TTotalsForm::tfShift;
  TJsonValue Totals = TJsonValue::Object();
  Totals.Add("sum", FloatJson(ATotals.Sum));
  // The shift form writes both currency members as a fixed 0.
  if (Shift) Totals.Add("total_currency_commission", TJsonValue::Number(0));
  Totals.Add("orders_count", TJsonValue::Number(ATotals.Count));
  if (Shift) Totals.Add("total_currency_cost", TJsonValue::Number(0));
  Totals.Add("round_sum_up", FloatJson(ATotals.RoundUp));
  Totals.Add("round_sum_down", FloatJson(ATotals.RoundDown));
  Totals.Add("markup", FloatJson(ATotals.Markup));
  Totals.Add("discount", FloatJson(ATotals.Discount));
  Totals.Add("pay_form", PayFormsJson(ATotals.Payments));
  Totals.Add("tax", ReportTaxesJson(ATotals.Taxes));
  return Totals;
}

}  // namespace

TJsonValue FloatJson(double AValue) {
  if (!std::isfinite(AValue)) return TJsonValue();
  char Buffer[32];
  // Adding zero turns -0 into 0.
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, AValue + 0.0, std::chars_format::general, kSignificantDigits);
  // A failed conversion writes null, just like a non-finite value.
  return Error == std::errc() ? TJsonValue::Number(std::string(Buffer, End)) : TJsonValue();
}

TJsonValue MoneyJson(double AValue) { return FloatJson(RoundMoney(AValue)); }

TJsonValue PayFormsJson(const TPaymentTotals& APayments) {
  // An empty list is written as null, whereas CheckTaxesJson writes an empty array.
  return APayments.empty() ? TJsonValue() : ElementsJson(APayments, PayFormJson);
}

TJsonValue ReportTaxesJson(const TTaxTotals& ATaxes) {
  return ATaxes.empty() ? TJsonValue() : ElementsJson(ATaxes, ReportTaxJson);
}

TJsonValue CheckTaxesJson(const TTaxTotals& ATaxes) { return ElementsJson(ATaxes, CheckTaxJson); }

TJsonValue SalesTotalsJson(const TSalesTotals& ATotals) { return TotalsJson(ATotals, TTotalsForm::tfShift); }

TJsonValue ArchivedTotalsJson(const TSalesTotals& ATotals) { return TotalsJson(ATotals, TTotalsForm::tfArchived); }

}  // namespace rivonex::engine
