/*
 * Carries out the shift-level operations against the cloud service: ping, opening and closing
 * shifts, tax objects, sign-in, settings, periodic and last-check queries, switching online, and
 * syncing cash and Z numbers. Ping sends the register's offline counters, and on a 200 ReadPing
 * copies the answer into TPing, the engine flags and the store, including a clock check. DoShift
 * checks the shift state locally and builds the Z report data when the request has none. It then
 * sends the operation or issues it offline, and after a successful Z report runs ZBookkeeping,
 * which clears the stored sales and archives the data. DoTaxObjects keeps the last answer as a
 * setting to fall back on when the service fails.
 */
#include "connector/engine/ShiftOperations.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ParamChecks.h"
#include "common/Text.h"
#include "connector/context/Context.h"
#include "connector/engine/CheckOperations.h"
#include "connector/engine/CloudAcceptance.h"
#include "connector/engine/Engine.h"
#include "connector/engine/OfflineIssue.h"
#include "connector/engine/Reports.h"
#include "connector/engine/TZelkor.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

// Clock thresholds in seconds for ReadPing: beyond the first the register is blocked, beyond the
// second only a warning is logged.
constexpr int kClockBlockSeconds = 60;
constexpr int kClockWarnSeconds = 15;
// Bounds, in seconds, that the answer's ping_retry (given in minutes) is clamped to for the upload
// interval.
constexpr int kMinUploadSeconds = 300;
constexpr int kMaxUploadSeconds = 1800;

// An absent or empty member yields no value, so a ping field stays unset rather than holding a
// zero date.
std::optional<TDateTime> PathDateTime(const TJsonValue& ARoot, std::string_view APath) {
  const std::string Text = PathText(ARoot, APath);
  if (Text.empty()) return std::nullopt;
  return ParseLocalDateTime(Text);
}

void ReadPing(const std::string& AFPNum, const std::string& AToken, const std::string& AAnswer, TDateTime AStarted,
              TPing& APing) {
  const std::optional<TJsonValue> Root = ParseJson(AAnswer);
  // An answer that is not JSON leaves APing, the flags and the store as they were.
  if (!Root) return;
  TEngineFlags& Flags = Context().Engine().Flags();
  // shift_state, is_offline and request_start_time_unix change APing only when present; the user,
  // server-time, certificate and shift-time fields are overwritten and become empty or unset when
  // absent.
  if (const std::string Open = PathText(*Root, "shift_state"); !Open.empty()) APing.IsOpenSession = TextToBool(Open);
  if (const std::string Offline = PathText(*Root, "is_offline"); !Offline.empty()) APing.IsOffline = TextToBool(Offline);
  APing.UserID = PathText(*Root, "user_signature.user_id");
  APing.FullName = PathText(*Root, "user_signature.full_name");
  APing.ServerTime = PathDateTime(*Root, "SERVER_TIME");
  APing.CertEnd = PathDateTime(*Root, "user_signature.cert_end_data");
  APing.OpenSessionTime = PathDateTime(*Root, "OPEN_SESSION_TIME");
  if (const std::string Start = PathText(*Root, "request_start_time_unix"); !Start.empty()) APing.RequestStartTime = Start;

  const std::string LogHost = PathText(*Root, "log_host");
  // Only the host part before the first colon is kept; with no colon, find gives npos and substr
  // keeps the whole text.
  Flags.SetRemoteChannelHost(LogHost.substr(0, LogHost.find(':')));
  TParam::SetIgnOffDeadline(AFPNum, TextToBool(PathText(*Root, "ignore_off_deadline")));
  const std::string Retry = PathText(*Root, "ping_retry");
  // ping_retry is in minutes. A value of 3 gives 180 s, raised to 300; 45 gives 2700 s, lowered to
  // 1800; an absent value gives 300. A non-integer raises EConvertError, which Ping logs.
  Flags.UploadIntervalSeconds =
      Retry.empty() ? kMinUploadSeconds : std::clamp(int(TextToInt(Retry)) * 60, kMinUploadSeconds, kMaxUploadSeconds);

  TDBConnect::AddUpdateToken(AToken, AFPNum, std::nullopt, true);
  // The certificate data is refreshed only while the current shift has no recorded check.
  if (APing.CertEnd && TDBConnect::GetCountCheckForCurrrentSession(AFPNum) == 0)
    TDBConnect::UpdateCertData(AToken, APing.FullName, *APing.CertEnd);
  if (!Trim(APing.UserID).empty()) TDBConnect::UpdateUserID(AToken, APing.UserID);
  if (APing.ServerTime) {
    // Both distances must exceed the limit, so a slow round trip alone does not block. For
    // example, with the server at 12:01:05, sent at 12:00:00 and read at 12:00:03, the distances
    // are 65 and 62, so the register is blocked. ClockBlocked is reset whenever they do not both
    // exceed it.
    const int64_t FromStart = std::abs(SecondsBetween(AStarted, *APing.ServerTime));
    const int64_t FromNow = std::abs(SecondsBetween(Now(), *APing.ServerTime));
    const bool Blocked = FromStart >= kClockBlockSeconds + 1 && FromNow > kClockBlockSeconds;
    Flags.ClockBlocked = Blocked;
    const std::string Server = DateTimeText(*APing.ServerTime);
    if (Blocked)
      Log(AFPNum,
          "Увага! Час між сервером і локальною машиною відрізняється більше ніж на " + std::to_string(kClockBlockSeconds) +
              " секунд. Каса буде заблокована. Необхідно час синхронізувати з інтернетом. Час сервера: " + Server,
          tmError);
    else if (FromStart > kClockWarnSeconds && FromNow > kClockWarnSeconds)
      Log(AFPNum,
          "Час між сервером і локальною машиною відрізняється більше ніж на 15 секунд. Необхідно час синхронізувати з "
          "інтернетом. Час сервера: " + Server,
          tmWarning);
  }
}

