/*
 * Runs the engine's two background loops on one-second ticks of the context's clock and stops
 * them. ScheduleZ checks the current minute every 55 ticks and closes the shift of each register
 * whose auto-Z time matches, provided that shift has checks. TASK runs housekeeping, the
 * tax-object refresh, the offline upload and the remote subscription, each on its own period of
 * ticks. Both loops share FStopLoops: NextTick returns false once the signal is raised. StopLoops
 * raises it, joins both threads and then stops the remote channel, and Shutdown also waits for the
 * task pool.
 */
#include "connector/engine/Engine.h"

#include <algorithm>

#include "common/Log.h"
#include "common/ProcessContext.h"
#include "connector/engine/OfflineSender.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/engine/TZelkor.h"
#include "connector/remote/RemoteMessage.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

// Loop counters return to 0 after this value.
constexpr uint64_t kCounterLimit = 99'999'999'999ULL;
// The scheduled Z report looks at the time every 55 ticks, so it sees each minute at least once.
constexpr uint64_t kScheduleZEveryTicks = 55;
// 86400 one-second ticks make one day.
constexpr uint64_t kHousekeepingEveryTicks = 86400;
// 43200 one-second ticks make half a day.
constexpr uint64_t kTaxObjectsEveryTicks = 43200;

}  // namespace

TEngine::TEngine(TAppIdentity AIdentity)
    : FCloud(std::move(AIdentity), FTokenReplacements, FTasks, FStopCloud), FRemote(FCloud.Identity(), FFlags, FStopLoops) {}

// Joins the loop threads before any member they touch is destroyed.
TEngine::~TEngine() { Shutdown(); }

void TEngine::StartLoops() {
  // Returns at once while the threads are still running, so a second call starts nothing.
  if (FScheduleZThread.joinable()) return;
  FScheduleZThread = std::thread([this] { ScheduleZ(); });
  FTaskThread = std::thread([this] { TASK(); });
}

void TEngine::StopLoops() {
  FStopLoops.Request();
  // Each thread is joined only when it is joinable, so a repeated StopLoops does nothing more.
  if (FScheduleZThread.joinable()) FScheduleZThread.join();
  if (FTaskThread.joinable()) FTaskThread.join();
  FRemote.Stop();
}

void TEngine::Shutdown() {
  StopLoops();
  FTasks.JoinAll();
}

bool TEngine::NextTick(uint64_t& ACounter) {
  // Sleep reports false when FStopLoops is raised, which ends the caller's do-while.
  if (!Process().Clock().Sleep(std::chrono::seconds(1), &FStopLoops)) return false;
  // After 99,999,999,999 the counter goes back to 0, which every period divides, so all periodic
  // work runs again on the next pass.
  ACounter = ACounter >= kCounterLimit ? 0 : ACounter + 1;
  return true;
}

void TEngine::ScheduleZ() {
  uint64_t Counter = 0;
  do {
    // In a do-while, continue jumps to the while condition, so NextTick still runs and the counter
    // still advances on skipped ticks.
    if (Counter % kScheduleZEveryTicks != 0) continue;
    try {
      // Compared as text with each stored time, so both sides must use the same "h:mm" form.
      const std::string Minute = FormatDateTime("h:mm", Now());
      const TParamList Scheduled = TDBConnect::GetListFPWithAutoZ();
      for (const auto& [FPNum, Time] : Scheduled.Lines()) {
        if (Time != Minute) continue;
        Log(FPNum, "Автозакриття зміни", tmDebug);
        // No checks in the current session is read as no open shift.
        if (TDBConnect::GetCountCheckForCurrrentSession(FPNum) == 0) {
          Log(FPNum, "Відсутня відкрита зміна", tmDebug);
          continue;
        }
        const TOperationResult Result = TZelkor::ExecuteRequest(FPNum, "Z_REPORT", "shift");
        if (!Result.Success) Log(FPNum, "Автозакриття зміни: " + Result.Answer, tmError);
      }
    } catch (const std::exception& E) {
      // The error is logged without a register, and the loop goes on at its next tick.
      Log("", std::string("ScheduleZ: ") + E.what(), tmError);
    }
  } while (NextTick(Counter));
}

void TEngine::SubscribeRemoteChannel() {
  const TParamList Registers = TDBConnect::GetListFP();
  // With no registers, no subscribe call is made and any earlier subscription stays as it is.
  if (Registers.Empty()) return;
  std::vector<std::string> Channels;
  for (const TParamLine& Register : Registers.Lines()) Channels.push_back(remote::RegisterChannel(Register.Name));
  FRemote.SubScribe(std::move(Channels));
}

void TEngine::TASK() {
  uint64_t Counter = 0;
  do {
    try {
      // Counter 0 makes housekeeping and the tax-object refresh run once right after start.
      if (Counter % kHousekeepingEveryTicks == 0) {
        TDBConnect::ClearUser();
        TDBConnect::ClearOldLocalNumber();
      }
      if (Counter % kTaxObjectsEveryTicks == 0) UpdateTaxObjects();
      // The flag is taken whether or not the interval is due, so one request starts one pass.
      const bool Requested = FFlags.SendOfflineNow.exchange(false);
      // max(1, ...) keeps the modulus at 1 or more. For example, an interval of 300 uploads every
      // 300 ticks, or sooner when the flag was set.
      if (Requested || Counter % uint64_t(std::max(1, FFlags.UploadIntervalSeconds.load())) == 0) DoSendOffChecks();
      if (Counter % uint64_t(TParam::GetRemoteSubscribePeriod()) == 0) SubscribeRemoteChannel();
    } catch (const std::exception& E) {
      Log("", std::string("TASK: ") + E.what(), tmError);
    }
  } while (NextTick(Counter));
}

}  // namespace rivonex::engine
