/*
 * Uploads each register's stored offline operations to the cloud and then switches the register
 * back online. SendRegister first pings the cloud and checks the earliest stored operation against
 * the cloud's last check, which marks operations already delivered and cancels online twins. It
 * then makes sure the cloud sees the register as offline and uploads the stored rows in order
 * through TZelkor::Execute until one is not delivered. Once the store holds nothing for the
 * register, it switches back online and tops up the reserved numbers. When the first check fails,
 * SavePing refreshes the register unless NothingToRefresh says no ping is needed; errors are
 * caught per register, so one register does not stop the pass.
 */
#include "connector/engine/OfflineSender.h"

#include <optional>
#include <string>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/engine/OfflineSession.h"
#include "connector/engine/ReservedNumbers.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/engine/TZelkor.h"
#include "connector/store/StoredCheck.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

// Pause before FinishUpload's second TO_ONLINE attempt.
constexpr auto kToOnlineRetryPause = std::chrono::milliseconds(4000);

TParamList Credentials(const std::string& AToken, const std::string& AFPNum) {
  return {{"api_token", AToken}, {"num_fiscal", AFPNum}};
}

void MarkDelivered(const std::string& AFPNum, const std::string& ANumber) {
  // A delivered number is set to soFree with empty data and type toNone, which takes it out of the
  // stored operations.
  TDBConnect::ChangeStateForOffId(AFPNum, ANumber, "", soFree, toNone);
}

// The first stored operation against the cloud's last check of the register: one that reached the
// cloud already is marked delivered; an online twin of a stored sale is cancelled at the cloud.
// AType gets the type of the cloud's last check.
bool ReconcileLastCheck(const TReservCheck& AFirst, bool AOffline, std::string& AAnswer, std::string& AType) {
  TParamList Query = Credentials(AFirst.Token, AFirst.NumFp);
  const TOperationResult Last = GetRemoteLastCheck(Query);
  AAnswer = Last.Answer;
  // On failure the caller gets the cloud's answer as it came.
  if (!Last.Success) return false;
  const std::string LocalNumber = JsonField(Last.Answer, "local_number");
  const std::string OrderNum = JsonField(Last.Answer, "ORDERNUM");
  AType = JsonField(Last.Answer, "type");
  const std::string SumText = JsonField(Last.Answer, "sum");
  const double Sum = SumText.empty() ? 0 : TextToFloat(SumText);
  if (AOffline) {
    // The cloud holds the register offline: a last order equal to the first stored number means
    // that operation already arrived. Either way the pass goes on.
    if (AFirst.OffID == OrderNum) {
      MarkDelivered(AFirst.NumFp, AFirst.OffID);
      Log(AFirst.NumFp, "Чек \"" + OrderNum + "\" - був відправлений", tmInfo);
    }
    return true;
  }
  // The cloud holds the register online, so its last check may be an online twin of the first
  // stored operation, compared by action type, local number and sum.
  const bool SameType = UpperAscii(AType) == UpperAscii(AFirst.ActionType);
  const bool SameNumber = std::to_string(AFirst.NumCheck) == Trim(LocalNumber);
  switch (AFirst.TypeOperation) {
    case toSale:
      // For example, a stored sale with local number 17 and sum 250 is cancelled at the cloud when
      // the last check has the same type, local_number "17", and sum 250 or none. The cancel's
      // result becomes the return value.
      if (!SameType || !SameNumber || !(Sum == 0 || SameAmount(Sum, AFirst.Sum))) return true;
      Log(AFirst.NumFp, "Чек №" + LocalNumber + " відміняємо", tmInfo);
      {
        TParamList Cancel = Credentials(AFirst.Token, AFirst.NumFp);
        Cancel.Add("local_number", LocalNumber);
        Cancel.Add("order_num", OrderNum);
        const TOperationResult Deleted = DelLastCheck(Cancel);
        AAnswer = Deleted.Answer;
        return Deleted.Success;
      }
    case toSession:
      if (!SameType) return true;
      // A shift operation of the same type as the cloud's last check is treated as already done.
      MarkDelivered(AFirst.NumFp, AFirst.OffID);
      Log(AFirst.NumFp, UpperAscii(AType) == "Z_REPORT" ? "Z-звіт був відправлений" : "Зміна була вже відкрита", tmInfo);
      return true;
    case toServiceInOut:
      // A service check needs an exact sum match, with no zero-sum allowance.
      if (!SameType || !SameNumber || !SameAmount(Sum, AFirst.Sum)) return true;
      MarkDelivered(AFirst.NumFp, AFirst.OffID);
      Log(AFirst.NumFp, "Службовий чек на суму \"" + SumText + "\" був відправлений", tmInfo);
      return true;
    default: return true;
  }
}

