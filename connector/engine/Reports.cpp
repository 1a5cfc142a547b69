#include "connector/engine/Reports.h"

#include <functional>
#include <optional>
#include <variant>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "connector/engine/ReportChecks.h"
#include "connector/engine/ReportJson.h"
#include "connector/engine/ReportTotals.h"
#include "connector/render/DocumentPdf.h"
#include "connector/render/TextPrint.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

constexpr const char* kNoSalesTotals = "Не вдалося сформувати дані по реалізації";
constexpr const char* kNoReturnsTotals = "Не вдалося сформувати дані по поверненням";
constexpr const char* kNoLastCheck = "Не вдалося отримати останній чек";

TJsonValue DateTimeJson(const std::optional<TDateTime>& AValue) {
  return AValue ? TJsonValue::String(DateTimeText(*AValue)) : TJsonValue();
}

// The sales or returns (AActionType "Z_SALE" or "RETURN") of the shift; none when a recorded sale
// does not read, whose cause is logged.
std::optional<TSalesTotals> ShiftSalesTotals(const std::string& AFPNum, const std::string& AActionType) {
  try {
    TSalesTotals Totals;
    const auto AddSale = [&](const TParamList& ASale) {
      AddSalePayments(Totals.Payments, ASale);
      AddSaleTaxes(Totals.Taxes, ASale, Totals.Markup, Totals.Discount);
    };
    Totals.Sum = TDBConnect::GetSumCheck(AFPNum, AActionType, AddSale, Totals.Count, Totals.RoundUp, Totals.RoundDown);
    return Totals;
  } catch (const std::exception& E) {
    Log(AFPNum, std::string("AddSale: ") + E.what(), tmError);
    return std::nullopt;
  }
}

std::optional<TJsonValue> LastFiscalCheck(const std::string& AFPNum) {
  try {
    return LastFiscalCheckJson(AFPNum);
  } catch (const std::exception& E) {
    Log(AFPNum, std::string("GetLastCheck(X): ") + E.what(), tmError);
    return std::nullopt;
  }
}

// What the X report and the Z report data share: the shift's sales, returns, service amounts and
// cash, its checks on request, and its last fiscal check. The three failures named here refuse
// (their causes are logged where they happen); any other error raises.
TRefusable<TJsonValue> ShiftFigures(const std::string& AFPNum, bool AForZReport, bool AIncludeChecks) {
  const std::optional<TSalesTotals> Sales = ShiftSalesTotals(AFPNum, "Z_SALE");
  if (!Sales) return TRefusal{kNoSalesTotals, tmError};
  const std::optional<TSalesTotals> Returns = ShiftSalesTotals(AFPNum, "RETURN");
  if (!Returns) return TRefusal{kNoReturnsTotals, tmError};
  TJsonValue Report = TJsonValue::Object();
  Report.Add("real", SalesTotalsJson(*Sales));
  Report.Add("ret", SalesTotalsJson(*Returns));
  Report.Add("service_input", FloatJson(TDBConnect::GetSumService(AFPNum, "SERVICE_INPUT")));
  Report.Add("service_output", FloatJson(TDBConnect::GetSumService(AFPNum, "SERVICE_OUTPUT")));
  Report.Add("cash_withdrawal", FloatJson(TDBConnect::GetSumService(AFPNum, "CASH_WITHDRAWAL")));
  // Cash carried over from the previous shift counts when the register keeps it in the box.
  const double CashStart = TParam::GetSaveCashInBox(AFPNum) ? TParam::GetSumCashInBox(AFPNum) : 0;
  Report.Add("cash_in_box", MoneyJson(TDBConnect::CurrentSumInBox(AFPNum) + CashStart));
  Report.Add("cash_in_box_start", FloatJson(CashStart));
  if (AIncludeChecks) Report.Add("checks_list", ShiftChecksJson(AFPNum));
  if (AForZReport)
    if (const int64_t Number = TParam::GetLastNumZ(AFPNum); Number > 0)
      Report.Add("number", TJsonValue::Number(Number));
  std::optional<TJsonValue> LastCheck = LastFiscalCheck(AFPNum);
  if (!LastCheck) return TRefusal{kNoLastCheck, tmError};
  Report.Add("last_fiscal_check", std::move(*LastCheck));
  return Report;
}