// The Z report's bookkeeping once the service (or the offline issue) closed the shift.
void ZBookkeeping(const std::string& AFPNum, const std::string& AXReport) {
  // With cash kept in the box, this shift's cash is added into the carried-over sum and rounded to
  // kopecks before ClearSales runs.
  if (TParam::GetSaveCashInBox(AFPNum))
    TParam::SetSumCashInBox(AFPNum, RoundMoney(TParam::GetSumCashInBox(AFPNum) + TDBConnect::CurrentSumInBox(AFPNum)));
  // The Z number advances only once a positive one is known; 0 stays 0 until DoTaxObjects or
  // SyncNumZReport sets it.
  if (const int64_t LastZ = TParam::GetLastNumZ(AFPNum); LastZ > 0) TParam::SetLastNumZ(AFPNum, LastZ + 1);
  TDBConnect::ClearSales(AFPNum);
  // The data is archived under today's local date as dd.mm.yyyy, the key ArchivedZReport and
  // DoZReportPeriod look up.
  TDBConnect::AddZReportToArchive(AFPNum, FormatDateTime("dd.mm.yyyy", Now()), AXReport);
}

// "dd.mm.yyyy" with day 1..31, month 1..12, year 2000..2100 (the day is not checked against the month).
bool IsPeriodDate(const std::string& AText) {
  std::vector<std::string_view> Parts;
  // Empty parts are kept, so a trailing or doubled dot still counts as a part: "1.1.2024." has
  // four parts and fails.
  for (std::string_view Part : TTextParts(AText, '.', TEmptyParts::epKeep)) Parts.push_back(Part);
  if (Parts.size() != 3) return false;
  try {
    // A part that is no integer raises EConvertError, which is caught below and makes the date
    // invalid.
    const long long Day = TextToInt(Parts[0]), Month = TextToInt(Parts[1]), Year = TextToInt(Parts[2]);
    return Day >= 1 && Day <= 31 && Month >= 1 && Month <= 12 && Year >= 2000 && Year <= 2100;
  } catch (const EConvertError&) {
    return false;
  }
}

