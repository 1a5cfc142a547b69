/*
 * Checks a sale or return check before it is sent. TCheckValidator runs its steps in a fixed
 * order, and each step reads the parameter list and adds what it accepts to FCheck. The order
 * matters because later steps use earlier results. Rounding and total come first because the
 * payment rules compare against FRoundSum and FTotalSum. Payments are gathered before the
 * cash-rounding and payments-total checks read them. Product sums are added up before they are
 * compared with the total plus rounding. The first refusal ends the run.
 */
#include "connector/engine/CheckValidation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "common/Numbers.h"
#include "common/ParamChecks.h"
#include "common/Text.h"

namespace rivonex::engine {

using namespace common;

namespace {

// Two amounts closer than this are equal.
constexpr double kEpsilon = 0.000001;
// The largest amount, price or quantity taken: far beyond any till's check, and small enough
// that a double still holds every kopeck well inside kEpsilon.
constexpr double kMaxValue = 1'000'000'000;
// The longest footer, and the longest product or payment name, in characters.
constexpr size_t kMaxTextLength = 3000;
// How much of a caller's text our own refusals quote.
constexpr size_t kExcerptLength = 40;

// Comparisons with kEpsilon tolerance: Below(A, B) holds only when A is more than kEpsilon under
// B, so -0.0000005 is not below 0 and 0.0000005 is not above it.
bool Same(double A, double B) { return std::fabs(A - B) <= kEpsilon; }
bool Below(double A, double B) { return A < B - kEpsilon; }
bool Above(double A, double B) { return A > B + kEpsilon; }

// Most broken rules are refused at tmWarning; only missing parameters and unreadable numbers use
// tmError.
TRefusal Warning(std::string AMessage) { return TRefusal{std::move(AMessage), tmWarning}; }

// The text, cut after kExcerptLength characters, so that a refusal never echoes a huge value.
std::string Excerpt(std::string_view AText) {
  size_t Characters = 0;
  // Counts characters by UTF-8 lead bytes (those whose top two bits are not 10). The
  // post-increment compares the old count, so the cut falls where the 41st character starts,
  // keeping exactly kExcerptLength characters before the ellipsis.
  for (size_t I = 0; I < AText.size(); ++I)
    if ((static_cast<unsigned char>(AText[I]) & 0xC0) != 0x80 && Characters++ == kExcerptLength)
      return std::string(AText.substr(0, I)) + "…";
  return std::string(AText);
}

// Exact, case-sensitive match, which is why callers upper-case letters before asking.
bool OneOf(const std::string& AText, std::initializer_list<std::string_view> AValues) {
  return std::find(AValues.begin(), AValues.end(), AText) != AValues.end();
}

// A payment code in its one canonical form ("0", "12", "-3"): other spellings of the same number
// ("00", "+1", " 1") would pass here as one code and elsewhere, where cash is the text "0", as
// another.
bool ReadPaymentCode(const std::string& AText, int32_t& ACode) {
  // from_chars takes no '+' or spaces and fails on overflow. The round trip through to_string
  // refuses leading zeros and "-0": "007" reads as 7, but "7" != "007".
  const auto [End, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), ACode);
  return Error == std::errc() && End == AText.data() + AText.size() && std::to_string(ACode) == AText;
}

// A repeated group of the check and how many of its elements the rest of the connector reads
// (the receipt, the sales records): up to the first blank name after index 0, at most Limit.
struct TGroup {
  std::string_view Name;
  size_t Limit;
  std::string_view TooMany;
};
// Indexes 0 to 10 for payments and 0 to 500 for products are read; anything held beyond them is
// refused as too many.
constexpr TGroup kPayments{"payments", 11, "Кількість оплат (payments) більша за 11"};
constexpr TGroup kProducts{"products", 501, "Кількість товарів (products) більша за 501"};

// One past the highest index under which the request holds a non-blank value of the group
// ("payments[3]" or "payments[3][...]"); 0 when it holds none.
size_t HeldElements(const TParamList& AParams, std::string_view AGroup) {
  // Each digit step is clamped to kIndexCap, so "payments[99999999999999]" counts as a huge index
  // instead of wrapping to a small one.
  constexpr size_t kIndexCap = 1'000'000'000;  // more than any limit; keeps a long index from overflowing
  size_t Held = 0;
  for (const TParamLine& Line : AParams.Lines()) {
    const std::string_view Name = Line.Name;
    // Skips blank values and any name that is not the group name (ASCII, any case) followed
    // directly by '['.
    if (Trim(Line.Value).empty() || Name.size() <= AGroup.size() ||
        !SameTextAscii(Name.substr(0, AGroup.size()), AGroup) || Name[AGroup.size()] != '[')
      continue;
    size_t Pos = AGroup.size() + 1, Index = 0;
    // An index needs at least one digit and a closing ']': "payments[3][sum]" counts as index 3
    // (Held at least 4), while "payments[]" and "payments[x]" count for nothing.
    for (; Pos < Name.size() && Name[Pos] >= '0' && Name[Pos] <= '9'; ++Pos)
      Index = std::min(Index * 10 + size_t(Name[Pos] - '0'), kIndexCap);
    if (Pos > AGroup.size() + 1 && Pos < Name.size() && Name[Pos] == ']') Held = std::max(Held, Index + 1);
  }
  return Held;
}

// A numeric parameter: its text as sent (refusals quote it) and its value.
struct TNumber {
  std::string Text;
  double Value = 0;
};

class TCheckValidator {
public:
  // Keeps a reference to AParams, so the validator must not outlive them; ValidateCheck makes a
  // fresh one for each call.
  TCheckValidator(const TParamList& AParams, bool ASkipRound) : FParams(AParams), FSkipRound(ASkipRound) {}

