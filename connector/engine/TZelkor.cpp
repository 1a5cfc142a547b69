/*
 * Runs one dispatcher request through a fixed pipeline: field and clock checks, preparing the
 * register, choosing the mode, the offline and online pre-checks, the route's handler from a
 * static table, then local bookkeeping and the request's shift state. Pre-check refusals come back
 * as unsuccessful results, and an exception thrown during the pre-check phase becomes one too. The
 * mode depends on the network route, the offline-priority setting, stored offline checks and an
 * open offline session. SendCommandPost and GeneratePDF are standalone helpers over the cloud
 * client and the renderers.
 */
#include "connector/engine/TZelkor.h"

#include <fstream>
#include <map>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ParamChecks.h"
#include "connector/context/Context.h"
#include "connector/engine/CheckOperations.h"
#include "connector/engine/Engine.h"
#include "connector/engine/OfflineSession.h"
#include "connector/engine/Reports.h"
#include "connector/engine/ReservedNumbers.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/render/CheckLink.h"
#include "connector/render/PdfReceipt.h"
#include "connector/render/QrImage.h"
#include "connector/render/TextPrint.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine::TZelkor {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

// Compared with the hours since the current shift's first check; money routes are refused at or
// beyond it.
constexpr int kLongestShiftHours = 24;

// The earliest computer date a fiscal operation trusts.
TDateTime EarliestDate() { return ParseLocalDateTime("15.09.2024 00:00:00"); }

// The three check kinds plus every shift action, whatever its action_type.
bool IsFiscalRoute(const std::string& ARoute) {
  return ARoute == "check/sale" || ARoute == "check/cash-withdrawal" || ARoute == "check/service" || ARoute == "shift";
}

// Only these routes get an operation id and are held to the shift-length limit.
bool IsMoneyRoute(const std::string& ARoute) {
  return ARoute == "check/sale" || ARoute == "check/cash-withdrawal" || ARoute == "check/service";
}

// Whether the machine has a way out at all: a default route in the kernel's routing table.
bool HasInternetRoute() {
  // When the table cannot be read, nothing is parsed and the result is false, which makes
  // DecideMode prefer offline.
  std::ifstream Routes("/proc/net/route");
  std::string Interface, Destination, Rest;
  std::getline(Routes, Rest);  // the heading
  // Each data line starts with the interface and the destination; the rest of the line is skipped.
  while (Routes >> Interface >> Destination && std::getline(Routes, Rest))
    if (Destination == "00000000") return true;
  return false;
}

using THandler = TOperationResult (*)(TOperation&);

const std::map<std::string, THandler>& Handlers() {
  // Built once on first use; C++ makes this initialisation thread-safe, and the table is only read
  // afterwards.
  static const std::map<std::string, THandler> kHandlers = {
      {"check/service", DoService},
      {"check/cash-withdrawal", DoCashWithdrawal},
      {"check/sale", DoSale},
      {"check/send-to-customer", DoSendToCustomer},
      {"shift/xreport",
       [](TOperation& A) {
         // The X report answer is either a refusal, passed on as an unsuccessful result, or the
         // report text.
         TRefusable<std::string> Answer = XReportAnswer(A.Params);
         if (const TRefusal* Refusal = std::get_if<TRefusal>(&Answer)) return TOperationResult::Refused(*Refusal);
         return TOperationResult{true, std::get<std::string>(Answer)};
       }},
      {"shift", DoShift},
      {"tax_objects", [](TOperation& A) { return DoTaxObjects(A.Params); }},
      {"shift/lastcheck", [](TOperation& A) { return DoLastCheck(A.Params); }},
      {"setting", [](TOperation& A) { return DoSetting(A.Params); }},
      {"shift/zreport/period", [](TOperation& A) { return DoZReportPeriod(A.Params); }},
      {"authenticate", [](TOperation& A) { return DoAuthenticate(A.Params); }},
  };
  return kHandlers;
}

TCheckResult CheckRequiredFields(const std::string& ARoute, const TParamList& AParams) {
  // authenticate carries credentials instead of a token, and tax_objects needs no num_fiscal
  // because a GET names the register in DEV_URL, which Execute turns into num_fiscal.
  if (ARoute == "authenticate") return CheckRequiredParams(AParams, "email;password");
  if (ARoute == "tax_objects") return CheckRequiredParams(AParams, "api_token");
  return CheckRequiredParams(AParams, "api_token;num_fiscal");
}

