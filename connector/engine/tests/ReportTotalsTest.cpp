// How sales and archived reports add up to payment-form and tax totals, and the JSON forms of
// those totals.

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "common/Errors.h"
#include "common/Numbers.h"
#include "connector/engine/ReportJson.h"
#include "connector/engine/ReportTotals.h"
#include "connector/engine/tests/ReportsTestEnv.h"

using namespace rivonex::engine;
using namespace rivonex::engine::testing;
using namespace common;

namespace {

// Writes payment totals in the JSON form a report carries, so they can be compared as whole
// strings.
std::string PayFormsText(const TPaymentTotals& APayments) { return WriteJson(PayFormsJson(APayments)); }

// The element of a JSON array whose "letter" is ALetter.
std::string TaxWithLetter(const TJsonValue& ATaxes, const std::string& ALetter) {
  // Only the "letter" member is matched, and elements without it are skipped. A miss returns a
  // message string, so the failing EXPECT_EQ shows which letter was absent.
  for (const TJsonValue& Tax : ATaxes.Items())
    if (const TJsonValue* Letter = Tax.Find("letter"); Letter && Letter->Text() == ALetter) return WriteJson(Tax);
  return "no tax with letter " + ALetter;
}

TJsonValue Parsed(const std::string& AText) {
  std::optional<TJsonValue> Value = ParseJson(AText);
  // Throwing, instead of returning an empty value, fails the test at once on a malformed literal.
  if (!Value) throw std::runtime_error("not JSON: " + AText);
  return *Value;
}

TEST(ReportJsonNumbers, AmountsAreWrittenWithoutBinaryNoise) {
  struct TCase {
    double Value;
    const char* Float;
    const char* Money;
  };
  // FloatJson drops binary noise at about fifteen significant digits, so 0.1+0.2 gives 0.3 and
  // 19.048333333333332 gives 19.0483333333333. MoneyJson rounds to two decimals on the decimal
  // value, so 2.675 gives 2.68 and 0.005 gives 0.01 even though neither is exact in binary.
  // Negative zero is written as 0, and 1e20 keeps its exponent form in both.
  const TCase Cases[] = {
      {0.1 + 0.2, "0.3", "0.3"},
      {20, "20", "20"},
      {-0.0, "0", "0"},
      {2.675, "2.675", "2.68"},
      {0.005, "0.005", "0.01"},
      {19.048333333333332, "19.0483333333333", "19.05"},
      {1234567.891, "1234567.891", "1234567.89"},
      {1e20, "1e+20", "1e+20"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(WriteJson(FloatJson(Case.Value)), Case.Float) << Case.Value;
    EXPECT_EQ(WriteJson(MoneyJson(Case.Value)), Case.Money) << Case.Value;
  }
  // NaN and infinity have no JSON number form, so FloatJson yields null for them.
  EXPECT_TRUE(FloatJson(std::numeric_limits<double>::quiet_NaN()).IsNull());
  EXPECT_TRUE(FloatJson(std::numeric_limits<double>::infinity()).IsNull());
}

TEST(ReportSalePayments, PaymentFormsAreKeyedByCodeNameAndMethod) {
  TPaymentTotals Payments;
  // Totals are keyed by code, name and method. Cash 100.1 + 0.2 adds to 100.3, and the two card
  // payments with an empty method merge into 60. The Apple Pay card payment stays a separate 20.
  // Code 1 with an empty method is written with a method text, while code 0 keeps its empty one.
  AddSalePayments(Payments,
                  SaleParams("1", "Z_SALE", "150.1", {}, {{"0", "Готівка", "100.1", ""}, {"1", "Картка", "50", ""}}));
  AddSalePayments(
      Payments,
      SaleParams("2", "Z_SALE", "30.2", {},
                 {{"0", "Готівка", "0.2", ""}, {"1", "Картка", "20", "Apple Pay"}, {"1", "Картка", "10", ""}}));
  EXPECT_EQ(
      PayFormsText(Payments),
      R"([{"pay_form_code":0,"pay_form_name":"Готівка","pay_form_payment_method":"","sum":100.3},)"
      R"({"pay_form_code":1,"pay_form_name":"Картка","pay_form_payment_method":"електронний платіжний засіб","sum":60},)"
      R"({"pay_form_code":1,"pay_form_name":"Картка","pay_form_payment_method":"Apple Pay","sum":20}])");
  // No payments at all give null rather than an empty array.
  EXPECT_TRUE(PayFormsJson({}).IsNull());
}

TEST(ReportSalePayments, PaymentsEndAtTheFirstWithoutAName) {
  // Twelve payments of 1 are given, but the expected sum is 11, so only eleven reach the totals.
  std::vector<TTestPayment> Twelve(12, {"0", "Готівка", "1", ""});
  TPaymentTotals Payments;
  AddSalePayments(Payments, SaleParams("1", "Z_SALE", "12", {}, Twelve));
  ASSERT_EQ(Payments.size(), 1u);
  EXPECT_DOUBLE_EQ(Payments.begin()->second.Sum, 11);

  Payments.clear();
  // A name of a single space counts as no name. Reading stops there, so the third payment is not
  // read and the total stays 1.
  AddSalePayments(Payments, SaleParams("1", "Z_SALE", "3", {},
                                       {{"0", "Готівка", "1", ""}, {"0", " ", "1", ""}, {"0", "Готівка", "1", ""}}));
  ASSERT_EQ(Payments.size(), 1u);
  EXPECT_DOUBLE_EQ(Payments.begin()->second.Sum, 1);
}

TEST(ReportSalePayments, CodeThatIsNoIntegerRaises) {
  // Empty, fractional, alphabetic and too-large codes each throw EConvertError; 99999999999 lies
  // beyond the 32-bit integer range.
  for (const char* Code : {"", "1.5", "card", "99999999999"}) {
    TPaymentTotals Payments;
    EXPECT_THROW(AddSalePayments(Payments, SaleParams("1", "Z_SALE", "1", {}, {{Code, "Картка", "1", ""}})),
                 EConvertError)
        << Code;
  }
}

TEST(ReportSaleTaxes, TaxesContainedInThePrice) {
  struct TCase {
    const char* Name;
    TTestProduct Product;
    const char* Expected;
  };
  // Taxes are taken out of a price that contains them. 120 at 20% gives 120*20/120 = 20. With 5%
  // excise also inside, the excise is 120*5/105 = 5.71, and VAT on the remaining 114.29 gives
  // 19.05. 105 at 5% excise gives 5 excise and 100*20/120 = 16.67 VAT. A -13 discount on 120 at 7%
  // leaves a turnover of 107 and VAT of 107*7/107 = 7. An empty excise letter falls back to the
  // tax letter, no excise gives null, and a lower-case letter is upper-cased in the name only.
  const TCase Cases[] = {
      {"VAT only",
       {"120.00", "А", "20"},
       R"({"name":"ПДВ А","letter":"А","excise_letter":null,"prc":20,"excise_turnover":0,"turnover":120,)"
       R"("sum":20,"excise_prc":0,"excise_sum":0})"},
      {"VAT and excise with its own letter",
       {"120.00", "А", "20", "", "5", "Д"},
       R"({"name":"ПДВ А","letter":"А","excise_letter":"Д","prc":20,"excise_turnover":120,"turnover":120,)"
       R"("sum":19.05,"excise_prc":5,"excise_sum":5.71})"},
      {"excise under the tax's letter",
       {"105", "А", "20", "", "5", ""},
       R"({"name":"ПДВ А","letter":"А","excise_letter":"А","prc":20,"excise_turnover":105,"turnover":105,)"
       R"("sum":16.67,"excise_prc":5,"excise_sum":5})"},
      {"discount lowers the turnover",
       {"120", "Б", "7", "-13"},
       R"({"name":"ПДВ Б","letter":"Б","excise_letter":null,"prc":7,"excise_turnover":0,"turnover":107,)"
       R"("sum":7,"excise_prc":0,"excise_sum":0})"},
      {"no letters",
       {"50", "", "0"},
       R"({"name":"БЕЗ ПДВ","letter":"","excise_letter":null,"prc":0,"excise_turnover":0,"turnover":50,)"
       R"("sum":0,"excise_prc":0,"excise_sum":0})"},
      {"letter Н in lower case",
       {"50", "н", "0"},
       R"({"name":"БЕЗ ПДВ Н","letter":"н","excise_letter":null,"prc":0,"excise_turnover":0,"turnover":50,)"
       R"("sum":0,"excise_prc":0,"excise_sum":0})"},
  };
  for (const TCase& Case : Cases) {
    TTaxTotals Taxes;
    double Markup = 0, Discount = 0;
    // Markup and Discount are running totals that the call adds into, so each case starts them at
    // zero.
    AddSaleTaxes(Taxes, SaleParams("1", "Z_SALE", "", {Case.Product}, {kCash100}), Markup, Discount);
    EXPECT_EQ(WriteJson(ReportTaxesJson(Taxes)), std::string("[") + Case.Expected + "]") << Case.Name;
  }
}

TEST(ReportSaleTaxes, OneEntryPerLetterAndRateOverSales) {
  TTaxTotals Taxes;
  double Markup = 0, Discount = 0;
  // Products given only a cost fall under letter А at 20%, as the А20 entry below shows. Its
  // turnover is 120+60+30 = 210, and its tax is 210*20/120 = 35.
  AddSaleTaxes(Taxes, SaleParams("1", "Z_SALE", "", {{"120"}, {"20", "Б", "7"}}, {kCash100}), Markup, Discount);
  // Two products of one group in one sale, and the same letter at another rate.
  AddSaleTaxes(Taxes, SaleParams("2", "Z_SALE", "", {{"60"}, {"30"}, {"14", "А", "7"}}, {kCash100}), Markup, Discount);
  ASSERT_EQ(Taxes.size(), 3u);
  const TJsonValue Json = ReportTaxesJson(Taxes);
  EXPECT_EQ(TaxWithLetter(Json, "Б"),
            R"({"name":"ПДВ Б","letter":"Б","excise_letter":null,"prc":7,"excise_turnover":0,"turnover":20,)"
            R"("sum":1.31,"excise_prc":0,"excise_sum":0})");
  // Entries are keyed by letter plus the rate as two-decimal text. The same letter at 7% and at
  // 20% therefore makes two keys, three entries in all. Б at 7% gives 20*7/107 = 1.308, which is
  // shown as 1.31.
  const TTax& A20 = Taxes.at("А" + FormatFixed2(20));
  EXPECT_DOUBLE_EQ(A20.TurnTax, 210);
  EXPECT_DOUBLE_EQ(A20.SumTax, 35);
  const TTax& A7 = Taxes.at("А" + FormatFixed2(7));
  EXPECT_DOUBLE_EQ(A7.TurnTax, 14);
  // 14*7/107 = 0.91589 is held unrounded here, while the JSON form rounds it.
  EXPECT_NEAR(A7.SumTax, 0.915887, 1e-6);  // a sale's own share stays unrounded until shown
}

TEST(ReportSaleTaxes, ExciseOfAGroupFollowsItsLatestExciseProduct) {
  TTaxTotals Taxes;
  double Markup = 0, Discount = 0;
  AddSaleTaxes(Taxes,
               SaleParams("1", "Z_SALE", "",
                          {{"100"}, {"105", "А", "20", "", "5", "Д"}, {"210", "А", "20", "", "5", ""}}, {kCash100}),
               Markup, Discount);
  // The group's turnover adds all three products, 100+105+210 = 415. The excise turnover adds only
  // the two excise products, 315, and their excise is 105*5/105 + 210*5/105 = 5 + 10 = 15. VAT
  // comes from 415 less the excise, 400*20/120. The excise letter and rate follow the last excise
  // product, whose letter is empty, so the excise name takes the tax letter.
  ASSERT_EQ(Taxes.size(), 1u);
  const TTax& Tax = Taxes.begin()->second;
  EXPECT_DOUBLE_EQ(Tax.TurnTax, 415);
  EXPECT_DOUBLE_EQ(Tax.TurnExc, 315);
  EXPECT_NEAR(Tax.SumExc, 15, 1e-9);
  EXPECT_NEAR(Tax.SumTax, 20 * 400.0 / 120, 1e-9);
  EXPECT_EQ(Tax.LetterExc, "");
  EXPECT_EQ(Tax.NameExc, "Акцизний податок А");
  EXPECT_DOUBLE_EQ(Tax.PrcExc, 5);
}

TEST(ReportSaleTaxes, ExciseNames) {
  struct TCase {
    TTestProduct Product;
    const char* NameExc;
  };
  // A blank excise letter acts as empty and takes the tax letter. With no tax letter either, the
  // name is a single space. A zero excise rate gives no excise name even when a letter is given.
  const TCase Cases[] = {
      {{"10", "А", "20", "", "5", "Д"}, "Акцизний податок Д"},
      {{"10", "А", "20", "", "5", " "}, "Акцизний податок А"},
      {{"10", "", "0", "", "5", ""}, " "},
      {{"10", "А", "20", "", "0", "Д"}, ""},
  };
  for (const TCase& Case : Cases) {
    TTaxTotals Taxes;
    double Markup = 0, Discount = 0;
    AddSaleTaxes(Taxes, SaleParams("1", "Z_SALE", "", {Case.Product}, {kCash100}), Markup, Discount);
    EXPECT_EQ(Taxes.begin()->second.NameExc, Case.NameExc) << Case.Product.ExciseLetter;
  }
}

TEST(ReportSaleTaxes, ProductDiscountsGoToMarkupOrDiscount) {
  TTaxTotals Taxes;
  double Markup = 0, Discount = 0;
  // A negative value is a discount, a positive one a markup, and a blank one neither. Discounts
  // add to 5 + 0.10 + 0.20 + 0.33 + 0.33 = 5.96, where unrounded values would add to 5.966.
  // Turnover is 700 + 3 - 5.96 = 697.04.
  AddSaleTaxes(Taxes,
               SaleParams("1", "Z_SALE", "",
                          {{"100", "А", "20", "-5"},
                           {"100", "А", "20", "3"},
                           {"100", "А", "20", " "},
                           {"100", "А", "20", "-0.1"},
                           {"100", "А", "20", "-0.2"},
                           {"100", "А", "20", "-0.333"},
                           {"100", "А", "20", "-0.333"}},
                          {kCash100}),
               Markup, Discount);
  EXPECT_EQ(WriteJson(FloatJson(Markup)), "3");
  // Every addition is rounded to kopecks.
  EXPECT_EQ(WriteJson(FloatJson(Discount)), "5.96");
  EXPECT_EQ(WriteJson(FloatJson(Taxes.begin()->second.TurnTax)), "697.04");
}

TEST(ReportSaleTaxes, ProductsEndAtTheFirstWithoutAName) {
  TParamList Params = SaleParams("1", "Z_SALE", "", {{"10"}, {"20"}, {"40"}}, {kCash100});
  // A blank name on the second product stops reading, so only the first product's 10 counts.
  Params.Set("products[1][name]", " ");
  TTaxTotals Taxes;
  double Markup = 0, Discount = 0;
  AddSaleTaxes(Taxes, Params, Markup, Discount);
  EXPECT_DOUBLE_EQ(Taxes.begin()->second.TurnTax, 10);

  // With the name restored, the third product is read again, and its non-numeric cost throws
  // EConvertError. Taxes still holds the first call's entry at that point.
  Params.Set("products[2][cost]", "dozen");
  Params.Set("products[1][name]", "Товар");
  EXPECT_THROW(AddSaleTaxes(Taxes, Params, Markup, Discount), EConvertError);
}

// One archived side's totals, with two payment forms and two tax entries. It is placed under
// "real" below, with "ret" null.
const char* const kArchivedTotals =
    R"({"sum":150.5,"orders_count":2,"round_sum_up":0.02,"round_sum_down":0.03,"markup":1,"discount":2,)"
    R"("pay_form":[{"pay_form_code":0,"pay_form_name":"Готівка","pay_form_payment_method":"","sum":100.5},)"
    R"({"pay_form_code":1,"pay_form_name":"Картка","pay_form_payment_method":"електронний платіжний засіб","sum":50}],)"
    R"("tax":[{"name":"ПДВ А","letter":"А","excise_letter":"Д","prc":20,"excise_turnover":120,"turnover":120,)"
    R"("sum":19.05,"excise_prc":5,"excise_sum":5.71},)"
    R"({"name":"БЕЗ ПДВ","letter":"","excise_letter":null,"prc":0,"excise_turnover":0,"turnover":30.5,)"
    R"("sum":0,"excise_prc":0,"excise_sum":0}]})";

TEST(ReportArchivedTotals, TwoReportsAddUp) {
  // A null "ret" adds nothing, so Returns stays at zero and writes null lists.
  const TJsonValue Report = Parsed(std::string(R"({"real":)") + kArchivedTotals + R"(,"ret":null})");
  TSalesTotals Sales, Returns;
  for (int I = 0; I < 2; ++I) {
    AddArchivedTotals("real", Report, Sales);
    AddArchivedTotals("ret", Report, Returns);
  }
  // Adding twice doubles the sums and counts. The tax-free entry's excise turnover becomes its
  // turnover, 61. Letter А shows a turnover of 240 less its 11.42 excise, which is 228.58. The
  // tax-free entry now comes first.
  EXPECT_EQ(
      WriteJson(ArchivedTotalsJson(Sales)),
      R"({"sum":301,"orders_count":4,"round_sum_up":0.04,"round_sum_down":0.06,"markup":2,"discount":4,)"
      R"("pay_form":[{"pay_form_code":0,"pay_form_name":"Готівка","pay_form_payment_method":"","sum":201},)"
      R"({"pay_form_code":1,"pay_form_name":"Картка","pay_form_payment_method":"електронний платіжний засіб","sum":100}],)"
      R"("tax":[{"name":"БЕЗ ПДВ","letter":"","excise_letter":null,"prc":0,"excise_turnover":61,"turnover":61,)"
      R"("sum":0,"excise_prc":0,"excise_sum":0},)"
      R"({"name":"ПДВ А","letter":"А","excise_letter":"Д","prc":20,"excise_turnover":240,"turnover":228.58,)"
      R"("sum":38.1,"excise_prc":5,"excise_sum":11.42}]})");
  EXPECT_EQ(WriteJson(ArchivedTotalsJson(Returns)),
            R"({"sum":0,"orders_count":0,"round_sum_up":0,"round_sum_down":0,"markup":0,"discount":0,)"
            R"("pay_form":null,"tax":null})");
}

TEST(ReportArchivedTotals, MembersMissingFromOlderReportsCountAsZero) {
  // This older form has no markup or discount members and gives sum as a string. The missing
  // members read as zero, and "10.5" is read as a number.
  const TJsonValue Report = Parsed(R"({"real":{"sum":"10.5","orders_count":1,"round_sum_up":0,"round_sum_down":0,)"
                                   R"("pay_form":null,"tax":null}})");
  TSalesTotals Sales;
  AddArchivedTotals("real", Report, Sales);
  EXPECT_EQ(Sales.Count, 1);
  EXPECT_DOUBLE_EQ(Sales.Sum, 10.5);
  EXPECT_DOUBLE_EQ(Sales.Markup + Sales.Discount, 0);
  EXPECT_TRUE(Sales.Payments.empty() && Sales.Taxes.empty());
}

TEST(ReportArchivedTotals, ArchivedTaxNamesAndExciseLetters) {
  struct TCase {
    const char* Element;
    const char* NameTax;
    const char* LetterExc;
    const char* NameExc;
  };
  // The excise letter is kept as raw text: JSON null becomes "null", "NULL" stays as it is, and an
  // absent member becomes empty. For naming, none of these counts as a letter, so the name takes
  // the tax letter, or a single space when that is empty too.
  const TCase Cases[] = {
      {R"({"letter":"А","prc":20,"excise_letter":"Д"})", "ПДВ А", "Д", "Акцизний податок Д"},
      {R"({"letter":"А","prc":20,"excise_letter":null})", "ПДВ А", "null", "Акцизний податок А"},
      {R"({"letter":"","prc":0,"excise_letter":"NULL"})", "БЕЗ ПДВ", "NULL", " "},
      {R"({"letter":"Н","prc":0})", "БЕЗ ПДВ Н", "", "Акцизний податок Н"},
  };
  for (const TCase& Case : Cases) {
    TTaxTotals Taxes;
    AddReportTaxes(Taxes, Parsed(std::string(R"({"tax":[)") + Case.Element + "]}"));
    ASSERT_EQ(Taxes.size(), 1u) << Case.Element;
    const TTax& Tax = Taxes.begin()->second;
    EXPECT_EQ(Tax.NameTax, Case.NameTax) << Case.Element;
    EXPECT_EQ(Tax.LetterExc, Case.LetterExc) << Case.Element;
    EXPECT_EQ(Tax.NameExc, Case.NameExc) << Case.Element;
  }
}

TEST(ReportArchivedTotals, PayFormCodeThatIsNoIntegerRaises) {
  TPaymentTotals Payments;
  // A non-numeric pay_form_code string throws rather than being read as zero.
  EXPECT_THROW(AddReportPayForms(Payments, Parsed(R"({"pay_form":[{"pay_form_code":"x","pay_form_name":"Картка"}]})")),
               EConvertError);
}

TEST(ReportSalesTotals, MembersOfAShiftWithoutSales) {
  // Even with no sales, every member is written, with zeros and null lists. Currency commission
  // and cost appear here but not in archived totals.
  EXPECT_EQ(WriteJson(SalesTotalsJson({})),
            R"({"sum":0,"total_currency_commission":0,"orders_count":0,"total_currency_cost":0,)"
            R"("round_sum_up":0,"round_sum_down":0,"markup":0,"discount":0,"pay_form":null,"tax":null})");
}

}  // namespace