  TRefusable<TValidCheck> Run() {
    using TStep = TCheckResult (TCheckValidator::*)();
    // Each step returns an empty result or a refusal. The first refusal is returned, and the later
    // steps never run.
    for (TStep Step :
         {&TCheckValidator::CheckRounding, &TCheckValidator::CheckFooter, &TCheckValidator::CheckTotal,
          &TCheckValidator::CheckPayments, &TCheckValidator::CheckCashRounding, &TCheckValidator::CheckPaymentsTotal,
          &TCheckValidator::CheckProducts, &TCheckValidator::CheckProductsTotal})
      if (TCheckResult Refusal = (this->*Step)()) return *std::move(Refusal);
    // Moves the collected check out, which leaves this validator spent after one Run.
    return std::move(FCheck);
  }

private:
  // TextToFloat's reading (an empty text is 0); a text that is no number, or a value beyond
  // kMaxValue, is refused naming the parameter.
  TCheckResult ReadNumber(const std::string& AName, TNumber& ANumber) const {
    // An empty value reads as 0, so optional numbers such as [sum_remains], [sum_discount] or
    // [tax_prc] count as 0 when left empty.
    ANumber.Text = FParams.Value(AName);
    try {
      ANumber.Value = TextToFloat(ANumber.Text);
    } catch (const EConvertError&) {
      return TRefusal{"Значення \"" + AName + "\" не є числом: \"" + Excerpt(ANumber.Text) + "\"", tmError};
    }
    // Out-of-range numbers are refused at tmWarning, unlike unreadable ones.
    if (std::fabs(ANumber.Value) > kMaxValue)
      return Warning("Значення \"" + AName + "\" (" + Excerpt(ANumber.Text) + ") виходить за межі ±1000000000");
    return std::nullopt;
  }

  TCheckResult CheckTextLength(const std::string& AName) const {
    // Counts UTF-8 characters, not bytes.
    if (Utf8Length(FParams.Value(AName)) > kMaxTextLength) return Warning("\"" + AName + "\" більше 3000 символів");
    return std::nullopt;
  }

