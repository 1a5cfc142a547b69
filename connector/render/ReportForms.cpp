/*
 * Writes the body of an X, Z or periodic report into a TReceiptText, from the Base64 JSON in the
 * request's xreport parameter. WriteReportBody parses it once and writes the title, the period for
 * a periodic report, and a totals section each for sales and returns. Cash lines, the last fiscal
 * check and, for an X report only, the register state follow. Members that are absent or null are
 * skipped line by line. When the data cannot be decoded or is not an object, only one error line
 * is written.
 */
#include "connector/render/ReportForms.h"

#include <optional>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Numbers.h"
#include "connector/render/TextLines.h"

namespace rivonex::render {

using namespace common;

namespace {

// A member that is present and not null.
const TJsonValue* SetMember(const TJsonValue& AObject, std::string_view AName) {
  // An absent member and a JSON null both give nullptr, so callers test both in one step.
  const TJsonValue* Value = AObject.Find(AName);
  return IsJsonValueSet(Value) ? Value : nullptr;
}

std::string Text(const TJsonValue& AValue) { return PrintableValue(AValue.ValueText()); }
std::string Text(const TJsonValue& AObject, std::string_view AName) {
  // Unlike SetMember, a present null is passed to ValueText like any other value; only an absent
  // member gives empty text.
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Text(*Value) : std::string();
}
double Amount(const TJsonValue& AObject, std::string_view AName) {
  // A missing or null amount counts as 0.
  const TJsonValue* Value = SetMember(AObject, AName);
  return Value ? TextToFloat(Value->ValueText()) : 0;
}

void AmountLine(TReceiptText& AOut, const TJsonValue& AObject, std::string_view AName, std::string_view ALabel) {
  // The line is written only when the member is set, so a zero amount still prints but a missing
  // one prints nothing.
  if (SetMember(AObject, AName)) AOut.Pair(ALabel, FormatFixed2(Amount(AObject, AName)));
}

void TextLine(TReceiptText& AOut, const TJsonValue& AObject, std::string_view AName, std::string_view ALabel) {
  if (const TJsonValue* Value = SetMember(AObject, AName)) AOut.Pair(ALabel, Text(*Value));
}

std::optional<TJsonValue> ReportData(const TParamList& AParams) {
  try {
    // A Base64 decoding error is caught here; it, or a result that is not a JSON object, gives
    // nullopt.
    std::optional<TJsonValue> Data = ParseJson(Base64Decode(AParams.Value("xreport")));
    if (Data && Data->IsObject()) return Data;
  } catch (const EConvertError&) {
  }
  return std::nullopt;
}

// One of the four sections of a tax array; the heading only when a line follows it.
class TTaxSection {
public:
  // FHeading is a view, so the heading must outlive the section; the string literals passed to it
  // do.
  TTaxSection(TReceiptText& AOut, std::string_view AHeading) : FOut(AOut), FHeading(AHeading) {}
  void Pair(std::string_view ALabel, double AAmount) {
    // The heading is written just before the first pair, so a section with no pairs leaves no
    // heading.
    if (!FStarted) FOut.Centred(FHeading);
    FStarted = true;
    FOut.Pair(ALabel, FormatFixed2(AAmount));
  }

private:
  TReceiptText& FOut;
  std::string_view FHeading;
  bool FStarted = false;
};

// The excise letter of a tax element when it has one of its own.
std::string OwnExciseLetter(const TJsonValue& ATax) {
  // Empty when the excise letter equals the element's own letter or is the text "null"; the excise
  // is then not listed separately.
  const std::string Letter = Text(ATax, "excise_letter");
  return Letter == Text(ATax, "letter") || Letter == "null" ? std::string() : Letter;
}

void TaxSections(TReceiptText& AOut, const std::vector<TJsonValue>& ATaxes) {
  TTaxSection Turnover(AOut, "ОБІГ");
  for (const TJsonValue& Tax : ATaxes) {
    const std::string Excise = OwnExciseLetter(Tax);
    const double Turn = Amount(Tax, "turnover");
    // With its own excise letter, the turnover line shows turnover less excise_sum, and the excise
    // turnover follows on a line of its own.
    Turnover.Pair("ОБІГ " + TaxLabel(Text(Tax, "letter"), ""), Excise.empty() ? Turn : Turn - Amount(Tax, "excise_sum"));
    if (!Excise.empty()) Turnover.Pair("ОБІГ " + Excise, Amount(Tax, "excise_turnover"));
  }
  const auto VatLabel = [](const TJsonValue& ATax) {
    return "ПДВ " + TaxLabel(Text(ATax, "letter"), " " + Text(ATax, "prc") + "%");
  };
  TTaxSection ByChecks(AOut, "ПОДАТКИ ПО ЧЕКАМ");
  for (const TJsonValue& Tax : ATaxes) ByChecks.Pair(VatLabel(Tax), Amount(Tax, "sum"));
  TTaxSection ByTurnover(AOut, "ПОДАТКИ ПО ОБІГУ");
  for (const TJsonValue& Tax : ATaxes) {
    const double Rate = Amount(Tax, "prc");
    const double Base = Amount(Tax, "turnover") - Amount(Tax, "excise_sum");
    // Tax contained in a price: rate × base / (rate + 100). For 20% on 120.00 this is 20 × 120 /
    // 120 = 20.00; a base or rate that is not above 0 prints 0.
    ByTurnover.Pair(VatLabel(Tax), Base > 0 && Rate > 0 ? RoundMoney(Rate * Base / (Rate + 100)) : 0);
  }
  TTaxSection ExciseTax(AOut, "АКЦИЗНИЙ ПОДАТОК");
  for (const TJsonValue& Tax : ATaxes) {
    const std::string Excise = OwnExciseLetter(Tax);
    const std::string Rate = " " + Text(Tax, "excise_prc") + "%";
    if (!Excise.empty()) {
      ExciseTax.Pair(Excise + Rate, Amount(Tax, "excise_sum"));
    } else if (Amount(Tax, "excise_sum") > 0) {
      const std::string Letter = Text(Tax, "letter");
      ExciseTax.Pair(Letter.empty() ? " " : Letter + Rate, Amount(Tax, "excise_sum"));
    }
  }
}

void TotalsSection(TReceiptText& AOut, const TJsonValue& ATotals, bool AReturns) {
  // Whether sum is present, even as null, decides both the heading and the closing total; a null
  // sum prints as 0 there.
  const bool HasSum = ATotals.Find("sum") != nullptr;
  if (HasSum) AOut.Centred(AReturns ? "ПОВЕРНЕННЯ" : "РЕАЛІЗАЦІЯ");
  for (const auto& [Name, Label] : {std::pair{"orders_count", "Кількість чеків"},
                                    std::pair{"round_sum_up", "Округ. в більшу сторону"},
                                    std::pair{"round_sum_down", "Округ. в меншу сторону"}})
    if (const TJsonValue* Value = SetMember(ATotals, Name)) AOut.Pair(Label, Text(*Value));
  if (const TJsonValue* PayForms = SetMember(ATotals, "pay_form"); PayForms && PayForms->IsArray()) {
    AOut.Ruler();
    for (const TJsonValue& PayForm : PayForms->Items()) {
      AOut.Pair(Text(PayForm, "pay_form_name"), FormatFixed2(Amount(PayForm, "sum")));
      // The method line needs both a pay_form_payment_method member and a pay_form_code above 0;
      // it is written with a leading dash and padded to the width.
      if (const TJsonValue* Method = PayForm.Find("pay_form_payment_method"); Method && Amount(PayForm, "pay_form_code") > 0)
        AOut.Padded("-" + Text(*Method));
    }
  }
  if (const TJsonValue* Taxes = SetMember(ATotals, "tax"); Taxes && Taxes->IsArray()) {
    AOut.Ruler();
    TaxSections(AOut, Taxes->Items());
  }
  for (const auto& [Name, Label] : {std::pair{"discount", "Знижка"}, std::pair{"markup", "Націнка"}})
    AmountLine(AOut, ATotals, Name, Label);
  if (HasSum) {
    AOut.Ruler();
    AOut.Pair("Загальна сума", FormatFixed2(Amount(ATotals, "sum")));
  }
}

std::string Title(TTypeOperation AType, const TJsonValue& AReport) {
  // Periodic and X titles are fixed; any other type is titled as a Z report, with its number when
  // set.
  if (AType == toZReportPer) return "ПЕРІОДИЧНИЙ ЗВІТ";
  if (AType == toXReport) return "X ЗВІТ";
  const TJsonValue* Number = SetMember(AReport, "number");
  return Number ? "Z ЗВІТ №" + Text(*Number) : "Z ЗВІТ";
}

void RegisterState(TReceiptText& AOut, const TJsonValue& AReport) {
  AOut.Ruler();
  TextLine(AOut, AReport, "count_off_check", "К-ть невигружених чеків");
  if (const TJsonValue* Offline = SetMember(AReport, "is_offline"))
    AOut.Pair("Режим", Offline->ValueText() == "true" ? "офлайн" : "онлайн");
  // Right puts the time alone at the right edge, on the line under the mode.
  if (const TJsonValue* Start = SetMember(AReport, "start_offline_time")) AOut.Right(Text(*Start));
  if (const TJsonValue* Open = SetMember(AReport, "shift_state"))
    AOut.Pair("Зміна", Open->ValueText() == "true" ? "відкрита" : "закрита");
  if (const TJsonValue* Opened = SetMember(AReport, "OPEN_SESSION_TIME")) AOut.Right(Text(*Opened));
}

}  // namespace

void WriteReportBody(TReceiptText& AOut, TTypeOperation AType, const TParamList& AParams) {
  const std::optional<TJsonValue> Report = ReportData(AParams);
  if (!Report) {
    AOut.Centred("# не вдалося отримати дані");
    return;
  }
  AOut.Centred(Title(AType, *Report));
  if (AType == toZReportPer) {
    AOut.Centred("З " + PrintableValue(AParams.Value("from")));
    AOut.Centred("ПО " + PrintableValue(AParams.Value("to")));
  }
  AOut.Ruler();
  // Sales come first, then returns, each followed by an empty line. A section that is missing or
  // not an object is skipped together with its blank line.
  for (const auto& [Name, Returns] : {std::pair{"real", false}, std::pair{"ret", true}})
    if (const TJsonValue* Totals = SetMember(*Report, Name); Totals && Totals->IsObject()) {
      TotalsSection(AOut, *Totals, Returns);
      AOut.Line("");
    }
  AmountLine(AOut, *Report, "service_input", "Службове внесення:");
  AmountLine(AOut, *Report, "service_output", "Службове вилучення:");
  AmountLine(AOut, *Report, "cash_withdrawal", "Видача коштів:");
  AmountLine(AOut, *Report, "cash_in_box", "Гроші в касі:");
  AmountLine(AOut, *Report, "cash_in_box_start", "Гроші в касі на початок зміни:");
  if (const TJsonValue* Last = SetMember(*Report, "last_fiscal_check"); Last && Last->IsObject()) {
    TextLine(AOut, *Last, "local_number", "Лок. номер останнього чека:");
    TextLine(AOut, *Last, "order_num", "Останній фіск. чек:");
  }
  if (AType == toXReport) RegisterState(AOut, *Report);
}

}  // namespace rivonex::render