// A sum as a JSON number with two decimals.
std::string MoneyNumberText(double AValue) {
  char Text[64];
  // The sum is rounded before formatting, so 12.5 gives "12.50" and the text carries the same
  // kopecks as the stored totals.
  std::snprintf(Text, sizeof Text, "%.2f", RoundMoney(AValue));
  return Text;
}

// Midnight of the day, so two period dates compare by the day alone.
TDateTime PeriodDate(const std::string& AText) { return ParseLocalDateTime(AText + " 00:00:00"); }

// An empty or absent member changes nothing. A failure in reading or storing is logged at tmError
// after AWhere and does not raise.
void SyncRegisterValue(const std::string& AFPNum, const std::string& AAnswer, const char* AMember, const char* AText,
                       const char* AWhere, const std::function<void(const std::string&)>& AStore) {
  try {
    const std::string Value = JsonField(AAnswer, AMember);
    if (Value.empty()) return;
    Log(AFPNum, AText + Value, tmDebug);
    AStore(Value);
  } catch (const std::exception& E) {
    Log(AFPNum, std::string(AWhere) + E.what(), tmError);
  }
}

}  // namespace

TPingResult Ping(TParamList& AParams, bool ASkipTaxServer) {
  TPingResult Result;
  const std::string FPNum = AParams.Value("num_fiscal");
  // Adds the local state the service sees: offline numbers left, offline operations pending and,
  // when one exists, the time of the first offline operation.
  AParams.Add("skip_tax_server", ASkipTaxServer ? "1" : "0");
  AParams.Add("local_time", DateTimeText(Now()));
  AParams.Add("offline_codes_left", std::to_string(TDBConnect::GetCountOffId(FPNum)));
  AParams.Add("offline_checks_count", std::to_string(TDBConnect::GetCountOffChecks(FPNum)));
  if (TReservCheck First; TDBConnect::GetFirstLastOffCheck(true, FPNum, First))
    AParams.Add("start_offline_time", DateTimeText(First.UseDate));
  // Taken before the send, so ReadPing can compare the server time with both ends of the round
  // trip.
  const TDateTime Started = Now();
  Result.Status = TZelkor::SendCommandPost("shift/ping", AParams, Result.Answer);
  if (Result.Status == 200) {
    // Any 200 unblocks the register. A parse or store failure in ReadPing is logged and does not
    // change the returned status.
    TParam::SetBlockKassa(FPNum, false);
    try {
      ReadPing(FPNum, AParams.Value("api_token"), Result.Answer, Started, Result.Ping);
    } catch (const std::exception& E) {
      Log(FPNum, std::string("Ping: ") + E.what(), tmError);
    }
  } else if (Result.Status == 403 && !TParam::GetBlockKassa(FPNum)) {
    // A 403 blocks the register only when its answer carries the code rv_006, and only while it is
    // not already blocked; here only a 200 clears the block.
    TParam::SetBlockKassa(FPNum, JsonCodeIs(Result.Answer, "rv_006"));
  }
  return Result;
}

TPingResult QuietPing(const TParamList& AParams) {
  // Only api_token and num_fiscal are sent, so the caller's list stays untouched by what Ping
  // adds; the tax server is skipped.
  TParamList Params = SelectParams(AParams, "api_token;num_fiscal");
  return Ping(Params, true);
}