// What a register needs before its first operation: its tax objects, and a stock of reserved
// numbers for going offline. Only a failed tax-objects query stops the operation. "ALL", the
// register of the settings common to every register, is no register of the cloud's.
std::optional<TOperationResult> PrepareRegister(const TParamList& AParams, const std::string& AFPNum) {
  if (AFPNum.empty() || AFPNum == TDBConnect::kAllFPNum) return std::nullopt;
  // Tax objects are fetched only while none are stored for the register.
  if (TDBConnect::GetSetting(AFPNum, "TAX_OBJECTS", "", true).empty()) {
    TParamList Query{{"api_token", AParams.Value("api_token")},
                     {"num_fiscal", AFPNum},
                     {"DEV_URL", "tax_objects/" + AFPNum},
                     {"DEV_COMMAND", "GET"}};
    TOperationResult Result = DoTaxObjects(Query);
    if (!Result.Success) return Result;
  }
  const std::string Token = AParams.Value("api_token");
  if (!Token.empty() && TDBConnect::GetCountOffId(AFPNum) < 1) {
    const int Status = DoGetReservedChecks(Token, AFPNum);
    // Still none after the first fetch: one more attempt follows, preceded by GetRemoteLastCheck
    // on 409 or 503. Neither result is checked, so this step never stops the operation.
    if (TDBConnect::GetCountOffId(AFPNum) < 1) {
      // A register the cloud regards as busy or unavailable may be waiting for its last check.
      if (Status == 409 || Status == 503) {
        TParamList Query{{"api_token", Token}, {"num_fiscal", AFPNum}};
        GetRemoteLastCheck(Query);
      }
      DoGetReservedChecks(Token, AFPNum);
    }
  }
  return std::nullopt;
}

TOperationMode DecideMode(const TParamList& AParams, const std::string& AFPNum, bool AForcedOnline) {
  // Forced online bypasses every offline condition here and, in Execute, both pre-check sets.
  if (AForcedOnline) return TOperationMode::omForcedOnline;
  const std::string Token = AParams.Value("api_token");
  const bool PreferOffline = !HasInternetRoute() || TParam::GetOffModePriority();
  // Offline when offline is preferred, the token is known for this register and CheckCertDate
  // passes; or, whatever the network and setting, while any offline check is stored or an offline
  // session has started. Example: network up, priority off, two stored offline checks gives
  // offline.
  if ((PreferOffline && TDBConnect::ExistsTokenForFP(Token, AFPNum, false) && TDBConnect::CheckCertDate(Token)) ||
      TDBConnect::GetCountOffChecks(AFPNum) > 0 || TParam::GetStartOfflineSession(AFPNum))
    return TOperationMode::omOffline;
  return TOperationMode::omOnline;
}

TCheckResult OfflinePreChecks(const std::string& ARoute, const TParamList& AParams, const std::string& AFPNum) {
  // Only fiscal routes are held to the offline session's age limit.
  if (IsFiscalRoute(ARoute))
    if (const std::optional<TOfflineSessionAge> Age = CheckOfflineSessionAge(AFPNum); Age && Age->AtLimit) {
      ClearOfflineSessionWhenOnline(AParams, AFPNum);
      return TRefusal{"Офлайн сесія відкрита більше " + std::to_string(Age->LimitHours) + " годин", tmError};
    }
  // X report and period Z report stay available offline when the certificate check fails; every
  // other route is refused with a warning.
  if (ARoute != "shift/xreport" && ARoute != "shift/zreport/period" && !TDBConnect::CheckCertDate(AParams.Value("api_token"))) {
    ClearOfflineSessionWhenOnline(AParams, AFPNum);
    return TRefusal{"Заборонено виконувати операції в офлайн режимі. ЕЦП протягом 3-х днів закінчується. Вигрузіть "
                    "попередній офлайн чек, щоб перейти в онлайн режим",
                    tmWarning};
  }
  return std::nullopt;
}

