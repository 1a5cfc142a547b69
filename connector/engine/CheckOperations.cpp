/*
 * Carries out the till's money operations (sale, service in and out, cash withdrawal) and the
 * sending of receipts to customers, online, offline or forced online. Three TMoneyOperation
 * records hold what sets the money operations apart. RunMoneyOperation checks parameters, the
 * action type, cash limits, the local number and repeats, then hands over to SendMoneyOperation.
 * SendMoneyOperation makes sure the shift is open, sends the operation and, where CanGoOffline
 * allows, runs it again offline. Forced-online mode skips the limits, the local number and the
 * repeat check. A local number reserved under an operation id is deleted whenever the operation
 * ends early or fails.
 */
#include "connector/engine/CheckOperations.h"

#include <cmath>
#include <functional>

#include "common/CloudAnswer.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ParamChecks.h"
#include "connector/engine/CheckValidation.h"
#include "connector/engine/CloudAcceptance.h"
#include "connector/engine/OfflineIssue.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/engine/TZelkor.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

constexpr double kSaleCashLimit = 50000.00;
constexpr double kTolerance = 0.000001;

// Greater by more than a millionth, so 50000.0000005 is not above the limit of 50000.
bool Above(double A, double B) { return A - B > kTolerance; }

// The store's current sum, plus the register's saved cash sum only when its save setting is on.
double CashInBox(const std::string& AFPNum) {
  return TDBConnect::CurrentSumInBox(AFPNum) + (TParam::GetSaveCashInBox(AFPNum) ? TParam::GetSumCashInBox(AFPNum) : 0.0);
}

TCheckResult SaleLimits(const TParamList& AParams) {
  // The sign is dropped, so the 50000 cap applies to the size of the cash amount whichever way it
  // moves.
  const double Cash = std::fabs(TDBConnect::CashDelta(AParams, toSale));
  if (Above(Cash, kSaleCashLimit)) return TRefusal{"Максимальна сума готівкою можлива " + FormatFixed2(kSaleCashLimit), tmWarning};
  const std::string FPNum = AParams.Value("num_fiscal");
  // A return larger than the cash in the box is refused with a warning, unless the register is set
  // to ignore the check sum.
  if (SameTextAscii(AParams.Value("action_type"), "RETURN") && !TParam::GetIgnCheckSum(FPNum)) {
    const double InBox = CashInBox(FPNum);
    if (Above(Cash, InBox))
      return TRefusal{"Сума повернення " + FormatFixed2(Cash) + " більша суми в касі " + FormatFixed2(InBox), tmWarning};
  }
  return std::nullopt;
}

// A sum taken out of the box: never negative, and (unless the register ignores it) not above the
// cash in the box. AOutgoing: whether this action takes cash out at all.
TCheckResult OutgoingSumLimits(const TParamList& AParams, bool AOutgoing, const std::string& AWhat) {
  const std::string SumText = AParams.Value("sum");
  const double Sum = TextToFloat(SumText);
  // A negative sum is refused for every action, whether or not cash goes out.
  if (Sum < 0) return TRefusal{"Сума операції менша нуля (" + SumText + ")", tmError};
  const std::string FPNum = AParams.Value("num_fiscal");
  if (AOutgoing && !TParam::GetIgnCheckSum(FPNum)) {
    const double InBox = CashInBox(FPNum);
    if (Above(Sum, InBox))
      return TRefusal{AWhat + " " + FormatFixed2(Sum) + " більша суми в касі " + FormatFixed2(InBox), tmWarning};
  }
  return std::nullopt;
}

// What sets the three money operations apart.
struct TMoneyOperation {
  const char* Route;
  TTypeOperation Type;
  // Names the required parameters, separated by semicolons. Limits is always called on the
  // non-forced path; Defaults may be null.
  const char* Required;
  std::function<TCheckResult(const TParamList&)> Limits;
  std::function<void(TParamList&)> Defaults;
};

const TMoneyOperation kSale{"check/sale", toSale, "action_type", SaleLimits, nullptr};
const TMoneyOperation kService{
    "check/service", toServiceInOut, "action_type;sum",
    [](const TParamList& AParams) {
      // Only SERVICE_OUTPUT takes cash out; a service input is checked only for a negative sum.
      return OutgoingSumLimits(AParams, SameTextAscii(AParams.Value("action_type"), "SERVICE_OUTPUT"), "Сума вилучення");
    },
    [](TParamList& AParams) {
      // Filled in only when the till sent nothing, or an empty value.
      if (AParams.Value("type").empty()) AParams.Add("type", "0");
      if (AParams.Value("name").empty()) AParams.Add("name", "ГОТІВКА");
    }};