// The X report's view of the register: certificate, offline numbers and state, cashier, shift.
void AddRegisterState(TJsonValue& AReport, const std::string& AFPNum, const std::string& AToken) {
  if (const std::optional<TDateTime> CertEnd = TDBConnect::GetCertEndByToken(AToken))
    AReport.Add("cert_end", DateTimeJson(CertEnd));
  const int Undelivered = TDBConnect::GetCountOffChecks(AFPNum);
  const std::optional<TDateTime> OfflineStart = TParam::GetStartOfflineSession(AFPNum);
  TDateTime FirstOperation{};
  const bool ShiftOpen = TDBConnect::GetFirstLastCheckForCurrrentSession(true, AFPNum, FirstOperation);
  AReport.Add("count_free_off_check", TJsonValue::Number(TDBConnect::GetCountOffId(AFPNum)));
  AReport.Add("count_off_check", TJsonValue::Number(Undelivered));
  AReport.Add("shift_state", TJsonValue::Bool(TDBConnect::GetCountCheckForCurrrentSession(AFPNum) > 0));
  AReport.Add("is_offline", TJsonValue::Bool(Undelivered > 0 || OfflineStart.has_value()));
  AReport.Add("full_name", TJsonValue::String(TDBConnect::GetFullName(AToken)));
  AReport.Add("start_offline_time", DateTimeJson(OfflineStart));
  AReport.Add("OPEN_SESSION_TIME", DateTimeJson(ShiftOpen ? std::optional(FirstOperation) : std::nullopt));
}

// The report data goes to the parameter list, where the print forms read it.
void PutReportData(TParamList& AParams, const TJsonValue& AReport) {
  AParams.Set("xreport", Base64Text(WriteJson(AReport)));
}

// A report rendered by the connector: text_print (unless the till asked for none, or AKeepText)
// and pdf (unless asked for none) from the text at the PDF's width. Both null when the report does
// not render, whose cause the rendering logs.
void AddPrintForms(TJsonValue& AReport, const TReservCheck& ACheck, const TParamList& AParams, bool AKeepText) {
  const int Width = render::GetPrintWidth(AParams, false);
  const std::string Text = render::CreateTextPrint(ACheck, AParams, Width);
  if (Text.empty()) {
    AReport.Add("text_print", AKeepText ? TJsonValue::String("") : TJsonValue());
    AReport.Add("pdf", TJsonValue());
    return;
  }
  const bool TextWanted = AKeepText || !TextToBool(AParams.Value("no_text_print"));
  AReport.Add("text_print", TextWanted ? TJsonValue::String(Text) : TJsonValue());
  AReport.Add("pdf", TextToBool(AParams.Value("no_pdf")) ? TJsonValue()
                                                             : TJsonValue::String(render::DocumentPdf(ACheck, AParams, Width, Text, "")));
}

TReservCheck ReportCheck(TTypeOperation AType, const std::string& AFPNum, bool AOffline) {
  TReservCheck Check;
  Check.TypeOperation = AType;
  Check.UseDate = Now();
  Check.NumFp = AFPNum;
  Check.IsOffline = AOffline;
  return Check;
}