TOperationResult DoShift(TOperation& AOperation) {
  TParamList& Params = AOperation.Params;
  if (TCheckResult Refusal = CheckRequiredParams(Params, "action_type")) return TOperationResult::Refused(*Refusal);
  const std::string Action = Params.Value("action_type");
  if (TCheckResult Refusal = CheckActionType(Action, toSession)) return TOperationResult::Refused(*Refusal);
  const bool ZReport = SameTextAscii(Action, "Z_REPORT");
  const std::string FPNum = Params.Value("num_fiscal");
  // Forced-online operations skip the local shift-state checks and the building of the Z data.
  if (AOperation.Mode != TOperationMode::omForcedOnline) {
    const int Count = TDBConnect::GetCountCheckForCurrrentSession(FPNum);
    if (ZReport && Count == 0) return TOperationResult::Refused("Відсутня відкрита зміна");
    if (!ZReport && Count > 0) return TOperationResult::Refused("Зміна відкрита");
    // The Z data is built once, before the send. When the operation falls back offline, the
    // recursive call finds xreport set and does not build it again.
    if (ZReport && Trim(Params.Value("xreport")).empty()) {
      TRefusable<std::string> XReport = ZReportData(FPNum);
      if (const TRefusal* Refusal = std::get_if<TRefusal>(&XReport)) return TOperationResult::Refused(*Refusal);
      Params.Add("xreport", Base64Text(std::get<std::string>(XReport)));
    }
  }
  if (AOperation.Mode == TOperationMode::omOffline) {
    TOperationResult Result = ExecuteInOffMode(Params, toSession);
    // An offline issue does its own Z bookkeeping here, since the online branch below is not
    // reached.
    if (Result.Success && ZReport) ZBookkeeping(FPNum, Params.Value("xreport"));
    return Result;
  }
  TOperationResult Result;
  const int Status = SendAccepted("shift", Params, toSession, Result.Answer);
  Result.Success = Status == 200;
  // Bookkeeping runs only in online mode; a forced-online Z report is sent without it.
  if (Result.Success && ZReport && AOperation.Mode == TOperationMode::omOnline)
    ZBookkeeping(FPNum, Params.Value("xreport"));
  // A failed online send becomes an offline issue when CanGoOffline allows it for this status and
  // answer. The changed mode stays in AOperation for the caller.
  if (!Result.Success && AOperation.Mode == TOperationMode::omOnline &&
      CanGoOffline(Status, Params.Value("api_token"), Result.Answer)) {
    AOperation.Mode = TOperationMode::omOffline;
    return DoShift(AOperation);
  }
  return Result;
}

TOperationResult DoTaxObjects(TParamList& AParams) {
  // Without a register, the answer is stored under ALL and the per-register settings below are not
  // touched.
  const std::string Register = Trim(AParams.Value("num_fiscal")).empty() ? "ALL" : AParams.Value("num_fiscal");
  TOperationResult Result;
  const int Status = SendAccepted(AParams.Value("DEV_URL"), AParams, toObject, Result.Answer);
  if (Status == 200) {
    Result.Success = true;
    TDBConnect::SaveSetting(Register, "TAX_OBJECTS", Result.Answer);
    if (Register == "ALL") return Result;
    const std::optional<TJsonValue> Root = ParseJson(Result.Answer);
    if (!Root) return Result;
    // Only the literal text true, in any ASCII case, turns on keeping cash in the box.
    TParam::SetSaveCashInBox(Register, SameTextAscii(PathText(*Root, "data.settings.save_cash_in_box"), "true"));
    const std::string Codes = PathText(*Root, "data.settings.rivonex.offline_codes_count");
    // A register without offline_codes_count gets a target of 600, which DoGetReservedChecks tops
    // the stock up to.
    TParam::SetCountOffCheck(Register, int(TextToInt(Codes.empty() ? "600" : Codes)));
    const std::string AppName = PathText(*Root, "data.settings.rivonex.app_name");
    TParam::SetAppName(Register, AppName.empty() ? "<Belvakt>" : AppName);
    // The carried-over cash and the next Z number are taken from the cloud only while no offline
    // operation waits for upload.
    if (TDBConnect::GetCountOffChecks(Register) == 0) {
      const std::string CashStart = PathText(*Root, "data.shift.totals.cash_in_box_start");
      if (TParam::GetSaveCashInBox(Register) && !CashStart.empty())
        TParam::SetSumCashInBox(Register, TextToFloat(CashStart));
      const std::string NextZ = PathText(*Root, "data.next_z_number");
      // A next_z_number of 0 or less is ignored.
      if (!NextZ.empty() && TextToInt(NextZ) > 0) TParam::SetLastNumZ(Register, TextToInt(NextZ));
    }
    if (const std::string Cashier = PathText(*Root, "data.shift.cashier.full_name"); !Cashier.empty())
      TDBConnect::UpdateFullName(Cashier, AParams.Value("api_token"));
    return Result;
  }
  // On any status but 401, an earlier stored answer is returned as success. With none stored, or
  // on a 401, the refusal carries the service's answer.
  if (Status != 401) {
    if (std::string Stored = TDBConnect::GetSetting(Register, "TAX_OBJECTS", "", true); !Stored.empty())
      return {true, std::move(Stored)};
  }
  return TOperationResult::Refused("Не вдалось отримати данні по організації (список ФР): " + Result.Answer);
}

