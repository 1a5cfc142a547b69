/*
 * Keeps one shift state per request id under FLock; a Put for an id already present overwrites its
 * state.
 */
#include "connector/engine/ShiftStates.h"

namespace rivonex::engine {

void TShiftStates::Put(const std::string& ARequestId, std::string AState) {
  std::lock_guard Guard(FLock);
  FStates[ARequestId] = std::move(AState);
}

std::optional<std::string> TShiftStates::Take(const std::string& ARequestId) {
  std::lock_guard Guard(FLock);
  auto It = FStates.find(ARequestId);
  if (It == FStates.end()) return std::nullopt;
  // The state is moved out and erased, so each state is handed out once.
  std::string State = std::move(It->second);
  FStates.erase(It);
  return State;
}

}  // namespace rivonex::engine
