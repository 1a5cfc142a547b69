/*
 * Replays journal entries of checks in flight against the service. Each entry's base64 parameter
 * list gives the register, the token, the route and the local number. The service's last check for
 * that number is recorded through AddSale when it matches. When the service answers with code
 * rv_004 instead, the matching check from the offline store is recorded in its place. Any entry
 * that is already recorded locally is left alone.
 */
#include "connector/engine/Recovery.h"

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/Numbers.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;

namespace {

// Routes compare case-insensitively in ASCII. Any other route raises, which stops RecoverData's
// whole loop.
TTypeOperation OperationOfRoute(const std::string& ARoute) {
  if (SameTextAscii(ARoute, "check/service")) return toServiceInOut;
  if (SameTextAscii(ARoute, "check/cash-withdrawal")) return toCashWithdrawal;
  if (SameTextAscii(ARoute, "check/sale")) return toSale;
  throw std::runtime_error("Не вдалося визначити тип операцыъ (" + ARoute + ")");
}

// The service's last check of that local number is the journal's check.
bool SameCheck(const TParamList& AParams, const std::string& AAnswer) {
  // A sale carries its amount as total_sum, while service deposits and cash withdrawals carry sum.
  const std::string Sum = AParams.Value("sum").empty() ? AParams.Value("total_sum") : AParams.Value("sum");
  // The check matches only when both its type and its amount agree with the journal entry.
  return SameTextAscii(AParams.Value("action_type"), JsonField(AAnswer, "type")) &&
         SameAmount(TextToFloat(JsonField(AAnswer, "sum")), TextToFloat(Sum));
}

// The answer recorded for an offline check found in the offline store.
std::string OfflineAnswer(const TDBConnect::TRecoveredCheck& ACheck) {
  // Carries the same members that ReportChecks reads from a recorded answer: number, date, time
  // and local number.
  TJsonValue Answer = TJsonValue::Object();
  Answer.Add("ORDERNUM", TJsonValue::String(ACheck.OrderNum));
  Answer.Add("ORDERDATE", TJsonValue::String(FormatDateTime("yyyy-mm-dd", ACheck.UseDate)));
  Answer.Add("ORDERTIME", TJsonValue::String(FormatDateTime("hh:nn:ss", ACheck.UseDate)));
  Answer.Add("local_number", TJsonValue::String(ACheck.LocalNumber));
  Answer.Add("is_offline", TJsonValue::Bool(true));
  return WriteJson(Answer);
}

}  // namespace

void RecoverSale(const std::string& ABase64Data, int64_t AId, int64_t ADateUnix) {
  TParamList Params = TParamList::FromText(Base64Decode(ABase64Data));
  const std::string FPNum = Params.Value("num_fiscal");
  const std::string Given = Params.Value("local_number");
  // An entry with no local number uses its row id, so row 42 becomes local number "42".
  const std::string LocalNumber = Given.empty() ? std::to_string(AId) : Given;
  Log(FPNum, "Відновлення чека. ID: " + std::to_string(AId) + " (" + (Given.empty() ? "<відсітній>" : Given) + ")", tmDebug);
  const TTypeOperation Type = OperationOfRoute(Params.Value("DEV_URL"));
  // ExistsCheck, the service query and AddSale must all see the same local number.
  Params.Set("local_number", LocalNumber);
  const bool KnownLocally = TDBConnect::ExistsCheck(Params, Type).has_value();

  TParamList Query{{"api_token", Params.Value("api_token")}, {"num_fiscal", FPNum}, {"local_number", LocalNumber}};
  const TOperationResult Last = GetRemoteLastCheck(Query);
  if (Last.Success) {
    // Nothing is written when the check is already recorded, or when the service's last check is
    // some other operation.
    if (KnownLocally || !SameCheck(Params, Last.Answer)) return;
    Log(FPNum, "Відновлення запису в таблиці E_SALE (" + LocalNumber + ")", tmDebug);
    TDBConnect::AddSale(Last.Answer, Params, Type);
  } else if (JsonCodeIs(Last.Answer, "rv_004")) {
    if (KnownLocally) return;
    // The offline store is searched by number, type and the entry's write time. Finding nothing
    // leaves the entry unrecorded.
    const std::optional<TDBConnect::TRecoveredCheck> Offline =
        TDBConnect::ExistsOffCheksForRecover(FPNum, LocalNumber, Type, ADateUnix);
    if (!Offline) return;
    Log(FPNum, "*Відновлення запису в таблиці E_SALE (" + LocalNumber + ")", tmDebug);
    TDBConnect::AddSale(OfflineAnswer(*Offline), Params, Type);
  } else {
    // Any other failure is only logged, and the entry is not recorded.
    Log(FPNum, "LastCheck(recover): " + Last.Answer, tmWarning);
  }
}

void RecoverData() {
  try {
    const store::TDbRows Rows = TDBConnect::ExistsLocalNumber();
    if (!Rows.empty())
      Log("!!!!!!!!!!", "Присутні дані в таблиці E_LOCAL_NUMBER (к-ть: " + std::to_string(Rows.size()) + ")", tmDebug);
    // Entries are handled in the order the store returns them. Once one raises, the entries after
    // it are skipped for this call.
    for (const store::TDbRow& Row : Rows) RecoverSale(Row.Text("DATA"), Row.Int("ID"), Row.Int("DATE"));
  } catch (const std::exception& E) {
    Log("", std::string("ExistsLocalNumber: ") + E.what(), tmWarning);
  }
}

}  // namespace rivonex::engine