const TMoneyOperation kCashWithdrawal{"check/cash-withdrawal", toCashWithdrawal, "action_type;sum;name",
                                      [](const TParamList& AParams) { return OutgoingSumLimits(AParams, true, "Сума видачі"); },
                                      nullptr};

// The shift opening a money operation asks for on a closed shift.
TParamList ShiftOpening(const TParamList& AParams) {
  // The opening carries only the token, the fiscal number and developer-id, with OPEN_SHIFT as its
  // action.
  TParamList Open = SelectParams(AParams, "api_token;num_fiscal;developer-id");
  Open.Add("action_type", "OPEN_SHIFT");
  return Open;
}

// Accepts "true" through SameTextAscii, or exactly "1"; any other text counts as false.
bool IsTrueFlag(const std::string& AText) { return SameTextAscii(AText, "true") || AText == "1"; }

// Settles the local number and rules out a repeat. Nothing when the operation goes on; else how it
// ends (a repeat answers the recorded receipt as a success).
std::optional<TOperationResult> SettleLocalNumber(TOperation& AOperation, const TMoneyOperation& AKind) {
  TParamList& Params = AOperation.Params;
  // local_number is required here, whether the till sent it or GetNextLocalNumber has just added
  // it.
  if (TCheckResult Refusal = CheckRequiredParams(Params, "local_number")) return TOperationResult::Refused(*Refusal);
  if (AKind.Type == toSale) {
    const TRefusable<TValidCheck> Check = ValidateCheck(Params, TParam::GetSkipRound());
    if (const TRefusal* Refusal = std::get_if<TRefusal>(&Check)) return TOperationResult::Refused(*Refusal);
  }
  // A check already recorded with these parameters ends the operation: with its conflict as a
  // refusal, or else with the recorded answer as a success, so a repeat is not sent a second time.
  if (std::optional<TDBConnect::TRecordedCheck> Recorded = TDBConnect::ExistsCheck(Params, AKind.Type)) {
    if (Recorded->Conflict) return TOperationResult::Refused(*Recorded->Conflict);
    return TOperationResult{true, Recorded->Answer};
  }
  return std::nullopt;
}

// Declared ahead because RerunOffline and RunMoneyOperation call each other.
TOperationResult RunMoneyOperation(TOperation& AOperation, const TMoneyOperation& AKind);

// The operation again from the start, offline and without a journal entry of its own.
TOperationResult RerunOffline(TOperation& AOperation, const TMoneyOperation& AKind) {
  // Marks the caller's operation offline too, then reruns with an empty id so the rerun neither
  // reserves nor deletes a local number.
  AOperation.Mode = TOperationMode::omOffline;
  TOperation Rerun{AOperation.Params, AOperation.Mode, ""};
  return RunMoneyOperation(Rerun, AKind);
}

TOperationResult SendMoneyOperation(TOperation& AOperation, const TMoneyOperation& AKind) {
  TParamList& Params = AOperation.Params;
  if (AOperation.Mode == TOperationMode::omOffline) {
    TOperationResult Open = EnsureShiftOpenOffline(Params);
    // The offline path stores the operation as it came, so Defaults are never applied to it.
    return Open.Success ? ExecuteInOffMode(Params, AKind.Type) : Open;
  }
  if (AOperation.Mode == TOperationMode::omOnline) {
    std::string Answer;
    const TShiftCheck Shift = EnsureShiftOpenOnline(Params, Answer);
    if (Shift == TShiftCheck::scGoOffline) return RerunOffline(AOperation, AKind);
    // Forced-online skips this block and sends without checking the shift.
    if (Shift != TShiftCheck::scOpen) return {false, Answer};
  }
  if (AKind.Defaults) AKind.Defaults(Params);
  TOperationResult Result;
  const int Status = SendAccepted(AKind.Route, Params, AKind.Type, Result.Answer);
  Result.Success = Status == 200;
  // Only the online mode falls back to offline, and only when CanGoOffline allows it for this
  // status and answer.
  if (!Result.Success && AOperation.Mode == TOperationMode::omOnline &&
      CanGoOffline(Status, Params.Value("api_token"), Result.Answer))
    return RerunOffline(AOperation, AKind);
  return Result;
}