  // Calls (this->*ACheck)(prefix) for every element that the connector reads, "payments[0]" first.
  // An element the request holds beyond them would reach the cloud service unchecked and be left
  // out of the receipt and the sales records, so it is refused rather than skipped.
  TCheckResult ForEachElement(const TGroup& AGroup, TCheckResult (TCheckValidator::*ACheck)(const std::string&)) {
    // Held is computed once over every line and is only used to tell "the list ends here" from "a
    // later element was left out".
    const size_t Held = HeldElements(FParams, AGroup.Name);
    for (size_t I = 0;; ++I) {
      if (I == AGroup.Limit) return Held > I ? TCheckResult{Warning(std::string(AGroup.TooMany))} : std::nullopt;
      const std::string Prefix = std::string(AGroup.Name) + "[" + std::to_string(I) + "]";
      // Element 0 is always checked; a blank name at I > 0 ends the list. If payments[0] and
      // payments[2] hold values but payments[1][name] is blank, Held is 3 > 1, and the refusal is
      // MissingParam("payments[1][name]").
      if (I > 0 && Trim(FParams.Value(Prefix + "[name]")).empty())
        return Held > I ? TCheckResult{MissingParam(Prefix + "[name]")} : std::nullopt;
      if (TCheckResult Refusal = (this->*ACheck)(Prefix)) return Refusal;
    }
  }

  TCheckResult CheckRounding() {
    if (TCheckResult Refusal = ReadNumber("round_sum", FRoundSum)) return Refusal;
    FCheck.RoundSum = FRoundSum.Value;
    FCheck.RoundRule = FParams.Value("round_rule");
    // Only rules "10" and "50" get a range here and a multiple test in CheckCashRounding; any
    // other rule text passes both unchecked.
    if (FCheck.RoundRule.empty()) FCheck.RoundRule = "10";
    const double R = FRoundSum.Value;
    // Rule "10" allows round_sum from -0.04 to 0.05, and rule "50" from -0.24 to 0.25, each within
    // kEpsilon.
    if (FCheck.RoundRule == "10" && (Below(R, -0.04) || Above(R, 0.05)))
      return Warning("Округлення " + FRoundSum.Text + " не може бути менше -4 копійки та більше 5 копійок");
    if (FCheck.RoundRule == "50" && (Below(R, -0.24) || Above(R, 0.25)))
      return Warning("Округлення " + FRoundSum.Text + " не може бути менше -24 копійки та більше 25 копійок");
    return std::nullopt;
  }

  TCheckResult CheckFooter() {
    if (Utf8Length(FParams.Value("footer")) > kMaxTextLength) return Warning("Коментарій більше 3000 символів");
    return std::nullopt;
  }

  TCheckResult CheckTotal() {
    // total_sum must be present and not negative; it is stored before payments because
    // CheckPayment's zero-sum rule reads it.
    if (TCheckResult Refusal = CheckRequiredParams(FParams, "total_sum")) return Refusal;
    if (TCheckResult Refusal = ReadNumber("total_sum", FTotalSum)) return Refusal;
    if (Below(FTotalSum.Value, 0))
      return Warning("\"total_sum\" не може бути від'ємним значенням (" + FTotalSum.Text + ")");
    FCheck.TotalSum = FTotalSum.Value;
    return std::nullopt;
  }

  TCheckResult CheckPayments() { return ForEachElement(kPayments, &TCheckValidator::CheckPayment); }

