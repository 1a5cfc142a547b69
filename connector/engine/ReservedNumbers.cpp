/*
 * Keeps the register's stock of cloud-reserved fiscal numbers topped up. DoGetReservedChecks first
 * checks the store for offline operations still waiting and for how far the free numbers fall
 * below the target. It then asks the cloud for a full target's worth through GetReservedChecks,
 * and retries once after a 409 if the remote last check is fetched. On a 200 it replaces the
 * stored free numbers with the answer.
 */
#include "connector/engine/ReservedNumbers.h"

#include "common/Log.h"
#include "common/ParamList.h"
#include "connector/engine/CloudAcceptance.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

constexpr int kStatusConflict = 409;

int GetReservedChecks(const std::string& AToken, const std::string& AFPNum, int ACount, std::string& AAnswer) {
  const TParamList Params{{"num_fiscal", AFPNum}, {"api_token", AToken}, {"count", std::to_string(ACount)}};
  return SendAccepted("shift/get-reserved-checks", Params, toReserved, AAnswer);
}

}  // namespace

int DoGetReservedChecks(const std::string& AToken, const std::string& AFPNum) {
  int Status = 0;
  try {
    if (TDBConnect::GetCountOffChecks(AFPNum) > 0) return Status;
    const int Target = TParam::GetCountOffCheck(AFPNum);
    // The threshold uses integer division. With a target of 600 it is 180: 450 free numbers leave
    // 150 missing, so nothing is fetched, while 400 free leave 200 missing and a fetch follows.
    if (Target - TDBConnect::GetCountOffId(AFPNum) <= Target * 30 / 100) return Status;
    std::string Answer;
    // The whole target is asked for, not only the shortfall, because the stored free numbers are
    // replaced below.
    Status = GetReservedChecks(AToken, AFPNum, Target, Answer);
    if (Status == kStatusConflict) {
      // The cloud waits for the register's last check to be settled before it reserves more.
      Log(AFPNum, "DoGetReservedChecks: " + Answer, tmWarning);
      TParamList Query{{"num_fiscal", AFPNum}, {"api_token", AToken}};
      if (GetRemoteLastCheck(Query).Success) Status = GetReservedChecks(AToken, AFPNum, Target, Answer);
    }
    if (Status == 200) {
      try {
        // Clearing comes before saving, so the stock holds only the numbers just handed out. A
        // failure in either step is logged as a warning and the 200 status is still returned.
        TDBConnect::ClearOffId(AFPNum);
        TDBConnect::SaveReservNum(AFPNum, Answer);
      } catch (const std::exception& E) {
        Log(AFPNum, std::string("ClearAndSave: ") + E.what(), tmWarning);
      }
    }
  } catch (const std::exception& E) {
    Log(AFPNum, std::string("DoGetReservedChecks: ") + E.what(), tmError);
  }
  return Status;
}

}  // namespace rivonex::engine