bool OneCashierRefuses(const std::string& ARoute, const TParamList& AParams, const std::string& AFPNum) {
  // Money routes always; a Z report only when OneCashierForZ is set.
  const bool Guarded = IsMoneyRoute(ARoute) || (ARoute == "shift" && SameTextAscii(AParams.Value("action_type"), "Z_REPORT") &&
                                                Context().Engine().Flags().OneCashierForZ);
  if (!Guarded) return false;
  const std::string Last = TDBConnect::GetTokenLastUserByFP(AFPNum);
  if (Last.empty()) return false;
  const std::string Token = AParams.Value("api_token");
  const bool LastBearer = Last.find("Bearer") != std::string::npos;
  const bool TokenBearer = Token.find("Bearer") != std::string::npos;
  // Two bearer tokens are compared by subject, so different tokens with the same subject pass.
  if (LastBearer && TokenBearer) return TokenSubject(Last) != TokenSubject(Token);
  // A mix of bearer and plain tokens, or the identical token, is never refused.
  if (LastBearer || TokenBearer || Last == Token) return false;
  const std::string LastUser = TDBConnect::GetUserIdByToken(Last);
  // Plain tokens that differ: an unknown user id for either one refuses.
  if (LastUser.empty() || TDBConnect::GetUserIdByToken(Token).empty()) return true;
  // Otherwise the cloud decides: the ping must succeed and name LastUser, so a failed ping also
  // refuses.
  const TPingResult Result = QuietPing(AParams);
  return !(Result.Status == 200 && Result.Ping.UserID == LastUser);
}

// Runs in offline mode too, after OfflinePreChecks; only forced online skips it. The checks run in
// a fixed order, and the first refusal wins.
TCheckResult OnlinePreChecks(const std::string& ARoute, const TParamList& AParams, const std::string& AFPNum) {
  const std::string Token = AParams.Value("api_token");
  const bool KeyGuarded = IsMoneyRoute(ARoute) || (ARoute == "shift" && SameTextAscii(AParams.Value("action_type"), "OPEN_SHIFT"));
  // Key expiry is checked only before the first check of a shift, and only for money routes and
  // shift opening.
  if (KeyGuarded && TDBConnect::GetCountCheckForCurrrentSession(AFPNum) == 0 && !TDBConnect::CheckCertDateNow(Token)) {
    // The ping runs only when no offline checks are stored; its outcome is only logged and never
    // lifts the refusal.
    if (TDBConnect::GetCountOffChecks(AFPNum) == 0) {
      const TPingResult Result = QuietPing(AParams);
      if (Result.Status != 200) Log(AFPNum, "Ping (cert_end): " + Result.Answer, tmDebug);
    }
    return TRefusal{"Сьогодні закінчується дія ключа (або дія ключа вже закінчилася). Згенеруйте новий ключ ЕЦП", tmError};
  }
  if (IsFiscalRoute(ARoute)) {
    if (Context().Engine().Flags().ClockBlocked)
      return TRefusal{"Увага! Каса ЗАБЛОКОВАНА. Час між сервером і локальною машиною відрізняється більше ніж на 60 "
                      "секунд. Необхідно час синхронізувати з інтернетом.",
                      tmError};
    // A blocked register passes only if a ping, which refreshes the block, succeeds.
    if (TParam::GetBlockKassa(AFPNum) && QuietPing(AParams).Status != 200)
      return TRefusal{"Увага! Каса ЗАБЛОКОВАНА", tmError};
    // A last check dated later than the current time refuses every fiscal route.
    if (TDateTime Last{}; TDBConnect::GetFirstLastCheckForCurrrentSession(false, AFPNum, Last) && Last > Now())
      return TRefusal{"Останній чек має дату і час " + DateTimeText(Last) + ". Поточна операція " + DateTimeText(Now()), tmError};
  }
  if (IsMoneyRoute(ARoute)) {
    // Example: the shift's first check was 25 hours ago, 25 ≥ 24, so the operation is refused; a Z
    // report on route shift is not held to this.
    if (TDateTime First{}; TDBConnect::GetFirstLastCheckForCurrrentSession(true, AFPNum, First) &&
                           HoursBetween(First, Now()) >= kLongestShiftHours)
      return TRefusal{"Ви не закрили зміну за попередній робочий день! Закриття робочої зміни здійснюється на підставі "
                      "Z-звіту. Максимальна тривалість зміни не повинна перевищувати 24 години.",
                      tmError};
  }
  if (OneCashierRefuses(ARoute, AParams, AFPNum)) return TRefusal{"В одній зміні повинен бути тільки один касир", tmError};
  // Example: sent at 1000, now 1075, timeout 60: 75 > 60, so the request is refused.
  if (const std::string Sent = AParams.Value("DEV_TIME_REQUEST"); !Sent.empty()) {
    if (NowUnix() - TextToInt(Sent) > TParam::GetTimeOutOrvane())
      return TRefusal{"Час очікування вичерпаний, повторіть операцію", tmError};
  }
  return std::nullopt;
}

