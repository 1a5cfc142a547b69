// Fiscal numbers reserved for offline checks (E_RESERV_NUM): 0 free -> 1 taken -> 2 used by an
// undelivered check -> 3 finished -> deleted.

#include "common/Json.h"
#include "common/Numbers.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "connector/store/DbQuery.h"
#include "connector/store/StoredCheck.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::store {

using namespace common;

namespace TDBConnect {

namespace {

// GetOfflineId refuses an ordinary take while free numbers are at or below this count, so that
// going offline still finds one.
constexpr int kReservedForGoingOffline = 5;
// ClearOffId deletes a taken but unused number once its USE_DATE is older than this: a number
// taken at 1000 goes when NowUnix passes 1300.
constexpr int64_t kTakenKeepSeconds = 300;
constexpr const char* kCountByState = "SELECT COUNT(*) FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE = ?2";

// Sets the state and data of one register's number. TYPE changes only for a nonzero
// ATypeOperation. USE_DATE is stamped with now only on entering soProgress or soUse, and is kept
// otherwise.
void ChangeState(TDbSession& ASession, const std::string& AFPNum, const std::string& ANum, const std::string& AData,
                 TStateOffCheck AState, TTypeOperation ATypeOperation) {
  const bool Stamp = AState == soProgress || AState == soUse;
  ASession.Execute(
      "UPDATE E_RESERV_NUM SET STATE = ?1, DATA = ?2, TYPE = CASE WHEN ?3 = 0 THEN TYPE ELSE ?3 END, "
      "USE_DATE = CASE WHEN ?4 THEN ?5 ELSE USE_DATE END WHERE FP_NUM = ?6 AND NUM = ?7",
      {int64_t{AState}, AData, int64_t{ATypeOperation}, int64_t{Stamp}, NowUnix(), AFPNum, ANum});
}

}  // namespace

void SaveReservNum(const std::string& AFPNum, const std::string& AListOffId) {
  // Unparseable text, or anything but a JSON array, stores nothing.
  const std::optional<TJsonValue> List = ParseJson(AListOffId);
  if (!List || !List->IsArray()) return;
  std::vector<std::string> Numbers;
  TJsonValue NumberTexts = TJsonValue::Array();  // the numbers as texts, compared with NUM below
  for (const TJsonValue& Item : List->Items()) {
    Numbers.push_back(Item.ValueText());
    NumberTexts.Push(TJsonValue::String(Numbers.back()));
  }
  // One transaction: hundreds of numbers arrive at once.
  DbInTransaction([&](TDbSession& ASession) {
    for (const std::string& Number : Numbers) {
      // Each insert has its own catch, so a refused number (one already stored) is logged and the
      // rest of the batch still goes into the transaction.
      try {
        ASession.Execute("INSERT INTO E_RESERV_NUM (FP_NUM, NUM, CREATE_DATE, TYPE, STATE) VALUES (?1, ?2, ?3, 0, 0)",
                  {AFPNum, Number, NowUnix()});
      } catch (const std::exception& E) {
        Log(AFPNum, "SaveReservNum (" + Number + "): " + E.what(), tmTrace);
      }
    }
    // An empty list ends here, so it never deletes the stored numbers.
    if (Numbers.empty()) return;
    try {
      // Only free and finished numbers missing from the list go; taken and used ones stay whatever
      // the service sends. NUM is compared with the texts of NumberTexts through json_each.
      ASession.Execute(
          "DELETE FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE IN (0, 3) "
          "AND NUM NOT IN (SELECT value FROM json_each(?2))",
          {AFPNum, WriteJson(NumberTexts)});
    } catch (const std::exception& E) {
      Log(AFPNum, std::string("SaveReservNum (del): ") + E.what(), tmWarning);
    }
  });
}

int GetCountOffId(const std::string& AFPNum) {
  return static_cast<int>(DbSelectInt(kCountByState, {AFPNum, int64_t{soNone}}));
}

TRefusable<std::string> GetOfflineId(const std::string& AFPNum, bool AIncludeReservId) {
  std::string Num;
  // Counting, choosing and marking are one step, so that two offline checks never take the same
  // number and the last five stay kept for going offline.
  DbInTransaction([&](TDbSession& ASession) {
    const int64_t FreeCount = ASession.SelectInt(kCountByState, {AFPNum, int64_t{soNone}});
    // With 6 free numbers, an ordinary take gets one and leaves 5. With 5, it returns here, Num
    // stays empty, and the caller gets the refusal.
    if (!AIncludeReservId && FreeCount <= kReservedForGoingOffline) return;
    // ORDER BY ID hands out the earliest stored number first.
    Num = ASession.SelectText("SELECT NUM FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE = ?2 ORDER BY ID LIMIT 1",
                              {AFPNum, int64_t{soNone}});
    // The take stamps USE_DATE, which ClearOffId's five-minute expiry reads, and leaves TYPE as it
    // was.
    if (!Num.empty()) ChangeState(ASession, AFPNum, Num, "", soProgress, toNone);
  });
  if (Num.empty()) return TRefusal{"Відсутні офлайн номера", tmError};
  return Num;
}

void ChangeStateForOffId(const std::string& AFPNum, const std::string& ANum, const std::string& AData,
                         TStateOffCheck AState, TTypeOperation ATypeOperation) {
  TDbSession Session;
  ChangeState(Session, AFPNum, ANum, AData, AState, ATypeOperation);
}


void ClearOffId(const std::string& AFPNum) {
  // Deletes taken numbers whose stamped use date is over five minutes old, and every number in the
  // soFree state.
  DbExecute(
      "DELETE FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND "
      "((STATE = ?2 AND USE_DATE IS NOT NULL AND USE_DATE < ?3) OR STATE = ?4)",
      {AFPNum, int64_t{soProgress}, NowUnix() - kTakenKeepSeconds, int64_t{soFree}});
}

void ClearOffChecks(const std::string& AFPNum) { DbExecute("DELETE FROM E_RESERV_NUM WHERE FP_NUM = ?1", {AFPNum}); }

int GetCountOffChecks(const std::string& AFPNum) {
  return static_cast<int>(DbSelectInt(kCountByState, {AFPNum, int64_t{soUse}}));
}

TDbRows GetOffChecks(const std::string& AFPNum, bool AOnlyTypeGoToOffline) {
  // When AOnlyTypeGoToOffline is false, NOT ?3 is true and every type passes; when it is true,
  // only rows of TYPE toMode do.
  return DbSelect(
      "SELECT * FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE = ?2 AND (NOT ?3 OR TYPE = ?4) ORDER BY USE_DATE, ID",
      {AFPNum, int64_t{soUse}, int64_t{AOnlyTypeGoToOffline}, int64_t{toMode}});
}

bool GetFirstLastOffCheck(bool AFirst, const std::string& AFPNum, TReservCheck& ACheck) {
  ACheck = TReservCheck{};
  // The direction comes only from OrderDirection, so the text joined into the SQL is either "ASC"
  // or "DESC".
  const std::string Direction = OrderDirection(AFirst);
  const TDbRows Rows = DbSelect(
      "SELECT NUM, TYPE, USE_DATE, DATA FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE = ?2 "
      "ORDER BY USE_DATE " +
          Direction + ", ID " + Direction + " LIMIT 1",
      {AFPNum, int64_t{soUse}});
  if (Rows.empty()) return false;
  const TDbRow& Row = Rows[0];
  // TypeOperation is read before FillCheckFromParams, which uses it to decide whether NumCheck and
  // Sum are filled.
  ACheck.TypeOperation = static_cast<TTypeOperation>(Row.Int("TYPE"));
  // A toSend row reports OffID "-1" instead of its number.
  ACheck.OffID = ACheck.TypeOperation == toSend ? "-1" : Row.Text("NUM");
  ACheck.IsOffline = true;
  ACheck.UseDate = LocalDateColumn(Row, "USE_DATE");
  FillCheckFromParams(StoredParams(Row.Text("DATA")), ACheck);
  return true;
}

void GetOderDateTime(const std::string& AFPNum, const std::string& AOffID, TReservCheck& ACheck) {
  // The check is cleared first, so an unknown number leaves an empty OffID; when rows match, the
  // first one is used.
  ACheck = TReservCheck{};
  const TDbRows Rows =
      DbSelect("SELECT FP_NUM, NUM, TYPE, USE_DATE FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND NUM = ?2", {AFPNum, AOffID});
  if (Rows.empty()) return;
  const TDbRow& Row = Rows[0];
  ACheck.NumFp = Row.Text("FP_NUM");
  ACheck.OffID = Row.Text("NUM");
  ACheck.IsOffline = true;
  ACheck.UseDate = LocalDateColumn(Row, "USE_DATE");
  ACheck.TypeOperation = static_cast<TTypeOperation>(Row.Int("TYPE"));
}

bool ExistsOffSale(const std::string& AFPNum, const std::string& ADateFrom, const std::string& ADateTo) {
  // Turns "dd.mm.yyyy" into "yyyy-mm-dd", the form that date(..., 'localtime') returns, so BETWEEN
  // compares the texts in calendar order with both ends inclusive.
  const auto IsoDate = [](const std::string& ADate) { return FormatDateTime("yyyy-mm-dd", ParseLocalDateTime(ADate)); };
  return DbExists(
      "SELECT 1 FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE = ?2 AND TYPE IN (?3, ?4, ?5) "
      "AND date(USE_DATE, 'unixepoch', 'localtime') BETWEEN ?6 AND ?7",
      {AFPNum, int64_t{soUse}, int64_t{toSale}, int64_t{toServiceInOut}, int64_t{toSession}, IsoDate(ADateFrom),
       IsoDate(ADateTo)});
}

std::optional<TRecoveredCheck> ExistsOffCheksForRecover(const std::string& AFPNum, const std::string& ANumLocal,
                                                        TTypeOperation ATypeOperation, int64_t ADateUnix) {
  const TDbRows Rows = DbSelect(
      "SELECT NUM, USE_DATE, DATA FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE = ?2 AND TYPE = ?3 AND USE_DATE >= ?4 "
      "ORDER BY USE_DATE, ID",
      {AFPNum, int64_t{soUse}, int64_t{ATypeOperation}, ADateUnix});
  // The local number lives inside the base64 DATA, so it is matched here after decoding each row,
  // and the earliest use wins.
  for (const TDbRow& Row : Rows)
    if (StoredParams(Row.Text("DATA")).Value("local_number") == ANumLocal)
      return TRecoveredCheck{ANumLocal, Row.Text("NUM"), LocalDateColumn(Row, "USE_DATE")};
  return std::nullopt;
}

}  // namespace TDBConnect

}  // namespace rivonex::store