// Whether the register has stored operations and the cloud's view of it is known (APing).
bool CheckFirstOfflineCheck(const std::string& AFPNum, TPing& APing, std::string& AAnswer) {
  TReservCheck First;
  // With nothing stored, the info message and the false result send SendRegister to its refresh
  // path.
  if (!TDBConnect::GetFirstLastOffCheck(true, AFPNum, First)) {
    AAnswer = MakeMessageJson("Відсутні офлайн чеки", tmInfo);
    return false;
  }
  TParamList Query = Credentials(First.Token, First.NumFp);
  const TPingResult Pinged = Ping(Query, true);
  AAnswer = Pinged.Answer;
  // A 401 has the register's token replaced, but the check still fails for this pass.
  if (Pinged.Status == 401) ReplaceToken(First.Token, AFPNum);
  if (Pinged.Status != 200) return false;
  APing = Pinged.Ping;
  // Either state missing stops the pass, so callers can dereference both after a true result.
  if (!APing.IsOffline || !APing.IsOpenSession) {
    AAnswer = MakeMessageJson("Одне із значень стану каси - NULL", tmWarning);
    return false;
  }
  const TTypeOperation Type = First.TypeOperation;
  // Other kinds are uploaded without reconciling.
  if (Type != toServiceInOut && Type != toSale && Type != toSession) return true;
  std::string LastType;
  const bool Reconciled = ReconcileLastCheck(First, *APing.IsOffline, AAnswer, LastType);
  // A last cloud check that opened or closed a shift corrects the shift state, which Upload uses
  // to skip a first OPEN_SHIFT and to accept a Z report refused with -15.
  if (Reconciled && (UpperAscii(LastType) == "OPEN_SHIFT" || UpperAscii(LastType) == "Z_REPORT")) {
    APing.IsOpenSession = UpperAscii(LastType) == "OPEN_SHIFT";
    Log(AFPNum, std::string("Корегування стану зміни для офлайн режиму (") + (*APing.IsOpenSession ? "True" : "False") + ")",
        tmInfo);
  }
  return Reconciled;
}

// Tells the cloud that the register went offline just before its first stored operation: the
// switch stored earlier, or a new one with a reserved number (stored for later when refused).
bool DoToOffline(const std::string& AFPNum, TDateTime AFirstUse, const TParamList& AFirst, std::string& AAnswer) {
  // A TO_OFFLINE switch stored after an earlier refusal is resent instead of taking a new number.
  const store::TDbRows Pending = TDBConnect::GetOffChecks(AFPNum, true);
  if (!Pending.empty()) {
    TParamList Stored = TDBConnect::StoredParams(Pending[0].Text("DATA"));
    return SwitchOnline(Stored, AAnswer) == 200;
  }
  const TRefusable<std::string> Number = TDBConnect::GetOfflineId(AFPNum, true);
  if (const TRefusal* Refusal = std::get_if<TRefusal>(&Number)) {
    AAnswer = MakeMessageJson(*Refusal);
    return false;
  }
  const std::string& OffId = std::get<std::string>(Number);
  TParamList Switch = Credentials(AFirst.Value("api_token"), AFirst.Value("num_fiscal"));
  // The switch is dated one second before the first stored operation, so the cloud orders it
  // first. For example, 10:00:00 gives 09:59:59.
  Switch.Add("date", DateTimeText(AFirstUse - std::chrono::seconds(1)));
  Switch.Add("offline_id", OffId);
  Switch.Add("action_type", "TO_OFFLINE");
  const bool Accepted = SwitchOnline(Switch, AAnswer) == 200;
  if (Accepted)
    TDBConnect::ChangeStateForOffId(AFPNum, OffId, "", soFree, toMode);
  else
    TDBConnect::ChangeStateForOffId(AFPNum, OffId, Base64Text(Switch.Text()), soUse, toMode);
  return Accepted;
}