TTypeOperation RecordedType(const std::string& ARoute, const TParamList& AParams) {
  if (ARoute == "check/sale") return toSale;
  if (ARoute == "check/service") return toServiceInOut;
  if (ARoute == "check/cash-withdrawal") return toCashWithdrawal;
  if (ARoute == "shift" && SameTextAscii(AParams.Value("action_type"), "OPEN_SHIFT")) return toSession;
  return toNone;
}

void AfterSuccess(const std::string& ARoute, TParamList& AParams, const std::string& AFPNum, TOperationMode AMode,
                  const std::string& AOperationId, const std::string& AAnswer) {
  // A duplicate is only logged: no store update, no token update and no flag change.
  if (TextToBool(AParams.Value("DUPLICATE"))) {
    Log(AFPNum, "КОПІЯ: " + AAnswer, tmDebug);
    return;
  }
  if (AMode == TOperationMode::omOffline) Log(AFPNum, "ОФЛАЙН: " + AAnswer, tmDebug);
  // An offline operation was recorded when it was stored; only its journal entry is left.
  if (AMode != TOperationMode::omForcedOnline)
    TDBConnect::CompleteOperation(AAnswer, AParams,
                                  AMode == TOperationMode::omOffline ? toNone : RecordedType(ARoute, AParams), AOperationId);
  // Only an online shift action syncs from the answer; the cash sync also depends on the
  // SaveCashInBox setting.
  if (AMode == TOperationMode::omOnline && ARoute == "shift") {
    if (TParam::GetSaveCashInBox(AFPNum)) SyncCashInBox(AFPNum, AAnswer);
    if (SameTextAscii(AParams.Value("action_type"), "OPEN_SHIFT")) SyncNumZReport(AFPNum, AAnswer);
  }
  if (AMode != TOperationMode::omOffline && IsFiscalRoute(ARoute))
    TDBConnect::AddUpdateToken(AParams.Value("api_token"), AFPNum, std::nullopt, false);
  // Under offline priority, every success rewrites the flag: set after an offline fiscal operation
  // and cleared after any other.
  if (TParam::GetOffModePriority())
    Context().Engine().Flags().SendOfflineNow = AMode == TOperationMode::omOffline && IsFiscalRoute(ARoute);
}

}  // namespace

