// Operations of the current shift (E_SALE), emptied per register by the Z report.

#include <cmath>
#include <stdexcept>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "connector/store/DbQuery.h"
#include "connector/store/StoredCheck.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::store {

using namespace common;

namespace TDBConnect {

namespace {

// Records each operation of a register's current shift as one E_SALE row, keyed by register
// number, local number and operation type. The row holds the request and the cloud answer in
// Base64, and in SUM_CASH the signed cash the operation moves in or out of the drawer. InsertSale
// is the one writer: AddSale calls it alone, while CompleteOperation and StoreOfflineOperation
// call it in a transaction that also frees a local number or marks an offline number used.
// ExistsCheck spots a repeated request, and the readers total cash, service sums and checks for
// reports. kMaxPayments caps the payment slots CashPayments reads, indices 0 to 10.
constexpr int kMaxPayments = 11;

// Compares the two amounts as numbers, not as text, so "10" and "10.00" count as the same sum.
bool SameSum(const std::string& A, const std::string& B) {
  return SameAmount(TextToFloat(A), TextToFloat(B));
}

// Two decimals, halves away from zero. RoundMoney is not used here: it is meant for the positive
// amounts of a check and moves negative totals toward zero by a cent.
double RoundTo2(double AValue) { return std::round(AValue * 100) / 100; }

// Cash part of a check's payments (code "0"), as a positive amount.
double CashPayments(const TParamList& AParams) {
  // Sums the cash slots in a check. For example, slot 0 with code "0" and sum 50.5, slot 1 with
  // code "1" and sum 20, and slot 2 with code "0" and sum 10 give 60.5.
  double Cash = 0;
  for (int I = 0; I < kMaxPayments; ++I) {
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    // The first slot with a blank name ends the list, so slots after a gap are never counted.
    if (Trim(AParams.Value(Prefix + "[name]")).empty()) break;
    if (AParams.Value(Prefix + "[code]") == "0") Cash = RoundMoney(Cash + TextToFloat(AParams.Value(Prefix + "[sum]")));
  }
  return Cash;
}

// Builds the warning refusal for a local number already recorded: APrefix names the document and
// ADifference says what differs.
TRefusal LocalNumberWarning(const char* APrefix, const std::string& ALocalNumber, const char* ADifference) {
  return {std::string(APrefix) + " з локальним номером \"" + ALocalNumber + "\" вже існує. " + ADifference, tmWarning};
}

void InsertSale(TDbSession& ASession, const std::string& AAnswer, const TParamList& AParams,
                TTypeOperation ATypeOperation) {
  // A session row always takes local number "0", whatever the request carries.
  const std::string LocalNumber = ATypeOperation == toSession ? "0" : AParams.Value("local_number");
  // The unique key on LOCAL_NUMBER, FP_NUM and Type makes this statement fail when the same local
  // number and type are already stored for the register.
  ASession.Execute(
      "INSERT INTO E_SALE (FP_NUM, API_TOKEN, ANSWER, DATA, DATE, Type, ACTION_TYPE, SUM_CASH, LOCAL_NUMBER) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      {AParams.Value("num_fiscal"), AParams.Value("api_token"), Base64Text(AAnswer), Base64Text(AParams.Text()),
       NowUnix(), int64_t{ATypeOperation}, AParams.Value("action_type"), CashDelta(AParams, ATypeOperation),
       LocalNumber});
}

}  // namespace

// Returns the signed cash change stored in SUM_CASH, where a positive value adds to the drawer;
// CurrentSumInBox and GetSumService total these values.
double CashDelta(const TParamList& AParams, TTypeOperation ATypeOperation) {
  switch (ATypeOperation) {
    case toServiceInOut: {
      const double Sum = TextToFloat(AParams.Value("sum"));
      // SERVICE_INPUT, in any letter case, adds the sum; every other service action takes it out.
      return SameTextAscii(AParams.Value("action_type"), "SERVICE_INPUT") ? Sum : -Sum;
    }
    case toCashWithdrawal: return -TextToFloat(AParams.Value("sum"));
    // Only the cash payments count. Z_SALE, in any case, adds them and any other action type
    // subtracts them: cash of 60.5 gives +60.5 or -60.5.
    case toSale: {
      const double Cash = CashPayments(AParams);
      return UpperAscii(AParams.Value("action_type")) == "Z_SALE" ? Cash : -Cash;
    }
    // Operation types with no cash effect, such as a session, store 0.
    default: return 0;
  }
}

// Writes the row in its own session with no surrounding transaction.
void AddSale(const std::string& AAnswer, const TParamList& AParams, TTypeOperation ATypeOperation) {
  TDbSession Session;
  InsertSale(Session, AAnswer, AParams, ATypeOperation);
}

// The row insert and the removal of the local-number entry for AGUID commit together or not at
// all. toNone skips the insert, and an empty AGUID skips the removal.
void CompleteOperation(const std::string& AAnswer, const TParamList& AParams, TTypeOperation ATypeOperation,
                       const std::string& AGUID) {
  DbInTransaction([&](TDbSession& ASession) {
    if (ATypeOperation != toNone) InsertSale(ASession, AAnswer, AParams, ATypeOperation);
    if (!AGUID.empty()) DeleteLocalNumber(ASession, AGUID);
  });
}

