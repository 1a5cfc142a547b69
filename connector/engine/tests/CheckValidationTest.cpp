/*
 * Tests ValidateCheck on flat parameter lists that describe a check, as named lines such as
 * products[0][price]. A passing sale and a few builders make the inputs, and With applies per-case
 * changes to them. Verify sends each case through RefusalOf and compares the refusal, message and
 * level together, or nullopt for a pass. The cases cover each rule's refusal and its passing edge,
 * unreadable or out-of-range input, the tax and excise letter sets, which rule is named first, the
 * values read from a passed check, and a JSON body flattened by JsonToParams.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/JsonParams.h"
#include "common/Numbers.h"
#include "connector/engine/CheckValidation.h"

using namespace rivonex::engine;
using namespace common;

namespace common {
// Failures show the refusal's text rather than its bytes.
void PrintTo(const TRefusal& ARefusal, std::ostream* AOut) {
  *AOut << TypeMessageText(ARefusal.Level) << " " << ARefusal.Message;
}
}  // namespace common

namespace {

using TChanges = std::vector<TParamLine>;

// A sale that passes: two products totalling 89.96 after a discount, 0.04 of rounding, 90.00
// paid in cash from 100.00.
TParamList SaleCheck() {
  // Worked numbers: product 0 costs 2 × 20 = 40 and product 1 costs 55 − 5.04 = 49.96, so 89.96 +
  // 0.04 rounding = 90.00 = total_sum; the cash payment holds 90 + 10 change = 100 provided. The
  // empty round_rule is read as "10", and product 1 has no tax letter.
  return {{"total_sum", "90.00"},
          {"round_sum", "0.04"},
          {"round_rule", ""},
          {"footer", "Дякуємо за покупку"},
          {"payments[0][code]", "0"},
          {"payments[0][name]", "ГОТІВКА"},
          {"payments[0][sum]", "90.00"},
          {"payments[0][sum_provided]", "100.00"},
          {"payments[0][sum_remains]", "10.00"},
          {"products[0][name]", "Хліб"},
          {"products[0][amount]", "2"},
          {"products[0][price]", "20.00"},
          {"products[0][cost]", "40.00"},
          {"products[0][letters]", "А"},
          {"products[0][tax_prc]", "20"},
          {"products[1][name]", "Сир"},
          {"products[1][amount]", "1"},
          {"products[1][price]", "55.00"},
          {"products[1][cost]", "55.00"},
          {"products[1][sum_discount]", "-5.04"}};
}

// Each change replaces the first line of its name or is appended; an empty value stands for an
// absent parameter.
TParamList With(TParamList AList, const TChanges& AChanges) {
  // Changes apply in order, so when a name appears twice the later change wins.
  for (const TParamLine& Change : AChanges) AList.Set(Change.Name, Change.Value);
  return AList;
}

TParamList Sale(const TChanges& AChanges) { return With(SaleCheck(), AChanges); }

// One product paid with one payment of the same sum, without rounding.
TParamList OneLineCheck(const std::string& ASum, const std::string& ACode, const TChanges& AChanges = {}) {
  // The caller's changes are applied after the defaults, so they override the sum, price or
  // amount. With no round_sum or sum_remains line, the one payment must equal the total exactly.
  return With({{"total_sum", ASum},
               {"payments[0][code]", ACode},
               {"payments[0][name]", "ОПЛАТА"},
               {"payments[0][sum]", ASum},
               {"payments[0][sum_provided]", ASum},
               {"products[0][name]", "Товар"},
               {"products[0][amount]", "1"},
               {"products[0][price]", ASum},
               {"products[0][cost]", ASum}},
              AChanges);
}

// ACount products of 0.10 each, paid by card.
TParamList ManyProducts(int ACount) {
  // For example, ACount 502 gives "50.20". The loop also rewrites OneLineCheck's product 0 at
  // index 0, so the check ends up with exactly ACount products of 0.10 each, adding up to the
  // total. The card code keeps the cash-rounding rule out of play.
  const std::string Total = FormatFixed2(ACount * 0.10);
  TParamList List = OneLineCheck(Total, "1");
  for (int I = 0; I < ACount; ++I) {
    const std::string Prefix = "products[" + std::to_string(I) + "]";
    List.Set(Prefix + "[name]", "Товар " + std::to_string(I));
    List.Set(Prefix + "[amount]", "1");
    List.Set(Prefix + "[price]", "0.10");
    List.Set(Prefix + "[cost]", "0.10");
  }
  return List;
}

// ACount card payments of 1.00 each with distinct codes, for ACount products of 1.00.
TParamList ManyPayments(int ACount) {
  TParamList List = OneLineCheck(std::to_string(ACount), "1",
                                 {{"products[0][amount]", std::to_string(ACount)}, {"products[0][price]", "1"}});
  for (int I = 0; I < ACount; ++I) {
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    List.Set(Prefix + "[code]", std::to_string(I + 1));
    List.Set(Prefix + "[name]", "Картка " + std::to_string(I));
    List.Set(Prefix + "[sum]", "1");
    List.Set(Prefix + "[sum_provided]", "1");
  }
  return List;
}

// A number computed by the validation, as the user's number format writes it.
std::string Local(std::string AText) {
  // Messages quote numbers computed by the validator in the user's number format, while values
  // echoed from the input keep the text as sent (compare "-0,05" below).
  for (char& C : AText)
    if (C == '.') C = UserDecimalSeparator();
  return AText;
}

// Used with two-byte Cyrillic letters, so the 3000 limits below are shown to count characters, not
// bytes: 3001 "ж" is 6002 bytes.
std::string Letters(size_t ACount, const std::string& ALetter) {
  std::string Text;
  for (size_t I = 0; I < ACount; ++I) Text += ALetter;
  return Text;
}

// Reduces ValidateCheck's refusal-or-check result to the refusal alone, or nullopt when a
// TValidCheck comes back.
TCheckResult RefusalOf(const TParamList& AParams, bool ASkipRound = false) {
  const TRefusable<TValidCheck> Result = ValidateCheck(AParams, ASkipRound);
  if (const TRefusal* Refusal = std::get_if<TRefusal>(&Result)) return *Refusal;
  return std::nullopt;
}

struct TCase {
  const char* What;
  TParamList Params;
  TCheckResult Expected;  // nothing: the check passes
  // Passed as ValidateCheck's second argument; the one case that sets it lets a cash sum that is
  // not a multiple of the rounding step pass.
  bool SkipRound = false;
};

void Verify(const std::vector<TCase>& ACases) {
  // EXPECT rather than ASSERT, so every case runs even after a failure, and each failure is
  // labelled with the case's What text.
  for (const TCase& C : ACases) EXPECT_EQ(RefusalOf(C.Params, C.SkipRound), C.Expected) << C.What;
}

// Expected refusals pair a message with its level: in these cases breaking a rule or going out of
// range is a warning, and a missing or unreadable value is an error.
TRefusal Warning(std::string AMessage) { return {std::move(AMessage), tmWarning}; }
TRefusal Error(std::string AMessage) { return {std::move(AMessage), tmError}; }

}  // namespace

// Rounding bounds follow round_rule. An empty rule or "10" allows −0.04 to 0.05, so 0.06, −0,05
// and 0.051 are refused. "50" allows −0.24 to 0.25, so −0.25 and 0.26 are refused. The message
// quotes round_sum exactly as sent.
TEST(ValidateCheck, RefusesEachBrokenRuleWithItsMessage) {
  // Payment rules: codes must be unique; a code above 0 needs sum = sum_provided; sum + change
  // must equal the amount provided (90 + 5 ≠ 100); cash must be a multiple of the rounding step
  // (100.35 is not a multiple of 0.10, 100.30 not of 0.50); rounding needs cash; payments must add
  // up to the total (80 ≠ 90). Product rules: cost = price × amount (40 ≠ 41); the discount may
  // not exceed the cost (50 > 40); products plus rounding must match the total (40 + 50 + 0.04 =
  // 90.04 ≠ 90.00).
  Verify({
      {"rounding above 5 kopecks", Sale({{"round_sum", "0.06"}}),
       Warning("Округлення 0.06 не може бути менше -4 копійки та більше 5 копійок")},
      {"rounding below -4 kopecks, decimal comma quoted as sent", Sale({{"round_sum", "-0,05"}}),
       Warning("Округлення -0,05 не може бути менше -4 копійки та більше 5 копійок")},
      {"rounding 10 written out", Sale({{"round_rule", "10"}, {"round_sum", "0.051"}}),
       Warning("Округлення 0.051 не може бути менше -4 копійки та більше 5 копійок")},
      {"rounding to 50 below -24 kopecks", Sale({{"round_rule", "50"}, {"round_sum", "-0.25"}}),
       Warning("Округлення -0.25 не може бути менше -24 копійки та більше 25 копійок")},
      {"rounding to 50 above 25 kopecks", Sale({{"round_rule", "50"}, {"round_sum", "0.26"}}),
       Warning("Округлення 0.26 не може бути менше -24 копійки та більше 25 копійок")},
      {"footer of 3001 characters", Sale({{"footer", Letters(3001, "ж")}}), Warning("Коментарій більше 3000 символів")},
      {"footer of a megabyte", Sale({{"footer", std::string(1 << 20, 'x')}}),
       Warning("Коментарій більше 3000 символів")},
      {"no total", Sale({{"total_sum", ""}}), Error("Відсутній параметер \"total_sum\"")},
      {"negative total", Sale({{"total_sum", "-90.00"}}),
       Warning("\"total_sum\" не може бути від'ємним значенням (-90.00)")},
      {"the same code twice",
       Sale({{"payments[0][sum]", "50.00"},
             {"payments[0][sum_provided]", "50.00"},
             {"payments[0][sum_remains]", "0"},
             {"payments[1][code]", "0"},
             {"payments[1][name]", "ГОТІВКА"},
             {"payments[1][sum]", "40.00"},
             {"payments[1][sum_provided]", "40.00"}}),
       Warning("payments[1][code] повинен бути унікальним")},
      {"no payment name", Sale({{"payments[0][name]", ""}}), Error("Відсутній параметер \"payments[0][name]\"")},
      {"no payment sum", Sale({{"payments[0][sum]", ""}}), Error("Відсутній параметер \"payments[0][sum]\"")},
      {"no sum provided", Sale({{"payments[0][sum_provided]", ""}}),
       Error("Відсутній параметер \"payments[0][sum_provided]\"")},
      {"card paid more than its sum",
       OneLineCheck("50", "1", {{"payments[0][sum_provided]", "60"}, {"payments[0][sum_remains]", "10"}}),
       Warning("Для типу оплати з кодом більше 0, payments.sum має = payments.sum_provided")},
      {"zero payment without rounding",
       Sale({{"round_sum", "0"},
             {"payments[0][sum]", "0"},
             {"payments[0][sum_provided]", "0"},
             {"payments[0][sum_remains]", "0"}}),
       Warning("payments.sum має бути більше 0 (0)")},
      {"change that does not add up", Sale({{"payments[0][sum_remains]", "5.00"}}),
       Warning("Сума оплати(90.00) та решта (5.00) не збігаються з сумою від клієнта 100.00")},
      {"negative change", Sale({{"payments[0][sum]", "110.00"}, {"payments[0][sum_remains]", "-10"}}),
       Warning("Решта \"-10\" не може бути від'ємним значенням")},
      {"cash not a multiple of 10 kopecks", OneLineCheck("100.35", "0"),
       Warning("Сума \"" + Local("100.35") + "\" (готівкою) має бути кратною копійкам заокруглення")},
      {"cash not a multiple of 50 kopecks", OneLineCheck("100.30", "0", {{"round_rule", "50"}}),
       Warning("Сума \"" + Local("100.30") + "\" (готівкою) має бути кратною копійкам заокруглення")},
      {"rounding without cash",
       Sale({{"payments[0][code]", "1"}, {"payments[0][sum_provided]", "90.00"}, {"payments[0][sum_remains]", "0"}}),
       Warning("Округлення доступне тільки для готівки")},
      {"payments short of the total",
       Sale({{"payments[0][sum_provided]", "80.00"}, {"payments[0][sum]", "80.00"}, {"payments[0][sum_remains]", "0"}}),
       Warning("total_sum: \"90.00\" не співпадає з сумами в payments. Загальна сума \"80\"")},
      {"no product cost", Sale({{"products[1][cost]", ""}}), Error("Відсутній параметер \"products[1][cost]\"")},
      {"no product amount", Sale({{"products[0][amount]", ""}}), Error("Відсутній параметер \"products[0][amount]\"")},
      {"commodity code of 11 digits", Sale({{"products[0][uktzed]", "12345678901"}}),
       Warning(
           "УКТ ЗЕД \"12345678901\" не відповідає формату. Допустимі символи - цифри, максимальне число цифр - 10")},
      {"commodity code with a letter", Sale({{"products[0][uktzed]", "12a"}}),
       Warning("УКТ ЗЕД \"12a\" не відповідає формату. Допустимі символи - цифри, максимальне число цифр - 10")},
      {"excise stamps as one value", Sale({{"products[0][excise_barcode]", "ABC123"}}),
       Warning("\"excise_barcode\" має бути в вигляді масиву")},
      {"no-VAT letter in lower case with a tax", Sale({{"products[0][letters]", "н"}}),
       Warning("Податок \"БЕЗ ПДВ\" має бути 0%")},
      {"no letter with a tax", Sale({{"products[1][tax_prc]", "7"}}), Warning("Податок \"БЕЗ ПДВ\" має бути 0%")},
      {"Latin A that looks Cyrillic", Sale({{"products[0][letters]", "A"}}), Warning("Невірний символ податку \"A\"")},
      {"unknown tax letter, upper-cased", Sale({{"products[0][letters]", "ф"}}),
       Warning("Невірний символ податку \"Ф\"")},
      {"unknown excise letter, upper-cased", Sale({{"products[0][excise_letter]", "с"}}),
       Warning("Невірний символ акцизу \"С\"")},
      {"cost that is not price times amount", Sale({{"products[0][cost]", "41.00"}}),
       Warning("Ціна товару повинна price * amount = 40 != 41.00")},
      {"discount larger than the cost", Sale({{"products[0][sum_discount]", "-50"}}),
       Warning("Сума товару \"40.00\" менша суми знижки \"50\"")},
      {"products that do not add up to the total", Sale({{"products[1][sum_discount]", "-5.00"}}),
       Warning("total_sum: \"90.00\" не співпадає з сумами по позиціям (products). Загальна сума з урахуванням "
               "округлення \"" +
               Local("90.04") + "\"")},
  });
}

// Bad input that no rule above names: each is refused naming its field.
TEST(ValidateCheck, RefusesBadInputNamingTheField) {
  // Decimal commas are accepted, but "1.090,00" and 1e400, which overflows a double, are no
  // numbers. Values beyond ±1000000000 are warnings. A payment code must be a plain integer: no
  // sign, leading zero, fraction or overflow. Bad text is quoted to 40 characters plus an
  // ellipsis. Lists allow at most 501 products and 11 payments. A blank name counts as absent.
  // Names match regardless of case, and a line at a far index is reported under the next index the
  // list expects, here products[2].
  Verify({
      {"rounding that is no number", Sale({{"round_sum", "abc"}}),
       Error("Значення \"round_sum\" не є числом: \"abc\"")},
      {"total with thousands separators", Sale({{"total_sum", "1.090,00"}}),
       Error("Значення \"total_sum\" не є числом: \"1.090,00\"")},
      {"total beyond double", Sale({{"total_sum", "1e400"}}), Error("Значення \"total_sum\" не є числом: \"1e400\"")},
      {"price of a quadrillion", Sale({{"products[0][price]", "1e15"}}),
       Warning("Значення \"products[0][price]\" (1e15) виходить за межі ±1000000000")},
      {"absurd quantity", Sale({{"products[1][amount]", "-99999999999"}}),
       Warning("Значення \"products[1][amount]\" (-99999999999) виходить за межі ±1000000000")},
      {"no payment code", Sale({{"payments[0][code]", ""}}), Error("Відсутній параметер \"payments[0][code]\"")},
      {"payment code that is no integer", Sale({{"payments[0][code]", "1.5"}}),
       Error("Значення \"payments[0][code]\" не є цілим числом: \"1.5\"")},
      {"payment code beyond an integer", Sale({{"payments[0][code]", "99999999999"}}),
       Error("Значення \"payments[0][code]\" не є цілим числом: \"99999999999\"")},
      {"cash code written with a zero in front", Sale({{"payments[0][code]", "00"}}),
       Error("Значення \"payments[0][code]\" не є цілим числом: \"00\"")},
      {"payment code with a plus", Sale({{"payments[0][code]", "+1"}}),
       Error("Значення \"payments[0][code]\" не є цілим числом: \"+1\"")},
      {"a long bad text is quoted in part", Sale({{"payments[0][sum]", std::string(1 << 20, '9') + "x"}}),
       Error("Значення \"payments[0][sum]\" не є числом: \"" + std::string(40, '9') + "…\"")},
      {"negative card payment that balances a larger cash one",
       Sale({{"payments[0][sum]", "100.00"},
             {"payments[0][sum_remains]", "0"},
             {"payments[1][code]", "1"},
             {"payments[1][name]", "КАРТКА"},
             {"payments[1][sum]", "-10"},
             {"payments[1][sum_provided]", "-10"}}),
       Warning("\"payments[1][sum]\" не може бути від'ємним значенням (-10)")},
      {"negative price with negative amount", Sale({{"products[0][price]", "-20"}, {"products[0][amount]", "-2"}}),
       Warning("\"products[0][amount]\" має бути більше 0 (-2)")},
      {"zero amount", Sale({{"products[0][amount]", "0"}, {"products[0][cost]", "0"}}),
       Warning("\"products[0][amount]\" має бути більше 0 (0)")},
      {"negative price", Sale({{"products[0][price]", "-20"}, {"products[0][cost]", "-40"}}),
       Warning("\"products[0][price]\" не може бути від'ємним значенням (-20)")},
      {"tax over 100 %", Sale({{"products[0][tax_prc]", "150"}}),
       Warning("\"products[0][tax_prc]\" має бути від 0 до 100 (150)")},
      {"tax of -100 %", Sale({{"products[1][letters]", "Б"}, {"products[1][tax_prc]", "-100"}}),
       Warning("\"products[1][tax_prc]\" має бути від 0 до 100 (-100)")},
      {"excise that is no number", Sale({{"products[0][excise_prc]", "5%"}}),
       Error("Значення \"products[0][excise_prc]\" не є числом: \"5%\"")},
      {"negative excise", Sale({{"products[0][excise_letter]", "Д"}, {"products[0][excise_prc]", "-5"}}),
       Warning("\"products[0][excise_prc]\" має бути від 0 до 100 (-5)")},
      {"product name of a megabyte", Sale({{"products[1][name]", Letters(1 << 19, "я")}}),
       Warning("\"products[1][name]\" більше 3000 символів")},
      {"payment name of 3001 characters", Sale({{"payments[0][name]", Letters(3001, "г")}}),
       Warning("\"payments[0][name]\" більше 3000 символів")},
      {"1000 products", ManyProducts(1000), Warning("Кількість товарів (products) більша за 501")},
      {"502 products", ManyProducts(502), Warning("Кількість товарів (products) більша за 501")},
      {"12 payments", ManyPayments(12), Warning("Кількість оплат (payments) більша за 11")},
      {"a product after one without a name", Sale({{"products[1][name]", ""}, {"products[2][name]", "Масло"}}),
       Error("Відсутній параметер \"products[1][name]\"")},
      {"a product with a blank name", Sale({{"products[1][name]", "  "}}),
       Error("Відсутній параметер \"products[1][name]\"")},
      {"a payment with no name but a sum", Sale({{"payments[1][sum]", "5"}}),
       Error("Відсутній параметер \"payments[1][name]\"")},
      {"a product far beyond the list, in capitals", Sale({{"PRODUCTS[77][PRICE]", "5"}}),
       Error("Відсутній параметер \"products[2][name]\"")},
  });
}

// Each case sits on the passing side of a rule above, or shows a value the validator adjusts
// before checking it.
TEST(ValidateCheck, PassesTheEdgesOfEachRule) {
  // Rounding 0.05 needs a discount of −5.05 so that 40 + 49.95 + 0.05 = 90. A round_rule of "20"
  // skips the rounding rules. The price 10.005 rounds to 10.01 before × 3 = 30.03, and 24.70 × 0.5
  // = 12.35. A markup of +1.00 gives 41 + 48.96 = 89.96. A discount equal to the cost gives 0 +
  // 49.96 + 0.04 = 50. An empty element after the end of a list is ignored.
  Verify({
      {"the sale as it is", SaleCheck(), std::nullopt},
      {"rounding of 5 kopecks", Sale({{"round_sum", "0.05"}, {"products[1][sum_discount]", "-5.05"}}), std::nullopt},
      {"rounding of -4 kopecks", Sale({{"round_sum", "-0.04"}, {"products[1][sum_discount]", "-4.96"}}), std::nullopt},
      {"rounding to 50 by 25 kopecks",
       Sale({{"round_rule", "50"},
             {"round_sum", "0.25"},
             {"products[1][sum_discount]", "-4.75"},
             {"total_sum", "90.50"},
             {"payments[0][sum]", "90.50"},
             {"payments[0][sum_remains]", "9.50"}}),
       std::nullopt},
      {"another rounding step skips the rounding rules",
       Sale({{"round_rule", "20"},
             {"round_sum", "0.09"},
             {"total_sum", "90.05"},
             {"payments[0][sum]", "90.05"},
             {"payments[0][sum_remains]", "9.95"}}),
       std::nullopt},
      {"footer of 3000 characters", Sale({{"footer", Letters(3000, "ж")}}), std::nullopt},
      {"cash of 100.30", OneLineCheck("100.30", "0"), std::nullopt},
      {"cash of 100.35 with cash rounding skipped", OneLineCheck("100.35", "0"), std::nullopt, true},
      {"cash of 100.50 with rounding to 50", OneLineCheck("100.50", "0", {{"round_rule", "50"}}), std::nullopt},
      {"card with any kopecks", OneLineCheck("100.37", "1"), std::nullopt},
      {"cash handed over with change",
       OneLineCheck("50", "0", {{"payments[0][sum_provided]", "60"}, {"payments[0][sum_remains]", "10"}}),
       std::nullopt},
      {"decimal commas",
       Sale({{"total_sum", "90,00"},
             {"round_sum", "0,04"},
             {"payments[0][sum]", "90,00"},
             {"products[1][sum_discount]", "-5,04"}}),
       std::nullopt},
      {"price rounded before the cost",
       OneLineCheck("30.03", "1", {{"products[0][price]", "10.005"}, {"products[0][amount]", "3"}}), std::nullopt},
      {"fractional quantity",
       OneLineCheck("12.35", "1", {{"products[0][price]", "24.70"}, {"products[0][amount]", "0.5"}}), std::nullopt},
      {"exempt letter with a tax", Sale({{"products[0][letters]", "-н"}, {"products[0][tax_prc]", "20"}}),
       std::nullopt},
      {"no-VAT letter at 0 %", Sale({{"products[0][letters]", "Н"}, {"products[0][tax_prc]", "0"}}), std::nullopt},
      {"excise letter in lower case", Sale({{"products[0][excise_letter]", "д"}, {"products[0][excise_prc]", "5"}}),
       std::nullopt},
      {"commodity code of 10 digits", Sale({{"products[0][uktzed]", "1234567890"}}), std::nullopt},
      {"excise stamps as an array",
       Sale({{"products[0][excise_barcode][0]", "AAB1"}, {"products[0][excise_barcode][1]", "AAB2"}}), std::nullopt},
      {"markup", Sale({{"products[0][sum_discount]", "1.00"}, {"products[1][sum_discount]", "-6.04"}}), std::nullopt},
      {"discount equal to the cost",
       Sale({{"products[0][sum_discount]", "-40"},
             {"products[1][sum_discount]", "-5.04"},
             {"total_sum", "50.00"},
             {"payments[0][sum]", "50.00"},
             {"payments[0][sum_remains]", "50.00"}}),
       std::nullopt},
      {"zero check", OneLineCheck("0", "0", {{"products[0][price]", "0"}}), std::nullopt},
      {"501 products", ManyProducts(501), std::nullopt},
      {"11 payments", ManyPayments(11), std::nullopt},
      {"an empty element after the list", Sale({{"products[2][name]", ""}, {"payments[1][name]", " "}}), std::nullopt},
      {"card and cash",
       Sale({{"payments[0][sum]", "50.00"},
             {"payments[0][sum_remains]", "50.00"},
             {"payments[1][code]", "1"},
             {"payments[1][name]", "КАРТКА"},
             {"payments[1][sum]", "40.00"},
             {"payments[1][sum_provided]", "40.00"}}),
       std::nullopt},
  });
}

TEST(ValidateCheck, KnowsEveryTaxAndExciseLetter) {
  // Tax letters are matched after upper-casing, so lower-case "б", "е", "ж" and "-н" pass like
  // their capitals.
  for (const char* Letter : {"А", "Б", "В", "Г", "Д", "Е", "С", "Ж", "-Н", "б", "е", "ж", "-н"})
    EXPECT_EQ(RefusalOf(Sale({{"products[0][letters]", Letter}})), std::nullopt) << Letter;
  // An unknown letter is quoted upper-cased in the refusal.
  EXPECT_EQ(RefusalOf(Sale({{"products[0][letters]", "є"}})), Warning("Невірний символ податку \"Є\""));
  // The excise letters allowed are the six from А to Е; an empty excise letter counts as none and
  // passes.
  for (const char* Letter : {"А", "Б", "В", "Г", "Д", "Е", "", "в", "е"})
    EXPECT_EQ(RefusalOf(Sale({{"products[0][excise_letter]", Letter}})), std::nullopt) << Letter;
  // Each case pairs the letter sent with the upper-cased text the message quotes: Latin "e"
  // becomes "E", and the leading space and the doubled letter are kept as sent, so no trimming
  // happens.
  struct TCase {
    const char* Letter;
    const char* Upper;
  };
  // Tax letters that are no excise letters, and letters that only look like them.
  for (const TCase& C : {TCase{"С", "С"}, TCase{"ж", "Ж"}, TCase{"-Н", "-Н"}, TCase{"Н", "Н"}, TCase{"A", "A"},
                         TCase{"e", "E"}, TCase{"АА", "АА"}, TCase{" А", " А"}})
    EXPECT_EQ(RefusalOf(Sale({{"products[0][excise_letter]", C.Letter}})),
              Warning(std::string("Невірний символ акцизу \"") + C.Upper + "\""))
        << C.Letter;
}

// Only one refusal comes back, the first one met in the validator's order.
TEST(ValidateCheck, RefusesTheFirstBrokenRule) {
  // Broken rounding, footer and products: the rounding is named.
  EXPECT_EQ(RefusalOf(Sale({{"round_sum", "1"}, {"footer", Letters(3001, "a")}, {"products[0][cost]", "1"}})),
            Warning("Округлення 1 не може бути менше -4 копійки та більше 5 копійок"));
  // Payments are checked before products.
  EXPECT_EQ(RefusalOf(Sale({{"payments[0][sum_remains]", "1"}, {"products[0][letters]", "Q"}})),
            Warning("Сума оплати(90.00) та решта (1) не збігаються з сумою від клієнта 100.00"));
}

// A passed check comes back as typed values: decimal commas are read as numbers, tax and excise
// letters are upper-cased, the empty round_rule becomes "10", and product 1's missing letters stay
// empty.
TEST(ValidateCheck, ReadsThePassedCheckIntoValues) {
  const TRefusable<TValidCheck> Result = ValidateCheck(Sale({{"total_sum", "90,00"},
                                                             {"products[0][letters]", "а"},
                                                             {"products[0][excise_letter]", "д"},
                                                             {"products[0][excise_prc]", "5,5"},
                                                             {"products[1][sum_discount]", "-5,04"}}),
                                                       false);
  // When the check is refused, the failure output shows the refusal's message.
  ASSERT_TRUE(std::holds_alternative<TValidCheck>(Result)) << std::get<TRefusal>(Result).Message;
  const TValidCheck& Check = std::get<TValidCheck>(Result);
  EXPECT_DOUBLE_EQ(Check.TotalSum, 90);
  EXPECT_DOUBLE_EQ(Check.RoundSum, 0.04);
  EXPECT_EQ(Check.RoundRule, "10");
  ASSERT_EQ(Check.Payments.size(), 1u);
  EXPECT_EQ(Check.Payments[0].Code, 0);
  EXPECT_DOUBLE_EQ(Check.Payments[0].Sum, 90);
  EXPECT_DOUBLE_EQ(Check.Payments[0].SumProvided, 100);
  EXPECT_DOUBLE_EQ(Check.Payments[0].SumRemains, 10);
  ASSERT_EQ(Check.Products.size(), 2u);
  EXPECT_DOUBLE_EQ(Check.Products[0].Amount, 2);
  EXPECT_DOUBLE_EQ(Check.Products[0].Price, 20);
  EXPECT_DOUBLE_EQ(Check.Products[0].Cost, 40);
  EXPECT_EQ(Check.Products[0].Letters, "А");
  EXPECT_DOUBLE_EQ(Check.Products[0].TaxPrc, 20);
  EXPECT_EQ(Check.Products[0].ExciseLetter, "Д");
  EXPECT_DOUBLE_EQ(Check.Products[0].ExcisePrc, 5.5);
  EXPECT_DOUBLE_EQ(Check.Products[1].SumDiscount, -5.04);
  EXPECT_EQ(Check.Products[1].Letters, "");

  // A round_rule given as "50" is kept as the text sent.
  const TRefusable<TValidCheck> Fifty = ValidateCheck(OneLineCheck("100.50", "0", {{"round_rule", "50"}}), false);
  ASSERT_TRUE(std::holds_alternative<TValidCheck>(Fifty));
  EXPECT_EQ(std::get<TValidCheck>(Fifty).RoundRule, "50");
}

// The check as the till posts it, flattened by the request intake's own JSON reading.
TEST(ValidateCheck, TakesAFlattenedJsonBody) {
  // JsonToParams turns the body into indexed lines such as products[0][name]. JSON numbers and the
  // text "20,00" are both read as numbers, and the trailing {"name": ""} is an empty element after
  // the list, which is ignored. An excise_barcode array becomes indexed lines and passes, while a
  // single string stays a plain value and is refused.
  const auto Validate = [](const std::string& AProductExtra) {
    TParamList Params;
    JsonToParams(R"({"total_sum": 90.00, "round_sum": 0.04, "payments": [{"code": 0, "name": "ГОТІВКА", "sum": 90.00,
      "sum_provided": 100.00, "sum_remains": 10.00}], "products": [{"name": "Хліб", "amount": 2, "price": "20,00",
      "cost": 40.00, "letters": "а", "tax_prc": 20)" +
                     AProductExtra + R"(}, {"name": "Сир", "amount": 1,
      "price": 55, "cost": 55, "sum_discount": -5.04}, {"name": ""}]})",
                 Params);
    return RefusalOf(Params);
  };
  EXPECT_EQ(Validate(""), std::nullopt);
  EXPECT_EQ(Validate(R"(, "excise_barcode": ["AAB1", "AAB2"])"), std::nullopt);
  EXPECT_EQ(Validate(R"(, "excise_barcode": "AAB1")"), Warning("\"excise_barcode\" має бути в вигляді масиву"));
}