TOperationResult Execute(const std::string& ARoute, TParamList& AParams, bool AExecuteOnlineMode) {
  // Read before the tax_objects rewrite below, so logs and the shift state use the request's own
  // num_fiscal.
  const std::string FPNum = AParams.Value("num_fiscal");
  TOperationMode Mode = TOperationMode::omOnline;
  try {
    if (TCheckResult Refusal = CheckRequiredFields(ARoute, AParams)) return TOperationResult::Refused(*Refusal);
    // A clock set before EarliestDate refuses every route, authenticate included.
    if (Now() < EarliestDate())
      return TOperationResult::Refused("Увага! На комп'ютері встановлена невірна дата " + FormatDateTime("dd.mm.yyyy", Now()));
    if (AParams.Value("developer-id").empty()) Log(FPNum, "УВАГА. Потрібно вказати \"developer-id\"", tmWarning);
    if (std::optional<TOperationResult> Stopped = PrepareRegister(AParams, FPNum)) return *Stopped;
    Mode = DecideMode(AParams, FPNum, AExecuteOnlineMode);
    if (Mode == TOperationMode::omOffline)
      if (TCheckResult Refusal = OfflinePreChecks(ARoute, AParams, FPNum)) return TOperationResult::Refused(*Refusal);
    if (Mode != TOperationMode::omForcedOnline)
      if (TCheckResult Refusal = OnlinePreChecks(ARoute, AParams, FPNum)) return TOperationResult::Refused(*Refusal);
  } catch (const std::exception& E) {
    // Only the pre-check phase is wrapped; the handler phase below is outside this try.
    return TOperationResult::Refused(std::string("Execute (pre): ") + E.what());
  }

  const std::string Trail = " (" + AParams.Value("action_type") + "," + AParams.Value("local_number") + ")";
  Log(FPNum, ARoute + " REQUEST" + Trail, tmDebug);
  const auto Handler = Handlers().find(ARoute);
  TOperationResult Result;
  if (Handler == Handlers().end()) {
    Result = TOperationResult::Refused("Відсутній метод \"" + ARoute + "\"");
  } else {
    if (ARoute == "tax_objects" && SameTextAscii(AParams.Value("DEV_COMMAND"), "GET")) {
      std::string Register = AParams.Value("DEV_URL");
      // The prefix is found case-insensitively and its 12 characters are cut from the original.
      // Example: "Tax_Objects/4000123" gives num_fiscal "4000123" and DEV_URL
      // "tax_objects/4000123".
      if (const size_t At = LowerAscii(Register).find("tax_objects/"); At != std::string::npos) Register.erase(At, 12);
      AParams.Add("num_fiscal", Register);
      AParams.Add("DEV_URL", "tax_objects/" + Register);
    }
    // One GUID per money operation, shared by its handler and CompleteOperation.
    const std::string OperationId = IsMoneyRoute(ARoute) ? NewGuidText() : std::string();
    TOperation Operation{AParams, Mode, OperationId};
    Result = Handler->second(Operation);
    // 200 and 400 here only mirror Success, not a cloud status.
    Log(FPNum, ARoute + " RESPONCE" + Trail + ": " + (Result.Success ? "200" : "400"), tmDebug);
    if (Result.Success) AfterSuccess(ARoute, AParams, FPNum, Mode, OperationId, Result.Answer);
  }
  // Pre-check refusals return earlier, so only requests that reached the handler lookup leave a
  // state, counted after the handler ran.
  if (const std::string RequestId = AParams.Value("DEV_REQUEST_ID"); !RequestId.empty() && !FPNum.empty())
    Context().Engine().ShiftStates().Put(RequestId, TDBConnect::GetCountCheckForCurrrentSession(FPNum) >= 1 ? "true" : "false");
  return Result;
}

TOperationResult ExecuteRequest(const std::string& AFPNum, const std::string& AActionType, const std::string& AMethodName) {
  TParamList Params{{"api_token", TDBConnect::GetLastApiToken(AFPNum)}, {"num_fiscal", AFPNum}, {"action_type", AActionType}};
  // Lower-cased so a name such as "Shift" matches the route "shift".
  return Execute(LowerAscii(AMethodName), Params);
}

int SendCommandPost(const std::string& AFunctionName, const TParamList& AParams, std::string& ARes) {
  TCloudReply Reply = Context().Engine().Cloud().Send(AFunctionName, AParams);
  // A missing answer becomes a message JSON in ARes; the status is returned as the reply carries
  // it.
  ARes = Reply.NoAnswer ? MakeMessageJson(*Reply.NoAnswer) : std::move(Reply.Body);
  return Reply.Status;
}

std::string GeneratePDF(const TReservCheck& ACheck, const TParamList& ADataBody) {
  try {
    const std::string Text = render::CreateTextPrint(ACheck, ADataBody, render::GetPrintWidth(ADataBody, true));
    std::string Qr;
    try {
      // The link is built from the request's checksum and total sum together with the check's use
      // date, offline id and register.
      Qr = render::QrPngBase64(render::CheckVerificationLink(ADataBody.Value("checksum"), ACheck.UseDate, ACheck.OffID,
                                                             ADataBody.Value("total_sum"), ACheck.NumFp));
    } catch (const std::exception& E) {
      Log(ACheck.NumFp, std::string("GeneratePDF: ") + E.what(), tmError);
    }
    return render::ConvertTxtToPdf(ACheck.NumFp, Text, render::PdfPageWidth(ADataBody.Value("pdf_width")), Qr);
  } catch (const std::exception& E) {
    // A width that is no number: nothing to render at.
    Log(ACheck.NumFp, std::string("GeneratePDF: ") + E.what(), tmError);
    return {};
  }
}

}  // namespace rivonex::engine::TZelkor