// Marks the reserved offline number used and stores its data, but only while the number is still
// in the in-progress state for this register.
void StoreOfflineOperation(const std::string& ANum, const std::string& ADataBase64, TTypeOperation AType,
                           const std::string& AAnswer, const TParamList& AParams, TTypeOperation ARecordedType) {
  DbInTransaction([&](TDbSession& ASession) {
    const int Changed = ASession.Execute(
        "UPDATE E_RESERV_NUM SET STATE = ?1, DATA = ?2, TYPE = ?3 WHERE FP_NUM = ?4 AND NUM = ?5 AND STATE = ?6",
        {int64_t{soUse}, ADataBase64, int64_t{AType}, AParams.Value("num_fiscal"), ANum, int64_t{soProgress}});
    // A number no longer held for this operation (given up meanwhile) must not carry it.
    if (Changed != 1) throw std::runtime_error("Офлайн номер " + ANum + " не зарезервований для операції");
    // Runs only after the number update succeeded, inside the same transaction, so the throw above
    // rolls both back. The recorded type may differ from AType, and toNone records nothing.
    if (ARecordedType != toNone) InsertSale(ASession, AAnswer, AParams, ARecordedType);
  });
}

// Looks up the earliest row with the same register, local number and type. No row returns nullopt,
// so the request is new. A differing sale action type or a differing sum returns only a warning. A
// match marks AParams, which is changed for the caller, and returns the stored answer decoded.
std::optional<TRecordedCheck> ExistsCheck(TParamList& AParams, TTypeOperation ATypeOperation) {
  const std::string LocalNumber = AParams.Value("local_number");
  const TDbRows Rows = DbSelect(
      "SELECT DATA, ANSWER FROM E_SALE WHERE FP_NUM = ?1 AND LOCAL_NUMBER = ?2 AND Type = ?3 ORDER BY ID LIMIT 1",
      {AParams.Value("num_fiscal"), LocalNumber, int64_t{ATypeOperation}});
  if (Rows.empty()) return std::nullopt;
  const TParamList Stored = StoredParams(Rows[0].Text("DATA"));
  const bool IsSale = ATypeOperation == toSale;
  if (IsSale && UpperAscii(AParams.Value("action_type")) != UpperAscii(Stored.Value("action_type")))
    return TRecordedCheck{LocalNumberWarning("Чек", LocalNumber, "Відрізняється тип (повернення/реалізація)"), {}};
  // Sales compare total_sum; other types compare sum.
  if (const char* SumName = IsSale ? "total_sum" : "sum"; !SameSum(AParams.Value(SumName), Stored.Value(SumName)))
    return TRecordedCheck{LocalNumberWarning(IsSale ? "Чек" : "Службовий чек", LocalNumber, "Сума відрізняється"), {}};
  // Set, not appended: a DUPLICATE line that came with the request must not hide this one.
  AParams.Set("DUPLICATE", "1");
  return TRecordedCheck{std::nullopt, Base64Decode(Rows[0].Text("ANSWER"))};
}

// Removes every row of the register, session rows included.
void ClearSales(const std::string& AFPNum) { DbExecute("DELETE FROM E_SALE WHERE FP_NUM = ?1", {AFPNum}); }

TDbRows GetSaleChecks(const std::string& AFPNum, bool AIncludeSession) {
  // A true AIncludeSession binds 1 and makes the OR true for every row; false keeps only rows
  // whose type is not toSession.
  return DbSelect("SELECT * FROM E_SALE WHERE FP_NUM = ?1 AND (?2 OR Type <> ?3) ORDER BY ID",
                  {AFPNum, int64_t{AIncludeSession}, int64_t{toSession}});
}

TDbRows LastSaleCheck(const std::string& AFPNum) {
  // ID breaks ties between rows with the same DATE, so the latest inserted of them wins.
  return DbSelect(
      "SELECT DATA, ANSWER, Type FROM E_SALE WHERE FP_NUM = ?1 AND Type = ?2 ORDER BY DATE DESC, ID DESC "
      "LIMIT 1",
      {AFPNum, int64_t{toSale}});
}

bool GetLocalLastCheck(const std::string& AFPNum, TReservCheck& ACheck, std::string& ATxtPrint, std::string& APdf) {
  // ACheck is reset first, so a false return leaves it default while ATxtPrint and APdf stay
  // untouched.
  ACheck = TReservCheck{};
  const TDbRows Rows = DbSelect(
      "SELECT Type, ANSWER, DATA FROM E_SALE WHERE FP_NUM = ?1 AND Type <> ?2 ORDER BY DATE DESC, ID DESC LIMIT 1",
      {AFPNum, int64_t{toSession}});
  if (Rows.empty()) return false;
  const TDbRow& Row = Rows[0];
  // An answer that does not parse leaves Answer empty, and every field then reads as an empty
  // string.
  const std::optional<TJsonValue> Answer = ParseJson(Base64Decode(Row.Text("ANSWER")));
  const auto Field = [&](std::string_view AName) {
    const TJsonValue* Value = Answer ? Answer->Find(AName) : nullptr;
    return IsJsonValueSet(Value) ? Value->ValueText() : std::string();
  };
  APdf = Field("pdf");
  ATxtPrint = Field("text_print");
  ACheck.IsOffline = LowerAscii(Field("is_offline")) == "true";
  ACheck.OffID = Field("ORDERNUM");
  // Empty date and time give the zero date.
  ACheck.UseDate = ParseIsoDateTime(std::string(Trim(Field("ORDERDATE") + " " + Field("ORDERTIME"))));
  ACheck.TypeOperation = static_cast<TTypeOperation>(Row.Int("Type"));
  // The remaining check fields come from the stored request, not from the answer.
  FillCheckFromParams(StoredParams(Row.Text("DATA")), ACheck);
  return true;
}

