// Journal of checks in flight (E_LOCAL_NUMBER): a row lives from just before a check is issued
// until it is recorded, so that a start after a crash can complete or undo it.

#include "common/ProcessContext.h"
#include "connector/store/DbQuery.h"
#include "common/Encoding.h"
#include "common/Log.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::store {

using namespace common;

namespace TDBConnect {

namespace {

constexpr int64_t kJournalKeepSeconds = 1296000;  // 15 days

}  // namespace

int64_t AddLocalNumber(const TParamList& AParams, const std::string& AGUID) {
  TDbSession Session;  // the row id read back must be this insert's
  Session.Execute("INSERT INTO E_LOCAL_NUMBER (FP_NUM, GUID, DATA, DATE) VALUES (?1, ?2, ?3, ?4)",
                  {AParams.Value("num_fiscal"), AGUID, Base64Text(AParams.Text()), NowUnix()});
  return Session.SelectInt("SELECT last_insert_rowid()");
}

void DeleteLocalNumber(const std::string& AGUID) {
  TDbSession Session;
  DeleteLocalNumber(Session, AGUID);
}

void DeleteLocalNumber(TDbSession& ASession, const std::string& AGUID) {
  ASession.Execute("DELETE FROM E_LOCAL_NUMBER WHERE GUID = ?1", {AGUID});
}

TDbRows ExistsLocalNumber() {
  return DbSelect("SELECT * FROM E_LOCAL_NUMBER WHERE DATE > (SELECT MAX(DATE) FROM E_SALE) ORDER BY ID");
}

void ClearOldLocalNumber() {
  try {
    DbExecute("DELETE FROM E_LOCAL_NUMBER WHERE DATE < ?1", {NowUnix() - kJournalKeepSeconds});
  } catch (const std::exception& E) {
    Log("", std::string("ClearOldLocalNumber: ") + E.what(), tmWarning);
  }
}

}  // namespace TDBConnect

}  // namespace rivonex::store