TOperationResult DoAuthenticate(TParamList& AParams) {
  TOperationResult Result;
  Result.Success = TZelkor::SendCommandPost("authenticate", AParams, Result.Answer) == 200;
  if (!Result.Success) return Result;
  if (const std::optional<TJsonValue> Root = ParseJson(Result.Answer)) {
    const std::string Token = PathText(*Root, "token");
    const std::string CertEnd = PathText(*Root, "user.signature.cert_end_data");
    // The token is stored under the sign-in register only when the answer holds both the token and
    // the certificate end.
    if (!Token.empty() && !CertEnd.empty())
      TDBConnect::AddUpdateToken(Token, TDBConnect::kSignInFPNum, ParseLocalDateTime(CertEnd), false);
  }
  return Result;
}

TOperationResult DoSetting(TParamList& AParams) {
  if (TCheckResult Refusal = CheckRequiredParams(AParams, "name;value")) return TOperationResult::Refused(*Refusal);
  TDBConnect::SaveSetting(AParams.Value("num_fiscal"), AParams.Value("name"), AParams.Value("value"));
  return {true, MakeMessageJson("OK", tmInfo)};
}

TOperationResult DoZReportPeriod(TParamList& AParams) {
  if (TCheckResult Refusal = CheckRequiredParams(AParams, "from;to")) return TOperationResult::Refused(*Refusal);
  const std::string From = AParams.Value("from"), To = AParams.Value("to");
  for (const std::string& Date : {From, To})
    if (!IsPeriodDate(Date)) return {false, "Невірна дата " + Date};
  const std::string FPNum = AParams.Value("num_fiscal");
  TOperationResult Result;
  // Dates compare at midnight, so a From equal to To passes.
  if (PeriodDate(To) < PeriodDate(From)) {
    Result = TOperationResult::Refused("Дата початку " + From + " більша дати кінця " + To, tmWarning);
  } else if (TDBConnect::ExistsOffSale(FPNum, From, To)) {
    Result = TOperationResult::Refused("Присутні невигружені чеки за вказаний період", tmWarning);
  } else {
    Result.Success = TZelkor::SendCommandPost("shift/zReport/period", AParams, Result.Answer) == 200;
  }
  // A one-day query that fails for any reason, including the refusals above, is answered from that
  // day's archived Z reports when any exist.
  if (!Result.Success && From == To && TDBConnect::ExistsZReportArchive(FPNum, From))
    return {true, ArchivedZReport(FPNum, From, AParams)};
  return Result;
}

TOperationResult DoLastCheck(TParamList& AParams) {
  TReservCheck Check;
  std::string TextPrint, Pdf;
  const bool Found = TDBConnect::GetLocalLastCheck(AParams.Value("num_fiscal"), Check, TextPrint, Pdf);
  TJsonValue Answer = TJsonValue::Object();
  if (TextToBool(AParams.Value("text_print"))) Answer.Add("text_print", TJsonValue::String(TextPrint));
  if (TextToBool(AParams.Value("pdf"))) Answer.Add("pdf", TJsonValue::String(Pdf));
  // Without a local last check every field below is null; text_print and pdf are added whenever
  // they are asked for, found or not.
  const auto TextOrNull = [&](const std::string& AText) { return Found ? TJsonValue::String(AText) : TJsonValue(); };
  Answer.Add("ORDERNUM", TextOrNull(Check.OffID));
  Answer.Add("ORDERDATE", TextOrNull(FormatDateTime("yyyy-mm-dd", Check.UseDate)));
  Answer.Add("ORDERTIME", TextOrNull(FormatDateTime("hh:nn:ss", Check.UseDate)));
  Answer.Add("type", TextOrNull(Check.ActionType));
  // A zero sum or local number also shows as null. The sum is written as a JSON number with two
  // decimals.
  Answer.Add("sum", Found && Check.Sum != 0 ? TJsonValue::Number(MoneyNumberText(Check.Sum)) : TJsonValue());
  Answer.Add("local_number", Found && Check.NumCheck != 0 ? TJsonValue::Number(Check.NumCheck) : TJsonValue());
  return {true, WriteJson(Answer)};
}