int GetCountCheckForCurrrentSession(const std::string& AFPNum) {
  // Counts every row of the register, session rows included.
  return static_cast<int>(DbSelectInt("SELECT COUNT(*) FROM E_SALE WHERE FP_NUM = ?1", {AFPNum}));
}

// AFirst picks ascending order (first operation) or descending order (last). No row returns false
// and leaves ADateFirstCheck unchanged.
bool GetFirstLastCheckForCurrrentSession(bool AFirst, const std::string& AFPNum, TDateTime& ADateFirstCheck) {
  const std::string Direction = OrderDirection(AFirst);
  const TDbRows Rows = DbSelect(
      "SELECT DATE FROM E_SALE WHERE FP_NUM = ?1 ORDER BY DATE " + Direction + ", ID " + Direction + " LIMIT 1",
      {AFPNum});
  if (Rows.empty()) return false;
  ADateFirstCheck = LocalDateColumn(Rows[0], "DATE");
  return true;
}

std::string GetTokenLastUserByFP(const std::string& AFPNum) {
  return DbSelectText("SELECT API_TOKEN FROM E_SALE WHERE FP_NUM = ?1 ORDER BY ID DESC LIMIT 1", {AFPNum});
}

double CurrentSumInBox(const std::string& AFPNum) {
  // SQLite's TOTAL yields 0.0 when there are no rows, so the value is always a double.
  return RoundTo2(std::get<double>(DbSelectValue("SELECT TOTAL(SUM_CASH) FROM E_SALE WHERE FP_NUM = ?1", {AFPNum})));
}

// CASH_WITHDRAWAL sums all withdrawal rows, SERVICE_INPUT only the positive service rows, and any
// other action type the negative ones. With service rows of +200, -50 and -30, SERVICE_INPUT gives
// 200 and any other type gives 80.
double GetSumService(const std::string& AFPNum, const std::string& AActionType) {
  const bool Withdrawal = AActionType == "CASH_WITHDRAWAL";
  const char* CashCondition = Withdrawal                       ? ""
                              : AActionType == "SERVICE_INPUT" ? " AND SUM_CASH > 0"
                                                               : " AND SUM_CASH < 0";
  const TDbValue Sum =
      DbSelectValue(std::string("SELECT TOTAL(SUM_CASH) FROM E_SALE WHERE FP_NUM = ?1 AND Type = ?2") + CashCondition,
                    {AFPNum, int64_t{Withdrawal ? toCashWithdrawal : toServiceInOut}});
  return RoundTo2(std::fabs(std::get<double>(Sum)));
}

// Counts and sums the register's sales of one action type, passing each stored request to
// AAddSale. The filter also admits rows with an empty ACTION_TYPE column, and the check on the
// stored request then keeps only those that match.
double GetSumCheck(const std::string& AFPNum, const std::string& AActionType,
                   const std::function<void(const TParamList& ASale)>& AAddSale, int& ACount, double& ARoundUp,
                   double& ARoundDown) {
  ACount = 0;
  ARoundUp = 0;
  ARoundDown = 0;
  double Sum = 0;
  const std::string ActionType = UpperAscii(AActionType);
  DbForEachRow(
      "SELECT DATA FROM E_SALE WHERE FP_NUM = ?1 AND Type = ?2 AND (UPPER(ACTION_TYPE) = ?3 OR COALESCE(ACTION_TYPE, "
      "'') = '') "
      "ORDER BY ID",
      {AFPNum, int64_t{toSale}, ActionType}, [&](TDbRow& ARow) {
        const TParamList Sale = StoredParams(ARow.Text("DATA"));
        if (UpperAscii(Sale.Value("action_type")) != ActionType) return;
        AAddSale(Sale);
        ++ACount;
        Sum = RoundMoney(Sum + TextToFloat(Sale.Value("total_sum")));
        // A positive round_sum adds to ARoundUp. Any other value adds its magnitude to ARoundDown,
        // so 0.03 goes up and -0.02 adds 0.02 down.
        const double Round = TextToFloat(Sale.Value("round_sum"));
        if (Round > 0)
          ARoundUp = RoundMoney(ARoundUp + Round);
        else
          ARoundDown = RoundMoney(ARoundDown - Round);
      });
  return Sum;
}

}  // namespace TDBConnect

}  // namespace rivonex::store