// One stored operation sent as the forced-online operation of its route; true when delivered.
bool Upload(const TParamList& ASource, TTypeOperation AType, bool AFirstOfPass, bool AShiftOpen, std::string& AAnswer) {
  TParamList Params = ASource;
  const auto Send = [&](const char* ARoute) {
    const TOperationResult Result = TZelkor::Execute(ARoute, Params, true);
    AAnswer = Result.Answer;
    return Result.Success;
  };
  switch (AType) {
    case toServiceInOut: return Send("check/service");
    case toCashWithdrawal: return Send("check/cash-withdrawal");
    case toSend: return Send("check/send-to-customer");
    // A stored mode switch has nothing to upload and counts as delivered.
    case toMode: return true;
    case toSale: {
      if (Send("check/sale")) return true;
      // Only rv_005, meaning the cloud has already used this offline number, is looked into
      // further.
      if (!JsonCodeIs(AAnswer, "rv_005")) return false;
      // The cloud has used this offline number: the sale is there when its last check matches.
      TParamList Query = Credentials(Params.Value("api_token"), Params.Value("num_fiscal"));
      Query.Add("local_number", Params.Value("local_number"));
      const TOperationResult Last = GetRemoteLastCheck(Query);
      const std::string Sum = JsonField(Last.Answer, "sum");
      // Delivered only when the sums match. For example, a stored total_sum of 120.50 against a
      // cloud sum of 120.50 returns true with an empty answer.
      if (!Last.Success || Sum.empty() || !SameAmount(TextToFloat(Sum), TextToFloat(Params.Value("total_sum")))) return false;
      AAnswer.clear();
      return true;
    }
    case toSession: {
      const std::string Action = Params.Value("action_type");
      // An OPEN_SHIFT at the head of the pass is not sent when the cloud already has the shift
      // open.
      if (AFirstOfPass && AShiftOpen && Action == "OPEN_SHIFT") return true;
      if (Send("shift")) return true;
      // A Z report refused with code -15 while the shift is closed is taken as done.
      if (Action == "Z_REPORT" && !AShiftOpen && JsonCodeIs(AAnswer, "-15")) {
        AAnswer.clear();
        return true;
      }
      return false;
    }
    default:
      // An unknown type stops the pass at this row.
      AAnswer = MakeMessageJson("SendOffChecks. Невідомий тип: " + std::to_string(int(AType)), tmWarning);
      return false;
  }
}

// Uploads the stored operations in order, stopping at the first that is not delivered. AToken
// gets the token of the last one tried.
bool SendOffChecks(const std::string& AFPNum, const store::TDbRows& AOperations, bool AShiftOpen, std::string& AAnswer,
                   std::string& AToken) {
  bool Delivered = true;
  const std::string Count = std::to_string(AOperations.size());
  // Stops at the first undelivered row, which leaves it and every later row stored for the next
  // pass in the same order.
  for (size_t K = 0; K < AOperations.size() && Delivered; ++K) {
    const store::TDbRow& Row = AOperations[K];
    const std::string Number = Row.Text("NUM");
    const std::string Position = " (" + std::to_string(K + 1) + " із " + Count + ")";
    Log(AFPNum, ">>>>> Вигрузка  " + Number + Position + " >>>>>", tmDebug);
    TParamList Params = TDBConnect::StoredParams(Row.Text("DATA"));
    // The row's number and use date replace the stored values, so the cloud records the offline
    // number and time.
    Params.Set("offline_id", Number);
    Params.Set("date", DateTimeText(TDBConnect::LocalDateColumn(Row, "USE_DATE")));
    // The token of the last row tried is the one FinishUpload uses for the switch back.
    AToken = Params.Value("api_token");
    Delivered = Upload(Params, static_cast<TTypeOperation>(Row.Int("TYPE")), K == 0, AShiftOpen, AAnswer);
    if (Delivered) {
      MarkDelivered(AFPNum, Number);
      Log(AFPNum, "<<<<< Вигружено " + Number + Position + " <<<<<", tmDebug);
    }
  }
  return Delivered;
}

int ToOnline(const std::string& AToken, const std::string& AFPNum, std::string& AAnswer) {
  if (Trim(AToken).empty()) {
    AAnswer = MakeMessageJson("api_token - пустий", tmError);
    // Returns 400 without contacting the cloud.
    return 400;
  }
  TParamList Switch = Credentials(AToken, AFPNum);
  Switch.Add("action_type", "TO_ONLINE");
  return SwitchOnline(Switch, AAnswer);
}

// The register's state refreshed by a ping: its numbers topped up while online, and a register the
// cloud still holds offline with nothing stored switched back (finishing a switch a crash cut).
void SavePing(const std::string& AFPNum, const std::string& AToken) {
  try {
    TParamList Query = Credentials(AToken, AFPNum);
    const TPingResult Pinged = Ping(Query, true);
    if (Pinged.Status != 200) return;
    const TPing& State = Pinged.Ping;
    // The cloud holds the register online, so only the reserved numbers are topped up.
    if (State.IsOffline && !*State.IsOffline) {
      DoGetReservedChecks(AToken, AFPNum);
    } else if (!State.IsOffline || !State.IsOpenSession) {
      Log(AFPNum, "Одне із значень стану каси - NULL", tmWarning);
    } else if (TDBConnect::GetCountOffChecks(AFPNum) == 0) {
      std::string Answer;
      const int Status = ToOnline(AToken, AFPNum, Answer);
      if (Status == 200) {
        DoGetReservedChecks(AToken, AFPNum);
      } else {
        Log(AFPNum, "ToOnline: " + Answer, tmWarning);
        // On 409 the cloud's last check is requested; its result is not read here.
        if (Status == 409) {
          TParamList Last = Credentials(AToken, AFPNum);
          GetRemoteLastCheck(Last);
        }
      }
    }
  } catch (const std::exception& E) {
    Log(AFPNum, std::string("SavePing: ") + E.what(), tmError);
  }
}