TOperationResult GetRemoteLastCheck(TParamList& AParams) {
  TOperationResult Result;
  // A 200 without ORDERNUM counts as a failure, so DoGetReservedChecks retries its reservation
  // only after a real last check has come back.
  Result.Success = TZelkor::SendCommandPost("shift/lastCheck", AParams, Result.Answer) == 200 &&
                   !JsonField(Result.Answer, "ORDERNUM").empty();
  return Result;
}

TOperationResult DelLastCheck(TParamList& AParams) {
  TOperationResult Result;
  Result.Success = TZelkor::SendCommandPost("shift/delLastCheck", AParams, Result.Answer) == 200;
  return Result;
}

int SwitchOnline(TParamList& AParams, std::string& AAnswer) {
  const int Status = SendAccepted("shift/switch-online", AParams, toMode, AAnswer);
  // Only a successful TO_ONLINE clears the stored start of the offline session; other action types
  // leave it.
  if (Status == 200 && SameTextAscii(AParams.Value("action_type"), "TO_ONLINE"))
    TParam::SetStartOfflineSession(AParams.Value("num_fiscal"), std::nullopt);
  return Status;
}

void SyncCashInBox(const std::string& AFPNum, const std::string& AAnswer) {
  // Overwrites the carried-over cash with the answer's cash_in_box; an empty member leaves the
  // stored sum unchanged.
  SyncRegisterValue(AFPNum, AAnswer, "cash_in_box", "Синхронізація суми в касі: ", "SyncCashInBox: ",
                    [&](const std::string& AValue) { TParam::SetSumCashInBox(AFPNum, TextToFloat(AValue)); });
}

void SyncNumZReport(const std::string& AFPNum, const std::string& AAnswer) {
  SyncRegisterValue(AFPNum, AAnswer, "next_z_number", "Синхронізація номера для Z-звіту: ", "SyncNumZReport: ",
                    [&](const std::string& AValue) { TParam::SetLastNumZ(AFPNum, TextToInt(AValue)); });
}

void UpdateTaxObjects() {
  const TParamList Registers = TDBConnect::GetListFP();  // kept alive while its lines are walked
  for (const auto& [FPNum, Token] : Registers.Lines()) {
    Log(FPNum, "UpdateTaxObjects START", tmDebug);
    TParamList Params{{"api_token", Token}, {"num_fiscal", FPNum}, {"DEV_URL", "tax_objects/" + FPNum}, {"DEV_COMMAND", "GET"}};
    // The result is dropped: DoTaxObjects stores the answer, or falls back, by itself for each
    // register in turn.
    DoTaxObjects(Params);
    Log(FPNum, "UpdateTaxObjects END", tmDebug);
  }
}

void ReplaceToken(const std::string& AToken, const std::string& AFPNum) {
  const std::string NewToken = TDBConnect::FindNewApi(AToken);
  // Nothing is recorded when the store knows no newer token, or only the same one.
  if (NewToken.empty() || NewToken == AToken) return;
  TTokenReplacements& Replacements = Context().Engine().TokenReplacements();
  // A refused addition is only logged, at debug level.
  if (!Replacements.Add(AToken, NewToken)) Log(AFPNum, "Токен вже змінений", tmDebug);
}

}  // namespace rivonex::engine