TOperationResult RunMoneyOperation(TOperation& AOperation, const TMoneyOperation& AKind) {
  TParamList& Params = AOperation.Params;
  // Adds skip_round=1 to a sale that lacks it when the register's skip-round setting is on.
  if (AKind.Type == toSale && Params.Value("skip_round").empty() && TParam::GetSkipRound()) Params.Add("skip_round", "1");
  if (TCheckResult Refusal = CheckRequiredParams(Params, AKind.Required)) return TOperationResult::Refused(*Refusal);
  if (TCheckResult Refusal = CheckActionType(Params.Value("action_type"), AKind.Type))
    return TOperationResult::Refused(*Refusal);
  const bool Forced = AOperation.Mode == TOperationMode::omForcedOnline;
  const std::string& Id = AOperation.OperationId;
  if (!Forced) {
    if (TCheckResult Refusal = AKind.Limits(Params)) return TOperationResult::Refused(*Refusal);
    // A zero from the store means no number could be reserved, so the reservation under this id is
    // removed.
    if (!Id.empty() && GetNextLocalNumber(Params, Id) == 0) {
      TDBConnect::DeleteLocalNumber(Id);
      return TOperationResult::Refused("Не вдалось виконати GetNextLocalNumber");
    }
    if (std::optional<TOperationResult> Ended = SettleLocalNumber(AOperation, AKind)) {
      if (!Id.empty()) TDBConnect::DeleteLocalNumber(Id);
      return *Ended;
    }
  }
  TOperationResult Result = SendMoneyOperation(AOperation, AKind);
  // A failed send frees the reserved number so a retry can reserve it again; a success keeps it.
  if (!Forced && !Id.empty() && !Result.Success) TDBConnect::DeleteLocalNumber(Id);
  return Result;
}

}  // namespace

TOperationResult DoSale(TOperation& AOperation) { return RunMoneyOperation(AOperation, kSale); }
TOperationResult DoService(TOperation& AOperation) { return RunMoneyOperation(AOperation, kService); }
TOperationResult DoCashWithdrawal(TOperation& AOperation) { return RunMoneyOperation(AOperation, kCashWithdrawal); }

TOperationResult DoSendToCustomer(TOperation& AOperation) {
  TParamList& Params = AOperation.Params;
  if (TCheckResult Refusal = CheckRequiredParams(Params, "action_type;recipient;check_number"))
    return TOperationResult::Refused(*Refusal);
  const std::string Channel = Params.Value("action_type");
  if (TCheckResult Refusal = CheckActionType(Channel, toSend)) return TOperationResult::Refused(*Refusal);
  // Forced-online sends without checking the recipient.
  if (AOperation.Mode != TOperationMode::omForcedOnline)
    if (TCheckResult Refusal = CheckRecipient(Channel, Params.Value("recipient"))) return TOperationResult::Refused(*Refusal);
  if (AOperation.Mode == TOperationMode::omOffline) return ExecuteInOffMode(Params, toSend);
  TOperationResult Result;
  const int Status = TZelkor::SendCommandPost("check/send-to-customer", Params, Result.Answer);
  // An undeliverable receipt does not hold up the upload of stored operations.
  Result.Success = Status == 200 || (AOperation.Mode == TOperationMode::omForcedOnline && (Status == 404 || Status == 422));
  // A 404 never falls back. The recursive call is in offline mode, so it stores the request and
  // recurses no further.
  if (!Result.Success && AOperation.Mode == TOperationMode::omOnline && Status != 404 &&
      CanGoOffline(Status, Params.Value("api_token"), Result.Answer)) {
    AOperation.Mode = TOperationMode::omOffline;
    return DoSendToCustomer(AOperation);
  }
  return Result;
}

int64_t GetNextLocalNumber(TParamList& AParams, const std::string& AOperationId) {
  const int64_t Number = TDBConnect::AddLocalNumber(AParams, AOperationId);
  if (Number == 0) return 0;
  // A blank local_number is replaced by the reserved number. A non-blank one from the till is kept
  // even though a number was reserved: with "  " and a reserved 17, the parameter becomes 17.
  if (AParams.Contains("local_number") && Trim(AParams.Value("local_number")).empty()) AParams.RemoveFirst("local_number");
  if (!AParams.Contains("local_number")) AParams.Add("local_number", std::to_string(Number));
  return Number;
}