  TCheckResult CheckPayment(const std::string& APrefix) {
    const std::string CodeName = APrefix + "[code]";
    const std::string CodeText = FParams.Value(CodeName);
    TCheckPayment Payment;
    // The code is read first because the duplicate test needs it. An empty code is reported as
    // missing before the full required list is checked.
    if (CodeText.empty()) return MissingParam(CodeName);
    if (!ReadPaymentCode(CodeText, Payment.Code))
      return TRefusal{"Значення \"" + CodeName + "\" не є цілим числом: \"" + Excerpt(CodeText) + "\"", tmError};
    // FCheck.Payments holds only the earlier accepted payments, so the second payment with code 0
    // is the one refused.
    if (std::any_of(FCheck.Payments.begin(), FCheck.Payments.end(),
                    [&](const TCheckPayment& AOther) { return AOther.Code == Payment.Code; }))
      return Warning(CodeName + " повинен бути унікальним");

    const std::string Required = CodeName + ";" + APrefix + "[name];" + APrefix + "[sum];" + APrefix + "[sum_provided]";
    if (TCheckResult Refusal = CheckRequiredParams(FParams, Required)) return Refusal;
    if (TCheckResult Refusal = CheckTextLength(APrefix + "[name]")) return Refusal;
    TNumber Sum, Provided, Remains;
    for (auto [Name, Number] : {std::pair{"[sum]", &Sum}, {"[sum_provided]", &Provided}, {"[sum_remains]", &Remains}})
      if (TCheckResult Refusal = ReadNumber(APrefix + Name, *Number)) return Refusal;
    if (Below(Sum.Value, 0))
      return Warning("\"" + APrefix + "[sum]\" не може бути від'ємним значенням (" + Excerpt(Sum.Text) + ")");

    // Since the code is canonical, "0" means cash. Only cash may take more than the sum and give
    // change; for other codes sum must equal sum_provided, and the next rules then force
    // sum_remains to 0.
    if (CodeText != "0" && !Same(Sum.Value, Provided.Value))
      return Warning("Для типу оплати з кодом більше 0, payments.sum має = payments.sum_provided");
    // A zero payment is refused only when the total is positive and round_sum is 0.
    if (Above(FTotalSum.Value, 0) && Same(FRoundSum.Value, 0) && Same(Sum.Value, 0))
      return Warning("payments.sum має бути більше 0 (" + Sum.Text + ")");
    // For example, sum 95.00 and remains 5.00 must match provided 100.00.
    if (!Same(Provided.Value, Sum.Value + Remains.Value))
      return Warning("Сума оплати(" + Sum.Text + ") та решта (" + Remains.Text +
                     ") не збігаються з сумою від клієнта " + Provided.Text);
    if (Below(Remains.Value, 0)) return Warning("Решта \"" + Remains.Text + "\" не може бути від'ємним значенням");

    Payment.Sum = Sum.Value;
    Payment.SumProvided = Provided.Value;
    Payment.SumRemains = Remains.Value;
    FCheck.Payments.push_back(Payment);
    // The running payment total is passed through RoundMoney after each addition;
    // CheckPaymentsTotal compares it with total_sum.
    FPaymentsTotal = RoundMoney(FPaymentsTotal + Payment.Sum);
    return std::nullopt;
  }

  TCheckResult CheckCashRounding() {
    const auto Cash = std::find_if(FCheck.Payments.begin(), FCheck.Payments.end(),
                                   [](const TCheckPayment& APayment) { return APayment.Code == 0; });
    // round_sum applies only to cash: without a code-0 payment it must be 0.
    if (Cash == FCheck.Payments.end()) {
      if (!Same(FRoundSum.Value, 0)) return Warning("Округлення доступне тільки для готівки");
      return std::nullopt;
    }
    const bool Rounded = FCheck.RoundRule == "10" || FCheck.RoundRule == "50";
    // A cash sum that is not a multiple is allowed under SKIP_ROUND or a rule other than "10" or
    // "50".
    if (FSkipRound || !Rounded) return std::nullopt;
    // RoundMoney runs before the truncation, so a product just under a whole number, as 12.30 *
    // 100 can be in floating point, is not cut a kopeck short.
    const int64_t Kopecks = static_cast<int64_t>(std::trunc(RoundMoney(Cash->Sum * 100)));
    // Under rule "10", cash 12.35 gives 1235 % 10 = 5 and is refused, while 12.30 passes. Under
    // rule "50", 12.50 gives 1250 % 50 = 0 and passes.
    if (Kopecks % (FCheck.RoundRule == "10" ? 10 : 50) != 0)
      return Warning("Сума \"" + FormatFixed2(Cash->Sum) + "\" (готівкою) має бути кратною копійкам заокруглення");
    return std::nullopt;
  }

