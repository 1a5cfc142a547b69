#pragma once
// The fiscal engine's state for the life of the process: who the program is, the shared flags, the
// token replacement map, the shift states left for requests, the pool that runs cloud requests, the
// one cloud client, the two background loops (the scheduled Z report and the daily housekeeping)
// and the remote command channel that the housekeeping loop subscribes. Owned by the process
// context; TZelkor reaches it through rivonex::Context().Engine(). Destroying it stops the loops
// and the channel's subscription and waits for every cloud request still running, so no task
// outlives it.

#include <thread>

#include "common/AppIdentity.h"
#include "common/Clock.h"
#include "connector/engine/CloudClient.h"
#include "connector/engine/EngineFlags.h"
#include "connector/engine/ShiftStates.h"
#include "connector/engine/TaskPool.h"
#include "connector/engine/TokenReplacements.h"
#include "connector/remote/RemoteChannel.h"

namespace rivonex::engine {

class TEngine {
public:
  explicit TEngine(TAppIdentity AIdentity);
  ~TEngine();
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;

  const TAppIdentity& Identity() const { return FCloud.Identity(); }
  TTokenReplacements& TokenReplacements() { return FTokenReplacements; }
  TShiftStates& ShiftStates() { return FShiftStates; }
  TCloudClient& Cloud() { return FCloud; }
  TEngineFlags& Flags() { return FFlags; }
  remote::TRemoteChannel& Remote() { return FRemote; }

  // Starts the scheduled Z report and housekeeping loops on the context's clock (once). Call with
  // the context installed and the store connected.
  void StartLoops();
  // Lets both loops end at their next tick without waiting for them.
  void RequestLoopsStop() { FStopLoops.Request(); }
  // Raised when the loops are to stop: work on a loop's thread waits on it, never past it.
  const common::TStopSignal& LoopsStop() const { return FStopLoops; }
  // Ends both loops at their next tick and waits for them, then ends the remote channel's
  // subscription; safe to call more than once.
  void StopLoops();
  // Cancels every cloud call for good (TCloudClient::Cancel): the shut-down's end of serving.
  void CancelCloudCalls() { FCloud.Cancel(); }
  // Stops the loops and waits for every cloud request still running (their lines still reach
  // the log while the context is installed).
  void Shutdown();

private:
  void ScheduleZ();
  void TASK();
  // Waits for a loop's next one-second tick; false once the loops are stopping.
  bool NextTick(uint64_t& ACounter);
  // Subscribes the remote channel to the channels of the registers the store knows, if any.
  void SubscribeRemoteChannel();

  TEngineFlags FFlags;
  TTokenReplacements FTokenReplacements;
  TShiftStates FShiftStates;
  common::TStopSignal FStopCloud;  // before the pool and the client, which use it to the end
  TTaskPool FTasks;
  TCloudClient FCloud;
  common::TStopSignal FStopLoops;
  remote::TRemoteChannel FRemote;  // after the flags and the stop signal it reads
  std::thread FScheduleZThread;
  std::thread FTaskThread;
};

}  // namespace rivonex::engine
