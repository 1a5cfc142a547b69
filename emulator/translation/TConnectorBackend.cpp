/*
 * Carries out the fiscal backend's commands by posting JSON requests to the connector and reading
 * its answers, each call through a fresh command scope and, where figures are needed, its own X
 * report that is fetched at most once. The shift start, the last local number and the shift's
 * sales and returns totals are cached across calls; ResetCache drops the number and the totals,
 * and only a Z report drops the shift start. Documents that are accepted are numbered by
 * CountDocument, which raises LAST_NUM_CHECK in the settings. With sending off no request goes
 * out: figures come back neutral, and registrations succeed and are still counted.
 */
#include "emulator/translation/TConnectorBackend.h"

#include "common/CodePage.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "emulator/translation/CommonFields.h"
#include "emulator/translation/DecimalJson.h"
#include "emulator/translation/RecordFields.h"
#include "emulator/translation/SaleDraft.h"

namespace quedrin {

namespace {

using common::TJsonValue;
using common::tmError;
using common::tmInfo;
using common::tmTrace;
using common::WriteJson;

// The shift must have run for fewer whole hours than this: 23 h 59 min passes, 24 h is refused.
constexpr std::int64_t kLongestShiftHours = 24;
// Service input and output: the direction letter, then the amount in kopecks (10 digits).
constexpr std::size_t kShortestCashInOut = 11;

// The Z report has no path of its own: it posts to "shift" and names itself through "action_type".
// A kind outside the three cases gives an empty path.
std::string_view ReportPath(TReportKind AKind) {
  switch (AKind) {
    case TReportKind::rkX: return "shift/xReport";
    case TReportKind::rkZ: return "shift";
    case TReportKind::rkPeriod: return "shift/zReport/period";
  }
  return {};
}

// Shows and prints the receipt text of a connector's answer, when it has one.
void PrintAnswerReceipt(TCommandScope& AScope, const TConnectorAnswer& AAnswer, bool AWithQr) {
  // An answer without "text_print" prints nothing. The QR data is passed on only when AWithQr is
  // set, and only sales set it.
  const TJsonValue Json = AnswerJson(AAnswer.FText);
  const std::string Receipt = MemberText(Json, "text_print");
  if (!Receipt.empty()) AScope.PrintReceipt(Receipt, AWithQr ? MemberText(Json, "qr_data") : std::string());
}

}  // namespace

// The number comes from the cache when it is known; if the connector fails, the number is 0 and
// FConnectorFailed is set.
TLastCheckNumber TConnectorBackend::LastCheckNumber(IEngineHooks& AEngine) {
  TCommandScope Scope = ScopeFor(AEngine);
  const TLastCheck Last = QueryLastCheck(Scope, false);
  return {Last.FNumber, Last.FConnectorFailed};
}

bool TConnectorBackend::ShiftClosed(IEngineHooks& AEngine) {
  // Once the shift start is known, the shift counts as open without asking. A "shift_state" that
  // is missing or anything but "false" also counts as open.
  if (FShiftStart) return false;
  TCommandScope Scope = ScopeFor(AEngine);
  return XReportFor(Scope).Value("shift_state") == "false";
}

TShiftTotals TConnectorBackend::ShiftTotals(IEngineHooks& AEngine) {
  TCommandScope Scope = ScopeFor(AEngine);
  TXReport Report = XReportFor(Scope);
  TShiftTotals Totals;
  // Both totals share one X report, and it is asked for only when a total is not cached yet, so
  // with both cached no request is made.
  Totals.FSales = Total(FSalesTotal, Report, "real");
  Totals.FReturns = Total(FReturnsTotal, Report, "ret");
  return Totals;
}

TCashFigures TConnectorBackend::CashFigures(IEngineHooks& AEngine) {
  // With sending off, the three figures are zeros and no X report is read.
  if (FSendingOff) return {"0", "0", "0"};
  TCommandScope Scope = ScopeFor(AEngine);
  TXReport Report = XReportFor(Scope);
  return {Report.Value("service_input"), Report.Value("service_output"), Report.Value("cash_in_box")};
}

bool TConnectorBackend::CheckShiftAge(IEngineHooks& AEngine) {
  TCommandScope Scope = ScopeFor(AEngine);
  TXReport Report = XReportFor(Scope);
  return ShiftAgeAllows(Scope, Report);
}

TOutcome TConnectorBackend::RunCashInOut(IEngineHooks& AEngine, std::string_view AData) {
  TCommandScope Scope = ScopeFor(AEngine);
  // The data is the direction letter plus ten digits of kopecks, so "I000000100" (10 characters)
  // is refused before any request.
  if (AData.size() < kShortestCashInOut) {
    Scope.Trace("Некоректні дані: " + common::OemToUtf8(AData), tmError);
    return TOutcome::ocBadData;
  }
  // Characters 2 to 11 hold the kopecks: "I0000012345" gives 12345, which is 123.45. Non-digits
  // raise here, before anything is posted.
  const std::int64_t Amount = DigitsValue(Field(AData, 2, 10));
  // 'I' means input; every other letter is sent as output.
  const bool Input = AData.front() == 'I';
  Scope.Trace(std::string("Опис команди: ") + (Input ? "Внесення" : "Винесення") + " (" +
                  common::FormatFixed2(static_cast<double>(Amount) / 100) + ")",
              tmInfo);
  // One X report serves both the shift-age check and the cash check, so at most one request goes
  // out before the document.
  TXReport Report = XReportFor(Scope);
  if (!ShiftAgeAllows(Scope, Report)) return TOutcome::ocShiftTooOld;
  // Only the letter 'O' is checked against the cash in the box; the shift age is checked first, so
  // an old shift is refused even when the cash would not cover.
  if (AData.front() == 'O' && !CashInBoxCovers(Report, Amount)) return TOutcome::ocNotEnoughCash;

  TJsonValue Request = CommonFields(FSettings, "check/service");
  Request.Add("action_type", TJsonValue::String(Input ? "SERVICE_INPUT" : "SERVICE_OUTPUT"));
  // MoneyNumber turns kopecks into money: 12345 is sent as 123.45.
  Request.Add("sum", MoneyNumber(Amount));
  Scope.Trace("CAIO (json): " + WriteJson(Request), tmTrace);
  const TConnectorAnswer Answer = PostUnlessOff(Scope, "check/service", Request);
  if (!Answer.FSuccess) {
    Scope.Trace("GetCaio (error): " + Answer.FText, tmError);
    return TOutcome::ocConnectorFailed;
  }
  // The document is counted only after the connector accepted it; a refusal leaves LAST_NUM_CHECK
  // unchanged.
  CountDocument();
  PrintAnswerReceipt(Scope, Answer, false);
  return TOutcome::ocDone;
}

TOutcome TConnectorBackend::RunReport(IEngineHooks& AEngine, TReportKind AKind, std::string_view AFrom,
                                      std::string_view ATo) {
  // With sending off, every report succeeds without a request and without printing.
  if (FSendingOff) return TOutcome::ocDone;
  TCommandScope Scope = ScopeFor(AEngine);
  const std::string_view Path = ReportPath(AKind);
  TJsonValue Request = CommonFields(FSettings, Path);
  switch (AKind) {
    case TReportKind::rkX:
      // The shift start is known only after an X report gave it, so this opening check runs only
      // while the start is unknown. OpenShiftFirst writes into this same Request.
      if (FSettings.OpenSessionX() && !FShiftStart) OpenShiftFirst(Scope, Request);
      break;
    case TReportKind::rkZ:
      // Forgetting the start makes the next shift-age check read the new shift's start from a
      // fresh X report.
      FShiftStart.reset();
      Request.Add("action_type", TJsonValue::String("Z_REPORT"));
      break;
    case TReportKind::rkPeriod:
      Request.Add("from", TJsonValue::String(std::string(AFrom)));
      Request.Add("to", TJsonValue::String(std::string(ATo)));
      break;
  }
  Scope.Trace("Report (json): " + WriteJson(Request), tmTrace);
  // A plain Post is used here because the sending-off case has already returned.
  const TConnectorAnswer Answer = Scope.Post(Path, Request);
  if (!Answer.FSuccess) {
    Scope.Trace("Report (error): " + Answer.FText, tmError);
    return TOutcome::ocConnectorFailed;
  }
  // Reports are printed but never counted as documents.
  PrintAnswerReceipt(Scope, Answer, false);
  return TOutcome::ocDone;
}

TSaleResult TConnectorBackend::RegisterSale(IEngineHooks& AEngine, const std::vector<std::string>& ARecords,
                                            std::string_view ACommand, std::string_view AFooter, bool ACashRounding) {
  // The last record must start with the expected closing command, compared with case (the command
  // "comp" does not match "COMP"). Nothing is posted when it does not match.
  if (ARecords.empty() || !ARecords.back().starts_with(ACommand)) return {TOutcome::ocOutOfOrder};
  TCommandScope Scope = ScopeFor(AEngine);
  // The draft is built before any request, so a malformed record raises without anything posted.
  // Each payment code's name is looked up in the settings.
  const TSaleDraft Draft = DraftSale(ARecords, ACashRounding, ReadTaxSettings(FSettings),
                                     [this](int ACode) { return FSettings.GetPay(ACode); });
  // The rounding is added to the payment record's total: with 1007 kopecks and rounding 3, the
  // request carries total_sum 10.1 and round_sum 0.03.
  const std::int64_t RoundedTotal = Draft.FTotal + Draft.FPayments.FRounding;

  TJsonValue Request = CommonFields(FSettings, "check/sale");
  Request.Add("action_type", TJsonValue::String(Draft.FReturn ? "RETURN" : "Z_SALE"));
  Request.Add("footer", TJsonValue::String(std::string(AFooter)));
  Request.Add("products", Draft.FProducts);
  Request.Add("total_sum", MoneyNumber(RoundedTotal));
  Request.Add("round_sum", MoneyNumber(Draft.FPayments.FRounding));
  // Only a return that pays out cash is checked against the cash in the box, using the unrounded
  // total. Only here is an X report asked for during a sale.
  if (Draft.FReturn && Draft.FPayments.FCash > 0) {
    TXReport Report = XReportFor(Scope);
    if (!CashInBoxCovers(Report, Draft.FTotal)) return {TOutcome::ocNotEnoughCash};
  }
  Request.Add("payments", Draft.FPayments.FItems);
  Scope.Trace("Sale (json): " + WriteJson(Request), tmTrace);
  const TConnectorAnswer Answer = PostUnlessOff(Scope, "check/sale", Request);
  if (!Answer.FSuccess) {
    Scope.Trace("Sale (error): " + Answer.FText, tmError);
    return {TOutcome::ocConnectorFailed};
  }
  // The cached shift total grows by the rounded total in money units, for example 100 + 10.1 =
  // 110.1. A total that is not cached stays unknown and is read from the next X report.
  const std::int64_t Number = CountDocument();
  std::optional<double>& ShiftTotal = Draft.FReturn ? FReturnsTotal : FSalesTotal;
  if (ShiftTotal) *ShiftTotal += static_cast<double>(RoundedTotal) / 100;
  PrintAnswerReceipt(Scope, Answer, true);
  // The result carries the payment record's unrounded total, not the rounded total_sum.
  return {TOutcome::ocDone, Number, Draft.FTotal};
}

void TConnectorBackend::PrintLastCheck(IEngineHooks& AEngine) {
  TCommandScope Scope = ScopeFor(AEngine);
  const TLastCheck Last = QueryLastCheck(Scope, true);
  // With no number or no receipt, nothing is printed and the count is not carried forward.
  if (Last.FNumber == 0 || Last.FReceipt.empty()) return;
  // A check registered by the connector right after Quedrin's last one carries the count forward.
  if (Last.FNumber == FSettings.LastNumCheck() + 1LL) FSettings.SetLastNumCheck(static_cast<int>(Last.FNumber));
  Scope.PrintReceipt(Last.FReceipt);
}

// The shift start survives a reset; only a Z report clears it.
void TConnectorBackend::ResetCache() {
  FLocalNumber.reset();
  FSalesTotal.reset();
  FReturnsTotal.reset();
}

TConnectorBackend::TLastCheck TConnectorBackend::QueryLastCheck(TCommandScope& AScope, bool AWithReceipt) {
  TLastCheck Last;
  if (FSendingOff) {
    Last.FNumber = FSettings.LastNumCheck();
    return Last;
  }
  // The cache answers only requests for the number; a request for the receipt always goes to the
  // connector.
  if (!AWithReceipt && FLocalNumber) {
    Last.FNumber = *FLocalNumber;
    return Last;
  }
  constexpr std::string_view kPath = "shift/lastCheck";
  TJsonValue Request = CommonFields(FSettings, kPath);
  Request.Add("text_print", TJsonValue::Bool(AWithReceipt));
  AScope.Trace("GetLastNum (json): " + WriteJson(Request), tmTrace);
  const TConnectorAnswer Answer = AScope.Post(kPath, Request);
  if (!Answer.FSuccess) {
    // A failed request leaves FNumber at 0 and FConnectorFailed set; the number cache is not
    // touched.
    AScope.Trace("Report (error): " + Answer.FText, tmError);
    Last.FConnectorFailed = true;
    return Last;
  }
  const TJsonValue Json = AnswerJson(Answer.FText);
  // A "local_number" that is null or missing leaves the number at 0 and the cache as it was.
  if (const std::string Number = MemberText(Json, "local_number"); !Number.empty()) {
    Last.FNumber = common::TextToInt(Number);
    FLocalNumber = Last.FNumber;
  }
  Last.FReceipt = MemberText(Json, "text_print");
  return Last;
}

bool TConnectorBackend::ShiftAgeAllows(TCommandScope& AScope, TXReport& AReport) {
  if (FSendingOff) return true;
  if (!FShiftStart) {
    // The start is read only while it is unknown and only when the report gives one. After that it
    // is reused until a Z report clears it.
    if (const std::string Opened = AReport.Value("OPEN_SESSION_TIME"); !Opened.empty()) {
      FShiftStart = common::ParseLocalDateTime(Opened);
      AScope.Trace("Зміна (початок): " + common::DateTimeText(*FShiftStart), tmInfo);
    }
  }
  // An unknown start passes the check.
  return !FShiftStart || common::HoursBetween(*FShiftStart, common::Now()) < kLongestShiftHours;
}

bool TConnectorBackend::CashInBoxCovers(TXReport& AReport, std::int64_t AKopecks) {
  if (FSendingOff) return true;
  const std::string Cash = AReport.Value("cash_in_box");
  // A cash figure that is missing, null or from a refused report does not block the operation.
  if (Cash.empty()) return true;
  const double InBox = common::TextToFloat(Cash);
  const double Needed = static_cast<double>(AKopecks) / 100;
  // SameAmount lets exact coverage pass despite floating point: 500 in the box covers 50000
  // kopecks, and 499.99 does not.
  return InBox > Needed || common::SameAmount(InBox, Needed);
}

std::string TConnectorBackend::Total(std::optional<double>& ACached, TXReport& AReport, std::string_view AGroup) {
  if (!ACached) {
    const std::string Value = AReport.Value("sum", AGroup);
    // An empty value is not cached, so the next call asks the X report again.
    if (Value.empty()) return {};
    ACached = common::TextToFloat(Value);
  }
  // The cached number is written with '.' in the shortest form: "7.50" comes back as "7.5".
  return common::FormatGeneral(*ACached, '.');
}

void TConnectorBackend::OpenShiftFirst(TCommandScope& AScope, TJsonValue& ARequest) {
  TXReport Report = XReportFor(AScope);
  // A missing "shift_state" counts as open, so no opening is attempted.
  if (Report.Value("shift_state") != "false") return;
  // The X report that follows goes with this request too, "action_type" included.
  ARequest.Add("action_type", TJsonValue::String("OPEN_SHIFT"));
  const TConnectorAnswer Opened = AScope.Post("shift", ARequest);
  // A failed opening is only logged; the X report is still posted with the request that now holds
  // "OPEN_SHIFT".
  if (!Opened.FSuccess) AScope.Trace("Report: OPEN_SHIFT (error): " + Opened.FText, tmError);
}

TConnectorAnswer TConnectorBackend::PostUnlessOff(TCommandScope& AScope, std::string_view APath,
                                                  const TJsonValue& ARequest) {
  // The success carries empty text, so no receipt text is found in it.
  if (FSendingOff) return {true, {}};
  return AScope.Post(APath, ARequest);
}

std::int64_t TConnectorBackend::CountDocument() {
  // With LAST_NUM_CHECK at 7, the document gets 8, which is saved to the settings and cached as
  // the last local number.
  const int Number = FSettings.LastNumCheck() + 1;
  FSettings.SetLastNumCheck(Number);
  FLocalNumber = Number;
  return Number;
}

}  // namespace quedrin