  TCheckResult CheckPaymentsTotal() {
    if (!Same(FPaymentsTotal, FTotalSum.Value))
      return Warning("total_sum: \"" + FTotalSum.Text + "\" не співпадає з сумами в payments. Загальна сума \"" +
                     FormatGeneral(FPaymentsTotal) + "\"");
    return std::nullopt;
  }

  TCheckResult CheckProducts() { return ForEachElement(kProducts, &TCheckValidator::CheckProduct); }

  TCheckResult CheckProduct(const std::string& APrefix) {
    const std::string Required =
        APrefix + "[name];" + APrefix + "[amount];" + APrefix + "[price];" + APrefix + "[cost]";
    if (TCheckResult Refusal = CheckRequiredParams(FParams, Required)) return Refusal;
    if (TCheckResult Refusal = CheckTextLength(APrefix + "[name]")) return Refusal;
    if (TCheckResult Refusal = CheckUktzed(FParams.Value(APrefix + "[uktzed]"))) return Refusal;
    // Any non-empty value held directly under [excise_barcode] is refused; the message asks for
    // the array form.
    if (!FParams.Value(APrefix + "[excise_barcode]").empty())
      return Warning("\"excise_barcode\" має бути в вигляді масиву");

    TCheckProduct Product;
    // Tax and excise letters are checked before any amount, price or cost is read.
    if (TCheckResult Refusal = CheckTax(APrefix, Product)) return Refusal;
    if (TCheckResult Refusal = CheckExcise(APrefix, Product)) return Refusal;

    TNumber Amount, Price, Cost, Discount;
    for (auto [Name, Number] :
         {std::pair{"[amount]", &Amount}, {"[price]", &Price}, {"[cost]", &Cost}, {"[sum_discount]", &Discount}})
      if (TCheckResult Refusal = ReadNumber(APrefix + Name, *Number)) return Refusal;
    if (!Above(Amount.Value, 0))
      return Warning("\"" + APrefix + "[amount]\" має бути більше 0 (" + Excerpt(Amount.Text) + ")");
    if (Below(Price.Value, 0))
      return Warning("\"" + APrefix + "[price]\" не може бути від'ємним значенням (" + Excerpt(Price.Text) + ")");
    // The cost is recomputed from the price passed through RoundMoney times the amount, and the
    // sent cost must match it: amount 2 at price 19.99 needs cost 39.98. The computed value is the
    // one stored.
    const double ComputedCost = RoundMoney(RoundMoney(Price.Value) * Amount.Value);
    if (!Same(ComputedCost, Cost.Value))
      return Warning("Ціна товару повинна price * amount = " + FormatGeneral(ComputedCost) + " != " + Cost.Text);
    // sum_discount is negative for a discount, and it may not take the line below zero: cost 39.98
    // with -40.00 gives -0.02 and is refused.
    if (Below(ComputedCost + Discount.Value, 0))
      return Warning("Сума товару \"" + Cost.Text + "\" менша суми знижки \"" +
                     FormatGeneral(std::fabs(Discount.Value)) + "\"");

    Product.Amount = Amount.Value;
    Product.Price = Price.Value;
    Product.Cost = ComputedCost;
    Product.SumDiscount = Discount.Value;
    FCheck.Products.push_back(std::move(Product));
    // The running total of line sums after discount or markup; CheckProductsTotal compares it with
    // total_sum.
    FProductsTotal = RoundMoney(FProductsTotal + ComputedCost + Discount.Value);
    return std::nullopt;
  }

