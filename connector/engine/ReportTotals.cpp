/*
 * Adds sales into running totals, either from a sale's parameter list or from an archived report's
 * JSON. Payments are keyed by code, name and method joined together. Taxes are keyed by letters
 * plus FormatFixed2 of the tax percentage, so entries from sales and from archives merge under the
 * same key. A sale's taxes are first built in a table of its own and computed once per key, then
 * merged into the totals with rounded sums. Every addition goes through AddMoney, which rounds the
 * running amount after each step.
 */
#include "connector/engine/ReportTotals.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/CloudAnswer.h"
#include "common/Errors.h"
#include "common/Numbers.h"

namespace rivonex::engine {

using namespace common;

namespace {

// These are the most payments and products read per sale. The loops stop sooner, at the first
// blank name.
constexpr int kMaxSalePayments = 11;
constexpr int kMaxSaleProducts = 501;

int32_t PaymentCode(const std::string& AText) {
  const long long Code = TextToInt(AText);
  // A code beyond the int32 range, such as "3000000000", raises EConvertError.
  if (Code < std::numeric_limits<int32_t>::min() || Code > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + AText + "' is not a valid integer value");
  return static_cast<int32_t>(Code);
}

void AddPayment(TPaymentTotals& APayments, const std::string& ACode, const std::string& AName,
                const std::string& AMethod, double ASum) {
  const auto [Entry, Inserted] = APayments.try_emplace(ACode + AName + AMethod);
  // The first entry under a key fixes its code, name and method, and later entries only add their
  // sums. A code that is out of range raises only when its key is new.
  if (Inserted)
    Entry->second = TPayment{PaymentCode(ACode), AName, AMethod, ASum};
  else
    AddMoney(Entry->second.Sum, ASum);
}

std::string TaxKey(const std::string& ALetters, double APrc) { return ALetters + FormatFixed2(APrc); }

// The Cyrillic letter Н in either case (upper-casing without a locale).
bool IsLetterN(std::string_view ALetters) { return ALetters == "Н" || ALetters == "н"; }

std::string TaxName(const std::string& ALetters) {
  const std::string_view Letters = Trim(ALetters);
  // Letters are trimmed for the test but kept as given in the name. Blank letters are "БЕЗ ПДВ",
  // "Н" in either case is "БЕЗ ПДВ Н", and "А" is "ПДВ А".
  if (Letters.empty()) return "БЕЗ ПДВ";
  if (IsLetterN(Letters)) return "БЕЗ ПДВ Н";
  return "ПДВ " + ALetters;
}

// AExciseLetter is empty when the excise tax has no letter of its own.
std::string ExciseName(const std::string& ALetterTax, const std::string& AExciseLetter) {
  // When both letters are empty, the name is a single space.
  if (Trim(ALetterTax).empty() && AExciseLetter.empty()) return " ";
  return "Акцизний податок " + (AExciseLetter.empty() ? ALetterTax : AExciseLetter);
}

std::string OwnExciseLetter(const std::string& ALetterExc) {
  return Trim(ALetterExc).empty() ? std::string() : ALetterExc;
}

// The taxes contained in the entry's turnover: the excise first, then VAT on the rest.
void ContainedTaxes(TTax& ATax) {
  // The excise is taken out of its turnover, then VAT from the rounded rest. With excise 5% on 105
  // that gives SumExc 5. With VAT 20% on 105 it gives SumTax 20*100/120, about 16.67. Neither sum
  // is rounded here.
  ATax.SumExc = ATax.PrcExc * ATax.TurnExc / (ATax.PrcExc + 100);
  ATax.SumTax = ATax.PrcTax * RoundMoney(ATax.TurnTax - ATax.SumExc) / (ATax.PrcTax + 100);
}

// A sale's own tax table: a few entries, so a list searched in place.
using TSaleTaxes = std::vector<std::pair<std::string, TTax>>;

// One product into the sale's own table; ATurnover is its cost with its discount or markup.
void AddProductTax(TSaleTaxes& ASale, TListItem& AProduct, double ATurnover) {
  const std::string Letters = AProduct.Field("letters");
  const std::string ExciseLetter = AProduct.Field("excise_letter");
  const double PrcTax = TextToFloat(AProduct.Field("tax_prc"));
  const double PrcExc = TextToFloat(AProduct.Field("excise_prc"));
  // Products are keyed only by tax letters and percentage, so products that share VAT but differ
  // in excise share one entry.
  std::string Key = TaxKey(Letters, PrcTax);
  const auto Known = std::find_if(ASale.begin(), ASale.end(), [&](const auto& AEntry) { return AEntry.first == Key; });
  const bool IsNew = Known == ASale.end();
  // The key is moved only when a new entry is appended. The reference stays valid because nothing
  // else is appended before this call returns.
  TTax& Tax = IsNew ? ASale.emplace_back(std::move(Key), TTax{}).second : Known->second;
  if (IsNew) {
    Tax.LetterTax = Letters;
    Tax.NameTax = TaxName(Letters);
    Tax.LetterExc = ExciseLetter;
    Tax.PrcTax = PrcTax;
    Tax.PrcExc = PrcExc;
    Tax.TurnTax = ATurnover;
    // A product without excise leaves TurnExc at 0, and its excise name stays unset.
    if (PrcExc > 0) {
      Tax.TurnExc = ATurnover;
      Tax.NameExc = ExciseName(Letters, OwnExciseLetter(ExciseLetter));
    }
  } else {
    // A later product with excise overwrites the entry's excise percentage, letter and name.
    if (PrcExc > 0) {
      AddMoney(Tax.TurnExc, ATurnover);
      Tax.PrcExc = PrcExc;
      Tax.LetterExc = ExciseLetter;
      Tax.NameExc = ExciseName(Tax.LetterTax, OwnExciseLetter(ExciseLetter));
    }
    AddMoney(Tax.TurnTax, ATurnover);
  }
  // The taxes are recomputed from the accumulated turnover after each product, so three products
  // of 10 at 20% give one sum of 5 on 30.
  ContainedTaxes(Tax);
}

void MergeSaleTax(TTaxTotals& ATaxes, const std::string& AKey, const TTax& ASale) {
  const auto [Entry, Inserted] = ATaxes.try_emplace(AKey, ASale);
  // A new key copies the sale's entry as is, with its sums not yet rounded.
  if (Inserted) return;
  TTax& Tax = Entry->second;
  // Later sales add their tax sums rounded, and AddMoney rounds the total.
  AddMoney(Tax.SumTax, RoundMoney(ASale.SumTax));
  AddMoney(Tax.TurnTax, ASale.TurnTax);
  AddMoney(Tax.SumExc, RoundMoney(ASale.SumExc));
  AddMoney(Tax.TurnExc, ASale.TurnExc);
  // Later sales overwrite the excise letter and percentage only when they carry one.
  if (!ASale.LetterExc.empty()) Tax.LetterExc = ASale.LetterExc;
  if (ASale.PrcExc > 0) Tax.PrcExc = ASale.PrcExc;
}

std::string MemberText(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : std::string();
}

int64_t MemberInt(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  // A member that is unset counts as 0.
  return IsJsonValueSet(Value) ? TextToInt(Value->ValueText()) : 0;
}

// An archived excise letter as text: a JSON null reads "null", as it was written.
std::string ExciseLetterText(const TJsonValue& ATax) {
  const TJsonValue* Letter = ATax.Find("excise_letter");
  if (!Letter) return {};
  // AddReportTax treats "null" in any ASCII case as no excise letter of its own.
  return Letter->IsNull() ? "null" : Letter->ValueText();
}

void AddReportTax(TTaxTotals& ATaxes, const TJsonValue& AElement) {
  const std::string Letter = MemberText(AElement, "letter");
  const double Prc = MemberFloat(AElement, "prc");
  const double Turnover = MemberFloat(AElement, "turnover");
  const double ExciseSum = MemberFloat(AElement, "excise_sum");
  // The key is built as TaxKey builds it for sales, so archived entries merge with sale entries.
  const auto [Entry, Inserted] = ATaxes.try_emplace(TaxKey(Letter, Prc));
  TTax& Tax = Entry->second;
  if (Inserted) {
    const std::string ExciseLetter = ExciseLetterText(AElement);
    const bool OwnLetter = !ExciseLetter.empty() && !SameTextAscii(ExciseLetter, "null");
    Tax.LetterTax = Letter;
    Tax.NameTax = TaxName(Letter);
    Tax.LetterExc = ExciseLetter;
    // An excise letter that is empty or "null" leaves ExciseName to use the tax letter.
    Tax.NameExc = ExciseName(Letter, OwnLetter ? ExciseLetter : std::string());
    Tax.PrcExc = MemberFloat(AElement, "excise_prc");
    Tax.PrcTax = Prc;
    // The archived turnover goes into TurnExc, and TurnTax is derived from it below.
    Tax.TurnExc = Turnover;
    Tax.SumExc = ExciseSum;
    Tax.SumTax = MemberFloat(AElement, "sum");
  } else {
    // Later elements add only turnover and sums. Letters and percentages are kept from the first
    // element.
    AddMoney(Tax.TurnExc, Turnover);
    AddMoney(Tax.SumExc, ExciseSum);
    AddMoney(Tax.SumTax, MemberFloat(AElement, "sum"));
  }
  // For example, turnover 105 with excise 5 gives a taxed turnover of 100. With no excise, TurnTax
  // equals the turnover.
  Tax.TurnTax = RoundMoney(Tax.TurnExc - Tax.SumExc);
}

// The elements of an array member that is present and not null.
const std::vector<TJsonValue>* MemberItems(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  // A member that is missing, not an array, or null gives no items.
  return Value && Value->IsArray() ? &Value->Items() : nullptr;
}

}  // namespace

// Rounding after every addition keeps each total at money precision, so rounding errors do not
// accumulate.
void AddMoney(double& AAmount, double AValue) { AAmount = RoundMoney(AAmount + AValue); }

double MemberFloat(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  // A member that is unset counts as 0.
  return IsJsonValueSet(Value) ? TextToFloat(Value->ValueText()) : 0;
}

void AddSalePayments(TPaymentTotals& APayments, const TParamList& AParams) {
  for (int I = 0; I < kMaxSalePayments; ++I) {
    TListItem Payment(AParams, "payments", I);
    const std::string Name = Payment.Field("name");
    // Payments end at the first blank name; entries after a gap are never read.
    if (Trim(Name).empty()) break;
    AddPayment(APayments, Payment.Field("code"), Name, Payment.Field("payment_method"),
               TextToFloat(Payment.Field("sum")));
  }
}

void AddSaleTaxes(TTaxTotals& ATaxes, const TParamList& AParams, double& AMarkup, double& ADiscount) {
  TSaleTaxes Sale;
  for (int I = 0; I < kMaxSaleProducts; ++I) {
    TListItem Product(AParams, "products", I);
    if (Trim(Product.Field("name")).empty()) break;
    // A blank discount reads as 0: neither markup nor discount.
    const double Discount = TextToFloat(Product.Field("sum_discount"));
    // A positive sum_discount counts as markup. A negative one adds its size to the discount, so
    // -5 adds 5.
    if (Discount > 0) AddMoney(AMarkup, Discount);
    if (Discount < 0) AddMoney(ADiscount, -Discount);
    // The taxed turnover is the cost plus sum_discount, so cost 100 with -10 gives 90.
    AddProductTax(Sale, Product, TextToFloat(Product.Field("cost")) + Discount);
  }
  // Merging happens only after the whole sale is read, so each key's tax is computed once on the
  // sale's full turnover.
  for (const auto& [Key, Tax] : Sale) MergeSaleTax(ATaxes, Key, Tax);
}

void AddReportPayForms(TPaymentTotals& APayments, const TJsonValue& AObject) {
  const std::vector<TJsonValue>* PayForms = MemberItems(AObject, "pay_form");
  if (!PayForms) return;
  for (const TJsonValue& PayForm : *PayForms) {
    const TJsonValue* Method = PayForm.Find("pay_form_payment_method");
    // A method that is unset reads as empty text, which keeps the key of a cash form equal to that
    // of a sale's cash payment.
    AddPayment(APayments, MemberText(PayForm, "pay_form_code"), MemberText(PayForm, "pay_form_name"),
               IsJsonValueSet(Method) ? Method->ValueText() : std::string(), MemberFloat(PayForm, "sum"));
  }
}

void AddReportTaxes(TTaxTotals& ATaxes, const TJsonValue& AObject) {
  const std::vector<TJsonValue>* Taxes = MemberItems(AObject, "tax");
  if (!Taxes) return;
  for (const TJsonValue& Tax : *Taxes) AddReportTax(ATaxes, Tax);
}

void AddArchivedTotals(std::string_view AMember, const TJsonValue& AReport, TSalesTotals& ATotals) {
  const TJsonValue* Totals = AReport.Find(AMember);
  // A totals member that is missing or is not an object adds nothing.
  if (!Totals || !Totals->IsObject()) return;
  // The archived count is narrowed to int before it is added.
  ATotals.Count += static_cast<int>(MemberInt(*Totals, "orders_count"));
  AddMoney(ATotals.Sum, MemberFloat(*Totals, "sum"));
  AddMoney(ATotals.RoundDown, MemberFloat(*Totals, "round_sum_down"));
  AddMoney(ATotals.RoundUp, MemberFloat(*Totals, "round_sum_up"));
  AddMoney(ATotals.Markup, MemberFloat(*Totals, "markup"));
  AddMoney(ATotals.Discount, MemberFloat(*Totals, "discount"));
  AddReportPayForms(ATotals.Payments, *Totals);
  AddReportTaxes(ATotals.Taxes, *Totals);
}

}  // namespace rivonex::engine
