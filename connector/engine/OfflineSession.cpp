/*
 * Measures a register's offline session from the start time that TParam keeps, and ends the
 * session once the service sees the register online again. CheckOfflineSessionAge compares the
 * whole hours since that start with a limit chosen by the register's ignore-deadline flag.
 * ClearOfflineSessionWhenOnline clears the stored start only when the store holds no offline
 * operations and a quiet ping comes back online.
 */
#include "connector/engine/OfflineSession.h"

#include "common/DateTime.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

constexpr int kOfflineSessionHours = 36;
constexpr int kOfflineSessionHoursIgnoringDeadline = 144;
constexpr int kOfflineWarningHours = 25;

}  // namespace

std::optional<TOfflineSessionAge> CheckOfflineSessionAge(const std::string& AFPNum) {
  const std::optional<TDateTime> Start = TParam::GetStartOfflineSession(AFPNum);
  if (!Start) return std::nullopt;
  const int Limit = TParam::GetIgnOffDeadline(AFPNum) ? kOfflineSessionHoursIgnoringDeadline : kOfflineSessionHours;
  const int64_t Hours = HoursBetween(*Start, Now());
  // The limit itself already counts as reached: with limit 36, a start 36 hours ago gives AtLimit
  // true, while 30 hours logs the warning and gives false. Exactly 25 hours does not warn.
  if (Hours >= Limit) return TOfflineSessionAge{true, Limit};
  if (Hours > kOfflineWarningHours)
    Log(AFPNum,
        "WARNING. Офлайн зміна відкрита більше 25 годин. Максимальне значення - " + std::to_string(Limit) + " годин",
        tmWarning);
  return TOfflineSessionAge{false, Limit};
}

void ClearOfflineSessionWhenOnline(const TParamList& AParams, const std::string& AFPNum) {
  // While any offline operation still waits, the session stays open and the ping is not sent.
  if (TDBConnect::GetCountOffChecks(AFPNum) > 0) return;
  const TPingResult Result = QuietPing(AParams);
  // A ping that fails or does not answer 200 leaves the stored start in place.
  if (Result.Status == 200 && Result.Ping.IsOffline == false) TParam::SetStartOfflineSession(AFPNum, std::nullopt);
}

}  // namespace rivonex::engine