// A shift report at the operation's boundary: an error becomes a refusal with its text, and the
// answer or that refusal is logged after AKind. The refusals of ShiftFigures pass unlogged.
TRefusable<std::string> ShiftReport(const std::string& AFPNum, const char* AKind,
                                    const std::function<TRefusable<TJsonValue>()>& ABuild) {
  TRefusable<std::string> Result;
  try {
    TRefusable<TJsonValue> Report = ABuild();
    if (const TRefusal* Refusal = std::get_if<TRefusal>(&Report)) return *Refusal;
    Result = WriteJson(std::get<TJsonValue>(Report));
  } catch (const std::exception& E) {
    Result = TRefusal{E.what(), tmError};
  }
  const TRefusal* Refusal = std::get_if<TRefusal>(&Result);
  Log(AFPNum, AKind + (Refusal ? MakeMessageJson(*Refusal) : std::get<std::string>(Result)), tmDebug);
  return Result;
}

}  // namespace

TRefusable<std::string> XReportAnswer(TParamList& AParams) {
  const std::string FPNum = AParams.Value("num_fiscal");
  return ShiftReport(FPNum, "X", [&]() -> TRefusable<TJsonValue> {
    TRefusable<TJsonValue> Figures = ShiftFigures(FPNum, false, TextToBool(AParams.Value("include_checks")));
    if (TJsonValue* Report = std::get_if<TJsonValue>(&Figures)) {
      AddRegisterState(*Report, FPNum, AParams.Value("api_token"));
      PutReportData(AParams, *Report);
      const TJsonValue* Offline = Report->Find("is_offline");
      AddPrintForms(*Report, ReportCheck(toXReport, FPNum, Offline && Offline->AsBool()), AParams, false);
    }
    return Figures;
  });
}

TRefusable<std::string> ZReportData(const std::string& AFPNum) {
  return ShiftReport(AFPNum, "Z", [&] { return ShiftFigures(AFPNum, true, true); });
}

std::string ArchivedZReport(const std::string& AFPNum, const std::string& ADate, TParamList& AParams) {
  const store::TDbRows Rows = TDBConnect::GetZReportArchive(AFPNum, ADate);
  if (Rows.empty()) return "{}";
  const bool Extended = TextToBool(AParams.Value("extended"));
  TSalesTotals Sales, Returns;
  double ServiceInput = 0, ServiceOutput = 0, CashInBox = 0;
  TJsonValue Checks = TJsonValue::Array();
  for (const store::TDbRow& Row : Rows) {
    const std::optional<TJsonValue> Report = ParseJson(Base64Decode(Row.Text("Z_REPORT")));
    if (!Report || !Report->IsObject()) continue;
    AddMoney(ServiceInput, MemberFloat(*Report, "service_input"));
    AddMoney(ServiceOutput, MemberFloat(*Report, "service_output"));
    // The cash in the box is a balance: the latest report's figure stands.
    if (IsJsonValueSet(Report->Find("cash_in_box"))) CashInBox = MemberFloat(*Report, "cash_in_box");
    if (const TJsonValue* List = Report->Find("checks_list"); Extended && List && List->IsArray())
      for (const TJsonValue& Check : List->Items()) Checks.Push(Check);
    AddArchivedTotals("real", *Report, Sales);
    AddArchivedTotals("ret", *Report, Returns);
  }
  TJsonValue Answer = TJsonValue::Object();
  Answer.Add("real", ArchivedTotalsJson(Sales));
  Answer.Add("ret", ArchivedTotalsJson(Returns));
  Answer.Add("service_input", FloatJson(ServiceInput));
  Answer.Add("service_output", FloatJson(ServiceOutput));
  Answer.Add("cash_in_box", MoneyJson(CashInBox));
  PutReportData(AParams, Answer);
  AddPrintForms(Answer, ReportCheck(toZReportPer, AFPNum, true), AParams, true);
  Answer.Add("from_date", TJsonValue::String(ADate));
  Answer.Add("to_date", TJsonValue::String(ADate));
  Answer.Add("checks_list", std::move(Checks));
  Answer.Add("is_offline", TJsonValue::Bool(true));
  return WriteJson(Answer);
}

}  // namespace rivonex::engine
