#pragma once
// The fiscal engine's process-wide state: who the program is (version, run identifier), the
// token replacement map, the shift states left for requests and the pool that runs cloud
// requests. Created once at start-up (or by a test) before the first operation; TZelkor reaches
// it through Current(). Destroying it waits for every request still running, so no task
// outlives it.

#include "common/AppIdentity.h"
#include "connector/engine/ShiftStates.h"
#include "connector/engine/TaskPool.h"
#include "connector/engine/TokenReplacements.h"

namespace rivonex::engine {

using common::TAppIdentity;

class TEngine {
public:
  explicit TEngine(TAppIdentity AIdentity);
  ~TEngine();
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;

  // The engine of this process; raises when none exists.
  static TEngine& Current();

  const TAppIdentity& Identity() const { return FIdentity; }
  TTokenReplacements& TokenReplacements() { return FTokenReplacements; }
  TShiftStates& ShiftStates() { return FShiftStates; }
  TTaskPool& Tasks() { return FTasks; }

private:
  const TAppIdentity FIdentity;
  TTokenReplacements FTokenReplacements;
  TShiftStates FShiftStates;
  TTaskPool FTasks;  // last member: joined first, while everything else still exists
};

}  // namespace rivonex::engine