// Back online after the upload, trying the switch twice.
void FinishUpload(const std::string& AFPNum, const std::string& AToken) {
  std::string Answer;
  for (int Try = 1; Try <= 2; ++Try) {
    // The second attempt waits 4 seconds first and is dropped when the loops are stopping.
    if (Try == 2 && !Process().Clock().Sleep(kToOnlineRetryPause, &Context().Engine().LoopsStop())) return;
    if (ToOnline(AToken, AFPNum, Answer) == 200) {
      DoGetReservedChecks(AToken, AFPNum);
      return;
    }
    Log(AFPNum, "ToOnline " + std::to_string(Try) + ": " + Answer, tmWarning);
  }
}

// Whether a register with nothing stored needs no ping in this pass.
bool NothingToRefresh(const std::string& AFPNum, const std::string& AToken) {
  const bool ClockBlocked = Context().Engine().Flags().ClockBlocked;
  const int FreeNumbers = TDBConnect::GetCountOffId(AFPNum);
  if (TParam::GetOffModePriority()) {
    // An offline session with nothing left to upload is a switch back online that was cut off
    // (the process stopped before the cloud took it): the ping finishes it.
    const bool SwitchBackCut = TParam::GetStartOfflineSession(AFPNum) && TDBConnect::GetCountOffChecks(AFPNum) == 0;
    const std::optional<TOfflineSessionAge> Age = CheckOfflineSessionAge(AFPNum);
    // In offline-priority mode no ping is needed unless a switch back was cut, the session is at
    // its age limit, no free numbers remain or the clock is blocked.
    if (!SwitchBackCut && !(Age && Age->AtLimit) && FreeNumbers > 0 && !ClockBlocked) return true;
  }
  // Otherwise no ping is needed only for an idle register: clock not blocked, no checks in the
  // current session, no offline session, nothing stored, free numbers left and the certificate
  // date check passing.
  return !ClockBlocked && TDBConnect::GetCountCheckForCurrrentSession(AFPNum) == 0 &&
         !TParam::GetStartOfflineSession(AFPNum) && TDBConnect::GetCountOffChecks(AFPNum) == 0 && FreeNumbers > 0 &&
         TDBConnect::CheckCertDate(AToken);
}

void SendRegister(const std::string& AFPNum, const std::string& AToken) {
  TPing State;
  std::string Answer;
  if (!CheckFirstOfflineCheck(AFPNum, State, Answer)) {
    Log(AFPNum, "CheckFirstOfflineCheck: " + Answer, tmWarning);
    // A ping is made only when there is something to refresh.
    if (!NothingToRefresh(AFPNum, AToken)) SavePing(AFPNum, AToken);
    return;
  }
  const store::TDbRows Operations = TDBConnect::GetOffChecks(AFPNum, false);
  if (Operations.empty()) return;
  const TParamList First = TDBConnect::StoredParams(Operations[0].Text("DATA"));
  // The cloud holds the register online, so it is switched offline before anything is uploaded.
  if (!*State.IsOffline) {
    State.IsOffline = DoToOffline(AFPNum, TDBConnect::LocalDateColumn(Operations[0], "USE_DATE"), First, Answer);
    if (!*State.IsOffline) Log(AFPNum, "DoToOffline: " + Answer, tmWarning);
  }
  if (!*State.IsOffline) return;
  std::string Token;
  if (!SendOffChecks(AFPNum, Operations, *State.IsOpenSession, Answer, Token))
    Log(AFPNum, "SendOffChecks: " + Answer, tmWarning);
  // A partial upload leaves rows stored, so the register stays offline until a later pass empties
  // the store.
  if (TDBConnect::GetCountOffChecks(AFPNum) == 0) FinishUpload(AFPNum, Token);
}

}  // namespace

void DoSendOffChecks() {
  Log("", "DoSendOffChecks START", tmDebug);
  const TParamList Registers = TDBConnect::GetListFP();
  // Each line pairs a fiscal number (name) with its token (value).
  for (const auto& [FPNum, Token] : Registers.Lines()) {
    // Errors are caught per register, so the other registers are still served.
    try {
      SendRegister(FPNum, Token);
    } catch (const std::exception& E) {
      Log(FPNum, std::string("DoSendOffChecks: ") + E.what(), tmError);
    }
  }
  Log("", "DoSendOffChecks END", tmDebug);
}

}  // namespace rivonex::engine