  static TCheckResult CheckUktzed(const std::string& AUktzed) {
    // An empty code passes; any other must be 1 to 10 ASCII digits.
    if (!AUktzed.empty() && (AUktzed.size() > 10 ||
                             !std::all_of(AUktzed.begin(), AUktzed.end(), [](char C) { return C >= '0' && C <= '9'; })))
      return Warning("УКТ ЗЕД \"" + AUktzed +
                     "\" не відповідає формату. Допустимі символи - цифри, максимальне число цифр - 10");
    return std::nullopt;
  }

  // A percentage of the price: a negative one, or one over 100, would make the sales records'
  // tax shares meaningless (at -100 a division by zero).
  static TCheckResult CheckPercent(const std::string& AName, const TNumber& APercent) {
    // The range is 0 to 100 inclusive, within kEpsilon.
    if (Below(APercent.Value, 0) || Above(APercent.Value, 100))
      return Warning("\"" + AName + "\" має бути від 0 до 100 (" + Excerpt(APercent.Text) + ")");
    return std::nullopt;
  }

  TCheckResult CheckTax(const std::string& APrefix, TCheckProduct& AProduct) const {
    const std::string PercentName = APrefix + "[tax_prc]";
    TNumber Percent;
    if (TCheckResult Refusal = ReadNumber(PercentName, Percent)) return Refusal;
    AProduct.Letters = UpperText(FParams.Value(APrefix + "[letters]"));
    AProduct.TaxPrc = Percent.Value;
    // "Н" or no letter means no VAT, so the percentage must be 0. Any other letter must be on the
    // list, and only then is the percentage range checked.
    if (AProduct.Letters.empty() || AProduct.Letters == "Н") {
      if (Above(Percent.Value, 0)) return Warning("Податок \"БЕЗ ПДВ\" має бути 0%");
    } else if (!OneOf(AProduct.Letters, {"А", "Б", "В", "Г", "Д", "Е", "С", "Ж", "-Н"})) {
      return Warning("Невірний символ податку \"" + AProduct.Letters + "\"");
    }
    return CheckPercent(PercentName, Percent);
  }

  TCheckResult CheckExcise(const std::string& APrefix, TCheckProduct& AProduct) const {
    AProduct.ExciseLetter = UpperText(FParams.Value(APrefix + "[excise_letter]"));
    // The excise letter is optional; when given, it must be one of six letters.
    if (!AProduct.ExciseLetter.empty() && !OneOf(AProduct.ExciseLetter, {"А", "Б", "В", "Г", "Д", "Е"}))
      return Warning("Невірний символ акцизу \"" + AProduct.ExciseLetter + "\"");
    const std::string PercentName = APrefix + "[excise_prc]";
    TNumber Percent;
    if (TCheckResult Refusal = ReadNumber(PercentName, Percent)) return Refusal;
    AProduct.ExcisePrc = Percent.Value;
    return CheckPercent(PercentName, Percent);
  }

  TCheckResult CheckProductsTotal() {
    const double WithRounding = FProductsTotal + FRoundSum.Value;
    if (!Same(WithRounding, FTotalSum.Value))
      return Warning("total_sum: \"" + FTotalSum.Text +
                     "\" не співпадає з сумами по позиціям (products). Загальна сума з урахуванням округлення \"" +
                     FormatGeneral(WithRounding) + "\"");
    return std::nullopt;
  }

  const TParamList& FParams;
  const bool FSkipRound;
  // FRoundSum and FTotalSum are filled by the first steps and read by the payment, cash-rounding
  // and total steps after them.
  TNumber FRoundSum;
  TNumber FTotalSum;
  // Running sums built up while elements are accepted, compared with total_sum by the two total
  // steps.
  double FPaymentsTotal = 0;
  double FProductsTotal = 0;
  TValidCheck FCheck;
};

}  // namespace

TRefusable<TValidCheck> ValidateCheck(const TParamList& AParams, bool ASkipRound) {
  return TCheckValidator(AParams, ASkipRound).Run();
}

}  // namespace rivonex::engine