bool CanGoOffline(int AStatus, const std::string& AToken, const std::string& AAnswer) {
  // 422 and 401 never go offline. A non-empty 400 or 403 answer carrying one of the listed
  // messages or codes does not either. rv_002 blocks it only when the certificate date check
  // fails. Every other status goes offline.
  if (AStatus == 422 || AStatus == 401) return false;
  const std::string Message = JsonField(AAnswer, "message");
  const bool Answered = !Trim(AAnswer).empty();
  if (AStatus == 400 && Answered) {
    if (Message == "Потрібно оновити Rivonex") return false;
    if (JsonCodeIs(AAnswer, "-2"))
      for (const char* Text : {"ДПС цим підписом відкрита зміна на іншому ПРРО", "ДПС у зміні може бути лише один підписант",
                               "ДПС зміна вже відкрита"})
        if (Message.find(Text) != std::string::npos) return false;
    if (JsonCodeIs(AAnswer, "rv_005") || AAnswer.find("Недостатньо коштів") != std::string::npos) return false;
  }
  if (AStatus == 403 && Answered) {
    for (const char* Text : {"Закінчився строк дії КЕП", "Касу заблоковано", "Підпис даного типу документу заборон"})
      if (AAnswer.find(Text) != std::string::npos) return false;
    if (JsonCodeIs(AAnswer, "rv_007")) return false;
  }
  if (!TDBConnect::CheckCertDate(AToken) && JsonCodeIs(AAnswer, "rv_002")) return false;
  return true;
}

TShiftCheck CheckShiftOpen(const TParamList& AParams) {
  // Checks already made in the current session prove the shift is open without asking the cloud.
  if (TDBConnect::GetCountCheckForCurrrentSession(AParams.Value("num_fiscal")) > 0) return TShiftCheck::scOpen;
  TParamList Params = SelectParams(AParams, "api_token;num_fiscal;developer-id");
  const TPingResult Result = Ping(Params, false);
  if (Result.Status == 200) {
    // A 200 ping that does not say whether the session is open sends the operation offline.
    if (!Result.Ping.IsOpenSession) return TShiftCheck::scGoOffline;
    return *Result.Ping.IsOpenSession ? TShiftCheck::scOpen : TShiftCheck::scClosed;
  }
  return CanGoOffline(Result.Status, AParams.Value("api_token"), Result.Answer) ? TShiftCheck::scGoOffline
                                                                                 : TShiftCheck::scFailed;
}

TShiftCheck EnsureShiftOpenOnline(const TParamList& AParams, std::string& AAnswer) {
  const TShiftCheck Shift = CheckShiftOpen(AParams);
  if (Shift != TShiftCheck::scClosed) return Shift;
  if (!IsTrueFlag(AParams.Value("OPEN_SHIFT"))) {
    AAnswer = MakeMessageJson("Не відкрита зміна", tmError);
    return TShiftCheck::scClosed;
  }
  TParamList Open = ShiftOpening(AParams);
  const TOperationResult Result = TZelkor::Execute("shift", Open);
  AAnswer = Result.Answer;
  if (!Result.Success) return TShiftCheck::scFailed;
  // After a successful opening, offline checks still in the store for the register send the caller
  // down the offline path.
  return TDBConnect::GetCountOffChecks(AParams.Value("num_fiscal")) > 0 ? TShiftCheck::scGoOffline : TShiftCheck::scOpen;
}

TOperationResult EnsureShiftOpenOffline(const TParamList& AParams) {
  // Checks in the current session mean the shift is open. Otherwise OPEN_SHIFT must be true, and
  // the opening is itself stored offline as a session operation.
  if (TDBConnect::GetCountCheckForCurrrentSession(AParams.Value("num_fiscal")) > 0) return {true, {}};
  if (!IsTrueFlag(AParams.Value("OPEN_SHIFT"))) return TOperationResult::Refused("Не відкрита зміна");
  TParamList Open = ShiftOpening(AParams);
  return ExecuteInOffMode(Open, toSession);
}

}  // namespace rivonex::engine
