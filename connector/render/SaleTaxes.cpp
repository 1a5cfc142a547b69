#include "connector/render/SaleTaxes.h"

#include <algorithm>

#include "common/Numbers.h"
#include "common/ParamList.h"
#include "common/Text.h"

namespace rivonex::render {

using namespace common;

namespace {

constexpr const char* kNoVat = "БЕЗ ПДВ";
constexpr const char* kNoVatN = "БЕЗ ПДВ Н";

// A group's key and its tax's name share their rules: no letter, the letter Н, a letter without
// a rate, or a VAT letter with its rate.
std::pair<std::string, std::string> KeyAndName(const std::string& ALetters, const std::string& ARate) {
  const std::string Letter = UpperText(Trim(ALetters));
  if (Letter.empty()) return {kNoVat, kNoVat};
  if (Letter == "Н") return {kNoVatN, kNoVatN};
  if (ARate.empty()) return {std::string(kNoVat) + " " + ALetters, std::string(kNoVat) + " " + ALetters};
  return {ALetters + "_" + ARate, "ПДВ " + ALetters};
}

}  // namespace

void TSaleTaxes::AddProduct(const TParamList& AParams, int AIndex) {
  TListItem Product(AParams, "products", AIndex);
  const auto Field = [&](const char* AName) { return Product.Field(AName); };
  const std::string Letters = Field("letters");
  const std::string Rate = Field("tax_prc");
  const double ExcisePrc = TextToFloat(Field("excise_prc"));
  const double Turnover = TextToFloat(Field("cost")) + TextToFloat(Field("sum_discount"));
  auto [Key, Name] = KeyAndName(Letters, Rate);
  auto Group = std::find_if(FGroups.begin(), FGroups.end(), [&](const auto& AGroup) { return AGroup.first == Key; });
  if (Group == FGroups.end()) {
    TTax Tax;
    Tax.LetterTax = Letters;
    Tax.NameTax = std::move(Name);
    Tax.LetterExc = Field("excise_letter");
    Tax.PrcExc = ExcisePrc;
    Tax.PrcTax = TextToFloat(Rate);
    Tax.TurnTax = Turnover;
    Tax.TurnExc = ExcisePrc > 0 ? Turnover : 0;
    FGroups.emplace_back(std::move(Key), std::move(Tax));
    Group = FGroups.end() - 1;
  } else {
    TTax& Tax = Group->second;
    Tax.TurnTax += Turnover;
    if (ExcisePrc > 0) {
      Tax.TurnExc += Turnover;
      Tax.PrcExc = ExcisePrc;
      Tax.LetterExc = Field("excise_letter");
    }
  }
  TTax& Tax = Group->second;
  if (ExcisePrc > 0)
    Tax.NameExc = Tax.LetterTax.empty() && Tax.LetterExc.empty()
                      ? " "
                      : "Акцизний податок " + (Tax.LetterExc.empty() ? Tax.LetterTax : Tax.LetterExc);
  // The taxes are the shares included in the prices: the excise first, VAT on the rest.
  Tax.SumExc = Tax.PrcExc * Tax.TurnExc / (Tax.PrcExc + 100);
  Tax.SumTax = Tax.PrcTax * RoundMoney(Tax.TurnTax - Tax.SumExc) / (Tax.PrcTax + 100);
}

}  // namespace rivonex::render
